// The PDF tools' runner: new files named from the document a job started
// from and written beside it (or in "exports" with a save hook), never over
// an existing file; the toasts of saved and failed results; one job at a
// time; a late form-field list for another document dropped; and the menu's
// items refused by the PDF's owner.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "docs/screens/docs_screen.h"
#include "pdf/fake_engine.h"
#include "docs/screens/pdftools.h"
#include "docs/screens/pdftools_output.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"
#include "ui/rtl_hooks.h"

namespace {

namespace fs = std::filesystem;

// One engine for the whole program, as the application has.
const auto* const kEngine =
    ::testing::AddGlobalTestEnvironment(new FakeProgramEngineEnvironment("vdpdf_fake_tools"));

const std::string kFakePdf = "%FAKEPDF\npage 612 792\n";

PdfEditResult made(const std::string& bytes) { return PdfEditResult{true, bytes, {}}; }
PdfEditResult failed(const std::string& error) { return PdfEditResult{false, {}, error}; }

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ToolOutputName, StemSuffixAndShortBracket) {
  struct Case {
    const char* document;
    const char* suffix;
    const char* name;
  };
  const Case cases[] = {
      {"Lecture 4.pdf", "part 1", "Lecture 4 (part 1)"},
      {"Essay (signed).pdf", "signed", "Essay (signed)"},
      {"Essay (signed).pdf", "redacted", "Essay (redacted)"},  // an earlier tool's bracket is replaced
      {"Notes (from the lecture about the ninth chapter).pdf", "redacted",
       "Notes (from the lecture about the ninth chapter) (redacted)"},
      {"Essay (signed) (filled).pdf", "signed", "Essay (signed) (signed)"},  // only the last bracket
      {"(draft).pdf", "signed", "(draft) (signed)"},                         // no blank before it
      {"A (12345678901234567890).pdf", "pages", "A (pages)"},               // 23 bytes with its blank
      {"A (123456789012345678901).pdf", "pages", "A (123456789012345678901) (pages)"},
      {" .pdf", "signed", "document (signed)"},
      {"a/b:c.pdf", "filled", "b_c (filled)"},
  };
  for (const Case& c : cases) EXPECT_EQ(tool_output_name(c.document, c.suffix), c.name) << c.document;
}

TEST(ToolOutputWrite, NeverReplacesAFile) {
  TempDir dir;
  const std::string a = dir.file("a"), b = dir.file("b");
  fs::create_directories(a);
  fs::create_directories(b);
  write_file_raw(a + "/Essay (signed).pdf", "old");
  EXPECT_EQ(tool_output_write_in(a, "Essay (signed)", "new"), a + "/Essay (signed) 2.pdf");
  EXPECT_EQ(read_file_raw(a + "/Essay (signed).pdf"), "old");
  EXPECT_EQ(read_file_raw(a + "/Essay (signed) 2.pdf"), "new");

  // A file that appears between the look and the move is kept; the next number is taken.
  const std::string path = tool_output_write_in(a, "Essay (signed)", "newer", [&](const std::string& candidate) {
    if (candidate == a + "/Essay (signed) 3.pdf") write_file_raw(candidate, "theirs");
  });
  EXPECT_EQ(path, a + "/Essay (signed) 4.pdf");
  EXPECT_EQ(read_file_raw(a + "/Essay (signed) 3.pdf"), "theirs");
  EXPECT_EQ(read_file_raw(path), "newer");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Every name up to 99 taken: the next folder; none left: nothing.
  for (int k = 5; k <= 99; ++k) write_file_raw(a + "/Essay (signed) " + std::to_string(k) + ".pdf", "x");
  EXPECT_EQ(tool_output_write({a, b}, "Essay (signed)", "last"), b + "/Essay (signed).pdf");
  EXPECT_EQ(tool_output_write({a}, "Essay (signed)", "none"), "");
  EXPECT_EQ(tool_output_write({dir.file("missing")}, "Essay (signed)", "none"), "");
  EXPECT_EQ(names_in(a).size(), 99u);  // no temporary file left behind
  EXPECT_EQ(names_in(b).size(), 1u);
}

class PdfToolsRunner : public ScreenFixture<DocsScreenState> {
 protected:
  TempDir dir_;
  std::string folder_;

