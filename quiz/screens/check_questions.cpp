#include "quiz/screens/quiz_screen.h"

// Scaffolding: the modal comes with its own change.
void quizui_check_new_questions(App&, QuizScreenState&) {}
