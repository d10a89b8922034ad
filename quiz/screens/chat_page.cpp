// The group chat, drawn on the study groups page. Main thread.
#include "app/screen.h"
#include "quiz/screens/quiz_screen.h"

void groups_chat(App&, QuizScreenState& st) {
  if (quizui_back_button("Groups")) {
    st.chat.group.clear();
    return;
  }
  app_draw_not_available();
}
