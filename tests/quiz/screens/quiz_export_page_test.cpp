// The Quizzes screen's export and print page drawn headless: the file each
// format writes, its name, type and notice (one notice, with the left-out
// count and the PDF's warning), the selected line, the title following the
// first quiz, the answer-key checkboxes, a name of dots, a file that can't
// be written, the records taken over several frames, and the Arabic.
#include "quiz/screens/export_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "exchange/print/print.h"
#include "exchange/questions/formats.h"
#include "exchange/questions/quiz_file.h"
#include "ui/translate.h"

#include "support/quiz_screen_fixture.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

namespace {

using Strings = std::vector<std::string>;

// Runs the export page against a small store and a temporary data folder, then checks the files,
// toasts and page state it leaves. SetUp fills the store, open() puts the page on a quiz or a
// selection with a format, show() draws it, and press() clicks a button and waits for the export.
// The order matters: text is looked for after the page is drawn, and files are read after the
// wait. Most expected lists and bytes come from calling the selection and writer functions
// directly on the same store.
class ExportPage : public QuizScreenFixture {
 protected:
  TempDir dir_;
  Strings saved_;  // path and type, by the save hook

  void SetUp() override {
    QuizScreenFixture::SetUp();
    rtl_install_hooks();
    // Exports land in "exports" under data_dir, so the temporary folder has to be in place before
    // a test starts one.
    app_.data_dir = dir_.path();
    put(app_.store, "banks", "med", {{"name", "Medicine"}});
    // The "::" nests this quiz inside "Medicine": exporting "med" takes q1, q2 and q3, while
    // "card" alone gives q1 and q2.
    put(app_.store, "banks", "card", {{"name", "Medicine::Cardiology"}});
    put(app_.store, "banks", "dots", {{"name", ". . ."}});
    put(app_.store, "banks", "empty", {{"name", "Empty"}});
    put(app_.store, "cases", "c1", {{"bank_id", "card"}, {"title", "Chest pain"}, {"text", "A man of 60 with chest pain."}});
    // The created_at values 1 to 4 fix the order in which the questions are listed, which the
    // tests compare exactly.
    question("q1", "card", 1, {{"type", "mcq"}, {"options", {"Aspirin", "Warfarin"}}, {"answer", 0}, {"case_id", "c1"}});
    question("q2", "card", 2, {{"type", "tf"}, {"options", {"True", "False"}}, {"answer", 0}});
    question("q3", "med", 3, {{"type", "order"}, {"items", {"First", "Second", "Third"}}});
    question("q4", "dots", 4, {{"type", "mcq"}, {"options", {"Yes", "No"}}, {"answer", 1}});
  }
  // The shared fields are set last and replace any the caller passed. Stem and explanation carry
  // the id, so one question can be recognized in a written file.
  void question(const std::string& id, const std::string& bank_id, int64_t created_at, json fields) {
    fields["bank_id"] = bank_id;
    fields["created_at"] = created_at;
    fields["stem"] = "Stem " + id;
    fields["explanation"] = "Because " + id;
    put(app_.store, "questions", id, fields);
  }
  // An empty bank_id stands for every quiz, unless a selection is given. The format is set after
  // the page is opened, so the test's choice is the one that holds.
  void open(std::string_view bank_id, int32_t format, const Strings& selection = {}) {
    quizui_open_export(st_, bank_id, selection, kQuizBankList);
    st_.export_format = format;
  }
  // Two frames, so that a change made while drawing the first is on show in the second.
  void show() {
    for (int i = 0; i < 2; ++i) {
      frame(
          [&] {
            rtl_capture_frame_begin();
            quizui_draw(app_, st_);
          },
          880);
    }
  }
  // The click only starts the export; the wait carries it to its end, so the file and its toast
  // exist when this returns.
  void press(const char* label) {
    click_drawn_text(label, [&] { show(); });
    quizui_export_wait(app_, st_);
  }
  std::string exported(const std::string& name) const { return dir_.file("exports/" + name); }
};

TEST_F(ExportPage, EachFormatWritesItsFileWithOneNotice) {
  struct Case {
    const char* bank;
    Strings selection;
    int32_t format;
    const char* file;
    const char* type;
  };
  // A quiz's file takes the last part of its name, so "Medicine::Cardiology" gives "Cardiology".
  // Every quiz together and a selection have fixed names of their own.
  const Case cases[] = {
      {"card", {}, 7, "Cardiology.md", "text/markdown"},
      {"", {}, 3, "Vardel Dedur questions.csv", "text/csv"},
      {"dots", {}, 2, "deck.json", "application/json"},  // no usable name
      {"", {"q1", "q3"}, 4, "Selected questions.gift", "text/plain"},
      {"med", {}, 5, "Medicine.txt", "text/plain"},
      {"med", {}, 6, "Medicine.zip", "application/zip"},
      {"card", {}, 1, "Cardiology.html", "text/html"},
      {"card", {}, 0, "Cardiology.pdf", "application/pdf"},
      {"card", {}, 42, "Cardiology.md", "text/markdown"},  // outside the table: Markdown
  };
  // The first pass leaves file_saved unset, so the export has to work without the hook as well;
  // the second repeats each case with it.
  for (bool hook : {false, true}) {
    saved_.clear();
    if (hook) app_.platform.file_saved = [&](const std::string& p, const std::string& type) { saved_ = {p, type}; };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.file) + (hook ? " with the hook" : ""));
      open(c.bank, c.format, c.selection);
      const Strings ids = quizui_export_ids(app_, st_);
      ASSERT_FALSE(ids.empty());
      PrintOptions print = st_.export_print;
      // The options are copied before the page is drawn, and drawing it sets the title to the
      // quiz's name. The copy gets that title by hand, so the direct PDF call below works with the
      // same options as the page.
      if (c.format <= 1) print.title = c.bank == std::string("card") ? "Cardiology" : print.title;
      // What the writer makes of the App's own Store, and what it leaves out.
      int32_t left_out = 0;
      std::string warning, expected;
      // Only the text formats fill expected. The QTI call is there for its left-out count and the
      // PDF call for its warning; those files, the HTML and the JSON are checked by a few bytes or
      // a field instead. Format 42 reaches the default, like 7.
      switch (c.format) {
        case 3: expected = quizfile_export_csv(app_.store, ids); break;
        case 4: expected = gift_export(app_.store, ids, &left_out); break;
        case 5: expected = aiken_export(app_.store, ids, &left_out); break;
        case 6: qti_export(app_.store, ids, "Medicine", &left_out); break;
        case 0: quizprint_pdf(app_.store, ids, print, &warning); break;
        case 2: case 1: break;
        default: expected = quizfile_export_markdown(app_.store, ids);
      }
      show();
      press(c.format <= 1 ? "Make it" : "Export");
      const std::string path = exported(c.file);
      const std::string bytes = read_file_raw(path);
      if (!expected.empty()) EXPECT_EQ(bytes, expected);
      if (c.format == 0) EXPECT_EQ(bytes.substr(0, 8), "%PDF-1.4");  // the real writer: needs the printer merged
      if (c.format == 1) EXPECT_NE(bytes.find("Stem q2"), std::string::npos);
      // The "dots" quiz holds q4 alone, hence one question.
      if (c.format == 2) EXPECT_EQ(json_parse_safe(bytes, 50)["questions"].size(), 1u);
      if (c.format == 6) EXPECT_EQ(bytes.substr(0, 2), "PK");
      std::string toast = "Saved " + path;
      if (left_out > 0)
        toast += " (" + std::to_string(left_out) + " questions of kinds this format can't hold were left out)";
      if (!warning.empty()) toast += ". " + warning;
      // The whole list is compared, so a second notice for the left-out count or the warning would
      // fail here.
      EXPECT_EQ(take_toasts(), Strings{toast});
      if (hook) EXPECT_EQ(saved_, (Strings{path, c.type}));
      EXPECT_EQ(st_.page, kQuizExport);
    }
  }
  // The kinds Aiken can't hold were counted (the order and true/false ones).
  int32_t aiken_left = 0;
  // The loop takes its left-out counts from the same writer as the page, so it would also pass if
  // they were all zero. This makes sure that at least one case really leaves questions out.
  aiken_export(app_.store, quizfile_select_questions(app_.store, "med"), &aiken_left);
  EXPECT_GT(aiken_left, 0);
}

