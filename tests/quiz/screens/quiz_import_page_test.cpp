// The Quizzes screen's import page drawn headless: typed paths and their
// quotes, pasted text, an unknown format, which dropped files the screen
// takes from which page (question files, documents, a backup), the import
// stored over frames into the result view, and its texts in Arabic.
#include "quiz/screens/import_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/timeid.h"
#include "exchange/questions/formats.h"
#include "quiz/banks.h"
#include "ui/rtl_hooks.h"

#include "support/screen_fixture.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

namespace {

// Drives the import page of a real QuizzesScreen through its free functions and checks both the
// state they leave and the texts drawn. A test opens a page, then hands over a path, a paste or a
// dropped file. settle() draws until the background work has ended, and the state is read after
// that. The screen's state, the Store and the toasts belong to the fixture, so each test starts
// with one bank, "b1". Checks placed before settle() pin what a call does at once, and those after
// it pin what needs frames.
const char* const kGift =
    "::Heart:: Which valve lies between the left atrium and the left ventricle? {=mitral ~aortic ~tricuspid}\n\n"
    "::Lungs:: Gas exchange happens in the alveoli. {T}\n";
const char* const kAiken =
    "Which chamber pumps blood to the body?\nA. Left ventricle\nB. Right atrium\nANSWER: A\n";

// A second screen with nothing to draw, so that current_screen can point away from the Quizzes
// screen while that screen's state still shows the import page.
class OtherScreen : public Screen {
 public:
  const char* id() const override { return "dashboard"; }
  const char* title() const override { return "Today"; }
  void draw(App&) override {}
};

class QuizImportPage : public ScreenFixture<int> {
 protected:
  TempDir dir_;
  // Not owned: app_.screens holds the screen, and this pointer is for reaching its state.
  QuizzesScreen* screen_ = nullptr;

  void SetUp() override {
    ScreenFixture::SetUp();
    // Larger than the 900 x 1300 window that draw() opens, so the window lies wholly inside the
    // display.
    ImGui::GetIO().DisplaySize = ImVec2(1000, 1400);
    rtl_install_hooks();
    put(app_.store, "banks", "b1", {{"name", "Cardiology"}});
    auto screen = std::make_unique<QuizzesScreen>("quizzes", "Quizzes", true);
    // Taken before the move below, which leaves the local unique_ptr empty.
    screen_ = screen.get();
    app_.screens.push_back(std::move(screen));
    // screens and screen_tags are filled in step: the tag at an index describes the screen at the
    // same index.
    app_.screen_tags.push_back(screen_tag<QuizzesScreen>());
    app_.screens.push_back(std::make_unique<OtherScreen>());
    app_.screen_tags.push_back(screen_tag<OtherScreen>());
    app_.current_screen = 0;
  }
  QuizScreenState& st() { return screen_->state; }
  void draw() {
    // The capture begins before NewFrame, ahead of any text the frame draws.
    rtl_capture_frame_begin();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(900, 1300));
    ImGui::Begin("w", nullptr, kFixed);
    quizui_draw(app_, st());
    ImGui::End();
    ImGui::Render();
  }
  // Frames until no read or import is under way; then two more, so cards fit.
  void settle() {
    // A steady clock, so a change of the system time can't cut the wait short or stretch it.
    // kTimeScale lengthens the limit with the build or machine it is set for.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20 * kTimeScale);
    draw();
    // Waiting has to go on drawing, because an import is stored over frames and sleeping alone
    // would not move it on.
    while (quizui_import_busy(st()) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      draw();
    }
    // A fatal failure here leaves settle() but not the test that called it, so the caller's next
    // checks still run.
    ASSERT_FALSE(quizui_import_busy(st()));
    draw();
    draw();
  }
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.file(name);
    write_file_raw(path, bytes);
    return path;
  }
  // Goes through the import_work pointer, which must be set; the test that uses this opens the
  // import page first.
  void source(int s) { st().import_work->source = s; }
  // True means the screen dealt with the drop, which includes reporting that the file can't be
  // read.
  bool take(const std::string& path) { return quizui_take_dropped_file(app_, st(), path); }
};

