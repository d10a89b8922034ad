// Questions got wrong become flashcards: one basic note per question in the
// deck "Quiz mistakes::<bank>". Main thread.
#pragma once

#include <string>
#include <string_view>

#include "core/store.h"

// The id of the note holding the question: new, or the one made before.
// Empty when the question is not live. An empty or dead deck id selects the
// per-bank deck; the cards are due on day.
std::string quiz_mistakes_to_cards(Store& s, std::string_view question_id, int day, std::string_view deck_id);
