// Page-picture keys and sizes, the render queue and worker, the frame step
// and the texture budget.
#include <gtest/gtest.h>

#include <array>
#include <climits>

#include "pdf/fake_engine.h"

namespace {

// Drives the page-picture cache against a fake engine whose documents are plain text, one line a
// page. pdf_page_texture returns a cached picture or queues a job under a key of document, page
// and rounded width; a worker renders it, and pdf_pump, the frame step, files finished results as
// textures and evicts old ones. The tests therefore request, wait for results, pump and request
// again. Where they count queued jobs, they first block the worker inside one render, so the queue
// can't drain meanwhile.
std::string pages_doc(int count, const char* size = "612 792") {
  std::string doc = "%FAKEPDF\n";
  for (int i = 0; i < count; ++i) doc += std::string("page ") + size + "\n";
  return doc;
}

// The pixel (x, y) of the last texture made, as R, G, B, A.
std::array<int, 4> pixel(const FakeTextures& t, int width, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * width + x) * 4;
  std::array<int, 4> p{};
  // Where char is signed, 255 would come out as -1 without the cast.
  for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>(t.last_pixels[at + k]);
  return p;
}

}  // namespace

// Widths round up to a multiple of 64: 65 gives 128 and 5000 gives 79 * 64 = 5056. Zero and
// negative widths give 32.
TEST(PdfRender, KeysQuantiseTheWidth) {
  const struct {
    int32_t asked;
    int32_t quantised;
  } cases[] = {{1, 64}, {64, 64}, {65, 128}, {640, 640}, {1000, 1024}, {0, 32}, {-5, 32}, {5000, 5056}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(pdf_quantise_width(c.asked), c.quantised);
    EXPECT_EQ(pdf_picture_key(2, 7, c.asked), "2:7:" + std::to_string(c.quantised));
  }
  EXPECT_EQ(pdf_picture_key(3, 0, 640), "3:0:640");
  // Rounding the largest int32_t up must not overflow into a negative width.
  EXPECT_GT(pdf_quantise_width(INT32_MAX), 0);
}

// The width is held to 16 to 4096 first, and the height follows from the held width: 5056 becomes
// 4096, and 4096 * 792 / 612 rounds to 5301. The height is then held to 16 to 8192. A page side
// below 1 counts as 1, so 0.5 x 10 at 100 gives 1000 and not 2000. The 1e30 sides need the limit
// applied before the conversion to an integer.
TEST(PdfRender, PictureSizes) {
  const struct {
    float w, h;
    int32_t width;
    int32_t out_w, out_h;
  } cases[] = {
      {612, 792, 640, 640, 828},  {100, 20000, 640, 640, 8192}, {2000, 10, 640, 640, 16},
      {612, 792, 5056, 4096, 5301}, {612, 792, 32, 32, 41},        {612, 792, 8, 16, 21},
      {0.5f, 10, 100, 100, 1000}, {1e30f, 1, 640, 640, 16},      {1, 1e30f, 640, 640, 8192},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.width));
    int32_t w = 0, h = 0;
    pdf_render_size(c.w, c.h, c.width, w, h);
    EXPECT_EQ(w, c.out_w);
    EXPECT_EQ(h, c.out_h);
  }
}

