/*
 * Pins down how a chapter becomes AI card requests, using small books built in memory. Page text
 * gives a card estimate, the estimate is split over chunks and scaled to the wanted count, and
 * each planned request is then written out as a prompt. With the default limits a full chunk of
 * 8000 bytes makes 20 cards, so the expected counts follow from 400 bytes a card.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/material/chapters.h"

namespace {

Document book(const std::vector<std::string>& texts) {
  Document d;
  d.kind = "PDF";
  for (const std::string& t : texts) d.pages.push_back(DocPage{"", t});
  return d;
}

// n bytes of words, no line breaks, no blank at the end.
std::string words(size_t n) {
  // For n = 8 this gives "cell xxx": the loop leaves 1 to 5 bytes to fill, so trimming can't
  // change the size.
  std::string s;
  while (s.size() + 6 <= n) s += "cell ";
  s += std::string(n - s.size(), 'x');
  return s;
}

// The final 0 is not the real text size, and the estimates below still come out right from the
// pages.
Chapter whole(const Document& d) { return Chapter{"All", 0, static_cast<int32_t>(d.pages.size()) - 1, 0}; }

TEST(ChapterRequests, Limits) {
  const ChapterRequestLimits def = chapters_request_limits(false);
  EXPECT_EQ(def.cards_per_request, 20);
  EXPECT_EQ(def.chunk_chars, 8000);
  EXPECT_EQ(def.reply_tokens, 5000);
  const ChapterRequestLimits big = chapters_request_limits(true);
  EXPECT_EQ(big.cards_per_request, 25);
  EXPECT_EQ(big.chunk_chars, 10000);
  EXPECT_EQ(big.reply_tokens, 8000);
}

TEST(ChapterRequests, PagesText) {
  const Document d = book({"one", "  \n", "three"});
  // Swapped ends give an empty text, and a range outside the book is clamped, here -5..9 to 0..2.
  // A blank page adds no separator.
  EXPECT_EQ(chapters_pages_text(d, 3, 1), "");
  EXPECT_EQ(chapters_pages_text(d, -5, 9), "one\n\nthree");
  EXPECT_EQ(chapters_pages_text(book({"a", "b"}), 0, 2), "a\n\nb");
  EXPECT_EQ(chapters_pages_text(book({"caf\xe9"}), 0, 0), "caf\xEF\xBF\xBD");
}

TEST(ChapterRequests, Estimates) {
  const ChapterRequestLimits lim = chapters_request_limits(false);
  const Document small = book({words(150)});
  // 150 bytes are too few for a card, so the plan skips the chapter. 1000 / 400 = 2.5 is rounded
  // down to 2, yet 250 bytes still give 1.
  EXPECT_EQ(chapters_estimate_cards(small, whole(small), lim), 0);
  EXPECT_TRUE(chapters_plan_requests(small, {whole(small)}, {}, {}, lim).empty());
  const Document one = book({words(1000)});
  EXPECT_EQ(chapters_estimate_cards(one, whole(one), lim), 2);
  const Document full = book({words(8000)});
  EXPECT_EQ(chapters_estimate_cards(full, whole(full), lim), 20);
  EXPECT_EQ(chapters_estimate_cards(book({words(250)}), whole(one), lim), 1);
}

TEST(ChapterRequests, PlanScalesByLargestRemainders) {
  // Three pieces with estimates 5, 3 and 2.
  const Document d = book({words(2050), words(1250), words(850)});
  ChapterRequestLimits lim = chapters_request_limits(false);
  // Joined with a blank line, the last two pages would take 1250 + 2 + 850 = 2102 bytes, just over
  // this chunk size.
  lim.chunk_chars = 2100;
  const std::vector<Chapter> chapters = {whole(d)};
  ASSERT_EQ(chapters_estimate_cards(d, chapters[0], lim), 10);

  struct Case {
    int32_t wanted;
    std::vector<int32_t> cards;
  };
  // Wanted 5 of 10 gives shares of 2.5, 1.5 and 1. Rounded down they make 4, and the card left
  // over goes to the first of the equal remainders. Wanted 1 leaves two pieces without cards, and
  // they are dropped. 0 sets no count, and 40 doesn't raise the estimate.
  const Case cases[] = {{5, {3, 1, 1}}, {1, {1}}, {0, {5, 3, 2}}, {10, {5, 3, 2}}, {40, {5, 3, 2}}};
  for (const Case& c : cases) {
    const std::vector<ChapterRequest> plan = chapters_plan_requests(d, chapters, {true}, {c.wanted}, lim);
    ASSERT_EQ(plan.size(), c.cards.size()) << c.wanted;
    for (size_t i = 0; i < plan.size(); ++i) {
      EXPECT_EQ(plan[i].cards, c.cards[i]) << c.wanted;
      EXPECT_EQ(plan[i].part, static_cast<int32_t>(i));
      EXPECT_EQ(plan[i].parts, static_cast<int32_t>(c.cards.size()));
      EXPECT_EQ(plan[i].chapter, 0);
    }
  }
  // The single request of wanted 1 is the first piece.
  EXPECT_EQ(chapters_plan_requests(d, chapters, {true}, {1}, lim)[0].text, words(2050));
}

TEST(ChapterRequests, PlanChosenChapters) {
  const Document d = book({words(1000), words(1000), words(1000), words(100)});
  const std::vector<Chapter> chapters = {{"A", 0, 0, 0}, {"B", 1, 1, 0}, {"C", 2, 2, 0}, {"D", 3, 3, 0}};
  const std::vector<ChapterRequest> plan =
      chapters_plan_requests(d, chapters, {true, false}, {}, chapters_request_limits(false));
  ASSERT_EQ(plan.size(), 2u);  // A, then C past the end of chosen; D has too little text
  EXPECT_EQ(plan[0].chapter, 0);
  EXPECT_EQ(plan[1].chapter, 2);
  EXPECT_EQ(plan[1].cards, 2);
  EXPECT_EQ(plan[1].parts, 1);
}

TEST(ChapterRequests, WordHits) {
  const Document d = book({"Heart FAILURE starts when the heart", "tires; the HEART. 2024 2024"});
  const Chapter c = whole(d);
  // Heart three times and failure once, in any letter case. Two-letter words and plain numbers are
  // not searched for.
  EXPECT_EQ(chapters_count_word_hits(d, c, "heart failure"), 4);
  EXPECT_EQ(chapters_count_word_hits(d, c, "to at"), 0);
  EXPECT_EQ(chapters_count_word_hits(d, c, "2024"), 0);
  EXPECT_EQ(chapters_count_word_hits(book({"aaaa"}), Chapter{"", 0, 0, 0}, "aaa"), 1);  // not overlapping
}

TEST(ChapterRequests, Prompt) {
  ChapterRequest r;
  r.text = "The cell membrane holds the cell together.";
  r.cards = 7;
  CardPromptOptions o;
  o.focus = "own focus";
  std::string p = chapters_card_prompt(r, "Biology", "Cells", o, "   ");
  EXPECT_NE(p.find("Create about 7 "), std::string::npos);
  EXPECT_NE(p.find("(\"Cells\" of the book \"Biology\")"), std::string::npos);
  EXPECT_NE(p.find("Focus: own focus\n"), std::string::npos);
  EXPECT_NE(p.find(r.text), std::string::npos);

  // part counts from 0 but is printed from 1. The words passed last replace the focus of the
  // options, while blank ones left it in place.
  r.part = 1;
  r.parts = 3;
  p = chapters_card_prompt(r, "Biology", "Cells", o, " heart failure ");
  EXPECT_NE(p.find("(\"Cells\" of the book \"Biology\", part 2 of 3)"), std::string::npos);
  EXPECT_NE(p.find("Focus: only what is about heart failure (fewer cards is fine; if nothing here is about it, "
                   "reply with [])\n"),
            std::string::npos);
  EXPECT_EQ(p.find("own focus"), std::string::npos);
}

}  // namespace
