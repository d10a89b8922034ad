// The document library: the "reader" folder of the data folder, its list of
// opened documents ("library.json"), their cached text ("<id>.json") and the
// kept older versions ("versions/<id>/<modified>-<size>.json"). Every file is
// written atomically and nothing outside the folder is written or removed.
// One Library is used from one thread at a time.
//
// A document's id is 16 lower-case hex digits of a 64-bit FNV-1a hash of its
// absolute path, every link followed (the file the kernel opens). Modified
// times come as nanoseconds since 1970; an entry keeps the seconds in
// `modified` and the rest in `modified_ns`. Where a time has no part below
// the second (an entry from before `modified_ns`, or a file system that keeps
// seconds only) the file's bytes are hashed as well, so that an edit of the
// same size within one second is still seen as a change.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "docs/document.h"

struct KeptVersion {
  std::string file;      // name in "versions/<id>/"
  int64_t modified = 0;  // seconds
  uint64_t size = 0;     // bytes
  int64_t kept_at = 0;   // ms since 1970
  int32_t pages = 0;
  int32_t words = 0;
};

struct LibraryEntry {
  std::string id;  // 16 lower-case hex digits
  std::string path;  // absolute, every link followed
  std::string name;
  std::string kind;  // display text
  int32_t pages = 0;
  int32_t last_page = 0;
  int32_t words = 0;
  int64_t opened_at = 0;  // ms since 1970
  uint64_t size = 0;      // bytes
  int64_t modified = 0;   // seconds since 1970
  int32_t modified_ns = -1;  // below the second; -1 when not known
  std::string hash;  // of the file's bytes, 16 hex digits; kept when the time has no part below the second
  std::vector<KeptVersion> versions;  // what is known of the kept versions
};

struct Library {
  std::string folder;  // "<data folder>/reader"; empty: nothing is read or written
  std::vector<LibraryEntry> entries;
  // Set when a broken "library.json" couldn't be copied aside: it is not saved over.
  bool read_only = false;
};

// Makes the folder when missing and loads "library.json". Entries whose id is
// not 16 lower-case hex digits are skipped. A "library.json" that can't be
// read or parsed is copied aside to "library.json.broken-<ms>" and the library
// starts empty. An empty data folder gives a library that never touches disk.
void library_open(Library& lib, const std::string& data_folder);

// 16 lower-case hex digits.
bool library_id_valid(std::string_view id);
// The id of the document at an absolute path.
std::string library_id_for_path(std::string_view absolute_path);

// A copy of the entries, most recently opened first.
std::vector<LibraryEntry> library_sorted_entries(const Library& lib);
LibraryEntry* library_find_entry(Library& lib, std::string_view id);
const LibraryEntry* library_find_entry(const Library& lib, std::string_view id);

// Looks at the file at the path: its absolute path (links followed), size
// and modified time (ns since 1970) go out. True, with the entry and its
// cached Document, when the library holds the file with the same size and
// modified time and its cached text loads. False without a message when it
// isn't held or changed; false with "That's a folder, not a file." when
// something other than a file is there and "There's no file there." when
// nothing is.
bool library_check_cached(Library& lib, const std::string& path, Document& out, LibraryEntry& entry,
                          std::string& absolute_path, uint64_t& size, int64_t& modified_ns,
                          std::string& message);

// The cached Document of the entry with that id; true when it has a page.
bool library_load_document(const Library& lib, std::string_view id, Document& out);

// Stores a freshly read Document of the file at the path (size and modified
// time as library_check_cached gave them). When the file changed since it was
// last stored, the old cached text is kept as a version first. Fills the
// entry (opened now, last page held to the pages) and saves "library.json".
// False with the message when the Document has an error or storing fails.
bool library_keep_version(Library& lib, const std::string& path, uint64_t size, int64_t modified_ns,
                          const Document& doc, LibraryEntry& entry, std::string& message);

// The cached Document when the file is unchanged (no file but the cache is
// read), else the file read and stored. False with the message when the file
// can't be opened.
bool library_open_file(Library& lib, const std::string& path, Document& out, LibraryEntry& entry,
                       std::string* message);

// library_check_cached for a Library shared between threads under `lock`:
// the lock is held to look the file up, not while its cached text is read.
bool library_check_cached_shared(Library& lib, std::mutex& lock, const std::string& path, Document& out,
                                 LibraryEntry& entry, std::string& absolute_path, uint64_t& size,
                                 int64_t& modified_ns, std::string& message);
// library_open_file for a Library shared between threads under `lock`: the
// lock is taken to look at the cache and to store the read document, never
// while the file is read or parsed.
bool library_open_file_shared(Library& lib, std::mutex& lock, const std::string& path, Document& out,
                              LibraryEntry& entry, std::string* message);
// A negative page counts as 0. Every entry with the id; saves "library.json".
void library_set_last_page(Library& lib, std::string_view id, int page);

// Drops the entries with the id, saves, and deletes their cached text and
// kept versions; the document's own file is not touched.
void library_remove(Library& lib, std::string_view id);

// The kept versions of the entry's document, newest first, from the folder's
// listing and what "library.json" knows: no version file is read.
std::vector<KeptVersion> library_list_versions(const Library& lib, const LibraryEntry& entry);
// False for a file name holding "/", "\" or "..", or a file that can't be read.
bool library_load_version(const Library& lib, const LibraryEntry& entry, const KeptVersion& version,
                          Document& out);

// Writes the entry's cached Document ("<id>.json", compact) atomically.
bool library_save_document(const Library& lib, const LibraryEntry& entry, const Document& doc);
