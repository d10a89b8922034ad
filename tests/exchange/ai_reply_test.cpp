// The JSON list in AI replies (fences, bracket pairs and their limit, the
// salvage of a cut reply, the two messages) and the cards and questions read
// from its objects.
#include "exchange/ai_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Cards = std::vector<CardPair>;

// Expected when the reply holds no "[" at all, as with an empty reply or one with a bare object.
// Once there is a "[", a failure gives kNotJson instead, even for a well-formed "[]".
constexpr const char* kNoList = "The AI reply didn't contain a JSON list.";
constexpr const char* kNotJson = "Couldn't read the AI reply as JSON.";

// An empty message stands for success, and then the caller's string has to stay as it was.
struct ListCase {
  const char* name;
  std::string reply;
  std::string list;  // JSON text of the expected list
  std::string message;
};

// Both lists are parsed and dumped the same way, so spacing in a case's JSON text makes no
// difference. The ASSERT inside leaves this helper alone: the remaining cases are skipped, but the
// calling test goes on.
void check_lists(const std::vector<ListCase>& cases) {
  for (const ListCase& c : cases) {
    // A marker no code path writes. Finding it afterwards proves that success doesn't touch the
    // message, unlike the card and question readers further down, which clear it.
    std::string message = "untouched";
    const json list = ai_reply_json_list(c.reply, &message);
    ASSERT_TRUE(list.is_array()) << c.name;
    EXPECT_EQ(json_dump(list, -1), json_dump(json_parse_safe(c.list), -1)) << c.name;
    EXPECT_EQ(message, c.message.empty() ? "untouched" : c.message) << c.name;
    // The message pointer is optional, and leaving it out must not change the list that is found.
    EXPECT_EQ(json_dump(ai_reply_json_list(c.reply, nullptr), -1), json_dump(list, -1)) << c.name;
  }
}

TEST(AiReplyJsonList, FencesAndBrackets) {
  // A "[" is tried with the last "]" first and then with nearer ones. In "See [below].\n[{...}]"
  // the first "[" fails with both closing brackets, then the second "[" succeeds. A pair counts
  // when it reads as a list whose first element is an object, which is why "[[1,2],[3]]" and "[]"
  // give kNotJson. The depth cases have two more levels than their string counts say, for the
  // outer list and its object: 192 is read, 252 is refused.
  check_lists({
      {"fenced list inside prose",
       "Here you go:\n```json\n[{\"front\": \"F\", \"back\": \"B\"}]\n```\nAsk for more [any time].",
       R"([{"front":"F","back":"B"}])", ""},
      {"the fence wins over a list before it", "[{\"a\":1}]\n```\n[{\"b\":2}]\n```", R"([{"b":2}])", ""},
      {"a fenced object: the bracket search looks at the whole reply",
       "```json\n{\"a\": 1}\n```\nand [{\"b\": 2}]", R"([{"b":2}])", ""},
      {"a fence without a line end after it is passed over", "```[{\"a\":1}]```", R"([{"a":1}])", ""},
      {"bare list", "[{\"a\":1},2]", R"([{"a":1},2])", ""},
      {"brackets inside items: the widest pair first", "[{\"front\":\"[x]\",\"back\":\"[y]\"}] ok",
       R"([{"front":"[x]","back":"[y]"}])", ""},
      {"a bracketed remark before the list", "See [below].\n[{\"front\":\"F\",\"back\":\"B\"}]",
       R"([{"front":"F","back":"B"}])", ""},
      {"a list of lists", "[[1,2],[3]]", "[]", kNotJson},
      {"an empty list", "Nothing: []", "[]", kNotJson},
      {"no bracket at all", "Sorry, I can't help with that {\"a\":1}.", "[]", kNoList},
      {"empty reply", "", "[]", kNoList},
      {"nested past 200", "[{\"a\":" + std::string(250, '[') + std::string(250, ']') + "}]", "[]", kNotJson},
      {"nested within 200", "[{\"a\":" + std::string(190, '[') + std::string(190, ']') + "}]",
       "[{\"a\":" + std::string(190, '[') + std::string(190, ']') + "}]", ""},
  });
}

