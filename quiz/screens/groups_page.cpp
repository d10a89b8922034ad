// The study groups page (page 12 of the Quizzes screen): the group list, a
// new group or joining one, a quiz or a score to share, the shared quizzes
// with copy, leaderboard and unshare, leaving, and the leaderboard window.
// Main thread.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>

#include "app/screen.h"
#include "app/settings.h"
#include "quiz/banks.h"
#include "quiz/screens/groups_model.h"
#include "quiz/screens/import_page.h"
#include "quiz/screens/quiz_run.h"
#include "quiz/screens/quiz_screen.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// The popup's id: group_card asks for it and groups_page draws it, so both must use this one
// string.
constexpr const char* kLeaveConfirm = "leave_group";
// Both the popup's id and its window title. poll_replies opens it and board_modal draws it at the
// same ImGui id level; under another PushID the two would not meet.
constexpr const char* kBoard = "Leaderboard";

void info_toast(App& app, const std::string& text) {
  if (!text.empty()) app_show_toast(app.toasts, text, false, app.app_time);
}

// The title is taken over only when the request went out, so a refused click does not rename the
// board already asked for. The group's own button sends an empty key, a shared row sends its
// quiz's key.
void send_board(App& app, QuizScreenState& st, const std::string& group, const std::string& key,
                const std::string& title) {
  if (quizui_server_request(app, st, "board", "groups/leaderboard", json{{"group", group}, {"key", key}})) st.board_title = title;
}

// Does not touch the pending bank: poll_replies clears it on an OK reply, so a share that fails
// keeps its card and can be tried again.
void send_share(App& app, QuizScreenState& st, const std::string& group, const std::string& bank,
                const std::string& title) {
  quizui_server_request(app, st, "share", "groups/share", groups_share_body(app.store, group, bank, title));
}

// Finds a card's group in the list by the index kept when the view was built. Null when the list
// is not an array or is shorter than that; the callers then send nothing.
const json* group_json(const QuizScreenState& st, const GroupsCard& card) {
  if (!st.groups.is_array() || card.index >= st.groups.size()) return nullptr;
  return &st.groups[card.index];
}

// Steps 5 to 9: the list asked for, and every reply of the page taken.
void poll_replies(App& app, QuizScreenState& st) {
  // When the request does not start and no other is live, the flag is set all the same, so a list
  // that cannot be asked for is not retried on each frame.
  if (!st.groups_requested) {
    // A live request of the screen holds the slot: ask again next frame.
    if (quizui_server_request(app, st, "list", "groups/list", json::object()) || !st.request.valid()) st.groups_requested = true;
  }
  ServerReply reply;
  if (quizui_server_poll(app, st, "list", reply) && reply.ok) {
    st.groups = groups_from_list_reply(reply.data);
    // The cards index into the replaced list. groups_page rebuilds them right after this call,
    // before anything reads them.
    st.groups_view.valid = false;
  }
  static constexpr const char* kRefetch[] = {"create", "join", "share", "score", "leave", "unshare"};
  for (const char* tag : kRefetch) {
    if (!quizui_server_poll(app, st, tag, reply)) continue;
    // Cleared before the check for success, so a failed reply refetches too. The list request
    // stands above this loop and therefore goes out on the next frame at the earliest.
    st.groups_requested = false;
    if (!reply.ok) continue;
    const std::string_view t = tag;
    if (t == "create") {
      info_toast(app, groups_create_toast(reply.data));
    } else if (t == "join") {
      info_toast(app, groups_join_toast());
    } else if (t == "share") {
      info_toast(app, groups_share_toast(reply.data));
      st.share_bank_id.clear();
    } else if (t == "score") {
      info_toast(app, groups_score_toast());
      st.pending_share = nullptr;
    }
  }
  if (quizui_server_poll(app, st, "board", reply) && reply.ok) {
    st.board_rows = groups_board_from_reply(reply.data);
    ImGui::OpenPopup(kBoard);
  }
  if (quizui_server_poll(app, st, "copy", reply)) {
    // The copy links to what was sent with this very request, or nothing.
    if (reply.ok) {
      const GroupsToast t = groups_copy_apply(app.store, st.groups_copy_sent, reply.data);
      const std::string text = t.imported ? quizui_import_summary_line(t.result) : t.text;
      if (!text.empty()) app_show_toast(app.toasts, text, t.error, app.app_time);
    }
    // Dropped after a failed reply as well, so that a later copy cannot be linked under this one's
    // group and key.
    st.groups_copy_sent = nullptr;
  }
}

