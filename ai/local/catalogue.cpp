/*
 * Provides the list of on-device models, either the built-in entry or the entries of a JSON file
 * named by an environment variable. The first call to localai_model_catalogue builds the list
 * once, and look-ups by id then read it without locks. A file is taken whole or not at all: one
 * bad entry makes the parse fail and the built-in list stand.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "ai/local/local_ai.h"
#include "core/files.h"
#include "core/json_util.h"

// The build's download addresses and digests (CMake cache values; empty
// unless the build names them).
#ifndef VD_MODEL_URL
#define VD_MODEL_URL ""
#endif
#ifndef VD_MODEL_SHA256
#define VD_MODEL_SHA256 ""
#endif
#ifndef VD_PROJECTOR_URL
#define VD_PROJECTOR_URL ""
#endif
#ifndef VD_PROJECTOR_SHA256
#define VD_PROJECTOR_SHA256 ""
#endif

namespace {

std::vector<ModelEntry> catalogue_builtin() {
  ModelEntry e;
  e.id = "gemma-4-e4b";
  e.name = "Gemma 4 4B";
  e.description =
      "Every AI feature: cards, questions, summaries, explanations, the tutor and the agent, and it reads pictures "
      "(timetable photos, scanned pages). Good Arabic.";
  e.licence = "Apache 2.0 (Google): free to use, also in a business.";
  e.model = {"gemma-4-E4B-it-Q4_0.gguf", VD_MODEL_URL, VD_MODEL_SHA256, 4590807392ull};
  e.projector = {"mmproj-gemma-4-E4B-it-Q8_0.gguf", VD_PROJECTOR_URL, VD_PROJECTOR_SHA256, 559874848ull};
  e.context_length = 6144;
  return {e};
}

// A name inside the models folder: no separator, not "." or "..".
bool catalogue_plain_name(const std::string& name) {
  // The length 3 is given because the set itself contains a NUL, which would otherwise end it
  // early. A name with a NUL inside would be cut short once used as a C string.
  return name != "." && name != ".." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// A size or count: a number of 0 or more; a missing one is 0.
bool catalogue_count(const json& obj, std::string_view key, int64_t& out) {
  const json* v = json_find_member(obj, key);
  out = 0;
  if (!v) return true;
  if (v->is_number_unsigned()) {
    // Capped so that a huge value can't turn negative in the cast.
    out = static_cast<int64_t>(std::min<uint64_t>(v->get<uint64_t>(), INT64_MAX));
    return true;
  }
  // A fraction such as 5.0 is refused here, as is text; negative whole numbers fail in the last
  // line.
  if (!v->is_number_integer()) return false;
  out = v->get<int64_t>();
  return out >= 0;
}

bool catalogue_file(const json& obj, const char* prefix, ModelFile& f) {
  const std::string p(prefix);
  f.file = json_get_string(obj, p + "_file");
  f.url = json_get_string(obj, p + "_url");
  f.sha256 = json_get_string(obj, p + "_sha256");
  int64_t size = 0;
  if (!catalogue_count(obj, p + "_size", size)) return false;
  f.size = static_cast<uint64_t>(size);
  // An empty name passes because a model may have no projector; localai_catalogue_parse itself
  // insists on the model's file.
  return f.file.empty() || catalogue_plain_name(f.file);
}

std::vector<ModelEntry> catalogue_build() {
  const char* path = std::getenv("VIZIVUDADER_MODEL_CATALOGUE");
  if (!path || !*path) return catalogue_builtin();
  std::string text;
  std::vector<ModelEntry> entries;
  if (!file_read_all(path, text) || !localai_catalogue_parse(text, entries)) {
    std::fprintf(stderr, "model catalogue %s can't be used; the built-in one stands\n", path);
    return catalogue_builtin();
  }
  return entries;
}

}  // namespace

bool localai_catalogue_parse(std::string_view text, std::vector<ModelEntry>& out) {
  const json doc = json_parse_safe(text);
  if (doc.is_discarded() || !doc.is_array() || doc.empty()) return false;
  // Gathered apart from `out`, so a failure at a later entry leaves the caller's list as it was.
  std::vector<ModelEntry> entries;
  for (const json& obj : doc) {
    if (!obj.is_object()) return false;
    ModelEntry e;
    e.id = json_get_string(obj, "id");
    e.name = json_get_string(obj, "name");
    e.description = json_get_string(obj, "description");
    e.licence = json_get_string(obj, "licence");
    if (!catalogue_file(obj, "model", e.model) || !catalogue_file(obj, "projector", e.projector)) return false;
    if (!catalogue_count(obj, "context_length", e.context_length)) return false;
    if (e.id.empty() || e.model.file.empty()) return false;
    entries.push_back(std::move(e));
  }
  out = std::move(entries);
  return true;
}

const std::vector<ModelEntry>& localai_model_catalogue() {
  // Never freed: a download thread left running at exit may still read it.
  static std::vector<ModelEntry>* list = nullptr;
  static std::once_flag once;
  // Threads arriving during the build wait for it to end; nothing changes the list afterwards, so
  // references to its entries stay good.
  std::call_once(once, [] { list = new std::vector<ModelEntry>(catalogue_build()); });
  return *list;
}

std::optional<ModelEntry> localai_find_model(std::string_view id) {
  if (id.empty()) return std::nullopt;
  // Ids aren't checked for duplicates when parsed; the first match wins.
  for (const ModelEntry& e : localai_model_catalogue())
    if (e.id == id) return e;
  return std::nullopt;
}

bool localai_supported() { return true; }

uint64_t localai_model_download_size(const ModelEntry& entry) {
  // For the built-in entry: 4590807392 + 559874848 = 5150682240 bytes. A size given for a
  // projector without a file name is left out.
  return entry.model.size + (entry.projector.file.empty() ? 0 : entry.projector.size);
}
