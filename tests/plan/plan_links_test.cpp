/*
 * Checks the links attached to records, the single syllabus link of a subject, and the topics
 * picked out of plain text. The fixture's tests write records straight into a store, some of them
 * malformed, call the link functions and read the result back. The remaining tests need no store,
 * since they judge a link or a text by itself.
 */
#include "plan/links.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/json_util.h"

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with an empty store and ids
// can be reused between them.
class LinksTest : public ::testing::Test {
 protected:
  Store s_;
  void put(const std::string& coll, const std::string& id, json fields = json::object()) {
    fields["id"] = id;
    store_put(s_, coll, fields);
  }
  // Follows the pointer unchecked, so the record must exist; tests for a missing id ask store_get
  // directly.
  json& rec(const std::string& coll, const std::string& id) { return *store_get(s_, coll, id); }
  // Shortens each readable link to "kind:ref", so that a whole list can be compared in one line.
  std::vector<std::string> refs(const std::string& coll, const std::string& id) {
    std::vector<std::string> out;
    for (const Link& l : task_links_read(rec(coll, id))) out.push_back(l.kind + ":" + l.ref);
    return out;
  }
};

TEST_F(LinksTest, AddRefusesDuplicatesBlanksMissingRecordsAndTheFiftyFirst) {
  put("tasks", "t");
  EXPECT_TRUE(task_link_add(s_, "tasks", "t", {"url", "https://a.example/x", ""}));
  // A link is a duplicate when kind and ref are both the same; a new label does not make it a new
  // link.
  EXPECT_FALSE(task_link_add(s_, "tasks", "t", {"url", "https://a.example/x", "other label"}));
  EXPECT_TRUE(task_link_add(s_, "tasks", "t", {"file", "https://a.example/x", ""}));  // same ref, other kind
  EXPECT_FALSE(task_link_add(s_, "tasks", "t", {"url", "   ", ""}));
  EXPECT_FALSE(task_link_add(s_, "tasks", "gone", {"url", "https://b", ""}));
  const int64_t generation = s_.generation;
  // Two links are there already, so i from 2 to 49 adds 48 and reaches the limit of 50.
  for (int i = 2; i < 50; ++i) ASSERT_TRUE(task_link_add(s_, "tasks", "t", {"url", "u" + std::to_string(i), ""}));
  EXPECT_GT(s_.generation, generation);
  EXPECT_FALSE(task_link_add(s_, "tasks", "t", {"url", "u50", ""}));
  EXPECT_EQ(rec("tasks", "t")["links"].size(), 50u);
  // Removing one link makes room, and the same link that was just refused is accepted.
  EXPECT_TRUE(task_link_remove(s_, "tasks", "t", 0));
  EXPECT_TRUE(task_link_add(s_, "tasks", "t", {"url", "u50", ""}));

  // The screen's texts for the same two calls.
  put("tasks", "u");
  EXPECT_STREQ(task_link_attach(s_, "tasks", "u", {"deck", "d1", ""}), "Attached.");
  EXPECT_STREQ(task_link_attach(s_, "tasks", "u", {"deck", "d1", ""}), "Already attached.");
}

TEST_F(LinksTest, ReadingSkipsUnusableElements) {
  // The bare text and the element with an empty ref are dropped, leaving a, b and c. The one
  // without a kind is then at index 1.
  put("tasks", "t",
      {{"links", json::array({json{{"kind", "url"}, {"ref", "a"}}, "text", json{{"ref", ""}}, json{{"ref", "b"}},
                              json{{"kind", "deck"}, {"ref", "c"}, {"label", "C"}}})}});
  const std::vector<Link> links = task_links_read(rec("tasks", "t"));
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[1].kind, "file");  // the default kind
  EXPECT_EQ(links[2].label, "C");
  // An object or a string in place of the array reads as no links at all.
  put("tasks", "o", {{"links", json{{"ref", "x"}}}});
  put("tasks", "s", {{"links", "x"}});
  EXPECT_TRUE(task_links_read(rec("tasks", "o")).empty());
  EXPECT_TRUE(task_links_read(rec("tasks", "s")).empty());
}

// The index is that of the list shown, even when synced elements were
// skipped in between.
TEST_F(LinksTest, RemoveTakesTheLinkThatWasShown) {
  // The links shown are a, b and c, stored at positions 1, 3 and 4. Index 1 therefore means b at
  // position 3, not a at position 1.
  put("tasks", "t",
      {{"links", json::array({json{{"ref", ""}}, json{{"kind", "url"}, {"ref", "a"}}, 7,
                              json{{"kind", "url"}, {"ref", "b"}}, json{{"kind", "url"}, {"ref", "c"}}})}});
  EXPECT_TRUE(task_link_remove(s_, "tasks", "t", 1));
  EXPECT_EQ(refs("tasks", "t"), (std::vector<std::string>{"url:a", "url:c"}));
  EXPECT_EQ(rec("tasks", "t")["links"].size(), 4u);  // the skipped elements stay
  // Only two links are shown now, so index 2 is out of range although the stored array still has
  // four elements.
  EXPECT_FALSE(task_link_remove(s_, "tasks", "t", 2));
  EXPECT_FALSE(task_link_remove(s_, "tasks", "gone", 0));
  put("tasks", "n");
  EXPECT_FALSE(task_link_remove(s_, "tasks", "n", 0));
}

