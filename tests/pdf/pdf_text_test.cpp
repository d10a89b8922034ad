// Search rectangles through the render worker, and the text under a
// rectangle.
#include <gtest/gtest.h>

#include "pdf/fake_engine.h"

namespace {

// Pages of 100 x 100 points: characters 2 points wide, 4 high.
std::string text_doc() {
  // 2100 matches for "ab", more than the 1999 the search may return for one word.
  std::string many;
  for (int i = 0; i < 2100; ++i) many += "ab ";
  // The tests use these pages by index: 0 has two lines, 1 the many matches, 2 no text page, 3
  // doesn't load and 4 has a word that occurs twice.
  return "%FAKEPDF\n"
         "page 100 100\n"
         "text 10 80 2 4 Hello world\ngap 13\ngap 10\n"
         "text 10 70 2 4 second line\ngap 13\ngap 10\n"
         "page 100 100\ntext 0 10 1 1 " + many + "\n"
         "page 100 100 notext\ntext 10 80 2 4 hidden\n"
         "page 100 100 noload\n"
         "page 100 100\ntext 10 80 2 4 cell wall cell\n";
}

void expect_rect(const PageRect& r, float x0, float y0, float x1, float y1) {
  EXPECT_NEAR(r.x0, x0, 1e-6);
  EXPECT_NEAR(r.y0, y0, 1e-6);
  EXPECT_NEAR(r.x1, x1, 1e-6);
  EXPECT_NEAR(r.y1, y1, 1e-6);
}

// Asks until the worker's answer is filed.
const std::vector<PageRect>* rects_when_ready(FakeEngine& fake, int32_t doc, int32_t page,
                                              const std::vector<std::string>& words) {
  const std::vector<PageRect>* rects = nullptr;
  wait_for([&] {
    // The pump comes first so that an answer the worker has finished is filed before the question
    // is asked again.
    pdf_pump(fake.engine);
    rects = pdf_page_search_rects(fake.engine, doc, page, words);
    return rects != nullptr;
  });
  return rects;
}

}  // namespace

TEST(PdfText, Key) {
  // Each word ends with \x1F, the last one too, so {"ab", "c"} and {"a", "bc"} get different keys.
  EXPECT_EQ(pdf_text_key(1, 2, {"cell", "wall"}), "f1:2:cell\x1Fwall\x1F");
  EXPECT_EQ(pdf_text_key(11, 0, {}), "f11:0:");
}

TEST(PdfText, SearchRectanglesInWordOrder) {
  FakeEngine fake;
  const int32_t doc = fake.open(text_doc());
  // Without words there is nothing to look for: the result is null and no request is queued, so
  // waiting for an answer here would be in vain.
  EXPECT_EQ(pdf_page_search_rects(fake.engine, doc, 4, {}), nullptr);
  EXPECT_TRUE(fake.engine.pending.empty());

  EXPECT_EQ(pdf_page_search_rects(fake.engine, doc, 4, {"cell", "wall"}), nullptr);
  EXPECT_TRUE(fake.engine.pending.at("f1:4:cell\x1Fwall\x1F"));
  const std::vector<PageRect>* rects = rects_when_ready(fake, doc, 4, {"cell", "wall"});
  ASSERT_NE(rects, nullptr);
  ASSERT_EQ(rects->size(), 3u);
  // Fractions of the page, with y counted from the top. "cell" covers x 10 to 18 and y 80 to 84 of
  // 100 points, so its top is 1 - 0.84 = 0.16 and its bottom 1 - 0.80 = 0.20.
  expect_rect((*rects)[0], 0.10f, 0.16f, 0.18f, 0.20f);
  expect_rect((*rects)[1], 0.30f, 0.16f, 0.38f, 0.20f);  // the second "cell"
  expect_rect((*rects)[2], 0.20f, 0.16f, 0.28f, 0.20f);  // then "wall"
  EXPECT_TRUE(fake.engine.pending.empty());

  // An empty word is skipped.
  rects = rects_when_ready(fake, doc, 4, {"", "wall"});
  ASSERT_NE(rects, nullptr);
  EXPECT_EQ(rects->size(), 1u);

  // No match, no text page, no page: an empty list, asked for once.
  for (int32_t page : {4, 2, 3, 9}) {
    SCOPED_TRACE(page);
    rects = rects_when_ready(fake, doc, page, {"zebra"});
    // Null means "not answered yet", so a search that found nothing must still give a list, or it
    // would be asked for without end.
    ASSERT_NE(rects, nullptr);
    EXPECT_TRUE(rects->empty());
    // The same pointer with nothing pending shows that the empty answer was kept and not searched
    // for again.
    EXPECT_EQ(pdf_page_search_rects(fake.engine, doc, page, {"zebra"}), rects);
    EXPECT_TRUE(fake.engine.pending.empty());
  }
  EXPECT_EQ(fake.counter("textpages"), 0);
  EXPECT_EQ(fake.counter("searches"), 0);
  EXPECT_EQ(fake.counter("pages"), 0);
  EXPECT_EQ(fake.counter("bad_find_args"), 0);
}

