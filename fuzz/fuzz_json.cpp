// json_parse_safe over any bytes, the accessors on what it gives, and the
// writer: what was parsed reads back equal from its compact and indented text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/json_util.h"

namespace {

void read_members(const json& value) {
  for (const char* key : {"id", "a", "", "deleted", "updated_at"}) {
    (void)json_get_string(value, key, "x");
    (void)json_get_int64(value, key, -1);
    (void)json_get_int(value, key, -1);
    (void)json_get_double(value, key, 0.5);
    (void)json_get_bool(value, key, true);
  }
  if (!value.is_object()) return;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (value.find(it.key()) == value.end()) std::abort();
    (void)json_get_string(value, it.key());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const json value = json_parse_safe(text, 200);
  read_members(value);
  if (value.is_discarded()) return 0;
  const std::string compact = json_dump(value, -1);
  if (json_parse_safe(compact, 200) != value) std::abort();
  if (json_parse_safe(json_dump(value, 1), 200) != value) std::abort();
  // A shallower limit refuses or gives the same value.
  const json shallow = json_parse_safe(text, 3);
  if (!shallow.is_discarded() && shallow != value) std::abort();
  return 0;
}
