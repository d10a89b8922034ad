// The set exams page (page 13 of the Quizzes screen). Main thread.
#include "app/screen.h"
#include "quiz/screens/quiz_screen.h"

void exams_page(App& app, QuizScreenState& st) {
  if (quizui_back_button("Back")) {
    return quizui_set_page(st, quizui_bank_is_live(app, st.bank_id) ? kQuizBankPage : kQuizBankList);
  }
  app_draw_not_available();
  exams_start_confirmation(app, st);
}

void exams_start_confirmation(App&, QuizScreenState&) {}