TEST(AiReplyJsonList, SalvageOfACutReply) {
  // When no bracket pair gives a list, the reply is walked from its start and the complete
  // outermost objects are kept. In "[{\"a\":1}, oops] {\"b\":2}" the walk keeps the first object
  // and stops at the "]", so the second is lost. Brackets and braces inside strings must not
  // count, or the second case would end in the middle of its first object. "[1, {\"a\":1}]" is
  // valid JSON but begins with a number, so its object also comes by this way.
  check_lists({
      {"two whole objects and half a third",
       "[{\"front\": \"a\", \"back\": \"1\"}, {\"front\": \"b\", \"back\": \"2\"}, {\"front\": \"c\", \"ba",
       R"([{"front":"a","back":"1"},{"front":"b","back":"2"}])", ""},
      {"braces and brackets inside strings", "[{\"front\":\"a } ] {\",\"back\":\"x \\\" ] }\"}, {\"front\":\"b\"",
       R"([{"front":"a } ] {","back":"x \" ] }"}])", ""},
      {"a closing bracket outside objects ends the walk", "[{\"a\":1}, oops] {\"b\":2}", R"([{"a":1}])", ""},
      {"empty objects are left out", "[{}, {\"a\":{\"b\":1}}, {\"c\"", R"([{"a":{"b":1}}])", ""},
      {"objects after a leading number", "[1, {\"a\":1}]", R"([{"a":1}])", ""},
      {"nothing whole", "[{}, {\"a\":", "[]", kNotJson},
  });
}

// One object S, then a list [P], then `junk` more closing brackets: the first
// "[" pairs with every "]" and fails; [P] is found on try 2 * (junk + 1), one
// later when S's text holds a "]" too.
std::string limit_reply(int junk, const char* s) {
  // The comma between the two objects is left out on purpose: with it, the first "[" could pair up
  // into a valid list and the count of tries would mean nothing.
  return "[{\"front\":\"" + std::string(s) + "\",\"back\":\"1\"} [{\"front\":\"P\",\"back\":\"2\"}]" +
         std::string(junk, ']');
}

TEST(AiReplyJsonList, FourHundredBracketPairsAtMost) {
  // With 199 extra brackets there are 200 closing ones. The first "[" uses tries 1 to 200, the
  // second 201 to 400, and its own bracket comes last because the widest pair goes first. A "]" in
  // S gives the first "[" 201 pairs, which pushes the match to try 401. The salvage then passes
  // over the inner "[" and collects both objects. In the last case it stops at the "]" of "[see]",
  // before reaching an object, so nothing is left.
  check_lists({
      {"found on the 400th try", limit_reply(199, "S"), R"([{"front":"P","back":"2"}])", ""},
      {"the 401st try is not made: the salvage collects both objects", limit_reply(199, "S]"),
       R"([{"front":"S]","back":"1"},{"front":"P","back":"2"}])", ""},
      {"far past the limit", limit_reply(5000, "S"), R"([{"front":"S","back":"1"},{"front":"P","back":"2"}])", ""},
      // The pairs of a "[" without an object next count as tries too: [P] is on try 2 * junk + 3.
      {"a remark's pairs count: found on try 399", "[see] [{\"a\":1}]" + std::string(198, ']'), R"([{"a":1}])", ""},
      {"a remark's pairs count: try 401 is not made", "[see] [{\"a\":1}]" + std::string(199, ']'), "[]", kNotJson},
  });
}

TEST(AiReplyTryList, AcceptsNonEmptyListsStartingWithAnObject) {
  // The first element decides; later ones may be of other kinds.
  EXPECT_TRUE(ai_reply_try_list("[{\"a\":1}, 2, \"x\"]"));
  // Space around the text is allowed and an empty object is enough here, although the salvage
  // leaves empty objects out.
  EXPECT_TRUE(ai_reply_try_list(" [ {} ] "));
  EXPECT_FALSE(ai_reply_try_list("[]"));
  // Refused as a list, yet ai_reply_json_list still gets the object out of the same text through
  // its salvage.
  EXPECT_FALSE(ai_reply_try_list("[1, {\"a\":1}]"));
  EXPECT_FALSE(ai_reply_try_list("{\"a\":1}"));
  EXPECT_FALSE(ai_reply_try_list("[{\"a\":1}"));
  EXPECT_FALSE(ai_reply_try_list(""));
}