TEST(PdfRender, FirstRequestNullThenThePicture) {
  FakeEngine fake;
  const int32_t doc = fake.open(pages_doc(2));
  EXPECT_EQ(pdf_page_texture(fake.engine, doc, 1, 640), nullptr);
  EXPECT_TRUE(fake.engine.pending.at("1:1:640"));
  ASSERT_TRUE(fake.wait_results(1));
  // The wake may come just after the result becomes visible, so it is waited for.
  EXPECT_TRUE(wait_for([&] { return fake.wakes.load() == 1; }));
  EXPECT_EQ(fake.engine.textures.size(), 0u);  // only the frame step files it
  pdf_pump(fake.engine);
  EXPECT_TRUE(fake.engine.pending.empty());
  const PdfTexture* t = pdf_page_texture(fake.engine, doc, 1, 640);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 640);
  EXPECT_EQ(t->height, 828);
  EXPECT_EQ(fake.engine.texture_bytes, 640u * 828 * 4);
  // A lookup stamps the picture with the current frame, and eviction goes by that stamp.
  EXPECT_EQ(fake.engine.textures.at("1:1:640").last_used, fake.engine.frame);

  // The pixels come row by row from the padded bitmap, white, in R G B A.
  EXPECT_EQ(fake.textures.last_stride, 640 * 4);
  ASSERT_EQ(fake.textures.last_pixels.size(), 640u * 828 * 4);
  int bad_rows = 0;
  for (int y = 0; y < 828; ++y) {
    // The low byte of y in green shows a shifted or repeated row, and the unequal 1 and 17 show
    // red and blue swapped. The last column is checked too, since a wrong row length would spoil
    // it.
    if (pixel(fake.textures, 640, 0, y) != std::array<int, 4>{1, y & 0xFF, 17, 255}) ++bad_rows;
    if (pixel(fake.textures, 640, 639, y) != std::array<int, 4>{255, 255, 255, 255}) ++bad_rows;
  }
  EXPECT_EQ(bad_rows, 0);
  // The form fields are drawn over the page.
  EXPECT_EQ(pixel(fake.textures, 640, 1, 0), (std::array<int, 4>{1, 2, 3, 255}));
  EXPECT_EQ(fake.counter("form_draws"), 1);
  EXPECT_EQ(fake.counter("bad_render_args"), 0);

  // Another width shows the cached one meanwhile.
  EXPECT_EQ(pdf_page_texture(fake.engine, doc, 1, 1280), t);
  EXPECT_EQ(pdf_page_texture(fake.engine, doc, 0, 640), nullptr);  // not another page's
  ASSERT_TRUE(fake.wait_results(2));
  pdf_pump(fake.engine);
  const PdfTexture* wide = pdf_page_texture(fake.engine, doc, 1, 1280);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->width, 1280);
  // One render each for page 1 at 640, page 1 at 1280 and page 0 at 640; the lookups that found
  // their picture queued nothing.
  EXPECT_EQ(fake.counter("renders_started"), 3);

  // Nothing left open in the engine.
  EXPECT_EQ(fake.counter("pages"), 0);
  EXPECT_EQ(fake.counter("bitmaps"), 0);
  EXPECT_EQ(fake.counter("form_pages"), 0);
}

// The key keeps the rounded width, 5056, while the picture is 4096 wide and 4096 * 10 / 1000,
// rounded, or 41 high. Widths 0 and -5 share the key for 32, so the second is served from the
// cache and two renders are enough.
TEST(PdfRender, WidthsOutsideTheLimits) {
  FakeEngine fake;
  const int32_t doc = fake.open("%FAKEPDF\npage 1000 10\npage 612 792\n");
  const PdfTexture* big = fake.texture_when_ready(doc, 0, 5000);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(fake.engine.textures.count("1:0:5056"), 1u);
  EXPECT_EQ(big->width, 4096);
  EXPECT_EQ(big->height, 41);
  for (int32_t asked : {0, -5}) {
    const PdfTexture* small = fake.texture_when_ready(doc, 1, asked);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->width, 32);
    EXPECT_EQ(small->height, 41);
  }
  EXPECT_EQ(fake.engine.textures.count("1:1:32"), 1u);
  EXPECT_EQ(fake.counter("renders_started"), 2);
}

