// The Quizzes screen's one server request at a time: started with a tag, run
// on a detached thread, taken by the first poll of the same tag once done.
#include <imgui.h>

#include <chrono>
#include <exception>
#include <future>
#include <thread>
#include <utility>

#include "app/settings.h"
#include "quiz/screens/quiz_run.h"

namespace {

constexpr int kTimeoutSeconds = 60;

int32_t frame_now() { return ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0; }

// A request whose tag was polled neither in this frame nor the last one has
// no page waiting for it any more.
bool abandoned(const QuizScreenState& st) { return frame_now() - st.request_polled_frame > 1; }

}  // namespace

bool quizui_server_request(App& app, QuizScreenState& st, std::string_view tag, std::string_view path,
                           const json& body) {
  if (st.request.valid()) {
    if (!abandoned(st)) return false;
    // Dropping the future leaves its thread to finish on its own.
    st.request = std::future<ServerReply>();
    st.request_tag.clear();
  }
  if (!settings_is_connected(app.settings)) {
    app_show_toast(app.toasts,
                   "Dedur groups and set exams go through your Vardel Dedur server - log in first (Settings > Your "
                   "account).",
                   true, app.app_time);
    return false;
  }
  std::promise<ServerReply> promise;
  st.request = promise.get_future();
  st.request_tag = std::string(tag);
  st.request_polled_frame = frame_now();
  std::thread([promise = std::move(promise), server = app.settings.server_url, token = app.settings.token,
               path = std::string(path), body]() mutable {
    try {
      promise.set_value(quizui_server_thread(server, token, path, body));
    } catch (...) {
      promise.set_exception(std::current_exception());
    }
  }).detach();
  return true;
}

bool quizui_server_poll(QuizScreenState& st, std::string_view tag, ServerReply& reply) {
  if (!st.request.valid() || st.request_tag != tag) return false;
  st.request_polled_frame = frame_now();
  if (st.request.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  try {
    reply = st.request.get();
  } catch (...) {
    reply = ServerReply{};
    reply.error = "The request failed.";
  }
  if (!reply.ok && reply.error.empty()) reply.error = "The server didn't answer.";
  st.request = std::future<ServerReply>();
  st.request_tag.clear();
  return true;
}

bool quizui_server_poll(App& app, QuizScreenState& st, std::string_view tag, ServerReply& reply) {
  if (!quizui_server_poll(st, tag, reply)) return false;
  if (!reply.ok) app_show_toast(app.toasts, reply.error, true, app.app_time);
  return true;
}

ServerReply quizui_server_thread(const std::string& server, const std::string& token, const std::string& path,
                                 const json& body) {
  return server_group_call(server, token, path, body, kTimeoutSeconds);
}