TEST(AiReplyFirstString, FirstStringKeyWins) {
  // Keys are tried in the order the caller gives, not the order in the object. A value that isn't
  // a string is passed over, so the 7 under "front" gives way to "q", whose text comes back
  // trimmed.
  const json item = json_parse_safe(R"({"front": 7, "q": "  Q  ", "question": "", "x": null})");
  EXPECT_EQ(ai_reply_first_string(item, {"front", "q"}), "Q");
  EXPECT_EQ(ai_reply_first_string(item, {"question", "q"}), "");  // an empty string still wins
  EXPECT_EQ(ai_reply_first_string(item, {"x", "missing"}), "");
  // An item that isn't an object gives an empty string and no error, so callers can hand over list
  // elements unchecked.
  EXPECT_EQ(ai_reply_first_string(json::array({"q"}), {"q"}), "");
  EXPECT_EQ(ai_reply_first_string(json("text"), {"q"}), "");
}

struct CardsCase {
  const char* name;
  std::string reply;
  Cards cards;
  std::string message;
};

TEST(AigenCardsFromReply, KeysAndMessages) {
  // A card needs text on both sides. The empty "front" is still a string and so beats "q", which
  // leaves the card without a front and drops it. When a list is found but no card survives, the
  // reader has its own message; when no list is found, the finder's message comes through
  // unchanged.
  const std::vector<CardsCase> cases = {
      {"fenced front and back", "Sure!\n```json\n[{\"front\": \"F\", \"back\": \"B\"}]\n```\nEnjoy.",
       {{"F", "B"}}, ""},
      {"question and answer", R"([{"question": "Q", "answer": "A"}])", {{"Q", "A"}}, ""},
      {"q and a, trimmed", R"([{"q": "  Q ", "a": "\tA\n"}])", {{"Q", "A"}}, ""},
      {"a number front is passed over", R"([{"front": 7, "q": "Q", "back": "B"}])", {{"Q", "B"}}, ""},
      {"an empty string front wins over q", R"([{"front": "", "q": "Q", "back": "B"}])", {},
       "The AI reply had no usable cards."},
      {"elements that are not objects skipped", R"([{"front": "F", "back": "B"}, 3, "x", {"q": "G", "a": "H"}])",
       {{"F", "B"}, {"G", "H"}}, ""},
      {"a list without a usable object", R"([{"front": "F"}, {"back": "B"}])", {},
       "The AI reply had no usable cards."},
      {"no list: the finder's message", "I can't.", {}, kNoList},
      {"unreadable list: the finder's message", "[[\"F\", \"B\"]]", {}, kNotJson},
  };
  for (const CardsCase& c : cases) {
    // Success has to replace this with an empty string, so a caller may reuse one message variable
    // between calls.
    std::string message = "left over";
    EXPECT_EQ(aigen_cards_from_reply(c.reply, &message), c.cards) << c.name;
    EXPECT_EQ(message, c.message) << c.name;
    EXPECT_EQ(aigen_cards_from_reply(c.reply, nullptr), c.cards) << c.name;
  }
}

struct QuestionsCase {
  const char* name;
  std::string item;  // one object, or a whole reply when it doesn't start with "{"
  // When false, options and answer are placeholders that the test doesn't compare.
  bool usable;
  std::vector<std::string> options;
  // Zero-based, and counted in the options that were kept: with ["x", 3, null, " y "] the answer
  // "b" is index 1.
  int32_t answer;
};

