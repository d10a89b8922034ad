// The model catalogue file's reader over any bytes: an accepted list holds
// entries with an id and a model file, plain names only, and reads the same
// a second time; a refused one leaves the list as it was.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ai/local/local_ai.h"

namespace {

bool plain_name(const std::string& name) {
  return name != "." && name != ".." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<ModelEntry> out(1);
  out[0].id = "kept";
  if (!localai_catalogue_parse(text, out)) {
    if (out.size() != 1 || out[0].id != "kept") std::abort();
    return 0;
  }
  if (out.empty()) std::abort();
  for (const ModelEntry& e : out) {
    if (e.id.empty() || e.model.file.empty() || !plain_name(e.model.file)) std::abort();
    if (!e.projector.file.empty() && !plain_name(e.projector.file)) std::abort();
    if (e.context_length < 0) std::abort();
  }
  std::vector<ModelEntry> again;
  if (!localai_catalogue_parse(text, again) || again.size() != out.size()) std::abort();
  for (size_t i = 0; i < out.size(); ++i)
    if (again[i].id != out[i].id || again[i].model.size != out[i].model.size) std::abort();
  return 0;
}
