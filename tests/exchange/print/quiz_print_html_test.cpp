// The printable quiz's HTML page: its fixed head and style sheet, one element
// per layout line, and escaping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/print/print.h"
#include "support/store_fixture.h"

namespace {

// Compares generated pages with expected text: one whole page for an empty paper, then chosen
// fragments for a paper of three kinds, then the escaping on its own. This constant runs from the
// style tag through the browser hint, and both head checks splice it in between the title element
// and the first heading. A changed byte in the page's head therefore has to be changed here as
// well. The last escape, \x98, ends at the P because P is no hex digit; a letter from A to F there
// would be read as part of it.
const std::string kStyle =
    "<style>\n"
    "body{font-family:-apple-system,Segoe UI,Roboto,Noto Sans,Arial,sans-serif;max-width:46em;margin:2em auto;"
    "padding:0 1em;color:#111;line-height:1.45}\n"
    "h1{font-size:1.5em;margin:.2em 0}.sub{color:#555;margin:.1em 0}.q{margin:1.1em 0 .3em;font-weight:600;"
    "break-inside:avoid}\n"
    ".opt{margin:.15em 0 .15em 1.6em}.opt2{margin:.15em 0 .15em 3.2em}.line{border-bottom:1px solid #999;"
    "height:1.8em;margin:.3em 0 .3em 1.6em}\n"
    ".key{margin:.35em 0}.break{break-before:page;page-break-before:always;height:0}\n"
    "@media print{body{margin:0;max-width:none}.noprint{display:none}}\n"
    ".noprint{background:#eef;padding:.5em 1em;border-radius:6px}\n"
    "</style></head><body dir=\"auto\">\n"
    "<p class=\"noprint\">Print with your browser (Ctrl+P / \xE2\x8C\x98P). The answer key starts on a new "
    "page.</p>\n";

TEST(QuizPrintHtml, EmptyPaperWholePage) {
  Store s;
  PrintOptions o;
  o.title = "Tom's <b> & \"Jerry\"";
  const std::string t = "Tom's &lt;b&gt; &amp; &quot;Jerry&quot;";
  // The title appears three times, escaped alike: in the title element, in the first heading and
  // under the answer key heading. The apostrophe stays as it is.
  EXPECT_EQ(quizprint_html(s, {}, o),
            "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>" + t + "</title>\n" + kStyle + "<h1>" + t +
                "</h1>\n"
                "<p class=\"sub\">0 questions</p>\n"
                "<p dir=\"auto\" class=\"\">Name: ______________________________     Date: ______________</p>\n"
                "<div class=\"break\"></div>\n"
                "<h1>Answer key</h1>\n"
                "<p class=\"sub\">" +
                t +
                "</p>\n"
                "</body></html>\n");
  // Without a title, both elements stay in the page but are empty. Without a key the break element
  // goes too; the search includes the closing tags because the style sheet itself contains the
  // word break.
  o.answer_key = false;
  o.title.clear();
  const std::string page = quizprint_html(s, {}, o);
  EXPECT_NE(page.find("<title></title>\n" + kStyle + "<h1></h1>\n"), std::string::npos);
  EXPECT_EQ(page.find("break\"></div>"), std::string::npos);
}

TEST(QuizPrintHtml, OneElementPerLine) {
  Store s;
  // The pairs are spelled out with json::array because a braced list of two-string lists would be
  // read as an object with keys a and b.
  put(s, "questions", "m",
      {{"type", "match"},
       {"stem", "Pair\nthem"},
       {"pairs", json::array({json::array({"a", "x"}), json::array({"b", "y"})})}});
  put(s, "questions", "t", {{"type", "tfr"}, {"stem", "T"}, {"answer", 0}});
  put(s, "questions", "e",
      {{"type", "emq"},
       {"stem", "S"},
       {"theme", "Th"},
       {"options", {"p", "q", "r"}},
       {"stems", {{{"text", "st"}, {"answer", 0}}}}});
  PrintOptions o;
  // The right column of a match question is shuffled, so the A) fragment below stops before the
  // text and holds whichever entry lands there.
  o.seed = 3;
  const std::string page = quizprint_html(s, {"m", "t", "e"}, o);
  for (const char* part : {
           "<p dir=\"auto\" class=\"q\">1. Pair<br>them (write the letter next to each)</p>\n",
           "<div dir=\"auto\" class=\"opt\">___  1. a</div>\n",
           "<div dir=\"auto\" class=\"opt2\">A)  ",
           "<div dir=\"auto\" class=\"opt\">True  /  False</div>\n<div class=\"line\">Reason:</div>\n",
           "<p class=\"q\">3. Th</p>\n<p dir=\"auto\" class=\"q\">S</p>\n",
           "<p dir=\"auto\" class=\"\">    1) st     Answer: ____</p>\n",
           "<p dir=\"auto\" class=\"key\">2. True</p>\n",
       }) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  // Answer 0 is the first option, hence A. Matching the end of the page also shows that nothing
  // follows the last key entry except the closing tags.
  EXPECT_TRUE(page.ends_with("<p dir=\"auto\" class=\"key\">3. 1) A</p>\n</body></html>\n"));
}

TEST(QuizPrintHtml, EscapeTable) {
  // An apostrophe and UTF-8 bytes outside ASCII come through unchanged, while a line feed becomes
  // a br element.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"a\nb", "a<br>b"},
      {"<script>", "&lt;script&gt;"},
      {"\"x\" & 'y'", "&quot;x&quot; &amp; 'y'"},
      {"\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A", "\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A"},
      {"", ""},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(quizprint_escape(in), out) << in;
}

}  // namespace