TEST(QuizImportPath, QuotesAroundATypedPath) {
  struct Case {
    const char* typed;
    const char* path;
  };
  // Blanks around the path go first, then one pair of equal quotes at its two ends. "
  // '/home/me/my quiz.gift'  " loses both and keeps the blank inside the name. A single quote
  // character is first and last at once, yet doesn't count as a pair.
  const Case cases[] = {
      {"\"/home/me/quiz.gift\"", "/home/me/quiz.gift"},
      {"  '/home/me/my quiz.gift'  ", "/home/me/my quiz.gift"},
      {"\"", "\""},  // a lone quote stays
      {"\"/home/me/quiz.gift", "\"/home/me/quiz.gift"},
      {"\"/a'", "\"/a'"},  // not the same quote
      {"\"\"", ""},
      {"/plain/path.csv", "/plain/path.csv"},
  };
  for (const Case& c : cases) EXPECT_EQ(quizui_import_clean_path(c.typed), c.path) << c.typed;
}

TEST_F(QuizImportPage, TypedGiftPathImportsOverFramesIntoTheResult) {
  // With no bank given, the import makes a quiz of its own, named after the file without its
  // extension.
  quizui_open_import(st(), "", kQuizBankList);
  const std::string path = file("heart.gift", kGift);
  quizui_import_open_path(app_, st(), "\"" + path + "\"");
  settle();
  EXPECT_EQ(st().import_path, path);
  EXPECT_EQ(st().import_name, "heart");
  EXPECT_EQ(st().import_content, kGift);
  EXPECT_EQ(quizui_import_format(st()), "gift");
  EXPECT_TRUE(shown("GIFT (Moodle)"));

  quizui_import_start(app_, st());
  settle();
  ASSERT_TRUE(st().import_done);
  // A reference into the screen's state, not a copy: the checks after the click read the result as
  // it stands then.
  const QuizImportResult& r = st().import_result;
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.added, 2);
  EXPECT_EQ(json_get_string(*store_get(app_.store, "banks", r.bank_id), "name"), "heart");
  EXPECT_TRUE(shown("2 questions added, 1 quiz made."));
  EXPECT_TRUE(shown("Open the quiz"));
  EXPECT_EQ(quizfile_import_summary(r), "2 questions added, 1 quiz made.");

  click_drawn_text("Open the quiz", [&] { draw(); });
  EXPECT_EQ(st().page, kQuizBankPage);
  EXPECT_EQ(st().bank_id, r.bank_id);
}

TEST_F(QuizImportPage, ALoneQuoteStaysAndTheFileIsNotFound) {
  quizui_open_import(st(), "", kQuizBankList);
  // The opening quote has no partner, so it stays part of the path and no such file exists.
  quizui_import_open_path(app_, st(), "\"" + dir_.file("nothing.dat"));
  settle();
  EXPECT_EQ(st().import_error, "Couldn't read that file.");
  EXPECT_TRUE(st().import_content.empty());
}

TEST_F(QuizImportPage, PastedAikenEmptiesThePath) {
  quizui_open_import(st(), "", kQuizBankList);
  // A path left from an earlier file, there to show that pasting clears it.
  st().import_path = "/old/file.csv";
  st().import_paste_text = kAiken;
  quizui_import_paste(st());
  EXPECT_EQ(st().import_path, "");
  EXPECT_EQ(st().import_content, kAiken);
  EXPECT_EQ(st().import_name, "Pasted questions");
  settle();
  EXPECT_TRUE(shown("Aiken"));

  quizui_import_start(app_, st());
  settle();
  EXPECT_EQ(st().import_result.added, 1);
  // The name given to pasted text becomes the new quiz's name, as a file's name does.
  EXPECT_EQ(json_get_string(*store_get(app_.store, "banks", st().import_result.bank_id), "name"), "Pasted questions");
}

