#include "app/screen.h"
#include "quiz/screens/quiz_screen.h"

// Scaffolding: the page comes with its own change.
void quizui_export_page(App&, QuizScreenState& st) {
  if (quizui_back_button("Back")) {
    quizui_set_page(st, st.export_return_page == kQuizExport ? kQuizBankList : st.export_return_page);
    return;
  }
  app_draw_not_available();
}