  void SetUp() override {
    ScreenFixture::SetUp();
    app_.data_dir = dir_.file("data");
    folder_ = dir_.file("lectures");
    fs::create_directories(folder_);
    show("Lecture 4.pdf", "0123456789abcdef");
  }
  void TearDown() override {
    docs_state_destroy(st_);
    ScreenFixture::TearDown();
  }
  // The reader shows the document as if it had been opened.
  void show(const std::string& name, const std::string& id, const std::string& folder = "") {
    const std::string path = (folder.empty() ? folder_ : folder) + "/" + name;
    if (!fs::exists(path)) write_file_raw(path, kFakePdf);
    st_.doc_open = true;
    st_.doc = Document{};
    st_.doc.name = name;
    st_.doc.kind = "PDF";
    st_.entry = LibraryEntry{};
    st_.entry.id = id;
    st_.entry.path = path;
  }
  // Polls as the frame does until the job was taken (the checked build is
  // slower: the wait scales with it).
  bool poll_until_done() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8 * kTimeScale);
    while (std::chrono::steady_clock::now() < end) {
      pdftools_poll_jobs(app_, st_);
      if (!st_.tool_job.valid()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  void run(std::vector<PdfEditResult> results, const std::string& suffix = "part") {
    pdftools_run_job(app_, st_, "Splitting", suffix, [results] { return results; });
    ASSERT_TRUE(poll_until_done());
  }
};

TEST_F(PdfToolsRunner, SplitSavesNumberedPartsBesideTheSourceAndOpensNothing) {
  run({made("one"), made("two"), made("three")});
  EXPECT_EQ(read_file_raw(folder_ + "/Lecture 4 (part 1).pdf"), "one");
  EXPECT_EQ(read_file_raw(folder_ + "/Lecture 4 (part 2).pdf"), "two");
  EXPECT_EQ(read_file_raw(folder_ + "/Lecture 4 (part 3).pdf"), "three");
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Saved 3 files in " + folder_});
  EXPECT_FALSE(st_.opening_job.valid());
  EXPECT_EQ(st_.doc.name, "Lecture 4.pdf");
  EXPECT_TRUE(st_.tool_job_label.empty());
  EXPECT_TRUE(st_.tool_job_suffix.empty());
}

TEST_F(PdfToolsRunner, FailedResultAmongOthersIsToastedAndTheRestSaved) {
  st_.tool_page = 1;
  st_.organise_names = {"Lecture 4.pdf"};
  st_.organise_doc_ids = {0};
  run({made("one"), failed("None of those pages could be copied."), made("three")});
  EXPECT_TRUE(fs::exists(folder_ + "/Lecture 4 (part 1).pdf"));
  EXPECT_FALSE(fs::exists(folder_ + "/Lecture 4 (part 2).pdf"));
  EXPECT_TRUE(fs::exists(folder_ + "/Lecture 4 (part 3).pdf"));
  EXPECT_EQ(take_toasts(), (std::vector<std::string>{"error: None of those pages could be copied.",
                                                     "Saved 2 files in " + folder_}));
  EXPECT_EQ(st_.tool_page, 0);  // the organise view closed
  EXPECT_TRUE(st_.organise_names.empty());

  // Nothing saved: only the last failure shows, and the view stays.
  st_.tool_page = 1;
  run({failed("first"), failed("second")});
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"error: second"});
  EXPECT_EQ(st_.tool_page, 1);
}

TEST_F(PdfToolsRunner, OneSavedFileTakesTheNextFreeNameAndOpens) {
  show("Essay (signed).pdf", "1111111111111111");
  pdftools_start_job(app_, st_, "Signing", "signed", [] { return made(kFakePdf); });
  ASSERT_TRUE(poll_until_done());
  const std::string path = folder_ + "/Essay (signed) 2.pdf";
  EXPECT_EQ(read_file_raw(path), kFakePdf);
  EXPECT_EQ(read_file_raw(folder_ + "/Essay (signed).pdf"), kFakePdf);
  EXPECT_EQ(take_toasts().front(), "Saved Essay (signed) 2.pdf");
  EXPECT_TRUE(st_.opening_path == path || st_.entry.path == path) << st_.opening_path;
}

TEST_F(PdfToolsRunner, SaveHookSendsTheFileToExportsAndIsTold) {
  std::vector<std::string> told;
  app_.platform.file_saved = [&](const std::string& path, const std::string& type) {
    told.push_back(path + " " + type);
  };
  const std::string exports = app_.data_dir + "/exports";
  run({made("a"), made("b")}, "part");
  EXPECT_EQ(told, (std::vector<std::string>{exports + "/Lecture 4 (part 1).pdf application/pdf",
                                            exports + "/Lecture 4 (part 2).pdf application/pdf"}));
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"Lecture 4.pdf"});
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Saved 2 files in " + exports});
}

TEST_F(PdfToolsRunner, NoFolderTakesTheFile) {
  // No file of its own, and a file where the data folder should be.
  st_.entry.path.clear();
  app_.data_dir = dir_.file("data-file");
  write_file_raw(app_.data_dir, "a file where the data folder should be");
  run({made("a")}, "signed");
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"error: The new PDF couldn't be saved."});
}