TEST_F(LinksTest, LabelsAndMissingTargets) {
  put("decks", "d1", {{"name", "Pharma"}});
  put("notes", "n1", {{"title", "Week 1"}});
  put("banks", "b1", {{"name", "Mock exam"}});
  struct Case {
    Link link;
    std::string label;
    bool missing;
  };
  // The one file that has to exist on disk is this source file, so renaming it makes the "Me" case
  // fail.
  const std::string here = std::string(VD_TEST_DIR) + "/plan_links_test.cpp";
  // A label of its own replaces the target's name. File names are cut after the last slash or
  // backslash, so a path ending in a slash leaves an empty name. An unknown kind is labelled as a
  // file, yet neither it nor a web address is reported missing.
  const Case cases[] = {
      {{"deck", "d1", ""}, "Flashcards: Pharma", false},
      {{"deck", "gone", ""}, "Flashcards: (deleted deck)", true},
      {{"bank", "b1", ""}, "Quiz: Mock exam", false},
      {{"bank", "gone", ""}, "Quiz: (deleted quiz)", true},
      {{"material", "n1", ""}, "Note: Week 1", false},
      {{"material", "gone", ""}, "Note: (deleted note)", true},
      {{"file", "C:\\Courses\\Bio\\week1.pdf", ""}, "File: week1.pdf", true},
      {{"file", "/no/such/dir/", ""}, "File: ", true},
      {{"file", here, "Me"}, "File: Me", false},
      {{"url", "https://x.example", ""}, "Web: https://x.example", false},
      {{"odd", "ref", ""}, "File: ref", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(task_link_label(s_, c.link), c.label) << c.link.ref;
    EXPECT_EQ(task_link_target_missing(s_, c.link), c.missing) << c.link.ref;
  }
}

TEST(LinkOpen, OnlyFilesAndWebAddressesOpenWithTheSystem) {
  // The kind decides first: an odd kind is refused even with a web address as its ref. A url needs
  // a web scheme, in upper or lower case, so a bare host name is refused.
  const std::pair<Link, bool> cases[] = {
      {{"url", "https://x.example", ""}, true},  {{"url", "HTTP://x.example", ""}, true},
      {{"url", "file:///etc/passwd", ""}, false}, {{"url", "javascript:alert(1)", ""}, false},
      {{"url", "x.example", ""}, false},         {{"file", "/home/s/a.pdf", ""}, true},
      {{"deck", "d1", ""}, false},               {{"odd", "https://x", ""}, false},
  };
  for (const auto& [link, ok] : cases) EXPECT_EQ(task_link_can_open(link), ok) << link.kind << " " << link.ref;
}

TEST_F(LinksTest, Syllabus) {
  put("subjects", "c");
  // A subject without a syllabus reads as an empty link, which callers can tell by its empty kind.
  EXPECT_TRUE(task_syllabus_read(rec("subjects", "c")).kind.empty());
  task_syllabus_set(s_, "c", {"url", "   ", ""});  // spaces are kept here
  EXPECT_EQ(task_syllabus_read(rec("subjects", "c")).ref, "   ");
  task_syllabus_set(s_, "c", {"material", "n1", "Outline"});
  const Link l = task_syllabus_read(rec("subjects", "c"));
  EXPECT_EQ(l.kind + l.ref + l.label, "materialn1Outline");
  // An empty ref removes the key altogether instead of storing an empty link.
  task_syllabus_set(s_, "c", {"url", "", ""});
  EXPECT_FALSE(rec("subjects", "c").contains("syllabus"));
  task_syllabus_set(s_, "gone", {"url", "x", ""});  // nothing to change
  EXPECT_EQ(store_get(s_, "subjects", "gone"), nullptr);
}

TEST(TopicLines, MarkersAndCleanUp) {
  // Only lines with a heading, list or number marker count, and all but the numbered section need
  // a space after it. "* organs" repeats "Organs" apart from case and is dropped; four digits, a
  // two-letter topic and one of 161 characters are refused too.
  const std::string text =
      "# Week 1\n"
      "1. **Cells**:\n"
      "2) Tissues.\n"
      "- Organs\n"
      "\u2022 Systems\n"
      "a) Homeostasis\n"
      "This course covers the basics of the body.\n"
      "* organs\n"
      "#Nospace\n"
      "-Nodash\n"
      "1234. Too long a number\n"
      "12. Two digits\n"
      "1.2 Section\n"
      "\xD9\xA3. Arabic digit\n"
      "- ab\n"
      "- " + std::string(161, 'x') + "\n"
      "   + Indented:.  \n"
      "last line";
  // Topics keep the order and spelling of their first appearance, without bold marks or closing
  // colons and full stops.
  EXPECT_EQ(plan_topic_lines(text),
            (std::vector<std::string>{"Week 1", "Cells", "Tissues", "Organs", "Systems", "Homeostasis", "Two digits",
                                      "Section", "Arabic digit", "Indented"}));
  EXPECT_TRUE(plan_topic_lines("").empty());
  EXPECT_TRUE(plan_topic_lines("Just prose.\nMore prose").empty());
}

// Counting starts at 0, so the first 300 of 400 lines end with "Topic 299"; the rest are cut off.
TEST(TopicLines, StopsAtThreeHundred) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "- Topic " + std::to_string(i) + "\n";
  const std::vector<std::string> topics = plan_topic_lines(text);
  ASSERT_EQ(topics.size(), 300u);
  EXPECT_EQ(topics.back(), "Topic 299");
}

}  // namespace
