// The study groups page's and the group chat's replies applied to any JSON:
// the list, a group card's lines, the board rows, the score key, a copy and
// the chat list; nothing may crash and the chat's "since" only grows.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/json_util.h"
#include "core/store.h"
#include "quiz/banks.h"
#include "quiz/screens/chat_model.h"
#include "quiz/screens/groups_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const json reply = json_parse_safe(std::string_view(reinterpret_cast<const char*>(data), size), 200);

  const json groups = groups_from_list_reply(reply);
  if (!groups.is_array()) std::abort();
  Store s;
  const std::string bank = quiz_bank_find_or_create(s, "Mine");
  for (const json& g : groups) {
    (void)groups_code_line(g);
    (void)groups_score_body(s, {{"bank", bank}, {"pct", 50}}, g);
    if (const json* banks = g.is_object() ? json_find_member(g, "banks") : nullptr; banks && banks->is_array()) {
      for (const json& shared : *banks) {
        (void)groups_shared_line(shared);
        (void)groups_copy_body(groups_copy_action(json_get_string(g, "id"), shared));
      }
    }
  }
  for (const GroupsBoardRow& r : groups_board_rows(groups_board_from_reply(reply))) (void)r.result;
  (void)groups_board_rows(reply);
  (void)groups_create_toast(reply);
  (void)groups_share_toast(reply);
  (void)groups_pending_line("", reply);
  (void)groups_copy_apply(s, {{"group", "g"}, {"key", "k"}, {"title", "T (A)"}}, reply);

  GroupChat chat;
  groupchat_open(chat, "g", "G");
  groupchat_list_started(chat, 0);
  groupchat_apply_list(chat, reply);
  if (chat.since < 0 || !chat.messages.is_array()) std::abort();
  for (const json& m : chat.messages) {
    (void)groupchat_buttons(chat, "Ana", m);
    (void)groupchat_time(m);
    (void)groupchat_delete_body(chat, m);
    (void)groupchat_remove_body(chat, m);
  }
  return 0;
}
