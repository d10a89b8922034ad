// Card templates: the input cut at NUL bytes into the front template, the back
// template and three field texts; the first byte's low bit makes the type a
// cloze type. Every card the note makes is rendered, typed answers are
// compared, and the note is added to an empty store with its cards.
#include <cstdint>
#include <string>

#include "cards/notes/cardgen.h"
#include "cards/notes/cloze_index.h"
#include "cards/notes/notes.h"
#include "cards/notes/notetypes.h"
#include "cards/notes/render.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto parts = fuzz_split(data + 1, size - 1, '\0', 5);
  NoteType type;
  type.name = "Fuzz";
  type.cloze = (data[0] & 1) != 0;
  type.fields = {"Front", "Back", "Text"};
  type.templates = {{"Card 1", std::string(parts[0]), parts.size() > 1 ? std::string(parts[1]) : "{{Back}}"},
                    {"Card 2", "{{Back}}", "{{FrontSide}}<hr>{{Front}}"}};
  FieldMap fields;
  for (size_t i = 0; i < 3; ++i) fields[type.fields[i]] = parts.size() > i + 2 ? std::string(parts[i + 2]) : "";

  const std::vector<int32_t> ords = note_card_ordinals(type, fields);
  for (size_t i = 0; i < ords.size() && i < 4; ++i) {
    const RenderedCard card = note_render_card(type, fields, ords[i]);
    (void)note_typed_answer_matches(card.type_answer, card.back);
  }
  (void)note_render_card(type, fields, 0);
  Store store;
  const std::string type_id = json_get_string(notetype_save(store, type), "id");
  (void)note_add(store, "d1", type_id, fields, {"tag"}, 19862, json::object());

  for (std::string_view part : parts) {
    ClozeIndex index(part);
    (void)note_normalize_answer(part);
  }
  return 0;
}
