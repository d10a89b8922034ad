// Printed quizzes read back by independent tools (qpdf, poppler's pdftotext,
// pdffonts and pdftoppm) in every font mode: the file checks, the text comes
// back, the fonts are embedded CID TrueType faces with a Unicode map, and the
// subsets hold only the glyphs written. Skipped when a tool is missing,
// except under CI=true.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/text.h"
#include "pdf_test_util.h"
#include "support/test_support.h"

namespace {


// Only the exit status of "command -v" matters, so its output is thrown away. The first tool not
// found settles the answer.
bool tools_present() {
  for (const char* tool : {"qpdf", "pdftotext", "pdffonts", "pdftoppm"}) {
    if (run_shell(std::string("command -v ") + tool + " >/dev/null") != 0) return false;
  }
  return true;
}

// A macro, because FAIL and GTEST_SKIP return from the function they stand in; inside a helper
// they would end only the helper and the test would go on.
#define SKIP_WITHOUT_TOOLS()                                                            \
  if (!tools_present()) {                                                               \
    const char* ci = std::getenv("CI");                                                 \
    if (ci && std::string(ci) == "true") FAIL() << "qpdf or poppler's tools are missing"; \
    GTEST_SKIP() << "qpdf or poppler's tools are missing";                              \
  }

// White space runs folded into one blank.
std::string fold(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // The form feed is included because pdftotext writes one at the end of a page, and a text may
    // run across that point.
    const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
    if (space) {
      // A run at the start adds nothing and a later one adds a single blank, so "\n a \n b"
      // becomes "a b".
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// Turns the order of code points, not of bytes, since reversed bytes would no longer be valid
// UTF-8.
std::string reversed(std::string_view word) {
  std::vector<uint32_t> cps = quizprint_codepoints(word);
  std::string out;
  for (auto it = cps.rbegin(); it != cps.rend(); ++it) utf8_append_codepoint(out, *it);
  return out;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  // The added blank closes the last word. Only blanks separate words, so text with other white
  // space must go through fold first.
  for (const char c : text + " ") {
    if (c == ' ') {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return out;
}

struct Quiz {
  const char* name;
  bool arabic;
  // How many times the question set is stored; 1600 makes the long quiz.
  int copies;
  bool key;
};

class PdfPeers : public ::testing::TestWithParam<FontMode> {};

TEST_P(PdfPeers, ToolsReadBackEveryQuiz) {
  SKIP_WITHOUT_TOOLS();
  const FontMode mode = GetParam();
  // Helvetica mode embeds no TrueType face, so it can run without the font files.
  if (mode != FontMode::helvetica) SKIP_WITHOUT_FONTS();
  FontModeGuard fonts(mode);
  TempDir dir;
  const std::vector<Quiz> quizzes = {{"english", false, 1, true},       {"english_nokey", false, 1, false},
                                     {"arabic", true, 1, true},         {"arabic_nokey", true, 1, false},
                                     {"six_hundred_pages", false, 1600, true}};
  for (const Quiz& quiz : quizzes) {
    SCOPED_TRACE(quiz.name);
    Store s;
    const auto& questions = quiz.arabic ? arabic_questions() : english_questions();
    const std::vector<std::string> ids = store_questions(s, questions, quiz.copies);
    PrintOptions options;
    options.answer_key = quiz.key;
    options.subtitle = "Time: 60 minutes";
    const std::string file = quizprint_pdf(s, ids, options, nullptr);
    const std::string path = dir.file(std::string(quiz.name) + ".pdf");
    write_file_raw(path, file);
    const PdfView pdf(file);
    if (quiz.copies > 1) {
      // A lower bound, so small layout changes do not break the test.
      EXPECT_GE(pdf.pages().size(), 600u);
    }

    std::string out;
    EXPECT_EQ(run_shell("qpdf --check '" + path + "'", &out), 0) << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;

    // The final "-" sends the text to standard output, where run_shell picks it up.
    ASSERT_EQ(run_shell("pdftotext -enc UTF-8 '" + path + "' -", &out), 0);
    const std::string text = fold(out);
    for (const PrintedQuestion& q : questions) {
      if (!quiz.arabic) {
        EXPECT_NE(text.find(fold(q.stem)), std::string::npos) << q.stem;
        // The ")" ties the match to a printed option, as the same words could also occur in a
        // stem.
        for (const std::string& option : q.options) EXPECT_NE(text.find(") " + option), std::string::npos) << option;
        continue;
      }
      if (mode == FontMode::helvetica) continue;  // Arabic letters print as "?"
      std::vector<std::string> words = words_of(q.stem);
      // An option is not split into words, so it has to come back in one piece.
      for (const std::string& option : q.options) words.push_back(option);
      for (const std::string& word : words) {
        // Extracted right-to-left text may come in reading order or in the order on the page, so
        // either direction of a word is accepted.
        EXPECT_TRUE(text.find(word) != std::string::npos || text.find(reversed(word)) != std::string::npos) << word;
      }
    }
    if (quiz.key) {
      EXPECT_NE(text.find("Answer key"), std::string::npos);
    }

    ASSERT_EQ(run_shell("pdffonts '" + path + "'", &out), 0);
    int cid_faces = 0;
    for (const std::string& row : text_split_trim(out, '\n')) {
      if (row.find("CID TrueType") == std::string::npos) continue;
      ++cid_faces;
      // "emb sub uni object ID": embedded, and with a Unicode map.
      const std::vector<std::string> cols = words_of(fold(row));
      // Columns are counted from the end because "CID TrueType" itself has a blank. The object ID
      // takes two columns, which puts emb fifth and uni third from the end. The size check keeps
      // the unsigned subtraction from wrapping.
      ASSERT_GE(cols.size(), 7u) << row;
      EXPECT_EQ(cols[cols.size() - 5], "yes") << row;
      EXPECT_EQ(cols[cols.size() - 3], "yes") << row;
    }
    EXPECT_EQ(cid_faces, mode == FontMode::both ? 2 : mode == FontMode::regular_only ? 1 : 0) << out;
    if (mode == FontMode::helvetica) {
      EXPECT_NE(out.find("Helvetica-Bold"), std::string::npos) << out;
    } else {
      // "#20" is how a PDF name writes a blank.
      expect_fonts_hold_written_glyphs(pdf, {{"/Vardel#20DedurSans", pinned_font(kPlexRegular)},
                                             {"/Vardel#20DedurSansBold", pinned_font(kPlexBold)}});
    }
    // The long quiz is left out, as it would give an image for each of its 600 or more pages.
    if (quiz.copies == 1) {
      // Every page renders without an error.
      EXPECT_EQ(run_shell("pdftoppm -r 30 -png '" + path + "' '" + dir.file(quiz.name) + "'"), 0);
      // pdftoppm pads page numbers to the width of the last one, so "-1" fits only a quiz of fewer
      // than ten pages.
      EXPECT_FALSE(read_file_raw(dir.file(std::string(quiz.name) + "-1.png")).empty());
    }
  }
}

// Names each run after its font mode instead of a number, so a failure shows which mode broke.
INSTANTIATE_TEST_SUITE_P(Fonts, PdfPeers,
                         ::testing::Values(FontMode::both, FontMode::regular_only, FontMode::helvetica),
                         [](const auto& info) { return std::string(font_mode_name(info.param)); });

}  // namespace
