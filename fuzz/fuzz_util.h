// Shared setup of the fuzz targets: a per-process temporary folder for the
// parsers that read files, splitting one input in parts, and a small store.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

// A property every input must keep: a failed one ends the run as a crash.
inline void fuzz_check(bool ok) {
  if (!ok) std::abort();
}

// A file in this process's temporary folder, which is removed at a normal
// exit (not after a crash). The folder is in $TMPDIR when set, else in memory
// where it can be, so that the savers' fsync costs nothing.
inline std::string fuzz_temp_path(const char* name) {
  static const std::string dir = [] {
    std::error_code ec;
    const bool shm = !std::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm", ec) &&
                     access("/dev/shm", W_OK) == 0;
    const std::filesystem::path base = shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    std::string pattern = (base / "vd-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    static std::string removed = pattern;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removed, ec);
    });
    return pattern;
  }();
  return dir + "/" + name;
}

// Writes the bytes to the file (replacing it) and gives its path.
inline std::string fuzz_write_temp(const char* name, std::string_view bytes) {
  const std::string path = fuzz_temp_path(name);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
  return path;
}

// The input cut at every separator byte, at most `max_parts` parts (the last
// one keeps the rest, separators included).
inline std::vector<std::string_view> fuzz_split(const uint8_t* data, size_t size, char separator,
                                                size_t max_parts) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < max_parts) {
    const size_t at = rest.find(separator);
    if (at == std::string_view::npos) break;
    parts.push_back(rest.substr(0, at));
    rest.remove_prefix(at + 1);
  }
  parts.push_back(rest);
  return parts;
}

// Three decks, notes of the built-in types and their cards, a review.
inline void fuzz_fixture_store(Store& s) {
  auto put = [&](const char* coll, const char* id, json fields) {
    fields["id"] = id;
    store_put(s, coll, fields);
  };
  put("decks", "d1", {{"name", "Pharma"}});
  put("decks", "d2", {{"name", "Pharma::Cardio"}});
  put("decks", "d3", {{"name", "\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a"}});
  put("cardnotes", "n1",
      {{"type", "nt-basic"}, {"f:Front", "Heart failure"}, {"f:Back", "<b>Digo</b>xin"},
       {"tags", {"cardio::arrhythmia", "leech"}}});
  put("cardnotes", "n2", {{"type", "nt-cloze"}, {"f:Text", "{{c1::Aspirin}} inhibits {{c2::COX}}"}});
  put("cards", "c1",
      {{"note_id", "n1"}, {"deck_id", "d1"}, {"ord", 0}, {"front", "Heart failure"}, {"back", "Digoxin"},
       {"state", 2}, {"due", 19860}, {"interval", 30}, {"reps", 5}, {"lapses", 1}, {"ease", 2.3},
       {"stab", 40.0}, {"diff", 6.5}, {"last_review", 19850}});
  put("cards", "c2",
      {{"note_id", "n2"}, {"deck_id", "d2"}, {"ord", 0}, {"front", "[...] inhibits COX"}, {"back", "Aspirin"},
       {"state", 0}, {"due", 0}});
  put("cards", "c3",
      {{"note_id", "n2"}, {"deck_id", "d3"}, {"ord", 1}, {"front", "Aspirin inhibits [...]"}, {"back", "COX"},
       {"state", 1}, {"due", 19862}, {"flags", 2}, {"queue", -1}});
  put("revlog", "r1", {{"card_id", "c1"}, {"at", int64_t{1715000000000}}, {"ease", 3}, {"ivl", 30}});
}
