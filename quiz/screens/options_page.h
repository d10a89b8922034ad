// The quiz options page's rules without a window: the blueprint's text form
// and the marking schemes. Pure; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "quiz/answer.h"

using QuizBlueprint = std::map<std::string, int32_t>;

// "cardio 30, renal 20%": per comma-separated piece, the text before its last
// blank is the tag and the whole number after it (one "%" allowed) its share,
// capped at 100; pieces without a blank or a share above 0 are dropped, and a
// later piece replaces an earlier one of the same tag.
QuizBlueprint quizui_blueprint_parse(std::string_view text);
// The map as "tag share" pairs joined with ", ", in the map's order.
std::string quizui_blueprint_text(const QuizBlueprint& blueprint);
// The shares added up.
int64_t quizui_blueprint_sum(const QuizBlueprint& blueprint);

// Marking schemes of the "Scheme" combo.
enum : int32_t { kQuizSchemeNormal = 0, kQuizSchemeNegative = 1, kQuizSchemeCertainty = 2 };
// The scheme shown for these options: certainty-based, else negative when
// marks come off, else normal.
int32_t quizui_marking_scheme(const MarkingOptions& marking);
// Choosing a scheme: certainty-based on only for its own; negative keeps a
// penalty above 25 % and else takes 25 %; the others take none.
void quizui_choose_marking_scheme(MarkingOptions& marking, int32_t scheme);
// The penalty as a whole percent (halves away from zero).
int32_t quizui_penalty_percent(const MarkingOptions& marking);
// A typed percent, held to 1..100.
void quizui_set_penalty_percent(MarkingOptions& marking, int32_t percent);