TEST(PdfText, AtMost1999MatchesOfAWord) {
  FakeEngine fake;
  const int32_t doc = fake.open(text_doc());
  const std::vector<PageRect>* rects = rects_when_ready(fake, doc, 1, {"ab"});
  ASSERT_NE(rects, nullptr);
  EXPECT_EQ(rects->size(), 1999u);
  // The limit ends the search itself: the engine is not asked for all 2100 matches and the list
  // cut afterwards.
  EXPECT_EQ(fake.counter("find_next_found"), 1999);
}

TEST(PdfText, TheCacheIsEmptiedPast600Entries) {
  FakeEngine fake;
  const int32_t doc = fake.open(text_doc());
  // 601 is the first count past the limit, and the f9 keys can't be mistaken for the open
  // document's, which start with f1.
  for (int i = 0; i < 601; ++i) fake.engine.text_rects["f9:" + std::to_string(i) + ":x\x1F"] = {};
  ASSERT_NE(rects_when_ready(fake, doc, 4, {"wall"}), nullptr);
  // The old entries go before the new answer is stored, so that answer is the one left.
  EXPECT_EQ(fake.engine.text_rects.size(), 1u);
}

TEST(PdfText, TextUnderARectangle) {
  FakeEngine fake;
  const int32_t doc = fake.open(text_doc());
  // 11 characters of 2 points from x = 10 end at 32, and y 80 to 84 becomes 0.16 to 0.20 from the
  // top. The second line is 10 points lower.
  const PageRect line1{0.10f, 0.16f, 0.32f, 0.20f};
  const PageRect line2{0.10f, 0.26f, 0.32f, 0.30f};
  // The edge at 0.22 falls between the lines, which end at 0.20 and start at 0.26. The one at 0.25
  // cuts through the "o" of "world" (0.24 to 0.26): the letter still counts, and its box is whole.
  const struct {
    const char* name;
    PageRect asked;
    std::string text;
    std::vector<PageRect> boxes;
  } cases[] = {
      {"two lines", {0, 0, 1, 1}, "Hello world second line", {line1, line2}},
      {"corners reversed", {1, 1, 0, 0}, "Hello world second line", {line1, line2}},
      {"the first line and its break", {0, 0, 1, 0.22f}, "Hello world", {line1}},
      {"the right half of a word", {0.25f, 0, 1, 0.22f}, "orld", {{0.24f, 0.16f, 0.32f, 0.20f}}},
      {"nothing", {0.9f, 0.9f, 1, 1}, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MarkPageRects got = pdf_text_in_rect(fake.engine, doc, 0, c.asked);
    // The line break's two characters come out as one space between the lines, and as nothing at
    // the end of the text.
    EXPECT_EQ(got.text, c.text);
    ASSERT_EQ(got.rects.size(), c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      expect_rect(got.rects[i], c.boxes[i].x0, c.boxes[i].y0, c.boxes[i].x1, c.boxes[i].y1);
    }
  }
  // No text page, no page, no document: nothing.
  const std::vector<std::pair<int32_t, int32_t>> nothing = {{doc, 2}, {doc, 3}, {doc, 5}, {doc, -1}, {42, 0}};
  for (const auto& [d, page] : nothing) {
    const MarkPageRects got = pdf_text_in_rect(fake.engine, d, page, PageRect{0, 0, 1, 1});
    EXPECT_EQ(got.text, "");
    EXPECT_TRUE(got.rects.empty());
  }
  EXPECT_EQ(fake.counter("textpages"), 0);
  EXPECT_EQ(fake.counter("pages"), 0);
}
