/*
 * Builds each request by appending fixed English sentences and the caller's values to one string.
 * The requests for cards, notes and questions give the rules and the reply format first and end
 * with the shared heading and the material, so no instruction follows the student's text. The
 * caller's texts go in as they are, without trimming or a length limit. The two system texts are
 * fixed and take no values.
 */
#include "ai/prompts.h"

#include <algorithm>

namespace {

// Marks where the instructions end. The line break at its end puts the material on a line of its
// own.
constexpr const char* kMaterialLine = "STUDY MATERIAL:\n";

}  // namespace

// Points to a string literal, so it stays valid for the whole run and must not be freed.
const char* ai_prompt_study_material_system() {
  return "You create accurate study materials. Reply with JSON only.";
}

std::string ai_prompt_tutor_system() {
  return "You are Vardel Dedur's study assistant, a patient and encouraging tutor for students of any subject. "
         "Explain clearly and accurately at the student's level, use short paragraphs and examples, and check "
         "understanding with a quick question when it helps. When the student shares study material, base your "
         "answers on it and say when something goes beyond it. If you are not sure about a fact, say so. Prefer "
         "plain text: the app shows replies without rendering markdown, so avoid tables and heavy formatting "
         "(simple '-' lists are fine).";
}

// The count is written as given; only ai_prompt_flashcards raises a small one to 1.
std::string ai_prompt_cards_short(std::string_view material, int count) {
  std::string p = "Create ";
  p += std::to_string(count);
  p += " high-quality flashcards from the study material below. Each card tests one fact or idea; the front is a "
       "clear question or prompt, the back is a short, precise answer. Cover the most important points first.\n"
       "Reply with ONLY a JSON array, no other text, in this exact shape:\n";
  p += R"([{"front": "...", "back": "..."}])";
  p += "\n\n";
  p += kMaterialLine;
  p += material;
  return p;
}

std::string ai_prompt_flashcards(std::string_view material, const CardPromptOptions& options) {
  std::string p = "Create about ";
  p += std::to_string(std::max(options.count, 1));
  p += " high-quality flashcards from the study material below";
  // With the label "Chapter 3" the sentence reads "from the study material below (Chapter 3).
  // Rules: ...".
  if (!options.material_label.empty()) p += " (" + options.material_label + ")";
  p += ". Rules: each card tests ONE fact or idea; no trivia, no duplicates; answers are short; cover the most "
       "important points first; don't invent facts that aren't in the material.\nCard kinds to use:\n";
  // Without a chosen kind the list after "Card kinds to use:" would be empty, so basic cards are
  // asked for then.
  const bool none = !options.basic && !options.reversed && !options.cloze;
  if (options.basic || none)
    p += R"(- "basic": a clear question on the front, a short precise answer on the back)" "\n";
  if (options.reversed)
    p += R"(- "reversed": a term and its meaning that should be learned both ways (studied in both directions))"
         "\n";
  if (options.cloze)
    p += R"(- "cloze": one sentence from the material with the key words hidden as {{c1::word}} (use c2, c3 for )"
         R"(further gaps in the same sentence only when they belong together))" "\n";
  if (!options.focus.empty()) p += "Focus: " + options.focus + "\n";
  if (!options.language.empty()) p += "Write the cards in " + options.language + ".\n";
  // The last raw string uses the delimiter ~ because its text contains a closing bracket followed
  // by a quote, after "optional note", which would end a plain raw string there. The shape shows a
  // basic and a cloze card whatever was chosen; the list of kinds above says which to write.
  p += R"(Give each card one or two short topic tags (lowercase, use "::" for sub-topics, e.g. "cardio::ecg").)" "\n"
       "Reply with ONLY a JSON array, no other text, in this shape:\n"
       R"([{"type": "basic", "front": "...", "back": "...", "tags": ["..."]},)" "\n"
       R"~( {"type": "cloze", "text": "... {{c1::...}} ...", "extra": "(optional note)", "tags": ["..."]}])~" "\n"
       "\n";
  p += kMaterialLine;
  p += material;
  return p;
}

std::string ai_prompt_revision_notes(std::string_view material, int words) {
  std::string p = "Summarise the study material below as revision notes of about ";
  // A request for 20 words asks for 80.
  p += std::to_string(std::max(words, 80));
  // Adjacent literals are joined with nothing between them, so each piece carries the space before
  // the next one at its end.
  p += R"( words. Use Markdown: '#' and '##' headings for the topics, short '-' bullet points for the facts, and )"
       R"(write key term definitions as "term :: definition" lines so they can become flashcards. Keep every )"
       R"(important fact, number and definition; leave out filler. Don't add facts that aren't in the material.)";
  p += " Reply with only the notes.\n\n";
  p += kMaterialLine;
  p += material;
  return p;
}

// The answer is asked for as an index from 0: when the third option is right, "answer" is 2. The
// review dialog compares its options with the answer by the same counting, so a change to counting
// from 1 would mark the wrong option.
std::string ai_prompt_mcq(std::string_view material, int count) {
  std::string p = "Write ";
  p += std::to_string(count);
  p += " multiple-choice questions from the study material below. Each has 4 options with exactly one correct "
       "answer, plausible distractors, and a one or two sentence explanation of why the answer is right.\n"
       "Reply with ONLY a JSON array, no other text, in this exact shape:\n"
       R"([{"question": "...", "options": ["...", "...", "...", "..."], "answer": 0, "explanation": "..."}])" "\n"
       R"(where "answer" is the 0-based index of the correct option.)" "\n"
       "\n";
  p += kMaterialLine;
  p += material;
  return p;
}

// Sets no reply format, unlike the requests for cards and questions: the answer is prose for the
// student to read.
std::string ai_prompt_explain_card(std::string_view front, std::string_view back) {
  std::string prompt =
      "I'm reviewing this flashcard and want to really understand it, not just memorise it.\n\nFront: ";
  prompt += front;
  prompt += "\nBack: ";
  prompt += back;
  prompt +=
      "\n\nExplain the idea behind the answer simply, give an example or memory hook, and mention a common mistake "
      "if there is one.";
  return prompt;
}
