// Reading scanned pages with the AI: which pages are read, what one request
// per page carries to a fake AI service, the text put into the pages of the
// document the job started from (the open one, or its cached text when
// another is open), a failure half-way, a picture document, and the result
// window's note.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ai/fake_provider.h"
#include "app/app.h"
#include "core/base64.h"
#include "docs/screens/docs_screen.h"
#include "pdf/fake_engine.h"
#include "docs/screens/pdftools.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"
#include "ui/rtl_hooks.h"
#include "ui/widgets.h"

namespace {

namespace fs = std::filesystem;

// One engine for the whole program, as the application has.
const auto* const kEngine =
    ::testing::AddGlobalTestEnvironment(new FakeProgramEngineEnvironment("vdpdf_fake_tools"));

// The request's wording, compared letter by letter below: a change of the prompt in the program
// has to be made here as well.
constexpr const char* kAsk =
    "This is a scanned page. Write out all of its text exactly as it is, in its own language, keeping headings, "
    "lists and paragraphs (use Markdown for tables). Only the page's text - nothing else.";

// Makes one page per text. The PDF's own page count is handed over separately, so a document can
// have fewer texts than pages.
Document pages_doc(const std::vector<std::string>& texts) {
  Document d;
  d.name = "scan.pdf";
  d.kind = "PDF";
  for (const std::string& t : texts) d.pages.push_back(DocPage{"Page", t});
  return d;
}

// Width and height of a PNG from its header.
std::pair<int, int> png_size(const std::string& png) {
  // A PNG's width and height are four bytes each, at offsets 16 and 20, so 24 bytes are the least
  // that can be read. Anything shorter or without the "PNG" mark gives {0, 0}, which no test
  // expects.
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be = [&](size_t at) {
    // The highest byte comes first. Each char is made unsigned before shifting, as a signed one
    // would spoil the sum: 1275 is stored as 00 00 04 FB, and FB would count as a negative number.
    return (static_cast<uint8_t>(png[at]) << 24) | (static_cast<uint8_t>(png[at + 1]) << 16) |
           (static_cast<uint8_t>(png[at + 2]) << 8) | static_cast<uint8_t>(png[at + 3]);
  };
  return {static_cast<int>(be(16)), static_cast<int>(be(20))};
}

TEST(PdfOcrCandidates, PagesWithoutTheirOwnText) {
  // The two sides of the limit: a page with 19 bytes left after trimming is still a candidate, one
  // with 20 is not.
  const std::string nineteen(19, 'x'), twenty(20, 'x');
  struct Case {
    const char* what;
    std::vector<std::string> texts;
    int32_t page_count;
    int32_t page;
    bool every;
    std::vector<int32_t> want;
  };
  // Without "every", the page asked for is returned even though it has text. With it, the page
  // argument plays no part: the last case passes page 1 and gets an empty list. Pages beyond the
  // document's texts count as having none, so one text in a PDF of three pages yields {1, 2}.
  const Case cases[] = {
      {"one page asked", {twenty}, 1, 0, false, {0}},
      {"19 bytes after trimming is no text, 20 is", {"  " + nineteen + "\n ", " " + twenty + " "}, 2, 0, true, {0}},
      {"pages the text lacks", {twenty}, 3, 0, true, {1, 2}},
      {"every page has text", {twenty, twenty}, 2, 1, true, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pdftools_ocr_candidates(pages_doc(c.texts), c.page_count, c.page, c.every), c.want) << c.what;

  // 60 pages without text: 30 now, the rest on the next run.
  Document doc = pages_doc(std::vector<std::string>(60, ""));
  std::vector<int32_t> first = pdftools_ocr_candidates(doc, 60, 0, true);
  ASSERT_EQ(first.size(), 30u);
  EXPECT_EQ(first.front(), 0);
  EXPECT_EQ(first.back(), 29);
  // Giving the first 30 pages their text is what makes the next call move on: they drop out and
  // pages 30 to 59 are returned.
  for (int32_t p : first) doc.pages[static_cast<size_t>(p)].text = twenty;
  std::vector<int32_t> rest = pdftools_ocr_candidates(doc, 60, 0, true);
  ASSERT_EQ(rest.size(), 30u);
  EXPECT_EQ(rest.front(), 30);
  EXPECT_EQ(rest.back(), 59);
}

// Runs the reading job against a fake AI service and a library in a temporary folder. A test opens
// a document, queues the service's answers, starts the job and polls until its result has been
// taken; then it compares the requests, the open document and the stored text.
class PdfOcr : public ScreenFixture<DocsScreenState> {
 protected:
  FakeProvider ai_;
  TempDir dir_;

  void SetUp() override {
    ScreenFixture::SetUp();
    app_.data_dir = dir_.file("data");
    fs::create_directories(app_.data_dir);
    // Provider 0 uses the server address and token set here, which leads the requests to the fake
    // service. Provider 1 wants ai_key instead, as StartsThatAskNothing shows.
    app_.settings.ai_provider = 0;
    app_.settings.server_url = ai_.base();
    app_.settings.token = "made-up-token";
    ai_jobs_clear_finished();
  }
  void TearDown() override {
    // show() puts a made-up number here that no engine handed out, so it is dropped before the
    // state is destroyed.
    st_.pdf_doc = 0;
    docs_state_destroy(st_);
    ScreenFixture::TearDown();
  }
  // A PDF of n pages for the stand-in engine, with the fixture's two pages of
  // text after it, stored in the library; the reader shows it.
  LibraryEntry open_pdf(const std::string& name, int pages) {
    std::string bytes = "%FAKEPDF\n";
    for (int i = 0; i < pages; ++i) bytes += "page 612 792\n";
    bytes += read_file_raw(VD_TEST_DIR "/../fixtures/notes.pdf");
    const std::string path = dir_.file(name);
    write_file_raw(path, bytes);
    Document doc;
    LibraryEntry entry;
    std::string message;
    {
      // The lock on the library ends with these braces, before the reader's state is filled and
      // before a test asks for the library again.
      LockedLibrary lib = docs_screen_library(app_, st_);
      EXPECT_TRUE(library_open_file(*lib, path, doc, entry, &message)) << message;
    }
    show(doc, entry, pages);
    return entry;
  }
  // A page count of 0 stands for a document that isn't a PDF: pdf_doc is then 0 and there are no
  // page sizes.
  void show(const Document& doc, const LibraryEntry& entry, int pages) {
    st_.doc_open = true;
    st_.doc = doc;
    st_.entry = entry;
    st_.pdf_doc = pages > 0 ? 99 : 0;  // only counted; the job reads the file
    st_.pdf_pages.pages.assign(static_cast<size_t>(pages), PdfPageSize{612, 792});
  }
  // Reads the text back from the library and not from st_.doc, so a test can tell a stored result
  // from one that is only on screen.
  Document cached(const std::string& id) {
    Document doc;
    library_load_document(*docs_screen_library_read(app_, st_), id, doc);
    return doc;
  }
  // Polls as the frame does until the job was taken (the checked build is
  // slower: the wait scales with it).
  bool poll_until_done() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8 * kTimeScale);
    // The poll takes a finished result on this thread, and the future turns invalid once that has
    // happened. With no job at all the first round returns true, so true alone doesn't prove that
    // something was read; the tests also check the requests or the result. False means the time
    // ran out.
    while (std::chrono::steady_clock::now() < end) {
      pdftools_poll_jobs(app_, st_);
      if (!st_.ocr_job.valid()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  static std::string answer(const std::string& text) { return json_dump(json{{"text", text}}, -1); }
};

TEST_F(PdfOcr, OneRequestPerPageAndTheTextGoesIntoThePages) {
  const LibraryEntry entry = open_pdf("scan.pdf", 3);
  ASSERT_EQ(st_.doc.pages.size(), 2u);
  st_.doc.pages[0].text = " ";  // page 1 a scan, page 2 with text, page 3 not in the text
  // Cleared so that finding it set at the end can only come from the job's result.
  st_.all_index_stale = false;
  // The fake service hands out its answers in the order they were queued, one per request: the
  // first goes to page 1, the second to page 3.
  ai_.answer(200, answer("# Cells\nfirst page"));
  ai_.answer(200, answer("third page"));
  pdftools_ocr_start(app_, st_, 0, true);
  // The count is known as soon as the job starts, before any poll: page 2 has its text, which
  // leaves two.
  EXPECT_EQ(st_.ocr_page_count, 2);
  ASSERT_TRUE(poll_until_done());

  const std::vector<FakeRequest> asked = ai_.requests();
  ASSERT_EQ(asked.size(), 2u) << st_.ocr_error;
  const json body = asked[0].parsed();
  EXPECT_EQ(asked[0].path, "/api/ai/chat");
  EXPECT_EQ(body.value("system", ""), "You read scanned documents accurately.");
  EXPECT_EQ(body.value("max_tokens", 0), 4000);
  ASSERT_EQ(body["messages"].size(), 1u);
  const json& message = body["messages"][0];
  EXPECT_EQ(message.value("role", ""), "user");
  EXPECT_EQ(message.value("content", ""), kAsk);
  ASSERT_EQ(message["attachments"].size(), 1u);
  const json& file = message["attachments"][0];
  EXPECT_EQ(file.value("name", ""), "page-1.png");
  EXPECT_EQ(file.value("media_type", ""), "image/png");
  std::string png;
  ASSERT_TRUE(base64_decode(file.value("data", ""), png));
  // A page of 612 x 792 points drawn at 150 dots per inch: 612 / 72 * 150 = 1275 and 792 / 72 *
  // 150 = 1650.
  EXPECT_EQ(png_size(png), std::make_pair(1275, 1650));
  // Attachments carry the page's own number, counted from 1, and not the number of the request:
  // the second request is for page 3.
  EXPECT_EQ(asked[1].parsed()["messages"][0]["attachments"][0].value("name", ""), "page-3.png");

  // The result window's text has a heading for each page read and a blank line between pages. Page
  // 2 wasn't read, so it has no heading.
  EXPECT_EQ(st_.ocr_text, "[Page 1]\n# Cells\nfirst page\n\n[Page 3]\nthird page");
  EXPECT_TRUE(st_.ocr_error.empty());
  // The page itself gets the bare answer without the "[Page 1]" heading, and its blank text is
  // replaced. The same text must reach the library's copy, checked next.
  EXPECT_EQ(st_.doc.pages[0].text, "# Cells\nfirst page");
  EXPECT_EQ(cached(entry.id).pages[0].text, "# Cells\nfirst page");
  EXPECT_TRUE(st_.all_index_stale);
  EXPECT_TRUE(st_.ocr_show_result);
  std::string why;
  // Finding a word that occurs only in the answer shows that the search index was brought up to
  // date with the page.
  EXPECT_FALSE(search_documents(st_.index, "Cells", 0, 10, why).empty()) << why;
}

TEST_F(PdfOcr, FailureOnPageThreeKeepsTheFirstTwo) {
  open_pdf("scan.pdf", 5);
  // Empties the two pages that have text, so all five pages of the PDF are candidates.
  for (DocPage& p : st_.doc.pages) p.text.clear();
  ai_.answer(200, answer("one"));
  ai_.answer(200, answer("two"));
  ai_.answer(500, R"({"error": "down"})");
  pdftools_ocr_start(app_, st_, 0, true);
  EXPECT_EQ(st_.ocr_page_count, 5);
  ASSERT_TRUE(poll_until_done());
  // The failed third request ends the job: it isn't tried again, and pages 4 and 5 are never asked
  // for.
  EXPECT_EQ(ai_.requests().size(), 3u);
  EXPECT_EQ(st_.ocr_text, "[Page 1]\none\n\n[Page 2]\ntwo");
  // An error and a text can stand side by side: what was read before the failure is kept, put into
  // its pages and shown together with the error.
  EXPECT_FALSE(st_.ocr_error.empty());
  EXPECT_EQ(st_.doc.pages[1].text, "two");
  EXPECT_TRUE(st_.ocr_show_result);
}

TEST_F(PdfOcr, ResultGoesToItsOwnDocumentWhenAnotherIsOpen) {
  const LibraryEntry first = open_pdf("first.pdf", 2);
  st_.doc.pages[1].text.clear();
  Gate gate;
  // Holds the service's answer back until the gate is released, so the job is certain to be still
  // running when the second document is opened.
  ai_.before_answer([&] { gate.wait(); });
  ai_.answer(200, answer("read later"));
  pdftools_ocr_start(app_, st_, 1, false);
  // A second start while it runs does nothing.
  pdftools_ocr_start(app_, st_, 0, false);
  EXPECT_EQ(st_.ocr_page_count, 1);

  const LibraryEntry second = open_pdf("second.pdf", 2);
  const std::string second_text = st_.doc.pages[1].text;
  // Reset after the second document was opened, so the flag seen at the end comes from the result
  // and not from the opening.
  st_.all_index_stale = false;
  // Must come after the second open_pdf; released earlier, the result could arrive while the first
  // document is still the open one.
  gate.release();
  ASSERT_TRUE(poll_until_done());
  EXPECT_EQ(st_.entry.id, second.id);
  // The same page index exists in both documents, so a result written to whichever is open would
  // show up here.
  EXPECT_EQ(st_.doc.pages[1].text, second_text);
  EXPECT_EQ(cached(first.id).pages[1].text, "read later");
  EXPECT_NE(cached(second.id).pages[1].text, "read later");
  EXPECT_TRUE(st_.all_index_stale);
  // "[Page 2]" belongs to index 1, the page of the first start; the second start asked for index
  // 0.
  EXPECT_EQ(st_.ocr_text, "[Page 2]\nread later");
}

TEST_F(PdfOcr, PictureIsSentAsPngAndMarkedAsAPicture) {
  // A 2 x 1 BMP: a kind the picture check doesn't name, decoded and sent as PNG.
  const unsigned char bmp[] = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 1, 0,
                               0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
  const std::string path = dir_.file("board.bmp");
  write_file_raw(path, std::string(reinterpret_cast<const char*>(bmp), sizeof bmp));
  Document doc;
  doc.name = "board.bmp";
  doc.kind = "Picture";
  doc.pages.push_back(DocPage{"Picture", "[Picture]"});
  LibraryEntry entry;
  entry.id = "00000000000000aa";
  entry.path = path;
  // With 0 pages there is no PDF to draw from, so the picture is read from entry.path.
  show(doc, entry, 0);
  ai_.answer(200, answer("E = mc^2"));
  pdftools_ocr_start(app_, st_, 0, false);
  ASSERT_TRUE(poll_until_done());
  const std::vector<FakeRequest> asked = ai_.requests();
  ASSERT_EQ(asked.size(), 1u);
  const json body = asked[0].parsed();
  const json& file = body["messages"][0]["attachments"][0];
  EXPECT_EQ(file.value("media_type", ""), "image/png");
  EXPECT_EQ(file.value("name", ""), "page-1.png");
  std::string png;
  ASSERT_TRUE(base64_decode(file.value("data", ""), png));
  // The picture keeps its own size of 2 x 1; only its format changes.
  EXPECT_EQ(png_size(png), std::make_pair(2, 1));
  // A picture's page keeps the text it had and gets the answer after a blank line, unlike the
  // scanned page above, whose blank text was replaced. The result window shows the answer alone.
  EXPECT_EQ(st_.doc.pages[0].text, "[Picture]\n\nE = mc^2");
  EXPECT_EQ(st_.ocr_text, "[Page 1]\nE = mc^2");
}

TEST_F(PdfOcr, StartsThatAskNothing) {
  open_pdf("scan.pdf", 2);
  pdftools_ocr_start(app_, st_, 0, true);  // both pages have their text
  // Provider 1 without a key counts as an AI that isn't set up. The next start asks for a single
  // page, so the pages having text can't be what stops it.
  app_.settings.ai_provider = 1;
  app_.settings.ai_key.clear();
  pdftools_ocr_start(app_, st_, 0, false);
  EXPECT_FALSE(st_.ocr_job.valid());
  // The two starts leave one notice each, in this order; neither leaves a job behind.
  EXPECT_EQ(take_toasts(), (std::vector<std::string>{
                               "Every page has its text already.",
                               "error: Reading a scan uses the AI - set it up in Settings > AI first."}));

  Document doc;
  doc.name = "broken.bmp";
  doc.kind = "Picture";
  doc.pages.push_back(DocPage{"Picture", ""});
  LibraryEntry entry;
  entry.id = "00000000000000bb";
  entry.path = dir_.file("broken.bmp");
  write_file_raw(entry.path, "not a picture at all");
  show(doc, entry, 0);
  // Back to the provider that is set up, so the refusal that follows comes from the unreadable
  // picture and not from the settings.
  app_.settings.ai_provider = 0;
  pdftools_ocr_start(app_, st_, 0, false);
  // The picture is found unreadable at the start itself: the error is shown at once, with no job
  // to wait for.
  EXPECT_FALSE(st_.ocr_job.valid());
  const std::vector<std::string> toasts = take_toasts();
  ASSERT_EQ(toasts.size(), 1u);
  // rfind with position 0 matches only at the beginning, so this checks that the notice is an
  // error without fixing its wording.
  EXPECT_EQ(toasts[0].rfind("error: ", 0), 0u);
  EXPECT_TRUE(ai_.requests().empty());
}

TEST_F(PdfOcr, JobThatThrowsAndTheWindowsNote) {
  open_pdf("scan.pdf", 2);
  // Puts a job that throws in the place of a real one. The poll must turn the exception into a
  // message and not let it out into the frame.
  st_.ocr_job = pdftools_detach<json>([]() -> json { throw std::runtime_error("boom"); }, [] { return json(); });
  ASSERT_TRUE(poll_until_done());
  EXPECT_EQ(st_.ocr_error, "The tool stopped unexpectedly.");
  EXPECT_TRUE(st_.ocr_text.empty());

  rtl_install_hooks();
  st_.ocr_text = "[Page 1]\nread text";
  // The origin records which document the text was read from. The saved note takes its title from
  // it: "scan.pdf" becomes "scan (read with the AI)".
  st_.ocr_origin = pdftools_origin(st_);
  st_.ocr_show_result = true;
  auto draw = [&] { pdftools_ocr_result_page(app_, st_); };
  click_drawn_text("Save to Materials", [&] { frame(draw); }, 0, false);
  std::vector<std::string> titles;
  for (const json* note : store_list(app_.store, "notes"))
    titles.push_back(json_get_string(*note, "title") + "|" + json_get_string(*note, "body"));
  EXPECT_EQ(titles, std::vector<std::string>{"scan (read with the AI)|[Page 1]\nread text"});
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Saved to Materials"});
}

}  // namespace

namespace {

// Every text the tools' menu, the result window and their notices draw has
// an Arabic entry.
TEST_F(PdfOcr, TextsHaveArabic) {
  rtl_install_hooks();
  tr_set_language("ar");
  tr_watch_misses(true);
  open_pdf("scan.pdf", 2);
  st_.pdf_pages.permissions = 0;  // refused items and their tooltip
  auto menu = [&] {
    frame([&] {
      // Asked for in every frame, as each call of menu() draws a single frame and the popup has to
      // be there in all of them.
      ImGui::OpenPopup("more");
      if (ImGui::BeginPopup("more")) {
        pdftools_menu(app_, st_);
        ImGui::EndPopup();
      }
    });
  };
  menu();
  ImGuiWindow* popup = ImGui::FindWindowByName("##Popup_00000000");
  // A popup's window name is made from its id, so the window is looked up in the stack of open
  // popups; the last one that has a window is used.
  for (ImGuiPopupData& p : GImGui->OpenPopupStack)
    if (p.Window) popup = p.Window;
  ASSERT_NE(popup, nullptr);
  // Hover every item in turn so that refused ones show their tooltip.
  for (float y = popup->Pos.y + 4; y < popup->Pos.y + popup->Size.y; y += 6) {
    // Steps of 6 pixels are smaller than a menu item's height, so no item is passed over. The
    // position is queued before the frame that is to react to it.
    ImGui::GetIO().AddMousePosEvent(popup->Pos.x + 20, y);
    menu();
  }
  st_.doc.kind = "Picture";
  menu();
  st_.ocr_error = "The AI couldn't read it.";
  st_.ocr_text = "[Page 1]\nread text";
  st_.ocr_show_result = true;
  frame([&] { pdftools_ocr_result_page(app_, st_); });
  frame([&] { pdftools_ocr_result_page(app_, st_); });
  // With the text gone and the error still set, the window shows its third state: a failure with
  // nothing read.
  st_.ocr_text.clear();
  frame([&] { pdftools_ocr_result_page(app_, st_); });
  // These notices belong to situations this test doesn't bring about, so their texts are drawn
  // directly to put them through the translation.
  for (const char* notice :
       {"Another PDF tool is still working.", "The tool stopped unexpectedly.", "The new PDF couldn't be saved.",
        "Saved 3 files in /home/student/lectures", "Every page has its text already.",
        "Reading a scan uses the AI - set it up in Settings > AI first.", "The picture couldn't be read.",
        "The page couldn't be drawn.", "That page isn't in the PDF.", "The picture couldn't be made.",
        "Saved to Materials", "This part of Vardel Dedur is not available yet."})
    frame([&] { ui_text(notice); });
  std::vector<std::string> misses;
  // "read text" is part of the made-up answer, which is content and needs no Arabic entry.
  for (const std::string& m : tr_take_misses())
    if (m != "Debug" && m.find("read text") == std::string::npos) misses.push_back(m);
  EXPECT_EQ(misses, std::vector<std::string>{});
  tr_watch_misses(false);
}

}  // namespace
