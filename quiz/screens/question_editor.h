// The question editor's working parts apart from its drawing: the candidate
// read from the editor's fields, its message, the option removal that keeps
// the right answers on their options, saving and deleting. Main thread.
#pragma once

#include <cstddef>
#include <string>

#include "quiz/screens/quiz_screen.h"

// A copy of the working question with the typed texts read and the empty
// rows dropped: what is checked, shown tips for and saved.
Question quizui_editor_candidate(const QuizScreenState& st);
// The first problem that keeps the candidate from being saved; empty when
// there is none.
std::string quizui_editor_message(const Question& candidate);
// Removes option i; the right answers (and the stems' answers) move with
// their options.
void quizui_editor_remove_option(Question& q, size_t i);
// Stores the candidate (and a new case typed for it). An existing question
// goes back to the return page; a new one leaves the editor on a fresh
// question of the same kind, quiz, case and tags.
void quizui_editor_save(App& app, QuizScreenState& st, Question candidate);
// Deletes the edited question and its schedule, then goes back.
void quizui_editor_delete(App& app, QuizScreenState& st);
