/*
 * Checks how a model's reply is split into the words shown to the student and the list of actions
 * to carry out. agent_parse_actions takes either a fenced actions block inside text or a reply
 * that is JSON as a whole, and keeps the actions as they were written. The helpers then read those
 * actions: their kind in lower case, whether they look something up or start something, and their
 * list members. The tests share no state, and the larger ones are tables whose case name or input
 * is traced on failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/assistant/agent.h"

namespace {

// Both halves are checked in each case, because a block that gives no actions must still vanish
// from the text.
struct ParseCase {
  const char* name;
  std::string reply;
  std::string text;
  std::vector<std::string> dos;  // the "do" of each action, as written
};

// at() and get() throw when "do" is missing or not a text, so an unusable action that slipped
// through the parser fails the test here.
std::vector<std::string> dos_of(const AgentReply& r) {
  std::vector<std::string> out;
  for (const json& a : r.actions) out.push_back(a.at("do").get<std::string>());
  return out;
}

// The first block opened by an actions fence and a line feed is cut out, whether or not its
// content can be read. Without a block, a reply counts as JSON if it is an object with "say" or
// "actions", or an array whose first element has a "do"; anything else stays text.
TEST(AgentParseActions, Table) {
  const std::string one = "[{\"do\":\"add_note\",\"title\":\"T\"}]";
  const std::vector<ParseCase> cases = {
      {"block after a sentence", "Hi\n```actions\n[{\"do\":\"Add_Note\"}]\n```", "Hi", {"Add_Note"}},
      {"text after the block", "Before\n```actions\n" + one + "\n```\n  After  ", "Before\n\nAfter", {"add_note"}},
      {"only a block", "```actions\n" + one + "\n```", "", {"add_note"}},
      {"one object", "A\n```actions\n{\"do\":\"add_task\"}\n```", "A", {"add_task"}},
      {"a JSON string", "A\n```actions\n\"add_note\"\n```", "A", {}},
      {"not JSON", "A\n```actions\nadd a note please\n```\nB", "A\n\nB", {}},
      {"empty block", "A\n```actions\n```", "A", {}},
      {"no closing fence", "A\n```actions\n" + one, "A", {"add_note"}},
      {"no line feed after the fence", "A ```actions " + one, "A", {}},
      {"words after the opening fence", "A\n```actions json\n" + one + "\n```", "A", {"add_note"}},
      {"second block stays text", "A\n```actions\n" + one + "\n```\nB\n```actions\n[{\"do\":\"x\"}]\n```",
       "A\n\nB\n```actions\n[{\"do\":\"x\"}]\n```", {"add_note"}},
      {"plain fence is text", "Code:\n```\n[{\"do\":\"x\"}]\n```", "Code:\n```\n[{\"do\":\"x\"}]\n```", {}},
      {"json only", "{\"say\":\"Done\",\"actions\":[]}", "Done", {}},
      {"json only, blanks around", "  \n{\"say\": \"Done\", \"actions\": [{\"do\": \"start_quiz\"}]}\n", "Done",
       {"start_quiz"}},
      {"actions without say", "{\"actions\":" + one + "}", "", {"add_note"}},
      {"say without actions", "{\"say\":\"Only words\"}", "Only words", {}},
      {"say with blanks", "{\"say\":\"\\n  Done \",\"actions\":[]}", "Done", {}},
      {"say not a text", "{\"say\":5,\"actions\":{\"do\":\"add_task\"}}", "", {"add_task"}},
      {"actions not a list", "{\"say\":\"x\",\"actions\":\"add_note\"}", "x", {}},
      {"bare array", one, "", {"add_note"}},
      {"bare array without do first", "[{\"x\":1},{\"do\":\"add_note\"}]", "[{\"x\":1},{\"do\":\"add_note\"}]", {}},
      {"object with neither key", "{\"answer\": 42}", "{\"answer\": 42}", {}},
      {"plain text", "  Just an answer.\n", "Just an answer.", {}},
      {"unusable elements dropped",
       "```actions\n[{\"do\":\"\"},{\"x\":1},3,\"add_note\",{\"do\":5},{\"do\":\" search\"},{\"do\":\"add_note\"}]\n```", "",
       {" search", "add_note"}},
      {"too deep", "A\n```actions\n" + std::string(5000, '[') + "\n```", "A", {}},
  };
  // The text on both sides of a block is trimmed and joined by a blank line, giving
  // "Before\n\nAfter". Of the seven elements in the "unusable elements" case two survive: "
  // search" stays, blank included, since a "do" is dropped just for being empty, missing or not a
  // text.
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const AgentReply r = agent_parse_actions(c.reply);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(dos_of(r), c.dos);
  }
}

TEST(AgentParseActions, KeepsTheFirstTwentyInOrder) {
  std::string block = "```actions\n[";
  // The comma goes before all elements but the first, which keeps the array valid JSON. The title
  // carries the index, so the check below can prove the order as well as the count.
  for (int i = 0; i < 25; ++i) block += std::string(i ? "," : "") + "{\"do\":\"add_note\",\"title\":\"" + std::to_string(i) + "\"}";
  block += "]\n```";
  const AgentReply r = agent_parse_actions(block);
  // Asserted rather than expected, because the loop below indexes up to 19.
  ASSERT_EQ(r.actions.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(r.actions[i].at("title"), std::to_string(i));
}

// The parser neither lowers the case of "do" nor drops members it doesn't know or that are null.
// Code that compares kinds therefore has to go through agent_action_kind.
TEST(AgentParseActions, ActionsStayAsWritten) {
  const AgentReply r = agent_parse_actions("ok\n```actions\n[{\"do\":\"Add_Cards\",\"deck\":\"Bio\",\"cards\":[{\"front\":\"a\"}],\"extra\":null}]\n```");
  ASSERT_EQ(r.actions.size(), 1u);
  EXPECT_EQ(r.actions[0], json::parse("{\"do\":\"Add_Cards\",\"deck\":\"Bio\",\"cards\":[{\"front\":\"a\"}],\"extra\":null}"));
  EXPECT_EQ(agent_action_kind(r.actions[0]), "add_cards");
}

TEST(AgentParseActions, InvalidUtf8BecomesValid) {
  const AgentReply r = agent_parse_actions("caf\xC3 ok\n```actions\n[{\"do\":\"add_note\",\"title\":\"x\xFF\"}]\n```");
  // The lone \xC3 is followed by a blank and so forms no character; it is replaced by U+FFFD,
  // whose bytes are EF BF BD.
  EXPECT_EQ(r.text, "caf\xEF\xBF\xBD ok");
  ASSERT_EQ(r.actions.size(), 1u);
  // dump() throws on invalid UTF-8, so this shows that the \xFF inside the title was replaced too.
  EXPECT_NO_THROW((void)r.actions.dump());
}

// The kind is put in lower case but not trimmed, so " search" is no look-up. An action that isn't
// an object, or whose "do" isn't a text, has an empty kind and belongs to neither group.
TEST(AgentActionKinds, LookupsAndStarters) {
  struct Case {
    json action;
    std::string kind;
    bool lookup, start;
  };
  const std::vector<Case> cases = {
      {{{"do", "Search"}}, "search", true, false},
      {{{"do", "READ_NOTE"}}, "read_note", true, false},
      {{{"do", " search"}}, " search", false, false},
      {{{"do", "start_focus"}}, "start_focus", false, true},
      {{{"do", "Start_Review"}}, "start_review", false, true},
      {{{"do", "start_quiz"}}, "start_quiz", false, true},
      {{{"do", "add_note"}}, "add_note", false, false},
      {{{"do", 3}}, "", false, false},
      {json::array({"search"}), "", false, false},
      {json("search"), "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action.dump());
    EXPECT_EQ(agent_action_kind(c.action), c.kind);
    EXPECT_EQ(agent_action_is_lookup(c.action), c.lookup);
    EXPECT_EQ(agent_action_is_start(c.action), c.start);
  }
  AgentReply reply = agent_parse_actions("```actions\n[{\"do\":\"add_note\"},{\"do\":\" search\"}]\n```");
  EXPECT_FALSE(agent_actions_need_lookup(reply));
  // A single look-up among the actions is enough to need another turn.
  reply.actions.push_back({{"do", "Read_Note"}});
  EXPECT_TRUE(agent_actions_need_lookup(reply));
}

// The result is an array in all these cases, so a caller can loop over it without first checking
// the action or the member.
TEST(AgentJsonList, CopiesOnlyArrays) {
  const json action = {{"do", "add_cards"}, {"cards", json::array({1, 2})}, {"deck", "Bio"}};
  EXPECT_EQ(agent_json_list(action, "cards"), json::array({1, 2}));
  EXPECT_EQ(agent_json_list(action, "deck"), json::array());
  EXPECT_EQ(agent_json_list(action, "missing"), json::array());
  EXPECT_EQ(agent_json_list(json::array({1}), "cards"), json::array());
}

// The limit counts the bytes kept, and the three dots come on top: "abcdefg" cut at 6 gives 9
// bytes. Trimming comes before cutting, so leading blanks use up none of the limit. In the case
// cut at 3, the é fills bytes 3 and 4 and is left out whole, leaving "ab...".
TEST(AgentOneLine, FlattensTrimsAndCuts) {
  struct Case {
    std::string in;
    size_t n;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"  a\tb\nc\r\n ", 80, "a b c"},
      {"abcdef", 6, "abcdef"},
      {"abcdefg", 6, "abcdef..."},
      {"\n\n  abcdefg  ", 6, "abcdef..."},
      {"ab\xC3\xA9" "cd", 3, "ab..."},  // never half a character
      {"", 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(agent_one_line(c.in, c.n), c.out);
  }
}

// Pins the wording, since it asks for the same "say" and "actions" object that agent_parse_actions
// reads; a change to one has to fit the other. The two leading line feeds set it off from the
// context it is appended to.
TEST(AgentJsonReplyRules, Text) {
  EXPECT_EQ(agent_json_reply_rules(),
            "\n\nHOW TO REPLY: instead of text and an ```actions block, reply with ONLY JSON, one object:\n"
            "{\"say\": \"what you tell the student (Markdown allowed)\", \"actions\": [the action objects described "
            "above]}\n"
            "When the student asks you to make, add, plan or start something, put it in \"actions\" (for example "
            "{\"do\": \"add_cards\", \"deck\": \"...\", \"cards\": [{\"front\": \"...\", \"back\": \"...\"}]}) and keep "
            "\"say\" short - don't write the cards or questions out in \"say\". Use \"actions\": [] when nothing needs "
            "doing.");
}

}  // namespace
