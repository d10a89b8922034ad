// Finding and loading the engine module, its states and its shutdown.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "pdf/fake_engine.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Takes an engine object through loading, use and shutdown, with fake modules copied into
// temporary folders under the name the loader looks for. Some tests own a PdfEngine and call load
// and then shutdown themselves. Others use FakeEngine, whose counters and block switch show what
// happened inside the module. The states differ in whether they can be left: a missing module may
// be found by a later load, while a wrong version and a shutdown are final. The last test looks at
// the process-wide engine instead.
const char* kDoc = "%FAKEPDF\npage 612 792\npage 612 792\n";

// A program folder holding the named stand-in as "libvdpdf.so". A new file,
// not one written over: a loaded module is mapped from its file.
void put_module(const TempDir& dir, const std::string& module) {
  const fs::path to = fs::path(dir.path()) / kPdfModuleName;
  // copy_file throws when its target exists, so a second module for the same folder needs this
  // first. With nothing there, remove just returns false.
  fs::remove(to);
  fs::copy_file(fake_module_path(module), to);
}

}  // namespace

TEST(PdfEngine, StatusTextsThroughTheStates) {
  PdfEngine engine;
  EXPECT_EQ(pdf_engine_status(engine), "PDF pages as pictures aren't set up.");
  EXPECT_FALSE(pdf_engine_available(engine));

  TempDir dir;
  pdf_engine_load(engine, dir.path());
  EXPECT_EQ(pdf_engine_status(engine), "The PDF engine (libvdpdf.so) isn't next to the program, so PDFs open as text.");
  EXPECT_FALSE(pdf_engine_available(engine));
  EXPECT_EQ(engine.module, nullptr);

  // The missing module is looked for again, and found.
  put_module(dir, "vdpdf_fake");
  // Works on the same engine object because a failed search leaves no module handle behind.
  pdf_engine_load(engine, dir.path());
  EXPECT_TRUE(pdf_engine_available(engine));
  EXPECT_EQ(pdf_engine_status(engine), "");
  EXPECT_NE(pdf_engine_module(engine), nullptr);
  // The worker thread runs only after a successful load, and the shutdown below is what joins it.
  EXPECT_TRUE(engine.worker.joinable());
  pdf_engine_shutdown(engine);
}

TEST(PdfEngine, OnlyTheProgramFolderIsSearched) {
  // The module sits in the folder's parent, not in the folder itself.
  TempDir parent;
  put_module(parent, "vdpdf_fake");
  fs::create_directory(fs::path(parent.path()) / "bin");
  PdfEngine engine;
  pdf_engine_load(engine, parent.path() + "/bin/");
  EXPECT_FALSE(pdf_engine_available(engine));
  EXPECT_EQ(pdf_engine_status(engine), kPdfStatusMissing);

  // The engine is still in the missing state from the load above, so this is a retry with another
  // folder.
  pdf_engine_load(engine, parent.path() + "/");  // a trailing separator is fine
  EXPECT_TRUE(pdf_engine_available(engine));
  pdf_engine_shutdown(engine);
}

TEST(PdfEngine, LackingARequiredNameIsTheWrongVersionForTheRun) {
  TempDir dir;
  put_module(dir, "vdpdf_fake_no_unicode");
  PdfEngine engine;
  pdf_engine_load(engine, dir.path());
  EXPECT_FALSE(pdf_engine_available(engine));
  EXPECT_EQ(pdf_engine_status(engine), "The PDF engine is an unexpected version, so PDFs open as text.");
  EXPECT_NE(engine.module, nullptr);  // stays loaded
  // The raw handle stays set but the accessor gives null, so engine.module alone doesn't tell
  // whether the engine can be used.
  EXPECT_EQ(pdf_engine_module(engine), nullptr);
  EXPECT_FALSE(engine.worker.joinable());

  // A good module in its place now is not tried.
  put_module(dir, "vdpdf_fake");
  pdf_engine_load(engine, dir.path());
  EXPECT_FALSE(pdf_engine_available(engine));
  EXPECT_EQ(pdf_engine_status(engine), kPdfStatusWrongVersion);

  // Every operation answers as for an absent engine.
  std::string message;
  // 0 is the failed open's document id, and the message is the same text as the status.
  EXPECT_EQ(pdf_open(engine, kDoc, "", nullptr, &message), 0);
  EXPECT_EQ(message, kPdfStatusWrongVersion);
  EXPECT_EQ(pdf_page_texture(engine, 1, 0, 640), nullptr);
  EXPECT_EQ(pdf_page_search_rects(engine, 1, 0, {"a"}), nullptr);
  EXPECT_TRUE(pdf_text_in_rect(engine, 1, 0, PageRect{0, 0, 1, 1}).text.empty());
  pdf_pump(engine);
  // Without a usable engine a pump doesn't even count a frame.
  EXPECT_EQ(engine.frame, 0u);
  EXPECT_TRUE(engine.pending.empty());
}

