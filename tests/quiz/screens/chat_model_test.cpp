/*
 * Takes the group chat's model through its states with no page and no server: replies are handed
 * in as JSON and the clock is a plain number. A request is noted with groupchat_list_started, its
 * reply goes in through groupchat_apply_list, and the highest message number then becomes the
 * "since" of the next list body. Opening or reloading a chat forgets the noted request, so that
 * order of calls matters in each test. Sending follows the same pattern of body, started and done.
 */
#include "quiz/screens/chat_model.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

GroupChat open_chat() {
  GroupChat c;
  groupchat_open(c, "g1", "Cell biology");
  return c;
}

// The start has to come first: a reply with no noted request behind it is dropped, and the tests
// would see an unchanged chat.
void take_list(GroupChat& c, const json& data, double now = 0) {
  groupchat_list_started(c, now);
  groupchat_apply_list(c, data);
}

TEST(GroupChatModel, OutOfOrderMessagesEndAtTheHighestSince) {
  GroupChat c = open_chat();
  ASSERT_TRUE(groupchat_list_due(c, 0));
  EXPECT_EQ(groupchat_list_body(c), json({{"group", "g1"}, {"since", 0}}));
  take_list(c, json::parse(R"({"owner": "Ana", "messages": [{"n": 5}, {"n": 2}, {"n": 9}, {"n": 7}, {"text": "x"}]})"));
  // The entry without "n" is kept too, so five come in; it just can't raise `since`.
  EXPECT_EQ(c.messages.size(), 5u);
  EXPECT_EQ(c.messages[1]["n"], 2);  // kept as received
  EXPECT_EQ(c.since, 9);
  EXPECT_TRUE(c.scroll);
  EXPECT_EQ(c.owner, "Ana");
  EXPECT_EQ(groupchat_list_body(c)["since"], 9);

  // Without "messages" only the owner changes.
  c.scroll = false;
  take_list(c, json::object());
  // A reply without "owner" reads as an empty name, which replaces "Ana".
  EXPECT_EQ(c.owner, "");
  EXPECT_EQ(c.messages.size(), 5u);
  EXPECT_EQ(c.since, 9);
  EXPECT_FALSE(c.scroll);
}

TEST(GroupChatModel, PollEveryFourSecondsAndLateRepliesDropped) {
  GroupChat c = open_chat();
  groupchat_list_started(c, 10.0);
  // Asked at 10.0, so the next poll falls at 10 + 4 = 14.0, and that very moment already counts as
  // due.
  EXPECT_FALSE(groupchat_list_due(c, 13.9));
  EXPECT_TRUE(groupchat_list_due(c, 14.0));

  // Asked for g1, then the chat of g2 opened: its reply is not g2's.
  groupchat_open(c, "g2", "Anatomy");
  groupchat_apply_list(c, json::parse(R"({"owner": "Ana", "messages": [{"n": 3}]})"));
  EXPECT_TRUE(c.messages.empty());
  EXPECT_EQ(c.since, 0);
  // Asked before a reload: dropped too.
  take_list(c, json::parse(R"({"messages": [{"n": 1}]})"));
  ASSERT_EQ(c.since, 1);
  groupchat_list_started(c, 0);
  groupchat_reload(c);
  groupchat_apply_list(c, json::parse(R"({"messages": [{"n": 4}]})"));
  EXPECT_TRUE(c.messages.empty());
  EXPECT_EQ(c.since, 0);
  // No group was opened here, so nothing is due however late it is.
  GroupChat closed;
  EXPECT_FALSE(groupchat_list_due(closed, 100));
}

TEST(GroupChatModel, DeleteOrRemoveReplyReloadsFromZero) {
  GroupChat c = open_chat();
  take_list(c, json::parse(R"({"owner": "Ana", "messages": [{"n": 1, "user": "Bo"}, {"n": 2, "user": "Ana"}]})"), 5);
  EXPECT_EQ(groupchat_delete_body(c, c.messages[1]), json({{"group", "g1"}, {"n", 2}}));
  EXPECT_EQ(groupchat_remove_body(c, c.messages[0]), json({{"group", "g1"}, {"user", "Bo"}}));
  // The page calls it for an OK and an error reply alike.
  groupchat_reload(c);
  EXPECT_TRUE(c.messages.is_array());
  EXPECT_TRUE(c.messages.empty());
  EXPECT_EQ(c.since, 0);
  // The list was taken at 5, which put the next poll at 9; it is due at 5 only because the reload
  // cleared that time.
  EXPECT_TRUE(groupchat_list_due(c, 5));
  EXPECT_EQ(groupchat_list_body(c)["since"], 0);
}