TEST_F(PdfToolsRunner, OutputLandsBesideTheDocumentTheJobStartedFrom) {
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> open = gate->get_future().share();
  pdftools_start_job(app_, st_, "Signing", "signed", [open] {
    open.wait();
    return made("signed bytes");
  });
  EXPECT_EQ(st_.tool_job_label, "Signing");
  // A second tool meanwhile is refused; the first goes on.
  pdftools_start_job(app_, st_, "Redacting", "redacted", [] { return made("x"); });
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"error: Another PDF tool is still working."});
  EXPECT_EQ(st_.tool_job_suffix, "signed");

  const std::string other = dir_.file("other");
  fs::create_directories(other);
  show("Essay.pdf", "2222222222222222", other);
  gate->set_value();
  ASSERT_TRUE(poll_until_done());
  EXPECT_EQ(read_file_raw(folder_ + "/Lecture 4 (signed).pdf"), "signed bytes");
  EXPECT_EQ(names_in(other), std::vector<std::string>{"Essay.pdf"});
}

TEST_F(PdfToolsRunner, JobThatThrowsStopsUnexpectedly) {
  pdftools_run_job(app_, st_, "Splitting", "part",
                   []() -> std::vector<PdfEditResult> { throw std::runtime_error("boom"); });
  ASSERT_TRUE(poll_until_done());
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"error: The tool stopped unexpectedly."});
}

TEST_F(PdfToolsRunner, FormFieldListGoesOnlyToItsOwnDocument) {
  auto start = [&](std::function<std::vector<PdfFormField>()> work) {
    st_.form_job_entry = st_.entry.id;
    st_.form_loading = true;
    st_.form_job = pdftools_detach<std::vector<PdfFormField>>(std::move(work),
                                                             [] { return std::vector<PdfFormField>{}; });
  };
  auto poll = [&] {
    for (int i = 0; i < 2000 && st_.form_job.valid(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      pdftools_poll_jobs(app_, st_);
    }
  };
  PdfFormField field;
  field.name = "name";
  start([field] { return std::vector<PdfFormField>{field}; });
  poll();
  ASSERT_EQ(st_.form_fields.size(), 1u);
  EXPECT_TRUE(st_.form_loaded);
  EXPECT_FALSE(st_.form_loading);

  // A list that comes after another document was opened is dropped; the panel reads again.
  st_.form_fields.clear();
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> open = gate->get_future().share();
  start([field, open] {
    open.wait();
    return std::vector<PdfFormField>{field};
  });
  show("Essay.pdf", "2222222222222222");
  st_.form_loaded = true;
  gate->set_value();
  poll();
  EXPECT_TRUE(st_.form_fields.empty());
  EXPECT_FALSE(st_.form_loading);
  EXPECT_FALSE(st_.form_loaded);

  // A reading that throws gives an empty list.
  st_.form_fields = {field};
  start([]() -> std::vector<PdfFormField> { throw std::runtime_error("boom"); });
  poll();
  EXPECT_TRUE(st_.form_fields.empty());
  EXPECT_TRUE(st_.form_loaded);
}

TEST_F(PdfToolsRunner, MenuGreysOutWhatTheOwnerRefuses) {
  ASSERT_TRUE(pdf_tools_available(pdf_engine()));
  rtl_install_hooks();
  st_.pdf_doc = 99;  // drawn only; the menu never calls the engine with it
  auto draw = [&] {
    ImGui::OpenPopup("more");
    if (ImGui::BeginPopup("more")) {
      pdftools_menu(app_, st_);
      ImGui::EndPopup();
    }
  };
  auto show_menu = [&] { frame(draw); };
  // Only filling is allowed (bit 9): organise, sign and redact are refused, the password stays.
  st_.pdf_pages.permissions = 1u << 8;
  click_drawn_text("Sign...", show_menu, 0, false);
  EXPECT_FALSE(st_.sign_open_request);
  click_drawn_text("Redact (black out)...", show_menu, 0, false);
  EXPECT_EQ(st_.marks.tool, 0);
  hover_drawn_text("Organise pages (merge, split, rotate)...", show_menu, false);
  rtl_find_text(std::string("=") + kPdfNotAllowed);
  show_menu();
  ImVec2 at;
  EXPECT_TRUE(rtl_found_text(&at));
  rtl_find_text("");
  click_drawn_text("Fill in the form", show_menu, 0, false);
  EXPECT_EQ(st_.panel, 5);
  click_drawn_text("Password...", show_menu, 0, false);
  EXPECT_TRUE(st_.password_open_request);

  st_.pdf_pages.permissions = 0xFFFFFFFFu;
  st_.pdf_as_text = true;
  click_drawn_text("Redact (black out)...", show_menu, 0, false);
  EXPECT_EQ(st_.marks.tool, 3);  // the redaction boxes' page tool
  EXPECT_FALSE(st_.pdf_as_text);
  EXPECT_TRUE(take_toasts().empty());
  st_.pdf_as_text = true;
  click_drawn_text("Sign...", show_menu, 0, false);
  EXPECT_TRUE(st_.sign_open_request);
  EXPECT_FALSE(st_.pdf_as_text);
  st_.pdf_doc = 0;
}

}  // namespace
