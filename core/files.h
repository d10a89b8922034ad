// Whole-file reads, atomic writes, folders and path pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

inline constexpr uint64_t kFileReadCap = uint64_t{1} << 30;  // 1 GiB
inline constexpr uint64_t kFileReadNoCap = UINT64_MAX;

enum class FileRead {
  ok,
  missing,     // nothing at the path
  not_a_file,  // a folder, a device, a pipe or a socket: never read
  too_large,   // over the cap, also when only the read found it out
  failed,      // no permission, or an error while reading
};
// Reads a whole regular file. Anything else is refused before a byte is read,
// so a pipe without a writer or a device never blocks or runs forever; the cap
// holds also for files that don't tell their size (/proc). The bytes are the
// file's own, a byte-order mark included: whoever decodes them as text drops
// it (text_decode_file_bytes, the JSON parser). On failure out is left as it was.
FileRead file_read(const std::string& path, std::string& out, uint64_t max_bytes = kFileReadCap);
bool file_read_all(const std::string& path, std::string& out, uint64_t max_bytes = kFileReadCap);
// A whole file in memory of its own, for a reader of text (JSON) that goes
// through it once and gives back the parts it is done with while it reads on.
// Any thread; several threads may read it at once.
struct FilePages {
  char* data = nullptr;  // the mapping, `mapped` bytes
  size_t mapped = 0;
  size_t size = 0;  // bytes read into it
  size_t skip = 0;  // a leading byte-order mark, not part of the text

  FilePages() = default;
  FilePages(const FilePages&) = delete;
  FilePages& operator=(const FilePages&) = delete;
  FilePages(FilePages&& other) noexcept;
  FilePages& operator=(FilePages&& other) noexcept;
  ~FilePages();
};
// The file read into pages; on failure out is left as it was.
FileRead file_read_pages(const std::string& path, FilePages& out, uint64_t max_bytes = kFileReadCap);
// The file's bytes, a leading UTF-8 byte-order mark removed.
std::string_view file_pages_text(const FilePages& p);
// Gives back to the system the pages of the text from the one that holds
// byte `from` up to the one that holds byte `end` (that one stays): the reader
// needs none of their bytes any more. They read as zero bytes afterwards.
// Threads may give back ranges apart at the same time.
void file_pages_release(const FilePages& p, size_t from, size_t end);
// What file_read would say before reading: a regular file of at most
// max_bytes, its size in *size. No file is opened.
FileRead file_check_regular(const std::string& path, uint64_t max_bytes, uint64_t* size = nullptr);
// Writes "<path>.tmp", flushes it to disk and renames it over the path.
// Every file written here is its owner's only (0600): the program writes
// into its data folder, which holds the student's private data.
bool file_write_atomic(const std::string& path, std::string_view content);

// Bytes on their way into a file written by file_write_atomic_with: they
// gather in the buffer and go to the file in large pieces. Without a file
// (fd -1) the buffer grows and keeps everything: a text built in memory.
struct FileWriter {
  int fd = -1;
  bool ok = true;  // false after a failed write; later bytes are dropped
  char* data = nullptr;
  size_t used = 0;
  size_t cap = 0;
  uint64_t written = 0;  // bytes handed to the file so far

  FileWriter() = default;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter();
};
// Makes room for n more bytes at data + used: a file's buffer is written out
// first, a memory buffer grows. Writers fill the room and advance `used`.
void file_writer_room(FileWriter& w, size_t n);
void file_writer_put(FileWriter& w, std::string_view bytes);
// The bytes in memory (fd -1).
std::string_view file_writer_text(const FileWriter& w);
// The streaming form of file_write_atomic: fill writes the content through
// the writer into "<path>.tmp", which is flushed to disk and renamed over the
// path. A failed write removes the temporary file and leaves the path alone.
bool file_write_atomic_with(const std::string& path, const std::function<void(FileWriter&)>& fill);
// Copies a file through file_write_atomic_with, a block at a time: the target
// is either the whole copy or as it was. A failed read or write gives false.
bool file_copy_atomic(const std::string& from, const std::string& to);
// A copy kept beside a file that can't be used as it is: file_copy_atomic to a
// name that nothing holds yet; false when the name is taken or the copy fails.
// The copy carries the file's modification time, so file_find_copy knows it.
bool file_copy_aside(const std::string& from, const std::string& to);
// Whether a regular file whose path begins with prefix (in the folder of
// path) has path's size and modification time: a copy file_copy_aside kept of
// the file as it is now. Its path goes in *copy. Nothing is read but the
// folder's listing.
bool file_find_copy(const std::string& path, const std::string& prefix, std::string* copy = nullptr);
// The path is missing but "<path>.tmp" exists: a save that stopped before its
// rename.
bool file_has_lone_tmp(const std::string& path);
// When file_has_lone_tmp, moves the temporary file into place. True when it did.
bool file_rescue_tmp(const std::string& path);
// Makes the folder and its missing parents, each owner-only (0700); true
// when a folder is there.
bool file_make_dir(const std::string& path);
// The absolute path the kernel opens for this one, every link followed and
// "." and ".." taken as the folders reached: empty when nothing is there.
std::string file_real_path(const std::string& path);
// Removes the file named by the text (errors ignored) and empties the text.
void file_remove(std::string& path);
bool file_exists(const std::string& path);
std::string file_join(std::string_view folder, std::string_view name);
std::string file_parent(std::string_view path);

std::string file_extension_lower(std::string_view path);
std::string file_stem(std::string_view path);
std::string file_safe_name(std::string_view title, std::string_view fallback);

// "::"-separated deck names.
std::string text_path_leaf(std::string_view path);
std::string text_path_parent(std::string_view path);
// The path lies below root (begins with root and "::"), at any depth.
bool text_path_lies_under(std::string_view path, std::string_view root);
int text_path_depth(std::string_view path);
// The name with every "::" turned into the byte 0x01, so that in byte order a
// parent sorts right before its children and they before a sibling that
// merely continues the parent's name.
std::string text_path_sort_key(std::string_view path);
