// The group chat, drawn on the study groups page: its replies, the list
// asked for every 4 s, the messages (only those in view drawn, their heights
// kept per width) and the message field. Main thread.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/screen.h"
#include "app/settings.h"
#include "core/json_util.h"
#include "quiz/screens/chat_model.h"
#include "quiz/screens/quiz_run.h"
#include "quiz/screens/quiz_screen.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// One message as drawn: its texts formed once, its buttons for the current
// owner and account, its height at the view's width.
struct ChatRow {
  std::string user;
  std::string time;
  std::string text;
  int64_t n = 0;
  int64_t at = 0;
  char id[24] = {};
  GroupChatButtons buttons;
  float height = 0;
};

// The rows of one chat's messages, following the list as it grows; emptied
// when the list is replaced. `top` holds each row's offset and the total.
struct ChatView {
  const GroupChat* chat = nullptr;
  std::string group;
  std::string owner;
  std::string account;
  float width = -1;
  float font = 0;
  std::string language;
  std::vector<ChatRow> rows;
  std::vector<float> top{0.0f};
  int pin_frames = 0;  // frames left that keep the list at its end
};

float estimated_height(const ChatRow& r, float width) {
  const ImGuiStyle& style = ImGui::GetStyle();
  TrOwnText own;
  const char* text = r.text.empty() ? " " : r.text.c_str();
  const float text_h = ImGui::CalcTextSize(text, nullptr, false, width).y;
  return ImGui::GetTextLineHeight() + text_h + ui_em(0.35f) + 3 * style.ItemSpacing.y;
}

void layout_rows(ChatView& v) {
  v.top.resize(v.rows.size() + 1);
  v.top[0] = 0;
  for (size_t i = 0; i < v.rows.size(); ++i) v.top[i + 1] = v.top[i] + v.rows[i].height;
}

// Brings the rows up to the chat's list, the owner, the account and the
// width; only what changed is worked out again.
ChatView& chat_view(const GroupChat& c, const std::string& account, float width) {
  thread_local ChatView v;
  const json& list = c.messages;
  const size_t count = list.is_array() ? list.size() : 0;
  bool replaced = v.chat != &c || v.group != c.group || count < v.rows.size();
  if (!replaced && !v.rows.empty()) {
    const json& last = list[v.rows.size() - 1];
    replaced = json_get_int64(last, "n", 0) != v.rows.back().n || json_get_int64(last, "at", 0) != v.rows.back().at;
  }
  if (replaced) {
    v.chat = &c;
    v.group = c.group;
    v.rows.clear();
    v.pin_frames = 0;
  }
  const bool people = v.owner != c.owner || v.account != account;
  if (people) {
    v.owner = c.owner;
    v.account = account;
    for (size_t i = 0; i < v.rows.size(); ++i) v.rows[i].buttons = groupchat_buttons(c, account, list[i]);
  }
  const bool measure = v.width != width || v.font != ImGui::GetFontSize() || v.language != tr_language();
  if (measure) {
    v.width = width;
    v.font = ImGui::GetFontSize();
    v.language = tr_language();
    for (ChatRow& r : v.rows) r.height = estimated_height(r, width);
  }
  const size_t before = v.rows.size();
  for (size_t i = before; i < count; ++i) {
    const json& m = list[i];
    ChatRow r;
    r.user = json_get_string(m, "user");
    r.time = groupchat_time(m);
    r.text = json_get_string(m, "text");
    r.n = json_get_int64(m, "n", 0);
    r.at = json_get_int64(m, "at", 0);
    std::snprintf(r.id, sizeof r.id, "%lld", static_cast<long long>(r.n));
    r.buttons = groupchat_buttons(c, account, m);
    r.height = estimated_height(r, width);
    v.rows.push_back(std::move(r));
  }
  if (replaced || measure || count != before || v.top.size() != v.rows.size() + 1) layout_rows(v);
  return v;
}

// One message; true when it asks for a request (`tag` and `body` set).
bool message_row(const ChatRow& r, const GroupChat& c, const json& message, const char* del_label,
                 const char*& tag, const char*& path, json& body) {
  const ThemeColors& t = ui_theme();
  bool asked = false;
  ImGui::PushID(r.id);
  {
    TrOwnText own;
    ImGui::PushStyleColor(ImGuiCol_Text, r.buttons.own ? t.accent : t.text_muted);
    ui_text(r.user.empty() ? " " : r.user.c_str());
    ImGui::PopStyleColor();
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ui_text(r.time.c_str());
    ImGui::PopStyleColor();
  }
  if (r.buttons.remove) {
    ImGui::SameLine();
    if (ui_small_button(del_label)) {
      tag = "chat_del";
      path = "groups/chat/delete";
      body = groupchat_delete_body(c, message);
      asked = true;
    }
  }
  if (r.buttons.expel) {
    ImGui::SameLine();
    if (ui_small_button("Remove from group")) {
      tag = "chat_rm";
      path = "groups/remove";
      body = groupchat_remove_body(c, message);
      asked = true;
    }
  }
  {
    TrOwnText own;
    ui_text_ex(r.text.empty() ? " " : r.text.c_str(), nullptr, true);
  }
  ImGui::Dummy(ImVec2(0, ui_em(0.35f)));
  ImGui::PopID();
  return asked;
}