TEST_F(QuizImportPage, UnknownFormatDisablesImportWithTheHint) {
  quizui_open_import(st(), "", kQuizBankList);
  const std::string path = file("notes.dat", "just some words, nothing like a question");
  quizui_import_open_path(app_, st(), path);
  settle();
  // The read itself succeeded, so the path stays; it is the content that fits no format.
  EXPECT_EQ(st().import_path, path);
  EXPECT_EQ(quizui_import_format(st()), "");
  EXPECT_TRUE(shown("Unknown format"));
  EXPECT_TRUE(shown("For a PDF, Word or PowerPoint file, use Questions with AI instead."));
  // Starting without a known format does nothing: no result appears and no work begins, checked
  // without drawing a frame in between.
  quizui_import_start(app_, st());
  EXPECT_FALSE(st().import_done);
  EXPECT_FALSE(quizui_import_busy(st()));
}

TEST_F(QuizImportPage, QtiZipDroppedOnABankPageOpensTheImportIntoIt) {
  // The export is built in a Store of its own, so its question and its bank "Export" are unknown
  // to the app's Store before the import.
  Store other;
  Question q;
  q.type = "mcq";
  q.stem = "Which vessel carries blood from the heart to the lungs?";
  q.options = {"Pulmonary artery", "Aorta"};
  q.bank_id = quiz_bank_find_or_create(other, "Export");
  const std::string id = json_get_string(question_save(other, q), "id");
  const std::string path = file("canvas.zip", qti_export(other, {id}, "Export", nullptr));

  quizui_open_bank(st(), "b1");
  ASSERT_TRUE(take(path));
  // The page, the target bank and the way back are set by the drop itself; the format is checked
  // after the file has been read.
  EXPECT_EQ(st().page, kQuizImport);
  EXPECT_EQ(st().import_bank_id, "b1");
  EXPECT_EQ(st().import_return_page, kQuizBankPage);
  settle();
  EXPECT_EQ(quizui_import_format(st()), "qti");
  EXPECT_TRUE(shown("QTI (Canvas / Moodle / Blackboard)"));
  quizui_import_start(app_, st());
  settle();
  // The open bank wins over the bank named in the file: the question lands in "b1" and no separate
  // quiz is the target.
  EXPECT_EQ(st().import_result.bank_id, "b1");
  EXPECT_EQ(st().import_result.added, 1);
}

TEST_F(QuizImportPage, DocumentsAreTakenOnlyOnTheImportAndMakeQuestionsPages) {
  const std::string pdf = std::string(VD_TEST_DIR) + "/../../docs/fixtures/circulation.pdf";
  quizui_set_page(st(), kQuizBankList);
  // Refused on the bank list, and a refusal leaves the page alone.
  EXPECT_FALSE(take(pdf));
  EXPECT_EQ(st().page, kQuizBankList);
  app_.current_screen = 1;  // the import page, but another screen shown
  quizui_open_import(st(), "", kQuizBankList);
  EXPECT_FALSE(take(pdf));

  app_.current_screen = 0;
  ASSERT_TRUE(take(pdf));
  EXPECT_EQ(st().page, kQuizImport);  // until the text is read
  settle();
  EXPECT_EQ(st().page, kQuizMakeQuestions);
  // Back from the questions page leads to the import page, where the document was dropped.
  EXPECT_EQ(st().make_return_page, kQuizImport);
  EXPECT_EQ(st().make_source_title, "circulation");
  EXPECT_EQ(st().make_source_kind, 0);
  EXPECT_FALSE(st().make_source_text.empty());

  // A ".txt" on the make-questions page becomes its source; the page stays.
  const std::string txt = file("lecture.txt", "The heart has four chambers.");
  ASSERT_TRUE(take(txt));
  settle();
  EXPECT_EQ(st().page, kQuizMakeQuestions);
  EXPECT_EQ(st().make_source_text, "The heart has four chambers.");
  EXPECT_EQ(st().make_source_title, "lecture");
  // A new source replaces the text and title but not the way back, which still comes from the
  // PDF's drop.
  EXPECT_EQ(st().make_return_page, kQuizImport);

  // Dropped anywhere else it goes to the import page.
  quizui_set_page(st(), kQuizBankList);
  // Unlike the PDF above, a text file is taken on the bank list, since its text may hold questions
  // to import.
  ASSERT_TRUE(take(txt));
  EXPECT_EQ(st().page, kQuizImport);
  EXPECT_EQ(st().import_return_page, kQuizBankList);
  settle();
  EXPECT_EQ(st().import_content, "The heart has four chambers.");
}