TEST(AigenQuestionsFromReply, Items) {
  // The same question with and without letter labels. Labels are cut from the options a draft
  // keeps, yet the answer text "London" is refused for the labelled form and accepted for the
  // plain one.
  const std::string labelled = R"("question": "Capital of France?", "options": ["A) Paris", "B) London"])";
  const std::string plain = R"("question": "Capital of France?", "options": ["Paris", "London"])";
  // A JSON number is a zero-based index, while a digit string counts from one: 1 and " 2 " both
  // mean London, and the number 2 is out of range. The value 18446744073709551615 is the largest
  // unsigned 64-bit number and would turn into -1 if narrowed without a check. Non-string options
  // are dropped, but an empty one refuses the whole question, also when it is empty only after its
  // label is cut.
  const std::vector<QuestionsCase> cases = {
      {"answer letter", "{" + labelled + R"(, "answer": "b"})", true, {"Paris", "London"}, 1},
      {"answer number", "{" + labelled + R"(, "answer": 1})", true, {"Paris", "London"}, 1},
      {"answer digit string", "{" + labelled + R"(, "answer": " 2 "})", true, {"Paris", "London"}, 1},
      {"answer number outside the options", "{" + labelled + R"(, "answer": 2})", false, {}, 0},
      {"answer text against labelled options", "{" + labelled + R"(, "answer": "London"})", false, {}, 0},
      {"answer text against plain options", "{" + plain + R"(, "answer": " london "})", true, {"Paris", "London"},
       1},
      {"answer text: the last match wins", R"({"q": "Q", "options": ["same", "Same"], "answer": "SAME"})", true,
       {"same", "Same"}, 1},
      {"answer with a fraction part", "{" + plain + R"(, "answer": 1.5})", false, {}, 0},
      {"answer boolean", "{" + plain + R"(, "answer": true})", false, {}, 0},
      {"answer negative", "{" + plain + R"(, "answer": -1})", false, {}, 0},
      {"answer past every index", "{" + plain + R"(, "answer": 18446744073709551615})", false, {}, 0},
      {"answer missing", "{" + plain + "}", false, {}, 0},
      {"options a string", R"({"question": "Q", "options": "Paris, London", "answer": 0})", false, {}, 0},
      {"one option", R"({"question": "Q", "options": ["Paris"], "answer": 0})", false, {}, 0},
      {"non-string options skipped", R"({"stem": "Q", "options": ["x", 3, null, " y "], "answer": "b"})", true,
       {"x", "y"}, 1},
      {"an empty option", R"({"question": "Q", "options": ["", "x"], "answer": 1})", false, {}, 0},
      {"an option emptied by its label", R"j({"question": "Q", "options": ["a)", "b) x"], "answer": 1})j", false, {},
       0},
      {"no stem", R"({"question": " ", "options": ["x", "y"], "answer": 0})", false, {}, 0},
  };
  for (const QuestionsCase& c : cases) {
    std::string message = "left over";
    // The item is wrapped as a list of one, so a usable question gives exactly one draft and a
    // refused one gives none.
    const std::vector<QuestionDraft> got = aigen_questions_from_reply("[" + c.item + "]", &message);
    ASSERT_EQ(got.size(), c.usable ? 1u : 0u) << c.name;
    EXPECT_EQ(message, c.usable ? "" : "The AI reply had no usable questions.") << c.name;
    // Nothing was returned for an unusable item, so got[0] below would be out of range.
    if (!c.usable) continue;
    EXPECT_EQ(got[0].options, c.options) << c.name;
    EXPECT_EQ(got[0].answer, c.answer) << c.name;
  }
}

TEST(AigenQuestionsFromReply, FieldsAndMessages) {
  std::string message;
  // The bare 5 between the objects is skipped without spoiling the others. "why" serves as the
  // explanation when there is no "explanation", and gives way when both are present.
  const std::vector<QuestionDraft> got = aigen_questions_from_reply(
      "Questions:\n```\n[{\"q\": \" Why? \", \"options\": [\"x\", \"y\"], \"answer\": 0, \"why\": \" Because \"},"
      " 5, {\"stem\": \"S\", \"options\": [\"p\", \"q\"], \"answer\": \"a\", \"explanation\": \"E\", \"why\": \"W\"}]"
      "\n```",
      &message);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].stem, "Why?");
  EXPECT_EQ(got[0].explanation, "Because");
  EXPECT_EQ(got[1].stem, "S");
  EXPECT_EQ(got[1].explanation, "E");
  EXPECT_EQ(message, "");

  message = "left over";
  EXPECT_TRUE(aigen_questions_from_reply("No list here.", &message).empty());
  EXPECT_EQ(message, kNoList);
  // The brackets are there but hold no JSON, so the message differs from that of the reply above.
  EXPECT_TRUE(aigen_questions_from_reply("[oops]", &message).empty());
  EXPECT_EQ(message, kNotJson);
  EXPECT_TRUE(aigen_questions_from_reply("[]", nullptr).empty());
}

}  // namespace
