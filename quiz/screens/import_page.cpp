#include "app/screen.h"
#include "quiz/screens/quiz_screen.h"

// Scaffolding: the page comes with its own change.
void quizui_import_page(App&, QuizScreenState& st) {
  if (quizui_back_button("Back")) {
    quizui_set_page(st, st.import_return_page == kQuizImport ? kQuizBankList : st.import_return_page);
    return;
  }
  app_draw_not_available();
}

bool quizui_take_dropped_file(App&, QuizScreenState&, const std::string&) { return false; }
