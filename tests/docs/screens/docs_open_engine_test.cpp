// Opening PDFs with an engine loaded (a stand-in module in the program's
// engine): the engine document is opened beside the background read and
// handed over, a cached file opens it on the spot, the start page follows the
// engine's pages, a password PDF asks for its password, and the engine
// documents of reads that were dropped or left running at quit are closed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "app/app.h"
#include "docs/screens/docs_screen.h"
#include "docs/screens/reader.h"
#include "pdf/fake_engine.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// One engine for the whole program, as the application has.
const auto* const kEngine =
    ::testing::AddGlobalTestEnvironment(new FakeProgramEngineEnvironment("vdpdf_fake"));

size_t engine_documents() {
  std::lock_guard<std::mutex> lock(pdf_engine_lock(pdf_engine()));
  return pdf_engine().docs.size();
}

class DocsOpenEngine : public ScreenFixture<DocsScreenState> {
 protected:
  TempDir dir_;

  void SetUp() override {
    ScreenFixture::SetUp();
    ASSERT_TRUE(pdf_engine_available(pdf_engine()));
    app_.data_dir = dir_.file("data");
  }
  void TearDown() override {
    docs_state_destroy(st_);
    EXPECT_EQ(engine_documents(), 0u);
    ScreenFixture::TearDown();
  }

