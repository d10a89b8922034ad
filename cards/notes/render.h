// Card templates filled from a note's fields: the question and answer texts
// of one card, which cards a note makes, and typed-answer comparison.
//
// Rendered texts mark the highlighted span (the cloze a card asks for) with
// the byte 0x02 before it and 0x03 after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cards/notes/notes.h"
#include "cards/notes/notetypes.h"

struct RenderedCard {
  std::string question;
  std::string answer;       // with the question wherever "{{FrontSide}}" stands
  std::string back;         // the answer without the question, a leading "---" removed
  std::string type_answer;  // expected typed answer; empty when none is asked
  bool question_empty = true;  // the question showed no field content
};

// One side of one card being rendered.
struct RenderContext {
  const NoteType& note_type;
  const FieldMap& fields;
  bool fields_html = false;  // some field of the note looks like HTML
  int32_t ord = 0;
  bool answer_side = false;
  std::string front_side;    // what "{{FrontSide}}" inserts
  bool has_content = false;  // set by field references
  std::string type_answer;   // set by typing tags on the question side
};

// Ordinal: the template index for ordinary note types, the cloze number for
// cloze types.
RenderedCard note_render_card(const NoteType& type, const FieldMap& fields, int32_t ord);
// Renders one template text, updating the context's has_content and
// type_answer. Works in time and stack space independent of how deeply
// sections nest.
std::string note_render_template(RenderContext& ctx, std::string_view text);
// The ordinals of the cards the note makes, ascending.
std::vector<int32_t> note_card_ordinals(const NoteType& type, const FieldMap& fields);
// Never true for two empty answers.
bool note_typed_answer_matches(std::string_view typed, std::string_view expected);
// Without markers, white space runs as one blank, trailing . , ; : ! ?
// removed, ASCII lower case.
std::string note_normalize_answer(std::string_view text);