// Step 11: the bank or score waiting for a group.
void pending_card(App& app, QuizScreenState& st) {
  const bool bank = !st.share_bank_id.empty();
  if (!bank && st.pending_share.is_null()) return;
  if (ui_card_begin("pending")) {
    const std::string line = groups_pending_line(bank ? quizui_bank_name(app, st.share_bank_id) : std::string(),
                                                 st.pending_share);
    ui_text_wrapped_colored(ui_theme().text, line.c_str());
    if (st.groups_view.cards.empty()) ui_muted_textf("%s", "You're not in a group yet - make or join one below.");
    bool first = true;
    for (const GroupsCard& card : st.groups_view.cards) {
      if (!first) ImGui::SameLine();
      first = false;
      ImGui::PushID(card.id.c_str());
      bool pressed;
      {
        TrOwnText own;
        pressed = ui_secondary_button(card.name.empty() ? "##g" : card.name.c_str());
      }
      if (pressed) {
        if (bank) {
          send_share(app, st, card.id, st.share_bank_id, quizui_bank_name(app, st.share_bank_id));
        } else if (const json* g = group_json(st, card)) {
          quizui_server_request(app, st, "score", "groups/score", groups_score_body(app.store, st.pending_share, *g));
        }
      }
      ImGui::PopID();
    }
    if (!first) ImGui::SameLine();
    // Clears both, or a score waiting behind the bank would show up on the next frame.
    if (ui_ghost_button("Cancel")) {
      st.share_bank_id.clear();
      st.pending_share = nullptr;
    }
  }
  ui_card_end();
}