// The pixel that carries the form's colour elsewhere stays white here.
TEST(PdfRender, WithoutFormDrawingPagesRenderWithoutFields) {
  FakeEngine fake("vdpdf_fake_no_ffldraw");
  const int32_t doc = fake.open(pages_doc(1));
  ASSERT_NE(fake.texture_when_ready(doc, 0, 64), nullptr);
  EXPECT_EQ(pixel(fake.textures, 64, 1, 0), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(fake.counter("form_draws"), 0);
}

TEST(PdfRender, TheSameKeyTwiceQueuesOneJob) {
  FakeEngine fake;
  const int32_t doc = fake.open(pages_doc(3));
  fake.block(true);
  pdf_page_texture(fake.engine, doc, 0, 64);
  // Page 0 must have left the queue before the others are asked for, or it would be counted among
  // the waiting jobs.
  ASSERT_TRUE(wait_for([&] { return fake.counter("renders_started") == 1; }));
  pdf_page_texture(fake.engine, doc, 1, 64);
  pdf_page_texture(fake.engine, doc, 1, 64);
  pdf_page_texture(fake.engine, doc, 1, 60);  // the same key
  pdf_page_texture(fake.engine, doc, 0, 64);  // in the worker's hands
  EXPECT_EQ(fake.jobs_waiting(), 1u);
  fake.block(false);
  ASSERT_TRUE(fake.wait_results(2));
  pdf_pump(fake.engine);
  EXPECT_EQ(fake.engine.textures.size(), 2u);
  EXPECT_EQ(fake.counter("renders_started"), 2);
}

// The queue holds 49 jobs. Of pages 1 to 60 the first 11 are dropped, which leaves 12 to 60, and
// the worker takes jobs from the back.
TEST(PdfRender, AFullQueueDropsTheOldestAndRendersTheNewestFirst) {
  FakeEngine fake;
  const int32_t doc = fake.open(pages_doc(61));
  fake.block(true);
  pdf_page_texture(fake.engine, doc, 0, 64);
  ASSERT_TRUE(wait_for([&] { return fake.counter("renders_started") == 1; }));

  for (int page = 1; page <= 60; ++page) pdf_page_texture(fake.engine, doc, page, 64);
  {
    std::lock_guard<std::mutex> lock(fake.engine.jobs_lock);
    ASSERT_EQ(fake.engine.jobs.size(), 49u);
    EXPECT_EQ(fake.engine.jobs.front().page, 12);
    EXPECT_EQ(fake.engine.jobs.back().page, 60);
  }
  EXPECT_EQ(fake.engine.pending.size(), 50u);  // 49 waiting and the one in the worker
  // A dropped job must lose its pending mark as well, or its page could never be queued again.
  for (int page = 1; page <= 11; ++page) EXPECT_EQ(fake.engine.pending.count(pdf_picture_key(doc, page, 64)), 0u);

  // A dropped key is queued again, as the newest.
  pdf_page_texture(fake.engine, doc, 3, 64);
  {
    std::lock_guard<std::mutex> lock(fake.engine.jobs_lock);
    ASSERT_EQ(fake.engine.jobs.size(), 49u);
    // Page 3 pushes out page 12, now the oldest, so the length stays 49.
    EXPECT_EQ(fake.engine.jobs.back().page, 3);
  }
  EXPECT_TRUE(fake.engine.pending.at("1:3:64"));
  EXPECT_EQ(fake.engine.pending.count("1:12:64"), 0u);

  fake.block(false);
  ASSERT_TRUE(fake.wait_results(50));
  EXPECT_EQ(fake.render_log(0), 0);
  EXPECT_EQ(fake.render_log(1), 3);
  EXPECT_EQ(fake.render_log(2), 60);
  // After pages 0 and 3 the log runs down from 60 at index 2, so index 49 holds 62 - 49 = 13. The
  // -1 at index 50 means nothing more was rendered.
  EXPECT_EQ(fake.render_log(49), 13);
  EXPECT_EQ(fake.render_log(50), -1);
  pdf_pump(fake.engine);
  EXPECT_TRUE(fake.engine.pending.empty());
  EXPECT_EQ(fake.engine.textures.size(), 50u);
}

// A failure at any stage, be it loading the page or making the texture, must clear the pending
// mark without filing a picture, so that the next request queues a new job.
TEST(PdfRender, AFailedPageOrTextureIsAskedForAgain) {
  FakeEngine fake;
  const int32_t doc = fake.open("%FAKEPDF\npage 612 792 noload\npage 612 792\n");
  EXPECT_EQ(pdf_page_texture(fake.engine, doc, 0, 64), nullptr);
  EXPECT_EQ(pdf_page_texture(fake.engine, doc, 5, 64), nullptr);   // no such page
  EXPECT_EQ(pdf_page_texture(fake.engine, doc, -1, 64), nullptr);
  // Failed jobs deliver a result too; without one the frame step couldn't clear their keys.
  ASSERT_TRUE(fake.wait_results(3));
  pdf_pump(fake.engine);
  EXPECT_TRUE(fake.engine.pending.empty());
  EXPECT_TRUE(fake.engine.textures.empty());
  EXPECT_EQ(fake.counter("renders_started"), 0);
  pdf_page_texture(fake.engine, doc, 0, 64);
  EXPECT_TRUE(fake.engine.pending.at("1:0:64"));
  ASSERT_TRUE(fake.wait_results(1));
  pdf_pump(fake.engine);

  fake.textures.fail = true;
  pdf_page_texture(fake.engine, doc, 1, 64);
  ASSERT_TRUE(fake.wait_results(1));
  pdf_pump(fake.engine);
  EXPECT_TRUE(fake.engine.textures.empty());
  EXPECT_EQ(fake.engine.texture_bytes, 0u);
  fake.textures.fail = false;
  EXPECT_NE(fake.texture_when_ready(doc, 1, 64), nullptr);

  // Without texture hooks no picture is made.
  fake.engine.texture_create = nullptr;
  // The width differs from the cached 64, which would be found and queue nothing.
  pdf_page_texture(fake.engine, doc, 1, 128);
  ASSERT_TRUE(fake.wait_results(1));
  pdf_pump(fake.engine);
  EXPECT_EQ(fake.engine.textures.count("1:1:128"), 0u);
  EXPECT_TRUE(fake.engine.pending.empty());
}

// A picture can go only if it was last used before the previous frame, and the last one left stays
// whatever the budget.
TEST(PdfRender, EvictionKeepsRecentPicturesAndTheLastOne) {
  FakeEngine fake;
  const int32_t doc = fake.open(pages_doc(4));
  for (int page = 0; page < 3; ++page) pdf_page_texture(fake.engine, doc, page, 64);
  ASSERT_TRUE(fake.wait_results(3));
  // 64 * 792 / 612 rounds to 83 rows of 64 pixels at 4 bytes each, 21,248 bytes a picture.
  const uint64_t one = 64u * 83 * 4;
  fake.engine.texture_budget = one;
  pdf_pump(fake.engine);  // frame 1: all three filed now
  ASSERT_EQ(fake.engine.textures.size(), 3u);
  EXPECT_EQ(fake.engine.texture_bytes, 3 * one);

  pdf_pump(fake.engine);  // frame 2: filed in the last frame, they stay
  EXPECT_EQ(fake.engine.textures.size(), 3u);
  ASSERT_NE(pdf_page_texture(fake.engine, doc, 1, 64), nullptr);  // drawn in frame 2

  pdf_pump(fake.engine);  // frame 3: the two not drawn since frame 1 go
  EXPECT_EQ(fake.engine.textures.size(), 1u);
  EXPECT_EQ(fake.engine.textures.count("1:1:64"), 1u);
  EXPECT_EQ(fake.engine.texture_bytes, one);
  EXPECT_EQ(fake.textures.released, 2);

  // Over a budget of nothing the only picture stays.
  fake.engine.texture_budget = 0;
  for (int i = 0; i < 5; ++i) pdf_pump(fake.engine);
  EXPECT_EQ(fake.engine.textures.size(), 1u);

  // The least recently drawn goes first, and only as many as needed.
  fake.engine.texture_budget = UINT64_MAX;
  // The budget is lifted first, so that loading these pages evicts nothing. The next loop then
  // draws 1, 3 and 0 in separate frames, which leaves page 2 the oldest, followed by 1, 3 and 0.
  for (int page : {0, 2, 3}) ASSERT_NE(fake.texture_when_ready(doc, page, 64), nullptr);
  for (int page : {1, 3, 0}) {
    pdf_pump(fake.engine);
    ASSERT_NE(pdf_page_texture(fake.engine, doc, page, 64), nullptr);
  }
  fake.engine.texture_budget = 2 * one;
  // Pages 2 and 1 go. Page 3 is old enough to go as well, but the budget is already met.
  pdf_pump(fake.engine);
  EXPECT_EQ(fake.engine.texture_bytes, 2 * one);
  EXPECT_EQ(fake.engine.textures.count("1:3:64"), 1u);
  EXPECT_EQ(fake.engine.textures.count("1:0:64"), 1u);
}
