// The Quizzes screen's first two pages: the bank list (page 0), a tree of
// banks with their counts, and the bank page (page 1); the bank menu they
// share, the New quiz and Rename quiz dialogs and the delete confirmation.
// Main thread, inside the Quizzes screen's draw slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "quiz/exam_settings.h"
#include "quiz/screens/quiz_screen.h"

// The "Find a quiz" field shows from this many banks on.
inline constexpr size_t kQuizBankFilterFrom = 7;

// The rows of the tree that are drawn, as indices into the bank list (in
// quiz_bank_list order): a folded bank hides every bank inside it, and with
// a filter only banks whose full name holds it (ignoring ASCII case) show.
std::vector<size_t> quizui_visible_banks(const std::vector<json*>& banks, const std::set<std::string>& collapsed,
                                         std::string_view filter);
// Whether banks[index + 1] lies inside banks[index].
bool quizui_bank_has_children(const std::vector<json*>& banks, size_t index);

// The New quiz dialog's Create: the bank of the parent and the trimmed name
// found or made, then opened. False (the dialog stays) when the trimmed name
// is empty.
bool quizui_create_bank(App& app, QuizScreenState& st);
// The Rename quiz dialog's Save: an error notice when the name is refused.
// False (the dialog stays) when the trimmed name is empty.
bool quizui_rename_bank(App& app, QuizScreenState& st);
// The delete confirmation's Delete: the bank list when its page was open.
void quizui_delete_bank(App& app, QuizScreenState& st);

void quizui_bank_list_page(App& app, QuizScreenState& st);
// Draws the row of banks[index] and moves index past it (and past every
// bank inside it when it is folded).
void quizui_bank_row(App& app, QuizScreenState& st, const std::vector<json*>& banks, size_t& index);
// The items of a bank's menu inside an open popup; nothing for a bank gone.
void quizui_bank_menu(App& app, QuizScreenState& st, std::string_view bank_id);
void quizui_bank_dialogs(App& app, QuizScreenState& st);

// Bank page.
void quizui_bank_page(App& app, QuizScreenState& st);
// An attempt recorded under exactly this bank.
bool quizui_attempt_of_bank(const json& attempt, std::string_view bank_id);
// "pct" rounded half away from zero, else score x 100 / total (total below 1
// counts as 1).
int32_t quizui_attempt_pct(const json& attempt);
// The newest attempts of exactly this bank, newest "at" first, at most n.
std::vector<const json*> quizui_recent_attempts(Store& store, std::string_view bank_id, size_t n);
// The mock exam's size: the exam question count when above 0 and the bank
// has that many, else the bank's count.
int32_t quizui_exam_size(const ExamSettings& settings, int32_t bank_questions);
// "certainty-based marking", "negative marking" or "normal marking".
const char* quizui_marking_words(const ExamSettings& settings);
