// Opening and closing documents, their ids and page sizes.
#include <gtest/gtest.h>

#include "pdf/fake_engine.h"

namespace {

// Runs the document calls against a fake engine that reads small text files starting with %FAKEPDF
// instead of real PDFs. Lines in those files choose page sizes, a password or an error number, and
// the fake's counters show which documents and forms are still open. An opened document is known
// by its id, which the page, picture and text calls take. Closing it must clear the cached
// pictures and text kept under that id.
const std::string kLocked = "%FAKEPDF\npassword secret\npage 612 792\n";

}  // namespace

TEST(PdfDocuments, OpenMessages) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string password;
    bool opens;
    bool needs_password;
    std::string message;
  };
  const Case cases[] = {
      {"password, none given", kLocked, "", false, true, "This PDF has a password."},
      {"password, a wrong one", kLocked, "guess", false, true, "That password isn't right."},
      {"password, the right one", kLocked, "secret", true, false, ""},
      {"not a PDF", "just some text\n", "", false, false, "The file isn't a PDF or it's damaged."},
      {"damaged", "%FAKEPDF\nerror 3\n", "", false, false, "The file isn't a PDF or it's damaged."},
      {"protection", "%FAKEPDF\nerror 5\n", "", false, false, "This PDF's protection isn't supported."},
      {"other", "%FAKEPDF\nerror 1\n", "", false, false, "The PDF couldn't be opened."},
      {"file error", "%FAKEPDF\nerror 2\n", "x", false, false, "The PDF couldn't be opened."},
  };
  // One engine serves the eight rows, so its counters add up at the end: five rows give an empty
  // password, and just the row with the right one leaves a document open.
  FakeEngine fake;
  ASSERT_TRUE(pdf_engine_available(fake.engine));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as the opposite of the expected value, so a pdf_open that leaves the flag unwritten
    // fails the row.
    bool needs_password = !c.needs_password;
    std::string message;
    const int32_t id = pdf_open(fake.engine, c.bytes, c.password, &needs_password, &message);
    EXPECT_EQ(id != 0, c.opens);
    EXPECT_EQ(needs_password, c.needs_password);
    EXPECT_EQ(message, c.message);
  }
  // An empty password reaches the engine as none at all.
  EXPECT_EQ(fake.counter("null_password"), 5);
  EXPECT_EQ(fake.counter("documents"), 1);
}

TEST(PdfDocuments, IdsCountUpAndAFailedOpenUsesNone) {
  FakeEngine fake;
  const std::string doc = "%FAKEPDF\npage 100 100\n";
  EXPECT_EQ(fake.open(doc), 1);
  EXPECT_EQ(fake.open("not a pdf"), 0);
  EXPECT_EQ(fake.open(doc), 2);
  // Id 2 is the newest one, so a counter that stepped back on close would hand it out again.
  pdf_close(fake.engine, 2);
  EXPECT_EQ(fake.open(doc), 3);  // never reused
}