// Step 13: a new group, and joining one by its code.
void new_card(App& app, QuizScreenState& st) {
  if (!ui_card_begin("new")) return ui_card_end();
  const bool narrow = ui_is_narrow();
  ImGui::SetNextItemWidth(narrow ? -FLT_MIN : ui_em(14));
  bool create = ui_input_string("##ng", "New group's name", st.new_group_name, ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SameLine();
  // |= and not ||: the button has to be drawn on the frame Enter is pressed too.
  create |= ui_secondary_button("Create");
  json body;
  // The steps stop at the first that fails: a blank name sends nothing, and a request not taken
  // leaves the text in the field for another try.
  if (create && groups_create_body(st.new_group_name, body) && quizui_server_request(app, st, "create", "groups/create", body))
    st.new_group_name.clear();
  if (!narrow) {
    ImGui::SameLine(0, ui_em(2));
    // The field and its button go to a new line together when they don't fit.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float join_w = ImGui::CalcTextSize("Join").x + style.FramePadding.x * 2 + style.ItemSpacing.x;
    if (ImGui::GetContentRegionAvail().x < ui_em(9) + join_w) ImGui::NewLine();
  }
  ImGui::SetNextItemWidth(narrow ? -FLT_MIN : ui_em(9));
  bool join = ui_input_string("##jc", "A group's code", st.join_code, ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SameLine();
  join |= ui_secondary_button("Join");
  // `body` may still hold the new group's name. That is not sent here, because a blank code makes
  // groups_join_body return false and ends the chain.
  if (join && groups_join_body(st.join_code, body) && quizui_server_request(app, st, "join", "groups/join", body)) st.join_code.clear();
  ui_card_end();
}

// The "share_pick" popup of one group: every live bank.
void share_pick(App& app, QuizScreenState& st, const GroupsCard& card) {
  // Runs inside the card's PushID, as does the OpenPopup in group_card, so each group has a popup
  // of its own.
  if (!ImGui::BeginPopup("share_pick")) return;
  const std::vector<json*> banks = quiz_bank_list(app.store);
  if (banks.empty()) ui_muted_textf("%s", "No quizzes yet");
  TrOwnText own;
  for (const json* b : banks) {
    const std::string id = json_get_string(*b, "id");
    const std::string name = json_get_string(*b, "name");
    // ImGui hides what follows "##" but counts it in the id: two quizzes named "Cells" with ids
    // "a1" and "b2" stay separate as "Cells##a1" and "Cells##b2".
    const std::string label = name + "##" + id;
    if (ImGui::Selectable(label.c_str())) {
      send_share(app, st, card.id, id, name);
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::EndPopup();
}

// The shared quizzes of one card: a table clipped to the rows in view.
void shared_rows(App& app, QuizScreenState& st, const GroupsCard& card) {
  if (card.shared.empty()) {
    ui_muted_textf("%s", "Nothing shared yet.");
    return;
  }
  char copy[64];
  icon_text(copy, Icon::copy_shared_quiz, "Copy");
  char board[32];
  std::snprintf(board, sizeof board, "%s##lb", icon(Icon::group_leaderboard));
  char unshare[32];
  std::snprintf(unshare, sizeof unshare, "%s##un", icon(Icon::unshare_quiz));
  const ImGuiStyle& style = ImGui::GetStyle();
  const float pad = 2 * style.FramePadding.x;
  // Fixed width for the three buttons: their visible text (the "true" leaves out what follows
  // "##"), the padding of each, and three spacings, which is one more than the gaps between them.
  const float buttons = ImGui::CalcTextSize(copy).x + ImGui::CalcTextSize(board, nullptr, true).x +
                        ImGui::CalcTextSize(unshare, nullptr, true).x + 3 * pad + 3 * style.ItemSpacing.x;
  const bool narrow = ui_is_narrow();
  const ImGuiTableFlags flags = ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_NoSavedSettings;
  // On a narrow window the second column is dropped and the row's line is drawn under the title in
  // the first cell.
  if (!ImGui::BeginTable("sh", narrow ? 2 : 3, flags)) return;
  ImGui::TableSetupColumn("t", ImGuiTableColumnFlags_WidthStretch, 1.0f);
  if (!narrow) ImGui::TableSetupColumn("i", ImGuiTableColumnFlags_WidthStretch, 1.3f);
  ImGui::TableSetupColumn("b", ImGuiTableColumnFlags_WidthFixed, buttons);
  const ImVec4 muted = ui_theme().text_muted;
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(card.shared.size()));
  while (clipper.Step()) {
    for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
      const GroupsSharedRow& row = card.shared[static_cast<size_t>(r)];
      ImGui::TableNextRow();
      ImGui::PushID(row.key.c_str());
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      {
        TrOwnText own;
        ImGui::TextUnformatted(row.title.c_str());
      }
      if (!narrow) {
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
      }
      ImGui::PushStyleColor(ImGuiCol_Text, muted);
      ImGui::TextUnformatted(row.line.c_str());
      ImGui::PopStyleColor();
      ImGui::TableNextColumn();
      if (ui_ghost_button(copy)) {
        // The row holds only display texts, so the action is made from the quiz's own entry in the
        // list, found by the group's and the row's index. A mismatch on the way sends nothing.
        const json* g = group_json(st, card);
        const json* b = g ? json_find_member(*g, "banks") : nullptr;
        if (b && b->is_array() && row.index < b->size()) {
          const json action = groups_copy_action(card.id, (*b)[row.index]);
          // Kept only when the request was taken: poll_replies applies the reply with exactly this
          // action.
          if (quizui_server_request(app, st, "copy", "groups/bank", groups_copy_body(action))) st.groups_copy_sent = action;
        }
      }
      ImGui::SameLine();
      if (ui_ghost_button(board)) send_board(app, st, card.id, row.key, row.title);
      ImGui::SameLine();
      if (ui_ghost_button(unshare))
        quizui_server_request(app, st, "unshare", "groups/unshare", json{{"group", card.id}, {"key", row.key}});
      ImGui::PopID();
    }
  }
  ImGui::EndTable();
}

// Step 14: one group's card.
void group_card(App& app, QuizScreenState& st, const GroupsCard& card) {
  if (ui_card_begin("g")) {
    {
      TrOwnText own;
      ui_heading(card.name.c_str());
    }
    ui_muted_textf("%s", card.code_line.c_str());
    // One buffer serves the four labels, as each button uses its text before the next is written.
    char buf[96];
    if (ui_secondary_button(icon_text(buf, Icon::group_leaderboard, "Leaderboard")))
      send_board(app, st, card.id, "", card.name);
    ImGui::SameLine();
    if (ui_secondary_button(icon_text(buf, Icon::share_quiz, "Share a quiz"))) ImGui::OpenPopup("share_pick");
    ImGui::SameLine();
    if (ui_secondary_button(icon_text(buf, Icon::group_chat, "Chat"))) groupchat_open(st.chat, card.id, card.name);
    ImGui::SameLine();
    if (ui_ghost_button(icon_text(buf, Icon::leave_group, "Leave"))) {
      // The question is answered on a later frame, outside this card, so the group's id is kept
      // here for groups_page to read back.
      st.pending_action = json{{"group", card.id}};
      ui_confirm_request(kLeaveConfirm);
    }
    share_pick(app, st, card);
    shared_rows(app, st, card);
  }
  ui_card_end();
}

// The cards in list order; a card wholly out of view stands as a space of
// the height it had when last drawn.
void group_cards(App& app, QuizScreenState& st) {
  for (GroupsCard& card : st.groups_view.cards) {
    const float width = ImGui::GetContentRegionAvail().x;
    // A height of 0 means not drawn since the view was built, so such a card is drawn once to be
    // measured.
    if (card.height > 0 && !ImGui::IsRectVisible(ImVec2(width, card.height))) {
      ImGui::Dummy(ImVec2(width, card.height));
      continue;
    }
    ImGui::PushID(card.id.c_str());
    group_card(app, st, card);
    // Reads the last item, which has to be the card just closed: draw nothing between group_card
    // and this line.
    card.height = ImGui::GetItemRectSize().y;
    ImGui::PopID();
  }
}

// Step 16: the leaderboard window.
void board_modal(QuizScreenState& st) {
  const float work = ImGui::GetMainViewport()->WorkSize.x;
  // Takes 30 em, or less on a small window: with 16 px to the em and a 360 px work area that is
  // min(480, 344) = 344. Height 0 leaves it to the content.
  ImGui::SetNextWindowSize(ImVec2(std::min(ui_em(30), work - ui_em(1)), 0));
  if (!ui_begin_modal(kBoard, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  {
    TrOwnText own;
    ui_heading(st.board_title.c_str());
  }
  const std::vector<GroupsBoardRow> rows = groups_board_rows(st.board_rows);
  if (rows.empty()) {
    ui_muted_textf("%s", "No scores yet.");
  } else if (ImGui::BeginTable("lb", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn("#", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("user", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn("result", ImGuiTableColumnFlags_WidthStretch, 1.6f);
    const ThemeColors& t = ui_theme();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(rows.size()));
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const GroupsBoardRow& r = rows[static_cast<size_t>(i)];
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::PushStyleColor(ImGuiCol_Text, r.top ? t.warning : t.text_muted);
        ImGui::TextUnformatted(r.position.c_str());
        ImGui::PopStyleColor();
        ImGui::TableNextColumn();
        {
          TrOwnText own;
          ImGui::TextUnformatted(r.user.c_str());
        }
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(r.result.c_str());
      }
    }
    ImGui::EndTable();
  }
  if (ui_primary_button("Close")) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace

// The order matters: replies first, since they may replace the list, then the view rebuilt from
// it, then the cards that read the view. The confirm popup and the leaderboard come last, outside
// the cards' ids. While a chat is open, or no server is connected, the page returns before
// polling.
void groups_page(App& app, QuizScreenState& st) {
  if (!st.chat.group.empty()) return groups_chat(app, st);
  if (quizui_back_button("Back")) {
    st.share_bank_id.clear();
    st.pending_share = nullptr;
    return quizui_set_page(st, kQuizBankList);
  }
  ui_page_header(icon(Icon::study_groups), "Dedur groups", "Share quizzes with friends and see who's ahead");
  if (!groups_connect_first(app)) return;

  poll_replies(app, st);
  if (!st.groups_view.valid) groups_view_build(st.groups_view, st.groups);

  if (st.request.valid()) ui_muted_textf("%s", "Talking to your server...");
  pending_card(app, st);
  new_card(app, st);
  group_cards(app, st);

  if (ui_confirm_popup(kLeaveConfirm, "Leave this group?", "Leave"))
    quizui_server_request(app, st, "leave", "groups/leave", json{{"group", json_get_string(st.pending_action, "group")}});
  board_modal(st);
}

// True, with nothing drawn, when connected. Otherwise draws the card leading to the settings and
// returns false, and the caller has to draw no more of its page.
bool groups_connect_first(App& app) {
  if (settings_is_connected(app.settings)) return true;
  if (ui_card_begin("server")) {
    if (ui_empty_state(icon(Icon::connect_server), "Connect to your server first",
                       "Dedur groups and set exams go through your Vardel Dedur server. Log in from Settings > Your "
                       "account.",
                       "Open Settings"))
      app_open_screen(app, "settings");
  }
  ui_card_end();
  return false;
}