TEST_F(ExportPage, SelectedLineAndAWholeQuizInstead) {
  open("", 3, {"q1"});
  show();
  EXPECT_TRUE(shown("1 selected question"));
  EXPECT_FALSE(shown("Questions"));
  open("", 3, {"q1", "q2"});
  show();
  EXPECT_TRUE(shown("2 selected questions"));
  // Dropping the selection falls back to the bank the page was opened with, here the empty id, so
  // all four questions are listed again.
  click_drawn_text("A whole quiz instead", [&] { show(); });
  EXPECT_TRUE(st_.export_question_ids.empty());
  EXPECT_TRUE(shown("Every quiz"));
  EXPECT_EQ(quizui_export_ids(app_, st_), (Strings{"q1", "q2", "q3", "q4"}));
}

TEST_F(ExportPage, TitleFollowsTheFirstQuizAndTheKeyHidesItsExplanations) {
  open("", 7);
  show();
  EXPECT_FALSE(shown("Title"));
  EXPECT_FALSE(shown("Answer key at the end"));
  EXPECT_TRUE(shown("Export"));
  // Only a printable format follows the quiz.
  open("card", 7);
  show();
  EXPECT_EQ(st_.export_print.title, "Practice exam");
  // The same page switched to PDF now takes the quiz's name in place of the default title.
  st_.export_format = kQuizExportPdf;
  show();
  EXPECT_TRUE(shown("Make it"));
  EXPECT_EQ(st_.export_print.title, "Cardiology");
  open("med", kQuizExportHtml);
  show();
  // Opening "med" doesn't replace the title: it was already set from the first quiz and is kept
  // across opens.
  EXPECT_EQ(st_.export_print.title, "Cardiology");

  EXPECT_TRUE(shown("With the explanations"));
  click_drawn_text("With the explanations", [&] { show(); });
  EXPECT_FALSE(st_.export_print.explanations);
  click_drawn_text("Answer key at the end", [&] { show(); });
  EXPECT_FALSE(st_.export_print.answer_key);
  // The explanations belong to the answer key, so their checkbox goes away with it, but the stored
  // choice is untouched and comes back below.
  EXPECT_FALSE(shown("With the explanations"));
  EXPECT_TRUE(shown("Shuffle the questions and options"));
  click_drawn_text("Answer key at the end", [&] { show(); });
  EXPECT_TRUE(shown("With the explanations"));
  EXPECT_FALSE(st_.export_print.explanations);  // as it was left
}

