// The Quizzes screen drawn headless on a tall window for the make-questions
// page, the check dialog and the follow-up button: texts found and pressed
// as drawn, the toasts, and AI replies written as the own server sends them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "quiz/screens/make_questions.h"
#include "ui/rtl_hooks.h"

#include "support/quiz_screen_fixture.h"
#include "support/store_fixture.h"
#include "support/test_support.h"
#include "support/ui_fixture.h"

using Strings = std::vector<std::string>;

// Three single-best-answer questions as the AI writes them.
inline std::string three_questions() {
  json qs = json::array();
  for (const char* stem : {"Which valve lies between the left atrium and ventricle?",
                           "Which vessel carries blood from the lungs to the heart?",
                           "Which chamber pumps blood into the aorta?"})
    qs.push_back({{"type", "mcq"}, {"stem", stem}, {"options", {"Mitral", "Pulmonary vein", "Left ventricle"}},
                  {"answer", 0}, {"explanation", "Anatomy."}});
  return json{{"questions", qs}}.dump();
}

// The own server's reply holding the text.
inline std::string server_says(const std::string& text) { return json{{"text", text}}.dump(); }

// A reply that is already in.
inline std::shared_future<AiReply> replied(AiReply reply) {
  std::promise<AiReply> p;
  p.set_value(std::move(reply));
  return p.get_future().share();
}

class MakeQuestionsScreen : public QuizScreenFixture {
 protected:
  void SetUp() override {
    QuizScreenFixture::SetUp();
    rtl_install_hooks();
    ImGui::GetIO().DisplaySize = ImVec2(900, 2400);
  }
  void draw() {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(880, 2400));
    ImGui::Begin("w", nullptr, kFixed);
    quizui_draw(app_, st_);
    ImGui::End();
    ImGui::Render();
  }
  // Whether a text that is exactly `text` (besides an icon) is on show; one
  // that holds it when not `exact`.
  bool shown(const std::string& text, bool exact = true) {
    ImVec2 at;
    draw();
    rtl_find_text(exact ? "=" + text : text);
    draw();
    const bool found = rtl_found_text(&at);
    rtl_find_text("");
    return found;
  }
  void press(const std::string& text) {
    ImVec2 at;
    draw();
    rtl_find_text("=" + text);
    draw();
    const bool found = rtl_found_text(&at);
    rtl_find_text("");
    ASSERT_TRUE(found) << text;
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(at.x, at.y);
    draw();
    io.AddMouseButtonEvent(0, true);
    draw();
    io.AddMouseButtonEvent(0, false);
    draw();
  }
  // Draws frames until `done`, for up to 10 s (slower under the sanitizers).
  template <class Done>
  bool draw_until(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10 * kTimeScale);
    while (std::chrono::steady_clock::now() < end) {
      draw();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  void use_ai(const std::string& base) {
    app_.settings.ai_provider = 0;
    app_.settings.server_url = base;
    app_.settings.token = "made-up-token-42";
  }
  Strings toasts() {
    Strings out;
    for (const Toast& t : app_.toasts.items) out.push_back((t.error ? "error: " : "") + t.text);
    app_.toasts.items.clear();
    return out;
  }
  std::vector<json*> questions_of(const std::string& bank) {
    return store_list(app_.store, "questions", [&](const json& q) { return json_get_string(q, "bank_id") == bank; });
  }
};