// The bordered list of messages (a card): only the rows in view are drawn.
void message_list(App& app, QuizScreenState& st) {
  GroupChat& c = st.chat;
  const float below = ImGui::GetFrameHeightWithSpacing();
  if (!ui_card_begin("msgs", ImVec2(0, -below))) {
    ui_card_end();
    return;
  }
  const bool empty = !c.messages.is_array() || c.messages.empty();
  if (empty) {
    ImGui::PushStyleColor(ImGuiCol_Text, ui_theme().text_muted);
    ui_text_ex("No messages yet. Plan your work here: what to read, when to meet, who makes which quiz.", nullptr,
               true);
    ImGui::PopStyleColor();
  }
  const float width = std::floor(ImGui::GetContentRegionAvail().x);
  ChatView& v = chat_view(c, app.settings.account_name, width);
  if (!empty) {
    char del_label[16];
    std::snprintf(del_label, sizeof del_label, "%s##del", icon(Icon::close));
    const float origin = ImGui::GetCursorPosY();
    const float scroll = ImGui::GetScrollY();
    const float view_h = ImGui::GetWindowHeight();
    // The first row whose bottom is below the top of the view.
    size_t first = std::upper_bound(v.top.begin(), v.top.end(), scroll - origin) - v.top.begin();
    first = first > 0 ? first - 1 : 0;
    const char* tag = nullptr;
    const char* path = nullptr;
    json body;
    bool changed = false;
    for (size_t i = first; i < v.rows.size() && v.top[i] < scroll - origin + view_h; ++i) {
      ImGui::SetCursorPosY(origin + v.top[i]);
      const float y0 = ImGui::GetCursorPosY();
      if (message_row(v.rows[i], c, c.messages[i], del_label, tag, path, body) && tag) {
        // One request a click; a busy slot leaves it to be pressed again.
        quizui_server_request(app, st, tag, path, body);
        tag = nullptr;
      }
      const float drawn = ImGui::GetCursorPosY() - y0;
      if (std::fabs(drawn - v.rows[i].height) > 0.5f) {
        v.rows[i].height = drawn;
        changed = true;
      }
    }
    if (changed) layout_rows(v);
    ImGui::SetCursorPosY(origin + v.top.back());
    ImGui::Dummy(ImVec2(0, 0));
  }
  if (c.scroll) {
    c.scroll = false;
    v.pin_frames = 3;  // rows measured on the way keep it at the end
  }
  if (v.pin_frames > 0) {
    --v.pin_frames;
    ImGui::SetScrollHereY(1.0f);
  }
  ui_card_end();
}

}  // namespace

void groups_chat(App& app, QuizScreenState& st) {
  GroupChat& c = st.chat;
  if (quizui_back_button("Groups")) {
    c.group.clear();
    return;
  }
  {
    TrOwnText own;
    ui_page_header(icon(Icon::group_chat), c.group_name.c_str(), nullptr);
  }

  ServerReply reply;
  const ImGuiID field_id = ImGui::GetID("##msg");
  if (quizui_server_poll(app, st, "chat", reply)) {
    if (reply.ok) groupchat_apply_list(c, reply.data);
  } else if (quizui_server_poll(app, st, "chat_send", reply)) {
    const size_t typed = c.input.size();
    groupchat_send_done(c, reply.ok);
    // A field still being edited shows the emptied text too.
    if (c.input.size() != typed)
      if (ImGuiInputTextState* edit = ImGui::GetInputTextState(field_id)) edit->ReloadUserBufAndMoveToEnd();
  } else if (quizui_server_poll(app, st, "chat_del", reply) || quizui_server_poll(app, st, "chat_rm", reply)) {
    groupchat_reload(c);
  }

  // Signed out meanwhile: the card that says so, and no request each frame.
  if (!settings_is_connected(app.settings)) {
    groups_connect_first(app);
    return;
  }
  if (groupchat_list_due(c, app.app_time) &&
      quizui_server_request(app, st, "chat", "groups/chat/list", groupchat_list_body(c)))
    groupchat_list_started(c, app.app_time);
  app_frame_due(app, c.next_poll);

  message_list(app, st);

  ImGui::SetNextItemWidth(std::max(ui_em(4), ImGui::GetContentRegionAvail().x - ui_em(5)));
  const bool enter = ui_input_string("##msg", "Message", c.input, ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SameLine();
  char label[16];
  std::snprintf(label, sizeof label, "%s##send", icon(Icon::send));
  const bool send = ui_primary_button(label, ImVec2(std::max(ImGui::GetContentRegionAvail().x, ui_em(2.5f)), 0));
  json body;
  if ((enter || send) && groupchat_send_body(c, body) &&
      quizui_server_request(app, st, "chat_send", "groups/chat/send", body))
    groupchat_send_started(c, body);
}