TEST(GroupChatModel, SendKeepsTheTextUntilTheReplyIsOk) {
  GroupChat c = open_chat();
  json body = "untouched";
  c.input = "   ";
  EXPECT_FALSE(groupchat_send_body(c, body));
  EXPECT_EQ(c.input, "   ");
  // A refused send leaves the caller's body alone, so the return value must be checked before the
  // body is used.
  EXPECT_EQ(body, "untouched");

  c.input = "  Meet at 5? ";
  ASSERT_TRUE(groupchat_send_body(c, body));
  EXPECT_EQ(body, json({{"group", "g1"}, {"text", "Meet at 5?"}}));
  groupchat_send_started(c, body);
  // A value no other step sets, to tell a failed send, which leaves the poll time alone, from an
  // OK one, which puts it at 0.
  c.next_poll = 50;
  groupchat_send_done(c, false);
  EXPECT_EQ(c.input, "  Meet at 5? ");
  EXPECT_EQ(c.next_poll, 50);

  groupchat_send_started(c, body);
  groupchat_send_done(c, true);
  EXPECT_EQ(c.input, "");
  EXPECT_EQ(c.next_poll, 0);

  // Typed on while the send ran: the new text stays.
  c.input = "first";
  ASSERT_TRUE(groupchat_send_body(c, body));
  groupchat_send_started(c, body);
  // Clearing the field here would lose words that were never sent.
  c.input = "second";
  groupchat_send_done(c, true);
  EXPECT_EQ(c.input, "second");
}

TEST(GroupChatModel, OwnersButtons) {
  GroupChat c = open_chat();
  c.owner = "Ana";
  const json ana = {{"user", "Ana"}}, bo = {{"user", "Bo"}}, nobody = {{"text", "hi"}};
  const struct {
    const char* account;
    json message;
    bool own, remove, expel;
  } cases[] = {
      {"Ana", ana, true, true, false},     // the owner's own message
      {"Ana", bo, false, true, true},      // the owner on another's
      {"Bo", bo, true, true, false},       // a member's own
      {"Bo", ana, false, false, false},    // a member on the owner's
      {"", nobody, true, true, false},     // no account name: only a blank user is own
      {"", bo, false, false, false},
  };
  // A message can be removed by its writer or the owner; expelling is for the owner alone, and not
  // on their own message.
  for (const auto& k : cases) {
    const GroupChatButtons b = groupchat_buttons(c, k.account, k.message);
    EXPECT_EQ(b.own, k.own) << k.account << " " << k.message;
    EXPECT_EQ(b.remove, k.remove) << k.account << " " << k.message;
    EXPECT_EQ(b.expel, k.expel) << k.account << " " << k.message;
  }
  c.owner = "";
  EXPECT_FALSE(groupchat_is_owner(c, ""));  // an empty name owns no group
  EXPECT_FALSE(groupchat_buttons(c, "", bo).expel);
}

TEST(GroupChatModel, TimeIsTheLocalClock) {
  std::tm tm{};
  // Years count from 1900, so this is 5 January 2026. With tm_isdst at -1, mktime works out
  // daylight saving itself.
  tm.tm_year = 126;
  tm.tm_mon = 0;
  tm.tm_mday = 5;
  tm.tm_hour = 23;
  tm.tm_min = 7;
  tm.tm_isdst = -1;
  // mktime reads the fields as local time, so 23:07 comes back whatever zone the machine is in;
  // "at" is in milliseconds.
  const int64_t at = static_cast<int64_t>(std::mktime(&tm)) * 1000;
  EXPECT_EQ(groupchat_time({{"at", at}}), "23:07");
}

}  // namespace