TEST_F(QuizImportPage, ABackupIsNotTakenButOpenLoadsIt) {
  // Both files end in ".json", so the extension can't tell a backup from a quiz; the content has
  // to be read before the drop is taken or refused.
  const std::string backup = file("data.json", R"({"format": 1, "collections": {"banks": {}}, "dirty": []})");
  quizui_set_page(st(), kQuizBankList);
  EXPECT_FALSE(take(backup));
  EXPECT_EQ(st().page, kQuizBankList);

  const std::string quiz = file("mine.json", R"({"format": "vizivudader-quiz", "questions": []})");
  ASSERT_TRUE(take(quiz));  // read at once: no backup
  EXPECT_EQ(st().page, kQuizImport);
  EXPECT_EQ(quizui_import_format(st()), "json");

  // Opening by path skips the refusal that a drop gets, and loads the backup's text like that of
  // any other file.
  quizui_import_open_path(app_, st(), backup);
  EXPECT_EQ(st().import_path, backup);
  EXPECT_EQ(st().import_name, "data");
  EXPECT_NE(st().import_content.find("collections"), std::string::npos);

  EXPECT_TRUE(take_toasts().empty());
  // A missing ".json" is reported before the call returns, as it is read at once; the missing
  // ".gift" further down is reported after settle().
  EXPECT_TRUE(take(dir_.file("gone.json")));
  EXPECT_EQ(take_toasts(), (std::vector<std::string>{"error: Couldn't read " + dir_.file("gone.json")}));
  EXPECT_TRUE(take(dir_.file("gone.gift")));
  settle();
  EXPECT_EQ(take_toasts(), (std::vector<std::string>{"error: Couldn't read " + dir_.file("gone.gift")}));
}

TEST_F(QuizImportPage, FailedImportShowsNothingImported) {
  quizui_open_import(st(), "b1", kQuizBankPage);
  // A GIFT comment and no question: the import can start, unlike with an unknown format, and then
  // ends with an error.
  const std::string path = file("empty.gift", "// only a comment\n");
  ASSERT_TRUE(take(path));
  settle();
  quizui_import_start(app_, st());
  settle();
  // import_done means finished, not succeeded; the error text tells the two apart.
  ASSERT_TRUE(st().import_done);
  EXPECT_EQ(st().import_result.error, "No questions found in the file.");
  EXPECT_TRUE(shown("No questions found in the file."));
  EXPECT_FALSE(shown("Open the quiz"));
  click_drawn_text("Import another file", [&] { draw(); });
  EXPECT_FALSE(st().import_done);
  EXPECT_TRUE(st().import_content.empty());
  EXPECT_TRUE(st().import_path.empty());
}

TEST_F(QuizImportPage, EveryTextHasAnArabicEntry) {
  tr_set_language("ar");
  // From here on texts without an Arabic entry are recorded, so each settle() below adds the texts
  // of one more page state.
  tr_watch_misses(true);
  quizui_open_import(st(), "", kQuizBankList);
  settle();
  source(1);
  settle();
  st().import_paste_text = "just words";
  quizui_import_paste(st());
  settle();
  const std::string path = file("unknown.dat", "nothing here");
  quizui_import_open_path(app_, st(), path);
  source(0);
  settle();
  // Text of a known format is needed now, because the import would not start on the unknown one.
  st().import_paste_text = kAiken;
  quizui_import_paste(st());
  quizui_import_start(app_, st());
  settle();
  ASSERT_TRUE(st().import_done);
  // The result is set by hand to bring up summary lines that importing one new question does not
  // produce.
  st().import_result.messages = {};
  st().import_result.cases_added = 2;
  st().import_result.already_there = 1;
  st().import_result.skipped = 3;
  settle();
  st().import_result.already_there = 1;
  st().import_result.error = "No questions found in the file. Row 2: no question.";
  settle();
  // Left out are Dear ImGui's own "Debug" window, the file's name and the bank's name, none of
  // which is a text to translate.
  EXPECT_EQ(arabic_misses_except("Debug.*|.*unknown\\.dat.*|Cardiology.*"), std::vector<std::string>{});
}

}  // namespace