TEST_F(ExportPage, NothingToExportAndAFileThatCantBeWritten) {
  open("empty", 7);
  show();
  EXPECT_TRUE(shown("No questions to export."));
  EXPECT_FALSE(quizui_export_start(app_, st_));
  EXPECT_FALSE(quizui_export_busy(st_));

  // A folder where the file would go.
  open("card", 7);
  // The folder has another inside it, so it isn't empty and a plain remove couldn't clear the way
  // for the file.
  std::filesystem::create_directories(exported("Cardiology.md/x"));
  show();
  EXPECT_FALSE(shown("No questions to export."));
  press("Export");
  EXPECT_EQ(take_toasts(), Strings{"error: Couldn't write " + exported("Cardiology.md")});
}

TEST_F(ExportPage, RecordsAreTakenOverFramesAndTheListFollowsTheStore) {
  open("med", 3);
  show();
  EXPECT_EQ(quizui_export_ids(app_, st_), (Strings{"q1", "q2", "q3"}));
  // With q1 to q3 this makes 153 records, more than one slice takes, so the export is still taking
  // records after a single step.
  for (int i = 0; i < 150; ++i) question("m" + std::to_string(1000 + i), "card", 10 + i, {{"type", "tf"}, {"answer", 1}});
  const Strings ids = quizui_export_ids(app_, st_);
  ASSERT_EQ(ids.size(), 153u);
  // Made before q1 is changed below, so it holds the old stem the export must still write.
  const std::string expected = quizfile_export_csv(app_.store, ids);

  ASSERT_TRUE(quizui_export_start(app_, st_));
  EXPECT_FALSE(quizui_export_start(app_, st_));  // one at a time
  // A budget of 0 still takes one slice. q1 is the oldest and comes first, so it is already taken
  // when it changes below.
  quizui_export_step(app_, st_, 0);  // a slice only
  EXPECT_TRUE(st_.export_work->taking);
  show();
  EXPECT_TRUE(shown("Writing the file…"));
  // A question changed after it was taken is written as it was.
  put(app_.store, "questions", "q1", {{"bank_id", "card"}, {"created_at", 1}, {"stem", "Changed"}, {"type", "tf"}});
  quizui_export_wait(app_, st_);
  EXPECT_EQ(read_file_raw(exported("Medicine.csv")), expected);
  EXPECT_EQ(take_toasts(), Strings{"Saved " + exported("Medicine.csv")});
  show();
  EXPECT_FALSE(shown("Writing the file…"));
}

