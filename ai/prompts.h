// Prompt texts sent to the AI: the tutor's system text and the requests for
// cards, notes, questions and a card's explanation. The features that read
// the replies rely on the formats these texts ask for. Pure functions; any
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What ai_prompt_flashcards is told besides the material.
struct CardPromptOptions {
  int32_t count = 0;  // below 1 is taken as 1
  bool basic = false;
  bool cloze = false;
  bool reversed = false;
  std::string focus;           // empty: no focus
  std::string language;        // empty: left to the AI
  std::string material_label;  // such as a chapter of a book; may be empty
};

std::string ai_prompt_tutor_system();
// The system text of the requests for cards and questions in JSON.
const char* ai_prompt_study_material_system();
// `count` flashcards as a JSON list of front and back.
std::string ai_prompt_cards_short(std::string_view material, int count);
// Flashcards of the chosen kinds with topic tags, as a JSON list.
std::string ai_prompt_flashcards(std::string_view material, const CardPromptOptions& options);
// Markdown revision notes of about `words` words (at least 80).
std::string ai_prompt_revision_notes(std::string_view material, int words);
// `count` multiple-choice questions as a JSON list.
std::string ai_prompt_mcq(std::string_view material, int count);
// Asks the AI to explain a flashcard given its two sides.
std::string ai_prompt_explain_card(std::string_view front, std::string_view back);
