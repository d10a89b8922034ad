/*
 * Remembers the documents a reader has opened and stores their extracted text, so that an
 * unchanged file needn't be parsed again. The list of entries lives in memory and in library.json,
 * each text in a file named by its entry's id, and replaced texts in a versions folder per id.
 * Opening first compares the file's size and time, sometimes its bytes, with the entry; on a
 * mismatch the file is read anew, the old text put aside, the new one saved and the list
 * rewritten. library_open must run first, as it sets the folder; with an empty folder entries stay
 * in memory only. The shared variants take the caller's mutex around the list but read documents
 * without it.
 */
#include "docs/library.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "core/files.h"
#include "core/text.h"
#include "core/timeid.h"
#include "docs/open.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kNsPerSecond = 1000000000;
constexpr const char* kStoreFailed = "Couldn't store that document in the library.";

// FNV-1a, 64 bits.
uint64_t fnv1a(uint64_t h, std::string_view bytes) {
  for (const char c : bytes) {
    // The cast matters for bytes above 127: where char is signed they would sign-extend, flip the
    // high bits of h and change the result.
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}
// Ids and stored hashes both start from this value; with another one, no existing entry or cached
// file would be found again.
constexpr uint64_t kFnvStart = 0xcbf29ce484222325ULL;

// Zero padded to 16 lowercase digits, the form library_id_valid demands: 255 gives
// 00000000000000ff. The buffer holds those digits and the closing null.
std::string hex16(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// The hash of a file's bytes, read a block at a time; empty when it can't be read.
std::string file_hash(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::string();
  uint64_t h = kFnvStart;
  std::string block(size_t{1} << 16, '\0');
  size_t n = 0;
  while ((n = std::fread(block.data(), 1, block.size(), f)) > 0) h = fnv1a(h, std::string_view(block.data(), n));
  // fread returns 0 at the end and on an error alike, so the error flag decides, and it must be
  // read before fclose. A file of no bytes still gives 16 digits, so an empty result means failure
  // alone.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  return failed ? std::string() : hex16(h);
}

// The path the kernel opens, links and ".." taken as it takes them; the path
// as given when nothing is there.
std::string absolute_of(const std::string& path) {
  std::string real = file_real_path(path);
  return real.empty() ? path : real;
}

std::string last_component(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Undoes the single nanosecond count made in find_unchanged. Division rounds toward zero, so times
// before 1970 need the correction: -1500000000 gives first -1 and -500000000, then -2 s and
// 500000000 ns, the form stat uses.
void split_time(int64_t modified_ns, int64_t& sec, int32_t& ns) {
  sec = modified_ns / kNsPerSecond;
  int64_t rest = modified_ns % kNsPerSecond;
  if (rest < 0) {
    rest += kNsPerSecond;
    --sec;
  }
  ns = static_cast<int32_t>(rest);
}

// The entry was stored from this very file: same size and time, and where the
// time has no part below the second, the same bytes.
template <class HashFn>
bool stamp_matches(const LibraryEntry& e, uint64_t size, int64_t sec, int32_t ns, HashFn hash) {
  // The hash comes as a function, so the file is read only if the cheaper checks leave the
  // question open.
  if (e.size != size || e.modified != sec) return false;
  if (e.modified_ns >= 0 && e.modified_ns != ns) return false;
  // A stored modified_ns of -1 means the part below the second is unknown; such an entry, like a
  // time of whole seconds, goes on to the byte comparison.
  if (e.modified_ns >= 0 && ns != 0) return true;
  // An entry without a hash never matches here, and neither does a file that can't be read, since
  // its hash is empty.
  return !e.hash.empty() && e.hash == hash();
}

// The id goes into the path unchecked, here and in versions_folder, so callers must hold one of
// the form library_id_valid accepts.
std::string cache_path(const Library& lib, std::string_view id) {
  return file_join(lib.folder, std::string(id) + ".json");
}

std::string versions_folder(const Library& lib, std::string_view id) {
  return file_join(file_join(lib.folder, "versions"), id);
}

// The name may come from library.json and is joined to a folder path, where a separator or ".."
// could lead out of that folder.
bool version_name_safe(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

// "<modified>-<size>.json", maybe with "-<n>" before ".json".
bool parse_version_name(std::string_view name, int64_t& modified, uint64_t& size) {
  // "1700000000-2048-2.json" gives modified 1700000000 and size 2048, with "-2" accepted but not
  // read. A leading minus belongs to the time, so "-5-10.json" gives -5 and 10. On false the
  // outputs may already be partly set.
  if (name.size() < 5 || name.substr(name.size() - 5) != ".json") return false;
  const char* p = name.data();
  const char* end = name.data() + name.size() - 5;
  auto r = std::from_chars(p, end, modified);
  if (r.ec != std::errc() || r.ptr == end || *r.ptr != '-') return false;
  r = std::from_chars(r.ptr + 1, end, size);
  return r.ec == std::errc() && (r.ptr == end || *r.ptr == '-');
}

json version_to_json(const KeptVersion& v) {
  return {{"file", v.file}, {"modified", v.modified}, {"size", v.size},
          {"kept_at", v.kept_at}, {"pages", v.pages}, {"words", v.words}};
}

// Negative numbers become 0 before the cast, which would turn -1 into the largest 64-bit size.
uint64_t get_size(const json& j, std::string_view key) {
  return static_cast<uint64_t>(std::max<int64_t>(0, json_get_int64(j, key, 0)));
}

json entry_to_json(const LibraryEntry& e) {
  json j = {{"id", e.id},         {"path", e.path},           {"name", e.name},
            {"kind", e.kind},     {"pages", e.pages},         {"last_page", e.last_page},
            {"words", e.words},   {"opened_at", e.opened_at}, {"size", e.size},
            {"modified", e.modified}};
  // Left out when unknown; entry_from_json then reads it back as -1.
  if (e.modified_ns >= 0) j["modified_ns"] = e.modified_ns;
  if (!e.hash.empty()) j["hash"] = e.hash;
  if (!e.versions.empty()) {
    json list = json::array();
    for (const KeptVersion& v : e.versions) list.push_back(version_to_json(v));
    j["versions"] = std::move(list);
  }
  return j;
}

// Lenient on purpose of the defaults: a negative count becomes 0, and only the id is checked, by
// library_open afterwards.
LibraryEntry entry_from_json(const json& j) {
  LibraryEntry e;
  e.id = json_get_string(j, "id");
  e.path = json_get_string(j, "path");
  e.name = json_get_string(j, "name");
  e.kind = json_get_string(j, "kind");
  e.pages = std::max(0, json_get_int(j, "pages", 0));
  e.last_page = std::max(0, json_get_int(j, "last_page", 0));
  e.words = std::max(0, json_get_int(j, "words", 0));
  e.opened_at = json_get_int64(j, "opened_at", 0);
  e.size = get_size(j, "size");
  e.modified = json_get_int64(j, "modified", 0);
  const int64_t ns = json_get_int64(j, "modified_ns", -1);
  // A value outside 0 to 999999999 counts as unknown, which sends stamp_matches to the hash
  // instead of to a false mismatch.
  e.modified_ns = ns >= 0 && ns < kNsPerSecond ? static_cast<int32_t>(ns) : -1;
  e.hash = json_get_string(j, "hash");
  if (const json* list = json_find_member(j, "versions"); list && list->is_array()) {
    for (const json& v : *list) {
      KeptVersion k;
      k.file = json_get_string(v, "file");
      if (!version_name_safe(k.file)) continue;
      k.modified = json_get_int64(v, "modified", 0);
      k.size = get_size(v, "size");
      k.kept_at = json_get_int64(v, "kept_at", 0);
      k.pages = std::max(0, json_get_int(v, "pages", 0));
      k.words = std::max(0, json_get_int(v, "words", 0));
      e.versions.push_back(std::move(k));
    }
  }
  return e;
}

// Writes the whole list each time. False also when there is no folder or the library is read-only;
// library_set_last_page and library_remove don't pass that on.
bool save_library(const Library& lib) {
  if (lib.folder.empty() || lib.read_only) return false;
  json list = json::array();
  for (const LibraryEntry& e : lib.entries) list.push_back(entry_to_json(e));
  const json j = {{"entries", std::move(list)}};
  return file_write_atomic(file_join(lib.folder, "library.json"), json_dump(j, -1));
}

// A copy beside the file under a name nothing holds yet.
bool copy_aside(const std::string& path) {
  const std::string base = path + ".broken-" + std::to_string(time_now_ms());
  // Tries the plain name, then "-2" up to "-20"; when all fail, library_open makes the library
  // read-only.
  for (int i = 1; i <= 20; ++i) {
    if (file_copy_aside(path, i == 1 ? base : base + "-" + std::to_string(i))) return true;
  }
  return false;
}

// Copies the entry's cached text into its versions folder and notes it in
// `versions`. True when there is nothing to keep or it was kept.
bool keep_old_text(const Library& lib, const LibraryEntry& old, std::vector<KeptVersion>& versions) {
  std::string text;
  // A cached text that is missing, unreadable or without pages counts as nothing to keep, so it
  // doesn't stop the new text from being stored.
  if (file_read(cache_path(lib, old.id), text) != FileRead::ok) return true;
  json j = json_parse_safe(text, 200);
  const json* pages = json_find_member(j, "pages");
  if (!pages || !pages->is_array() || pages->empty()) return true;
  const std::string folder = versions_folder(lib, old.id);
  if (!file_make_dir(folder)) return false;
  KeptVersion v;
  v.modified = old.modified;
  v.size = old.size;
  v.kept_at = time_now_ms();
  v.pages = old.pages;
  v.words = old.words;
  // Named after the old file's stamp, not the new one's. Two texts with the same second and size
  // get 1700000000-2048.json and 1700000000-2048-2.json, so an earlier version isn't written over.
  const std::string base = std::to_string(old.modified) + "-" + std::to_string(old.size);
  for (int i = 1; i <= 1000 && v.file.empty(); ++i) {
    const std::string name = i == 1 ? base + ".json" : base + "-" + std::to_string(i) + ".json";
    if (!file_exists(file_join(folder, name))) v.file = name;
  }
  if (v.file.empty()) return false;
  j["kept_at"] = v.kept_at;
  if (!file_write_atomic(file_join(folder, v.file), json_dump(j, -1))) return false;
  // Noted only once the file is written, so the list doesn't name a version that failed to save.
  versions.push_back(std::move(v));
  return true;
}

// Changes out only on success. A document without pages still counts as read;
// library_load_document refuses it itself.
bool read_document(const std::string& path, Document& out) {
  std::string text;
  if (file_read(path, text) != FileRead::ok) return false;
  const json j = json_parse_safe(text, 200);
  if (!j.is_object()) return false;
  out = doc_from_json(j);
  return true;
}

}  // namespace

// The gate before an id becomes part of a file name; uppercase digits are refused because hex16
// doesn't produce them.
bool library_id_valid(std::string_view id) {
  return id.size() == 16 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Hashes the text of the path as given, so callers resolve it with absolute_of first; otherwise a
// link and its target would get two ids.
std::string library_id_for_path(std::string_view absolute_path) {
  return hex16(fnv1a(kFnvStart, absolute_path));
}

void library_open(Library& lib, const std::string& data_folder) {
  lib = Library();
  if (data_folder.empty()) return;
  lib.folder = file_join(data_folder, "reader");
  file_make_dir(lib.folder);
  const std::string path = file_join(lib.folder, "library.json");
  std::string text;
  const FileRead r = file_read(path, text);
  // No file yet means a new, writable library. Any other read failure becomes a null value below
  // and is handled like broken JSON.
  if (r == FileRead::missing) return;
  const json j = r == FileRead::ok ? json_parse_safe(text, 200) : json(nullptr);
  if (!j.is_object()) {
    // Saving over it would lose it: only once a copy is kept.
    lib.read_only = !copy_aside(path);
    return;
  }
  if (const json* list = json_find_member(j, "entries"); list && list->is_array()) {
    for (const json& item : *list) {
      LibraryEntry e = entry_from_json(item);
      // Entries with a bad id are dropped from memory, and so from library.json at the next save.
      if (library_id_valid(e.id)) lib.entries.push_back(std::move(e));
    }
  }
}

std::vector<LibraryEntry> library_sorted_entries(const Library& lib) {
  std::vector<LibraryEntry> out = lib.entries;
  // Newest first; entries opened at the same millisecond keep their order in the list.
  std::stable_sort(out.begin(), out.end(),
                   [](const LibraryEntry& a, const LibraryEntry& b) { return a.opened_at > b.opened_at; });
  return out;
}

// The pointer leads into lib.entries and dangles once entries are added or erased, as
// library_keep_version and library_remove do.
LibraryEntry* library_find_entry(Library& lib, std::string_view id) {
  for (LibraryEntry& e : lib.entries) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

// The cast only reuses the search above, which changes nothing; the result is const again.
const LibraryEntry* library_find_entry(const Library& lib, std::string_view id) {
  return library_find_entry(const_cast<Library&>(lib), id);
}

namespace {

// The look at the file of library_check_cached without loading the cached
// text: true with the entry when the library holds the file unchanged.
bool find_unchanged(const Library& lib, const std::string& path, LibraryEntry& entry, std::string& absolute_path,
                    uint64_t& size, int64_t& modified_ns, std::string& message) {
  // Callers rely on this: false with an empty message means the file is there but must be read
  // anew, false with a message means give up.
  message.clear();
  absolute_path = path.empty() ? std::string() : absolute_of(path);
  struct stat st {};
  if (absolute_path.empty() || ::stat(absolute_path.c_str(), &st) != 0) {
    message = "There's no file there.";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    message = "That's a folder, not a file.";
    return false;
  }
  // Filled before the lookup, since callers need them after a false result to store the entry. The
  // stamp thus predates the reading: a file changed meanwhile is stored under its older stamp, and
  // the next check can notice.
  size = static_cast<uint64_t>(st.st_size);
  modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * kNsPerSecond + st.st_mtim.tv_nsec;
  const LibraryEntry* e = library_find_entry(lib, library_id_for_path(absolute_path));
  // Two paths could hash to the same id, so the path itself must agree too.
  if (!e || e->path != absolute_path) return false;
  if (!stamp_matches(*e, size, st.st_mtim.tv_sec, static_cast<int32_t>(st.st_mtim.tv_nsec),
                     [&] { return file_hash(absolute_path); })) {
    return false;
  }
  entry = *e;
  return true;
}

}  // namespace

bool library_check_cached(Library& lib, const std::string& path, Document& out, LibraryEntry& entry,
                          std::string& absolute_path, uint64_t& size, int64_t& modified_ns,
                          std::string& message) {
  // Works on locals, so out and entry stay untouched on failure. A lost cached text gives false
  // with an empty message, which makes library_open_file read the file again.
  LibraryEntry found;
  if (!find_unchanged(lib, path, found, absolute_path, size, modified_ns, message)) return false;
  Document doc;
  if (!library_load_document(lib, found.id, doc)) return false;
  out = std::move(doc);
  entry = std::move(found);
  return true;
}

bool library_load_document(const Library& lib, std::string_view id, Document& out) {
  if (lib.folder.empty() || !library_id_valid(id)) return false;
  Document doc;
  if (!read_document(cache_path(lib, id), doc) || doc.pages.empty()) return false;
  out = std::move(doc);
  return true;
}

// The order protects the old text: it is copied to the versions folder before the new one
// overwrites the cache, and the list is changed last. A failure before that leaves the entries as
// they were.
bool library_keep_version(Library& lib, const std::string& path, uint64_t size, int64_t modified_ns,
                          const Document& doc, LibraryEntry& entry, std::string& message) {
  if (!doc.error.empty()) {
    message = doc.error;
    return false;
  }
  const std::string abs = absolute_of(path);
  int64_t sec = 0;
  int32_t ns = 0;
  split_time(modified_ns, sec, ns);
  // Where the time can't tell a same-second edit, the bytes can.
  const std::string hash = ns == 0 ? file_hash(abs) : std::string();

  LibraryEntry e;
  e.id = library_id_for_path(abs);
  if (const LibraryEntry* old = library_find_entry(lib, e.id)) {
    // Starts from the old entry so that its versions and last page carry over.
    e = *old;
    // The stamp can also still match here, when only the cached text couldn't be loaded; then no
    // version is made.
    const bool changed = !stamp_matches(*old, size, sec, ns, [&] { return hash; });
    if (changed && !lib.folder.empty() && !keep_old_text(lib, *old, e.versions)) {
      message = kStoreFailed;
      return false;
    }
  }
  // Needs only e.id, so the remaining fields can wait until the text is on disk.
  if (!lib.folder.empty() && !library_save_document(lib, e, doc)) {
    message = kStoreFailed;
    return false;
  }
  e.path = abs;
  e.name = doc.name.empty() ? last_component(abs) : doc.name;
  e.kind = doc.kind;
  e.pages = static_cast<int32_t>(std::min<size_t>(doc.pages.size(), INT32_MAX));
  e.words = document_word_count(doc);
  e.opened_at = time_now_ms();
  e.size = size;
  e.modified = sec;
  e.modified_ns = ns;
  e.hash = hash;
  // A shorter text pulls the page back: last page 12 of a document now 5 pages long becomes 4. The
  // inner max keeps the upper bound at 0 for no pages, as clamp requires bounds in order.
  e.last_page = std::clamp(e.last_page, 0, std::max(0, e.pages - 1));

  // Keeps one entry per id. The pointer found above is invalid from here on.
  std::erase_if(lib.entries, [&](const LibraryEntry& x) { return x.id == e.id; });
  lib.entries.push_back(e);
  // On failure the new entry stays in memory although the call returns false; a read-only library
  // ends here as well.
  if (!lib.folder.empty() && !save_library(lib)) {
    message = kStoreFailed;
    return false;
  }
  entry = std::move(e);
  return true;
}

bool library_open_file(Library& lib, const std::string& path, Document& out, LibraryEntry& entry,
                       std::string* message) {
  std::string msg, abs;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  bool ok = library_check_cached(lib, path, out, entry, abs, size, modified_ns, msg);
  // An empty message tells "not cached" from "no such file"; only the first is worth reading.
  if (!ok && msg.empty()) {
    Document doc = doc_read_file(abs, size, &msg);
    ok = msg.empty() && library_keep_version(lib, abs, size, modified_ns, doc, entry, msg);
    if (ok) out = std::move(doc);
  }
  if (!ok && message) *message = msg;
  return ok;
}

// The mutex isn't recursive, so the caller must not hold it already. It covers the look at the
// file too, including a hash if one is needed.
bool library_check_cached_shared(Library& lib, std::mutex& lock, const std::string& path, Document& out,
                                 LibraryEntry& entry, std::string& absolute_path, uint64_t& size,
                                 int64_t& modified_ns, std::string& message) {
  LibraryEntry found;
  Library cache_only;  // the folder alone: the cached text is read without the lock
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!find_unchanged(lib, path, found, absolute_path, size, modified_ns, message)) return false;
    // Copied under the lock, so the loading below doesn't touch lib at all.
    cache_only.folder = lib.folder;
  }
  Document doc;
  if (!library_load_document(cache_only, found.id, doc)) return false;
  out = std::move(doc);
  entry = std::move(found);
  return true;
}

bool library_open_file_shared(Library& lib, std::mutex& lock, const std::string& path, Document& out,
                              LibraryEntry& entry, std::string* message) {
  std::string msg, abs;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  if (library_check_cached_shared(lib, lock, path, out, entry, abs, size, modified_ns, msg)) return true;
  bool ok = false;
  if (msg.empty()) {
    Document doc = doc_read_file(abs, size, &msg);
    if (msg.empty()) {
      // The lock was free while the document was read, so another thread may have stored the same
      // file by now; library_keep_version looks the entry up afresh and replaces it.
      std::lock_guard<std::mutex> guard(lock);
      ok = library_keep_version(lib, abs, size, modified_ns, doc, entry, msg);
    }
    if (ok) out = std::move(doc);
  }
  if (!ok && message) *message = msg;
  return ok;
}

void library_set_last_page(Library& lib, std::string_view id, int page) {
  bool found = false;
  for (LibraryEntry& e : lib.entries) {
    if (e.id != id) continue;
    // Pages count from 0. Only the lower bound is checked here; the upper one is applied when
    // library_keep_version next stores the document.
    e.last_page = std::max(0, page);
    found = true;
  }
  if (found) save_library(lib);
}

void library_remove(Library& lib, std::string_view id_view) {
  if (!library_id_valid(id_view)) return;
  const std::string id(id_view);  // the view may point into an entry dropped below
  std::erase_if(lib.entries, [&](const LibraryEntry& e) { return e.id == id; });
  if (lib.folder.empty()) return;
  // The list goes first: if the work stops midway, stray files remain rather than an entry whose
  // text is gone.
  save_library(lib);
  std::string cache = cache_path(lib, id);
  file_remove(cache);
  std::error_code ec;
  // Failures end up in ec and are ignored; a folder that doesn't exist isn't one.
  fs::remove_all(versions_folder(lib, id), ec);
}

std::vector<KeptVersion> library_list_versions(const Library& lib, const LibraryEntry& entry) {
  if (lib.folder.empty() || !library_id_valid(entry.id)) return {};
  // The library's own entry is preferred, as the caller's copy may predate the latest version.
  const LibraryEntry* known = library_find_entry(lib, entry.id);
  if (!known) known = &entry;
  // Each version with its place in the library's list (later is newer; -1 unknown).
  std::vector<std::pair<KeptVersion, int>> found;
  std::error_code ec;
  // The folder decides what is listed, the entry only adds details. A missing folder sets ec and
  // gives an empty list.
  for (fs::directory_iterator it(versions_folder(lib, entry.id), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    KeptVersion v;
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec) || !parse_version_name(name, v.modified, v.size)) continue;
    v.file = name;
    const auto k = std::find_if(known->versions.begin(), known->versions.end(),
                                [&](const KeptVersion& x) { return x.file == name; });
    int place = -1;
    if (k != known->versions.end()) {
      v.kept_at = k->kept_at;
      v.pages = k->pages;
      v.words = k->words;
      place = static_cast<int>(k - known->versions.begin());
    } else if (const auto t = it->last_write_time(type_ec); !type_ec) {
      const auto sys = std::chrono::file_clock::to_sys(t);
      v.kept_at = std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
    }
    found.emplace_back(std::move(v), place);
  }
  // Newest first. Two versions kept in the same millisecond at places 0 and 1 come out as 1, then
  // 0; the file name settles what is left, so the order doesn't depend on the folder scan.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    if (a.first.kept_at != b.first.kept_at) return a.first.kept_at > b.first.kept_at;
    if (a.second != b.second) return a.second > b.second;
    return a.first.file > b.first.file;
  });
  std::vector<KeptVersion> out;
  out.reserve(found.size());
  for (auto& f : found) out.push_back(std::move(f.first));
  return out;
}

bool library_load_version(const Library& lib, const LibraryEntry& entry, const KeptVersion& version,
                          Document& out) {
  // The version comes from the caller, so its name is checked again before it enters a path.
  if (lib.folder.empty() || !library_id_valid(entry.id) || !version_name_safe(version.file)) return false;
  return read_document(file_join(versions_folder(lib, entry.id), version.file), out);
}

// Overwrites the cached text without keeping the old one and leaves library.json alone;
// library_keep_version does both around this call.
bool library_save_document(const Library& lib, const LibraryEntry& entry, const Document& doc) {
  if (lib.folder.empty() || !library_id_valid(entry.id)) return false;
  return file_write_atomic(cache_path(lib, entry.id), json_dump(doc_to_json(doc), -1));
}
