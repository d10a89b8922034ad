// The Quizzes screen drawn headless.
#pragma once

#include <chrono>
#include <thread>

#include "quiz/screens/quiz_screen.h"
#include "support/screen_fixture.h"

using QuizScreenFixture = ScreenFixture<QuizScreenState>;

// Draws frames until the screen's server request has been taken (10 s at
// most); false when one is still out.
template <class Draw>
bool quiz_settle_request(const QuizScreenState& st, Draw&& draw) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  draw();
  while (st.request.valid() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    draw();
  }
  return !st.request.valid();
}
