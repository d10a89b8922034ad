// The study groups page (page 12 of the Quizzes screen). Main thread.
#include "app/screen.h"
#include "quiz/screens/quiz_screen.h"

void groups_page(App& app, QuizScreenState& st) {
  if (!st.chat.group.empty()) return groups_chat(app, st);
  if (quizui_back_button("Back")) {
    st.share_bank_id.clear();
    st.pending_share = nullptr;
    return quizui_set_page(st, kQuizBankList);
  }
  app_draw_not_available();
}

bool groups_connect_first(App&) { return false; }
