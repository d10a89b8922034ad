// The exams page's parts (exams_page.cpp). Main thread, inside the Quizzes
// screen's draw slot.
#pragma once

#include "quiz/screens/quiz_screen.h"

// Everything below the page's header once the student is connected: the
// replies taken, the "Set an exam" window, the take and "Exams I've set"
// cards, the results card and the two confirmations.
void exams_page_connected(App& app, QuizScreenState& st);