TEST_F(ExportPage, TheKeptListFollowsEachChangeAndIsReadInSlices) {
  // The store isn't reset between the two rounds, so the second, over every quiz, starts from what
  // the first left: q1 is already gone.
  for (const char* bank : {"med", ""}) {
    SCOPED_TRACE(bank);
    open(bank, 3);
    show();
    struct Step {
      const char* name;
      std::function<void()> change;
    };
    // Starts over for each bank, so both rounds use the ids a0, b1, c2 and d3, and the second puts
    // them over the first's.
    int n = 0;
    const Step steps[] = {
        {"added to the tree", [&] { question("a" + std::to_string(n++), "card", 5, {{"type", "tf"}}); }},
        {"added elsewhere", [&] { question("b" + std::to_string(n++), "empty", 0, {{"type", "tf"}}); }},
        {"older than the rest", [&] { question("c" + std::to_string(n++), "med", -1, {{"type", "tf"}}); }},
        {"moved out", [&] { put(app_.store, "questions", "q2", {{"bank_id", "empty"}, {"created_at", 2}}); }},
        {"moved back, made newer", [&] { put(app_.store, "questions", "q2", {{"bank_id", "card"}, {"created_at", 99}}); }},
        {"deleted", [&] { store_remove(app_.store, "questions", "q1"); }},
        {"a quiz inside", [&] { put(app_.store, "banks", "sub", {{"name", "Medicine::Cardiology::Valves"}}); }},
        {"in the new quiz", [&] { question("d" + std::to_string(n++), "sub", 7, {{"type", "tf"}}); }},
        {"its quiz gone", [&] { store_remove(app_.store, "banks", "sub"); }},
    };
    for (const Step& step : steps) {
      step.change();
      show();
      // The list the page keeps up to date must equal one selected afresh from the store, in order
      // as well as content.
      EXPECT_EQ(quizui_export_ids(app_, st_), quizfile_select_questions(app_.store, bank)) << step.name;
    }
  }
  // A large quiz read a slice at a time: nothing listed until it is whole.
  for (int i = 0; i < 600; ++i) question("s" + std::to_string(1000 + i), "med", 100 + i, {{"type", "tf"}});
  open("card", 3);
  // Leaves a list begun for "card", so the change of quiz on the next line has to start the
  // reading over.
  quizui_export_ids(app_, st_, 0);
  st_.export_bank_id = "med";
  st_.page = kQuizExport;
  EXPECT_TRUE(quizui_export_ids(app_, st_, 1e-9).empty());
  EXPECT_FALSE(quizui_export_ids_ready(st_));
  EXPECT_TRUE(quizui_export_busy(st_));  // frames come until it is
  int calls = 1;
  // The limit of 10 ends the loop if the list never becomes ready. The count starts at 1 for the
  // call above; just over 600 records take slices of 256, 256 and the rest, so 3 calls.
  while (!quizui_export_ids_ready(st_) && calls < 10) {
    quizui_export_ids(app_, st_, 1e-9);
    ++calls;
  }
  EXPECT_EQ(calls, 3);  // 256 records a slice
  EXPECT_EQ(quizui_export_ids(app_, st_), quizfile_select_questions(app_.store, "med"));
  EXPECT_FALSE(quizui_export_busy(st_));
}

TEST_F(ExportPage, EveryTextInArabic) {
  tr_set_language("ar");
  tr_watch_misses(true);
  for (int32_t format = 0; format < kQuizExportFormats; ++format) {
    open("card", format);
    show();
    open("", format, {"q1"});
    show();
  }
  open("empty", 3);
  show();
  // The exceptions are quiz names from SetUp, which are data and stay as typed, and "Debug", the
  // title of Dear ImGui's fallback window.
  EXPECT_EQ(arabic_misses_except("Debug|Medicine::Cardiology|Cardiology|Medicine|Empty|\\. \\. \\."), Strings{});
  tr_watch_misses(false);
  // The Arabic for one is a phrase without a digit, so the count can't simply be put into a single
  // pattern.
  EXPECT_EQ(tr_count(1, "%d selected question", "%d selected questions"), "سؤال واحد محدد");
  EXPECT_EQ(tr_translate_text("Saved /d/exports/M.txt (3 questions of kinds this format can't hold were left out)"),
            "حُفظ الملف: /d/exports/M.txt (تُرك 3 من الأسئلة من أنواع لا يتسع لها هذا التنسيق)");
  // No export is started in this test, so these texts are never drawn above and are looked up
  // directly.
  for (const char* text : {"Couldn't export those questions.", "Writing the file…"})
    EXPECT_NE(tr_translate_text(text), kTrNoTranslation) << text;
}

}  // namespace