TEST(PdfDocuments, PageSizesReadOnceWithTheFallback) {
  FakeEngine fake;
  const std::string doc =
      "%FAKEPDF\npage 0 0\npage 300 1\npage 1 500\npage 595.5 842\npage 400 300 nosize\npage 200 100\n";
  PdfPageSizes sizes;
  // Nine old entries must be replaced by the six real sizes, not kept or appended to.
  sizes.pages.resize(9);
  const int32_t id = fake.open(doc, &sizes);
  ASSERT_NE(id, 0);
  ASSERT_EQ(pdf_page_count(fake.engine, id), 6);
  // A page with a side of 0 or 1, or whose size can't be read, falls back to 612 x 792.
  const PdfPageSize want[] = {{612, 792}, {612, 792}, {612, 792}, {595.5f, 842}, {612, 792}, {200, 100}};
  ASSERT_EQ(sizes.pages.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const PdfPageSize got = pdf_page_size(fake.engine, id, i);
    EXPECT_EQ(got.width, want[i].width);
    EXPECT_EQ(got.height, want[i].height);
    EXPECT_EQ(sizes.pages[i].width, want[i].width);
    EXPECT_EQ(sizes.pages[i].height, want[i].height);
  }
  for (int32_t page : {-1, 6, 1000}) {
    const PdfPageSize got = pdf_page_size(fake.engine, id, page);
    EXPECT_EQ(got.width, 612);
    EXPECT_EQ(got.height, 792);
  }
  const PdfPageSize none = pdf_page_size(fake.engine, 99, 0);
  EXPECT_EQ(none.width, 612);
  EXPECT_EQ(none.height, 792);
  EXPECT_EQ(pdf_page_count(fake.engine, 99), 0);

  // A negative page count counts as none; a failed open leaves no sizes.
  EXPECT_EQ(pdf_page_count(fake.engine, fake.open("%FAKEPDF\npagecount -3\npage 10 10\n")), 0);
  EXPECT_EQ(fake.open("broken", &sizes), 0);
  EXPECT_TRUE(sizes.pages.empty());
}

TEST(PdfDocuments, CloseForgetsOnlyItsOwnPicturesAndText) {
  FakeEngine fake;
  // Eleven documents give the ids 1 and 11, whose cache keys both begin with the digit 1. Matching
  // keys without the colon would drop both.
  for (int i = 1; i <= 11; ++i) ASSERT_EQ(fake.open("%FAKEPDF\npage 612 792\n"), i);
  ASSERT_NE(fake.texture_when_ready(1, 0, 64), nullptr);
  ASSERT_NE(fake.texture_when_ready(11, 0, 64), nullptr);
  fake.engine.text_rects[pdf_text_key(1, 0, {"cell"})] = {};
  fake.engine.text_rects[pdf_text_key(11, 0, {"cell"})] = {};
  // Both pictures show equal pages at the same width, so half of the total is one picture.
  const uint64_t one = fake.engine.texture_bytes / 2;
  EXPECT_EQ(fake.counter("forms"), 11);

  pdf_close(fake.engine, 1);
  EXPECT_EQ(pdf_page_count(fake.engine, 1), 0);
  EXPECT_EQ(fake.engine.textures.count("1:0:64"), 0u);
  EXPECT_EQ(fake.engine.textures.count("11:0:64"), 1u);
  EXPECT_EQ(fake.engine.text_rects.count("f1:0:cell\x1F"), 0u);
  EXPECT_EQ(fake.engine.text_rects.count("f11:0:cell\x1F"), 1u);
  EXPECT_EQ(fake.engine.texture_bytes, one);
  EXPECT_EQ(fake.textures.released, 1);
  EXPECT_EQ(fake.counter("documents"), 10);
  EXPECT_EQ(fake.counter("forms"), 10);

  pdf_close(fake.engine, 1);  // no longer open: nothing
  pdf_close(fake.engine, 42);
  EXPECT_EQ(fake.counter("documents"), 10);

  // A picture asked for after its document closed gives an empty answer.
  EXPECT_EQ(pdf_page_texture(fake.engine, 1, 0, 640), nullptr);
  // The request was still queued, so its empty answer has to be pumped to clear the pending entry.
  ASSERT_TRUE(fake.wait_results(1));
  pdf_pump(fake.engine);
  EXPECT_TRUE(fake.engine.pending.empty());
  EXPECT_EQ(fake.engine.textures.count("1:0:640"), 0u);
}

TEST(PdfDocuments, WithoutAnEngineTheStatusIsTheMessage) {
  PdfEngine engine;
  // Set to true so that the failed open has to reset it.
  bool needs_password = true;
  std::string message;
  EXPECT_EQ(pdf_open(engine, "%FAKEPDF\npage 1 1\n", "", &needs_password, &message), 0);
  EXPECT_FALSE(needs_password);
  EXPECT_EQ(message, kPdfStatusNotSetUp);
}