  // The text of the real two-page fixture PDF, after the lines the stand-in
  // engine reads: five pages, and a password when one is given.
  std::string put_pdf(const std::string& name, const std::string& password = "") {
    std::string bytes = "%FAKEPDF\n";
    if (!password.empty()) bytes += "password " + password + "\n";
    for (int i = 0; i < 5; ++i) bytes += "page 612 792\n";
    bytes += read_file_raw(VD_TEST_DIR "/../fixtures/notes.pdf");
    const std::string path = dir_.file(name);
    write_file_raw(path, bytes);
    return path;
  }
  bool poll_until_taken() {
    for (int i = 0; i < 2000; ++i) {
      docs_poll_opening(app_, st_);
      if (!st_.opening_job.valid()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  ImGuiWindow* dialog() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
  }
  void draw_prompt() {
    frame([&] { reader_password_prompt(app_, st_); });
  }
  // Clicks the prompt's "Open", its one accent-coloured button.
  void press_open() {
    draw_prompt();  // laid out with what the last frame changed
    ImGuiWindow* window = dialog();
    ASSERT_NE(window, nullptr);
    const Extent button = extent_of(u32(ui_theme().accent), window->DrawList);
    ASSERT_GT(button.count, 0);
    click(ImVec2((button.x0 + button.x1) / 2, (button.y0 + button.y1) / 2), [&] { reader_password_prompt(app_, st_); });
  }
  // Frames until the password's try on its worker has been taken.
  bool draw_until_tried() {
    for (int i = 0; i < 2000; ++i) {
      if (!st_.password_job.valid()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      draw_prompt();
    }
    return false;
  }
};

TEST_F(DocsOpenEngine, BackgroundReadHandsOverTheEngineDocumentAndCachedFileOpensOne) {
  const std::string path = put_pdf("lecture.pdf");
  ASSERT_TRUE(docs_screen_open_file(app_, st_, path, 4, ""));
  ASSERT_TRUE(poll_until_taken());
  ASSERT_TRUE(st_.doc_open);
  EXPECT_EQ(st_.doc.pages.size(), 2u);  // the text has two pages
  ASSERT_NE(st_.pdf_doc, 0);
  ASSERT_EQ(st_.pdf_pages.pages.size(), 5u);
  EXPECT_EQ(st_.pdf_pages.pages[4].height, 792);
  EXPECT_EQ(reader_page_count(st_), 5);
  EXPECT_EQ(st_.page, 4);  // held to the engine's pages, not the text's
  EXPECT_EQ(engine_documents(), 1u);

  const int32_t first = st_.pdf_doc;
  ASSERT_TRUE(docs_screen_open_file(app_, st_, path, 9, ""));
  EXPECT_FALSE(st_.opening_job.valid());
  EXPECT_GT(st_.pdf_doc, first);  // a new engine document; the old one closed
  EXPECT_EQ(st_.pdf_pages.pages.size(), 5u);
  EXPECT_EQ(st_.page, 4);
  EXPECT_EQ(engine_documents(), 1u);

  docs_close_document(app_, st_);
  EXPECT_EQ(st_.pdf_doc, 0);
  EXPECT_TRUE(st_.pdf_pages.pages.empty());
  EXPECT_EQ(engine_documents(), 0u);
}

TEST_F(DocsOpenEngine, PdfTheEngineRefusesReadsAsText) {
  const std::string path = dir_.file("plain.pdf");
  write_file_raw(path, read_file_raw(VD_TEST_DIR "/../fixtures/notes.pdf"));
  ASSERT_TRUE(docs_screen_open_file(app_, st_, path, -1, ""));
  ASSERT_TRUE(poll_until_taken());
  ASSERT_TRUE(st_.doc_open);
  EXPECT_EQ(st_.pdf_doc, 0);
  EXPECT_FALSE(st_.password_prompt);
  EXPECT_EQ(reader_page_count(st_), 2);
}

TEST_F(DocsOpenEngine, PasswordPdfAsksAndOpensWithTheRightOne) {
  const std::string path = put_pdf("locked.pdf", "secret");
  ASSERT_TRUE(docs_screen_open_file(app_, st_, path, 1, ""));
  ASSERT_TRUE(poll_until_taken());
  ASSERT_TRUE(st_.doc_open);
  EXPECT_EQ(st_.pdf_doc, 0);
  EXPECT_TRUE(st_.password_prompt);
  EXPECT_EQ(st_.pdf_path, st_.entry.path);
  EXPECT_EQ(engine_documents(), 0u);

  draw_prompt();
  draw_prompt();
  EXPECT_FALSE(st_.password_prompt);
  ASSERT_NE(dialog(), nullptr);
  ImGui::GetIO().AddInputCharactersUTF8("wrong");  // typed into the field, which has the focus
  draw_prompt();
  EXPECT_EQ(st_.password_input, "wrong");
  press_open();
  ASSERT_TRUE(draw_until_tried());
  EXPECT_EQ(st_.pdf_doc, 0);
  EXPECT_EQ(st_.password_error, "That password isn't right.");
  ASSERT_NE(dialog(), nullptr);

  st_.password_input = "secret";  // the field lost the focus to the button
  press_open();
  ASSERT_TRUE(draw_until_tried());
  draw_prompt();
  EXPECT_NE(st_.pdf_doc, 0);
  EXPECT_EQ(st_.pdf_password, "secret");
  EXPECT_EQ(st_.pdf_pages.pages.size(), 5u);
  EXPECT_EQ(st_.scroll_to_page, st_.page);
  EXPECT_EQ(dialog(), nullptr);

  // Opening the document again empties the password.
  ASSERT_TRUE(docs_screen_open_file(app_, st_, path, -1, ""));
  EXPECT_EQ(st_.pdf_password, "");
  EXPECT_TRUE(st_.password_prompt);
}

// The try runs on a worker; choosing the text meanwhile, or Escape, drops
// what it opens, and the prompt stays away.
TEST_F(DocsOpenEngine, PasswordTryLeftForTheTextIsClosed) {
  const std::string path = put_pdf("locked.pdf", "secret");
  ASSERT_TRUE(docs_screen_open_file(app_, st_, path, 1, ""));
  ASSERT_TRUE(poll_until_taken());
  draw_prompt();
  draw_prompt();
  st_.password_input = "secret";
  press_open();
  ASSERT_NE(dialog(), nullptr);
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
  draw_prompt();
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
  draw_prompt();
  ASSERT_TRUE(draw_until_tried());
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(st_.pdf_doc, 0);
  EXPECT_TRUE(st_.pdf_password.empty());
  EXPECT_EQ(engine_documents(), 0u);
  draw_prompt();
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_TRUE(st_.doc_open);

  // An empty password is tried like any other (the engine's word for it).
  st_.password_prompt = true;
  st_.pdf_path = st_.entry.path;
  st_.password_input.clear();
  draw_prompt();
  draw_prompt();
  press_open();
  ASSERT_TRUE(draw_until_tried());
  EXPECT_EQ(st_.password_error, "This PDF has a password.");
  EXPECT_EQ(engine_documents(), 0u);
}

TEST_F(DocsOpenEngine, DroppedAndAbandonedReadsCloseTheirEngineDocuments) {
  const std::string path = put_pdf("late.pdf");
  ASSERT_TRUE(docs_screen_open_file(app_, st_, path, -1, ""));
  docs_close_document(app_, st_);  // the reader was closed meanwhile
  ASSERT_TRUE(poll_until_taken());
  EXPECT_FALSE(st_.doc_open);
  EXPECT_EQ(st_.pdf_doc, 0);
  EXPECT_EQ(engine_documents(), 0u);

  // A read still running when the state goes: waited for, its document closed.
  ASSERT_TRUE(docs_screen_open_file(app_, st_, path, -1, ""));
  ++st_.view_generation;
  docs_state_destroy(st_);
  EXPECT_FALSE(st_.opening_job.valid());
  EXPECT_EQ(engine_documents(), 0u);
}

// A read that reaches the engine while the program shuts it down opens
// nothing: the shutdown clears the engine's state under the documents lock,
// and the read looks at it only there.
TEST_F(DocsOpenEngine, ReadMeetingTheEngineShutdownOpensNothing) {
  PdfEngine& engine = pdf_engine();
  const std::string path = put_pdf("quit.pdf");
  std::unique_lock<std::mutex> hold(engine.docs_lock);
  ASSERT_TRUE(docs_screen_open_file(app_, st_, path, -1, ""));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the read waits for the lock
  engine.loaded = false;  // as pdf_engine_shutdown leaves it
  hold.unlock();
  ASSERT_TRUE(poll_until_taken());
  EXPECT_TRUE(st_.doc_open);
  EXPECT_EQ(st_.pdf_doc, 0);
  EXPECT_EQ(engine_documents(), 0u);
  hold.lock();
  engine.loaded = true;  // the engine goes on serving the other cases
}

}  // namespace
