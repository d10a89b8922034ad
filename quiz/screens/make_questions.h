// The make-questions page's work off the frame (a file's text, a deck's
// questions), its cached look-ups of the Store, the AI requests that write
// questions, and the results page's follow-up button and poll. Main thread,
// except the request bodies, which run on their workers.
#pragma once

#include <cstdint>
#include <future>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ai/client.h"
#include "quiz/question.h"
#include "quiz/screens/quiz_screen.h"

// A file read for the page: its text and title.
struct QuizMakeFile {
  bool read = false;  // false: the file couldn't be read
  std::string text;
  std::string title;
};

// An entry of the note or deck combo: its label ("title##id") and id.
struct QuizMakeChoice {
  std::string label;
  std::string id;
};

struct QuizMakeWork {
  std::string path;  // "or the path to a file"; emptied after every read
  std::future<QuizMakeFile> file;                 // the read under way
  std::future<std::vector<Question>> deck;        // the deck's questions under way
  // The combos' entries, listed when a combo opens, for one Store generation.
  const Store* lists_store = nullptr;
  int64_t lists_generation = -1;
  std::vector<QuizMakeChoice> notes;
  std::vector<QuizMakeChoice> decks;
  bool notes_listed = false;
  bool decks_listed = false;
  // The chosen note and deck as of chosen_generation.
  const Store* chosen_store = nullptr;
  int64_t chosen_generation = -1;
  std::string chosen_note_id;
  std::string chosen_deck_id;
  bool note_found = false;
  std::string note_title;
  std::string note_text;  // title, two line feeds, body
  bool note_ready = false;
  bool deck_found = false;
  std::string deck_name;
};

// The text is long enough to ask for questions on (20 bytes once trimmed).
bool quizui_make_text_ready(std::string_view text);
// The material sent to the AI: valid UTF-8, at most 40,000 bytes, never a
// character cut in two.
std::string quizui_make_material(std::string_view text);
// The body of the make-questions request (8000 tokens); blocks.
AiReply quizui_make_request(const AiConfig& config, const std::string& prompt);
// A deck questions worker or a file read is under way.
bool quizui_make_busy(const QuizScreenState& st);
// Takes what the page's workers have finished; every frame.
void quizui_make_poll(App& app, QuizScreenState& st);
// Takes an AI reply holding new questions once it is ready: true with the
// batch; false, the future left as it is, while it is out; false, with the
// error toast ("AI request failed: ...", the parser's message or
// `no_questions`) and the future emptied, when it holds none.
bool quizui_take_questions_reply(App& app, std::shared_future<AiReply>& reply, const char* no_questions,
                                 QuestionBatch& batch);
// Puts the batch into "Check the new questions", every question ticked.
void quizui_show_new_questions(QuizScreenState& st, QuestionBatch batch);

// The follow-up request (6000 tokens) on a thread of its own.
std::shared_future<AiReply> quizui_followup_start(AiConfig config, std::string prompt);
// Its body; blocks.
AiReply quizui_followup_request(const AiConfig& config, const std::string& prompt);
// How many follow-up questions to ask for: one per mistake, at most 10.
int32_t quizui_followup_count(size_t mistakes);
// The results page's "New questions on what I missed", as wide as `width`.
void quizui_followup_button(App& app, QuizScreenState& st, float width);
// Takes a finished follow-up reply into the check dialog; every frame the
// results page draws its buttons.
void quizui_followup_poll(App& app, QuizScreenState& st);
