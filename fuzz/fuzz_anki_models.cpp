// Legacy Anki "models" and "decks" JSON read into note types and deck names.
// Any text may come; each model read gives a storable note type with fields
// and a valid sort field, and the member keys parse without overflow.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "exchange/cards/anki_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int64_t id = 0;
  (void)anki_parse_id(text, id);
  const json value = json_parse_safe(text, 200);
  for (const auto& [model_id, model] : anki_legacy_models(value)) {
    (void)anki_builtin_match(model);
    const NoteType type = anki_model_notetype(model_id, model);
    if (type.fields.empty() || type.sort_field < 0 || static_cast<size_t>(type.sort_field) >= type.fields.size())
      std::abort();
    (void)notetype_to_json(type);
  }
  (void)anki_legacy_deck_names(value);
  return 0;
}
