// Card drafts from AI card lists: kinds, the names each key may go by, cloze
// gaps deciding between cloze and front-and-back cards, tags and the error.
#include "exchange/cards/ai_cards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// With a null type the fields and tags aren't compared; the test then expects no draft and the
// error text.
struct DraftCase {
  const char* name;
  std::string item;    // one list element
  const char* type;    // nullptr: no draft
  FieldMap fields;
  Strings tags;
};

TEST(CardImportFromAiReply, Items) {
  // A cloze draft needs a gap such as {{c1::x}}, whatever the kind says. With a cloze kind, the
  // front stands in for a missing text. Without that kind, a complete front and back win over a
  // text with a gap, which is used when the front is empty. If a cloze text has no gap, the item
  // falls back to front and back, and gives no draft when a side is missing. So "no gap" with "q"
  // and "a" becomes nt-basic, and "no gap" alone becomes nothing.
  const std::vector<DraftCase> cases = {
      {"cloze in capitals", R"({"type": "CLOZE", "text": "{{c1::x}} y"})", "nt-cloze", {{"Text", "{{c1::x}} y"}}, {}},
      {"kind instead of type", R"({"kind": "cloze", "text": "{{c1::x}} y"})", "nt-cloze", {{"Text", "{{c1::x}} y"}},
       {}},
      {"cloze kind takes the front without a text", R"({"type": "cloze", "front": "{{c2::Aspirin}} inhibits COX"})",
       "nt-cloze", {{"Text", "{{c2::Aspirin}} inhibits COX"}}, {}},
      {"cloze with an extra", R"({"type": "cloze", "cloze": "{{c1::x}}", "back_extra": " more ", "extra": 4})",
       "nt-cloze", {{"Text", "{{c1::x}}"}, {"Back Extra", "more"}}, {}},
      {"an empty extra adds no field", R"({"type": "cloze", "text": "{{c1::x}}", "extra": "  "})", "nt-cloze",
       {{"Text", "{{c1::x}}"}}, {}},
      {"question and answer", R"({"question": "Q", "answer": "A"})", "nt-basic", {{"Front", "Q"}, {"Back", "A"}},
       {}},
      {"reversed", R"({"type": " Reversed ", "front": "F", "back": "B"})", "nt-basic-reversed",
       {{"Front", "F"}, {"Back", "B"}}, {}},
      {"both", R"({"kind": "both", "term": "F", "definition": "B"})", "nt-basic-reversed",
       {{"Front", "F"}, {"Back", "B"}}, {}},
      {"a number front gives way to term", R"({"front": 7, "term": "T", "a": "B"})", "nt-basic",
       {{"Front", "T"}, {"Back", "B"}}, {}},
      {"a gap text with no front and no kind", R"({"text": "The {{c1::heart}} pumps", "front": ""})", "nt-cloze",
       {{"Text", "The {{c1::heart}} pumps"}}, {}},
      {"front and back win over a gap text without a cloze kind",
       R"({"text": "{{c1::x}}", "front": "F", "back": "B"})", "nt-basic", {{"Front", "F"}, {"Back", "B"}}, {}},
      {"a cloze kind without a gap but with both sides", R"({"type": "cloze", "text": "no gap", "q": "F", "a": "B"})",
       "nt-basic", {{"Front", "F"}, {"Back", "B"}}, {}},
      {"a text without a gap and no back", R"({"type": "cloze", "text": "no gap"})", nullptr, {}, {}},
      {"a front alone", R"({"front": "F"})", nullptr, {}, {}},
      {"string tags give none", R"({"front": "F", "back": "B", "tags": "bio"})", "nt-basic",
       {{"Front", "F"}, {"Back", "B"}}, {}},
      {"tags trimmed, blanks and non-strings dropped",
       R"({"front": "F", "back": "B", "tags": [" cell::organelle ", "", "  ", 3, "bio"]})", "nt-basic",
       {{"Front", "F"}, {"Back", "B"}}, {"cell::organelle", "bio"}},
  };
  for (const DraftCase& c : cases) {
    // Checked after both outcomes: a draft must clear it and a refusal must replace it.
    std::string error = "left over";
    const std::vector<CardDraft> drafts = cardimport_from_ai_reply("[" + c.item + "]", &error);
    if (!c.type) {
      EXPECT_TRUE(drafts.empty()) << c.name;
      EXPECT_EQ(error, "The AI reply had no usable cards.") << c.name;
      continue;
    }
    // Guards the drafts[0] reads below, since an empty result would make them out of range.
    ASSERT_EQ(drafts.size(), 1u) << c.name;
    EXPECT_EQ(drafts[0].note_type, c.type) << c.name;
    EXPECT_EQ(drafts[0].fields, c.fields) << c.name;
    EXPECT_EQ(drafts[0].tags, c.tags) << c.name;
    // AI drafts carry no subdeck and no source line, so both fields stay at their empty values.
    EXPECT_EQ(drafts[0].subdeck, "") << c.name;
    EXPECT_EQ(drafts[0].line, 0) << c.name;
    EXPECT_EQ(error, "") << c.name;
  }
}

TEST(CardImportFromAiReply, ListsAndErrors) {
  std::string error = "left over";
  // Of four elements two survive, in their order: the number and the object with an empty front
  // drop out without an error. The last one names no kind, so its gap alone makes it a cloze card.
  const std::vector<CardDraft> drafts = cardimport_from_ai_reply(
      "Here are your cards:\n```json\n[{\"front\": \"F\", \"back\": \"B\"}, 7, {\"front\": \"\"},"
      " {\"text\": \"{{c1::G}}\"}]\n```",
      &error);
  ASSERT_EQ(drafts.size(), 2u);
  EXPECT_EQ(drafts[0].note_type, "nt-basic");
  EXPECT_EQ(drafts[1].note_type, "nt-cloze");
  EXPECT_EQ(error, "");

  // One usable side isn't enough. Both objects are read, but neither has a front and a back, so
  // the error is about cards and not about the JSON.
  EXPECT_TRUE(cardimport_from_ai_reply("[{\"front\": \"F\"}, {\"back\": \"B\"}]", &error).empty());
  EXPECT_EQ(error, "The AI reply had no usable cards.");
  EXPECT_TRUE(cardimport_from_ai_reply("I can't make cards from this.", &error).empty());
  EXPECT_EQ(error, "The AI reply didn't contain a JSON list.");
  // This is valid JSON, but its first element is a string, so the list finder turns it down and
  // its message is passed on.
  EXPECT_TRUE(cardimport_from_ai_reply("[\"F\", \"B\"]", &error).empty());
  EXPECT_EQ(error, "Couldn't read the AI reply as JSON.");
  // A reply cut off mid-list still gives its whole items.
  EXPECT_EQ(cardimport_from_ai_reply("[{\"q\": \"F\", \"a\": \"B\"}, {\"q\": \"G\", \"a", nullptr).size(), 1u);
}

TEST(CardImportJsonFirstText, FirstStringKeyOfAnObject) {
  // The same rules as ai_reply_first_string: the first key holding a string wins, trimmed and even
  // when empty, and an item that isn't an object gives an empty string.
  const json item = json_parse_safe(R"({"front": 7, "q": " Q ", "question": ""})");
  EXPECT_EQ(cardimport_json_first_text(item, {"front", "q"}), "Q");
  EXPECT_EQ(cardimport_json_first_text(item, {"question", "q"}), "");
  EXPECT_EQ(cardimport_json_first_text(item, {"none"}), "");
  EXPECT_EQ(cardimport_json_first_text(json::array({"q"}), {"q"}), "");
}

}  // namespace
