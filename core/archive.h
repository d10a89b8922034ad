// Zip archives held in memory, deflate streams and zstd data.
// No shared state: every call may run on any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Output caps. Sizes declared inside archives and frames are never trusted:
// data is streamed and the call fails once the cap is passed.
inline constexpr size_t kZipEntryLimit = 67108864;   // 64 MiB, one zip entry
inline constexpr size_t kZipTotalLimit = 268435456;  // 256 MiB, all entries of one archive
inline constexpr size_t kInflateLimit = 67108864;    // 64 MiB
inline constexpr size_t kZstdLimit = 67108864;       // 64 MiB

// (entry name, bytes)
using ZipEntry = std::pair<std::string, std::string>;

// Names in central-directory order (folder entries included), each cut to
// 1023 bytes; empty when the bytes are not a readable zip.
std::vector<std::string> zip_list_names(std::string_view zip);

// The uncompressed bytes of the first entry whose whole name matches without
// regard to ASCII case. False (out left alone) when the archive can't be
// opened, the entry is missing, damaged or larger than the limit.
bool zip_read_entry(std::string_view zip, std::string_view name, std::string& out,
                    size_t limit = kZipEntryLimit);

// An archive opened once for many reads: zip_read_entry opens it again for
// every entry. Null when the bytes are not a readable zip; they must outlive
// the reader. One thread at a time.
struct ZipReader;
std::shared_ptr<ZipReader> zip_reader_open(std::string_view zip);
// As zip_read_entry, from the open archive.
bool zip_reader_read(ZipReader& reader, std::string_view name, std::string& out, size_t limit = kZipEntryLimit);

// How a streamed read of an entry ended.
enum class ZipStream {
  done,     // every byte given, the checksum matched
  stopped,  // the sink asked to stop
  missing,  // no such entry
  damaged,  // the data or its checksum is bad; what came before was given
  cut,      // longer than the limit: exactly its first `limit` bytes were given
};
// The entry's uncompressed bytes handed to `sink` in pieces as they are
// inflated, so that the entry is never held whole; sink returns false to stop.
// With exact_name the name must match case and all.
ZipStream zip_reader_stream(ZipReader& reader, std::string_view name, size_t limit,
                            const std::function<bool(std::string_view)>& sink, bool exact_name = false);

// Every entry except folders, in archive order. False (out emptied) when the
// archive can't be opened, an entry can't be read, one entry passes
// entry_limit or all of them together pass total_limit.
bool zip_read_all(std::string_view zip, std::vector<ZipEntry>& out,
                  size_t entry_limit = kZipEntryLimit, size_t total_limit = kZipTotalLimit);

// Deflated at level 6 when compress is set, else stored. An entry that can't
// be added is skipped; empty when the archive can't be built.
std::string zip_write(const std::vector<ZipEntry>& entries, bool compress);

// True when an entry name can safely become a path below a folder: not empty,
// no ".." part, not absolute, no drive letter or other ':' and no NUL byte.
bool zip_entry_name_is_safe(std::string_view name);

// Inflates a zlib stream (header recognised and skipped, checksum ignored) or
// a raw deflate stream. True at the stream's end; a damaged or cut stream
// gives true with what could be read, or false when nothing was. False with
// out emptied when the output would pass the limit.
bool zlib_inflate(std::string_view in, std::string& out, size_t limit = kInflateLimit);

// At least 4 bytes starting with 28 B5 2F FD.
bool zstd_is_frame(std::string_view data);

// Decodes one or more concatenated zstd frames. False (out emptied) on bad
// data, a cut frame, no output, or output past the limit.
bool zstd_decompress(std::string_view in, std::string& out, size_t limit = kZstdLimit);
