/*
 * Checks the text agent_run_lookups returns for a list of search and read_note actions: a fixed
 * heading, then a section per look-up in the order asked, within a shared size budget. The
 * AgentLookups fixture stores two notes, a card and two questions before each test, and tests add
 * further notes through note(). That helper sets updated_at by hand because newer notes come
 * first, so the stamps decide the expected output.
 */
#include <gtest/gtest.h>

#include <string>

#include "ai/assistant/agent.h"
#include "core/store.h"
#include "core/text.h"

#include "support/store_fixture.h"

namespace {

// store_put stamps "updated_at"; the fixture's own stamp is set after it.
void note(Store& s, const std::string& id, json fields) {
  // Callers must supply updated_at: on a missing key, operator[] adds a null, which would then be
  // written back as the stamp.
  const json stamp = fields["updated_at"];
  put(s, "notes", id, fields);
  (*store_get(s, "notes", id))["updated_at"] = stamp;
}

const std::string kHeading = "Results of your look-ups (from Vardel Dedur, not from the student):\n";

json lookups(std::initializer_list<json> actions) { return json(actions); }

class AgentLookups : public ::testing::Test {
 protected:
  Store s;
  void SetUp() override {
    note(s, "n1", {{"title", "Heart"}, {"body", "The heart pumps blood."}, {"updated_at", 200}});
    // Newer than n1, so listed first. Its tab and newline become spaces in search results but
    // survive in read_note.
    note(s, "n2", {{"title", "Kidney notes"}, {"body", "Nephron\tand\nurine."}, {"updated_at", 300}});
    put(s, "cards", "c1", {{"deck_id", "d"}, {"front", "What \x02pumps\x03 blood?"}, {"back", "The\nheart"}});
    put(s, "questions", "q1", {{"bank_id", "b"}, {"stem", "Which organ pumps blood?"}});
    put(s, "questions", "q2", {{"bank_id", "b"}, {"stem", "Name the filter of the kidney"}});
  }
};

// Case doesn't matter in the action name or the query, and the query is trimmed but echoed in its
// own case.
TEST_F(AgentLookups, SearchFindsNotesCardsAndQuestions) {
  EXPECT_EQ(agent_run_lookups(s, lookups({{{"do", "Search"}, {"query", "  PUMPS "}}})),
            kHeading +
                "\n## search \"PUMPS\"\n"
                "note \"Heart\": ...The heart pumps blood....\n"
                "card: What pumps blood? -> The heart\n"
                "quiz question: Which organ pumps blood?\n");
  EXPECT_EQ(agent_run_lookups(s, lookups({{{"do", "search"}, {"query", "zebra"}}})),
            kHeading + "\n## search \"zebra\"\n(nothing found)\n");
}

TEST_F(AgentLookups, EmptyQueryListsEverything) {
  const std::string out = agent_run_lookups(s, lookups({{{"do", "search"}}}));
  EXPECT_EQ(out.rfind(kHeading + "\n## search \"\"\n(no words given)\n"
                      "note \"Kidney notes\": ...Nephron and urine....\n"
                      "note \"Heart\": ...The heart pumps blood....\n"
                      "card: What pumps blood? -> The heart\n", 0),
            0u);
  EXPECT_NE(out.find("quiz question: Which organ pumps blood?\nquiz question: Name the filter of the kidney\n"),
            std::string::npos);
}

TEST_F(AgentLookups, ExcerptAroundTheFirstWord) {
  std::string body;
  // The filler uses only a to g, so "mitosis" occurs once, at offset 1000. The excerpt starts 150
  // bytes earlier, at 850, and is 400 bytes long.
  for (int i = 0; body.size() < 1000; ++i) body += char('a' + i % 7);
  body += "Mitosis";
  while (body.size() < 2000) body += 'z';
  note(s, "n3", {{"title", "Cells"}, {"body", body}, {"updated_at", 400}});
  const std::string out = agent_run_lookups(s, lookups({{{"do", "search"}, {"query", "MITOSIS"}}}));
  EXPECT_EQ(out, kHeading + "\n## search \"MITOSIS\"\nnote \"Cells\": ..." + body.substr(850, 400) + "...\n");
}

TEST_F(AgentLookups, ExcerptNeverStartsInsideACharacter) {
  std::string body;
  while (body.size() < 300) body += "\xC3\xA9";  // two bytes each
  // The accents fill 300 bytes, so "word" is at 301, and going back 150 gives 151, the second byte
  // of a character. The excerpt has to start on a whole one.
  body += " word";
  note(s, "n3", {{"title", "Accents"}, {"body", body}, {"updated_at", 400}});
  const std::string out = agent_run_lookups(s, lookups({{{"do", "search"}, {"query", "word"}}}));
  const size_t at = out.find("note \"Accents\": ...");
  ASSERT_NE(at, std::string::npos);
  EXPECT_TRUE(utf8_is_valid(out));
  EXPECT_EQ(out.substr(at, 21), "note \"Accents\": ...\xC3\xA9");
}

TEST_F(AgentLookups, ReadNote) {
  note(s, "n4", {{"title", "Heart valves"}, {"body", "Four valves."}, {"updated_at", 100}});
  // The two-byte character covers offsets 9999 and 10000, so the cut drops it whole, along with
  // the y.
  note(s, "n5", {{"title", "Big"}, {"body", std::string(9999, 'x') + "\xC3\xA9y"}, {"updated_at", 50}});
  struct Case {
    std::string title;
    std::string section;
  };
  // "heart" fits both Heart, stamped 200, and Heart valves, stamped 100. An empty title finds
  // nothing, unlike an empty search query.
  const std::vector<Case> cases = {
      {" heart ", "\n## read_note \"heart\"\nHeart:\nThe heart pumps blood.\n"},  // the most recent match
      {"VALVES", "\n## read_note \"VALVES\"\nHeart valves:\nFour valves.\n"},
      {"", "\n## read_note \"\"\n(no note with that title)\n"},
      {"lungs", "\n## read_note \"lungs\"\n(no note with that title)\n"},
      {"big", "\n## read_note \"big\"\nBig:\n" + std::string(9999, 'x') + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(agent_run_lookups(s, lookups({{{"do", "read_note"}, {"title", c.title}}})), kHeading + c.section);
  }
}

TEST_F(AgentLookups, SkipsOtherActions) {
  // The leading space keeps " search" from being recognised, so like add_note it leaves no section
  // behind.
  EXPECT_EQ(agent_run_lookups(s, lookups({{{"do", "add_note"}}, {{"do", " search"}}, {{"do", "read_note"}, {"title", "kidney"}}})),
            kHeading + "\n## read_note \"kidney\"\nKidney notes:\nNephron\tand\nurine.\n");
  EXPECT_EQ(agent_run_lookups(s, json::object()), kHeading);
}

TEST_F(AgentLookups, SharedBudget) {
  note(s, "big", {{"title", "Big"}, {"body", std::string(9000, 'y')}, {"updated_at", 1}});
  const json read = {{"do", "read_note"}, {"title", "big"}};
  const std::string one = agent_run_lookups(s, lookups({read})).substr(kHeading.size());
  // The unsigned subtraction below would wrap round if one section exceeded the budget. A section
  // is 9026 bytes: 20 up to the end of its header line, 5 for the title line, 9000 of body and a
  // newline.
  ASSERT_LT(one.size(), kAgentLookupBudget);
  const std::string out = agent_run_lookups(s, lookups({read, read, {{"do", "read_note"}, {"title", "heart"}}}));
  // The heading isn't charged to the budget, which runs out inside the second copy.
  ASSERT_EQ(out.size(), kHeading.size() + kAgentLookupBudget);
  EXPECT_EQ(out, kHeading + one + one.substr(0, kAgentLookupBudget - one.size()));
  EXPECT_EQ(out.find("## read_note \"heart\""), std::string::npos);
}

TEST_F(AgentLookups, BudgetCutKeepsWholeCharacters) {
  // One long section of two-byte characters: cut at the budget, never inside one.
  note(s, "big", {{"title", "Big"}, {"body", std::string(9000, 'y')}, {"updated_at", 1}});
  std::string accents;
  while (accents.size() < 9990) accents += "\xC3\xA9";
  // At 9991 bytes the body is shorter than what ReadNote keeps of Big, so the shared budget makes
  // the cut here.
  note(s, "acc", {{"title", "Acc"}, {"body", "z" + accents}, {"updated_at", 2}});
  const std::string out = agent_run_lookups(
      s, lookups({{{"do", "read_note"}, {"title", "big"}}, {{"do", "read_note"}, {"title", "acc"}},
                  {{"do", "read_note"}, {"title", "heart"}}}));
  // At most, not exactly: dropping a split character can leave the text a byte short.
  EXPECT_LE(out.size(), kHeading.size() + kAgentLookupBudget);
  EXPECT_TRUE(utf8_is_valid(out));
  EXPECT_EQ(out.find("## read_note \"heart\""), std::string::npos);
}

}  // namespace