TEST(PdfEngine, LackingAnOptionalNameLoads) {
  FakeEngine fake("vdpdf_fake_no_ffldraw");
  ASSERT_TRUE(pdf_engine_available(fake.engine));
  // An optional function that wasn't found is left as a null pointer, so code calling it must test
  // it first.
  EXPECT_EQ(fake.engine.fn.FPDF_FFLDraw, nullptr);
  EXPECT_NE(fake.engine.fn.FPDFDOC_InitFormFillEnvironment, nullptr);
  EXPECT_NE(fake.engine.fn.FPDFText_GetUnicode, nullptr);
}

TEST(PdfEngine, ShutdownClosesEverythingAndIsFinal) {
  FakeEngine fake;
  ASSERT_TRUE(pdf_engine_available(fake.engine));
  const int32_t a = fake.open(kDoc);
  const int32_t b = fake.open(kDoc);
  // These two finished renders account for the first two of renders_started and for the two
  // textures released later.
  ASSERT_NE(fake.texture_when_ready(a, 0, 64), nullptr);
  ASSERT_NE(fake.texture_when_ready(b, 1, 64), nullptr);
  EXPECT_EQ(fake.counter("documents"), 2);
  EXPECT_EQ(fake.counter("forms"), 2);

  // A job still waiting when the engine ends is dropped.
  fake.block(true);
  pdf_page_texture(fake.engine, a, 1, 64);
  // Waits until the third render is inside the module and held there. Otherwise the next request
  // might not be left waiting behind it.
  ASSERT_TRUE(wait_for([&] { return fake.counter("renders_started") == 3; }));
  pdf_page_texture(fake.engine, a, 1, 128);
  // Shutdown joins the worker, which is stuck in the blocked render, so another thread has to lift
  // the block while shutdown waits.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fake.block(false);
  });
  pdf_engine_shutdown(fake.engine);
  release.join();
  // Still 3: the waiting 128-wide job never reached the module.
  EXPECT_EQ(fake.counter("renders_started"), 3);
  EXPECT_FALSE(pdf_engine_available(fake.engine));
  EXPECT_FALSE(fake.engine.worker.joinable());
  EXPECT_TRUE(fake.engine.jobs.empty());
  EXPECT_EQ(fake.textures.released, 2);
  EXPECT_TRUE(fake.engine.textures.empty());
  EXPECT_EQ(fake.engine.texture_bytes, 0u);
  EXPECT_TRUE(fake.engine.docs.empty());
  EXPECT_EQ(fake.counter("documents"), 0);
  EXPECT_EQ(fake.counter("forms"), 0);
  EXPECT_EQ(fake.counter("destroy"), 1);
  // Documents have to be closed before the library is destroyed; this counter would show the
  // reverse order.
  EXPECT_EQ(fake.counter("destroy_with_documents"), 0);
  // The status is empty here as it is for a working engine, so an empty text doesn't mean
  // available.
  EXPECT_EQ(pdf_engine_status(fake.engine), "");

  // Loading again does nothing; a second shutdown neither.
  pdf_engine_load_module(fake.engine, fake_module_path("vdpdf_fake"));
  EXPECT_FALSE(pdf_engine_available(fake.engine));
  EXPECT_EQ(fake.counter("init"), 1);
  pdf_engine_shutdown(fake.engine);
  EXPECT_EQ(fake.counter("destroy"), 1);
}

TEST(PdfEngine, OneEngineForEveryThread) {
  std::vector<std::thread> threads;
  std::vector<PdfEngine*> seen(8, nullptr);
  // The vector already has its full size and each thread writes only its own slot, so no lock is
  // needed; the joins come before any read.
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &pdf_engine(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<PdfEngine*>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_EQ(seen[0], &pdf_engine());
  // Holds only while nothing else in this test process has loaded the shared engine.
  EXPECT_EQ(pdf_engine_status(pdf_engine()), kPdfStatusNotSetUp);
}
