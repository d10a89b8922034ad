/*
 * Checks how source text becomes a Document: cut into pages, cleaned of odd line ends and bytes,
 * given a language by its path, coloured token by token and listed in an outline. Most tests are
 * tables of input and expected result, and the token and outline tests turn both sides into short
 * strings so that a failure can be read. The tokenizer works on one line at a time and carries its
 * state between lines in a bool passed by reference, so a text's lines have to go through it in
 * order. The outline is tested by itself and then as the contents of an opened document.
 */
#include "docs/code.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docs/open.h"

namespace {

// Each line's text holds its own number counted from 1, so a page's text shows which lines it
// took. The last line ends in a line feed too, and that must not count as one more line: 60 lines
// give one page, not two.
std::string numbered_lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "x" + std::to_string(i) + "\n";
  return s;
}

TEST(DocCode, PagesOfSixtyLines) {
  const struct {
    int lines;
    // The expected labels also give the number of pages, so 125 lines need three.
    std::vector<std::string> labels;
  } cases[] = {
      {1, {"Lines 1-1"}},
      {60, {"Lines 1-60"}},
      {61, {"Lines 1-60", "Lines 61-61"}},
      {125, {"Lines 1-60", "Lines 61-120", "Lines 121-125"}},
  };
  for (const auto& c : cases) {
    const Document doc = doc_open(numbered_lines(c.lines), "main.cpp", 80);
    EXPECT_EQ(doc.error, "");
    EXPECT_EQ(doc.kind, "Code");
    EXPECT_EQ(doc.language, "cpp");
    // Stops the test on a wrong count, since the loop below indexes the labels by page.
    ASSERT_EQ(doc.pages.size(), c.labels.size()) << c.lines;
    for (size_t p = 0; p < doc.pages.size(); ++p) {
      const DocPage& page = doc.pages[p];
      EXPECT_EQ(page.label, c.labels[p]);
      EXPECT_TRUE(page.code);
      EXPECT_EQ(page.first_line, static_cast<int>(p) * 60 + 1);
      // The page starts with its first line and ends with its last, no "\n" after it.
      EXPECT_EQ(page.text.substr(0, page.text.find('\n')), "x" + std::to_string(page.first_line));
      EXPECT_NE(page.text.back(), '\n');
    }
  }
}

TEST(DocCode, LineEndsAndBadBytes) {
  // CRLF and a lone CR end lines; a BOM goes; invalid UTF-8 is replaced.
  const Document doc = doc_open("\xEF\xBB\xBFint a;\r\nint b;\rchar c = '\xff';\n", "a.c", 80);
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_EQ(doc.pages[0].label, "Lines 1-3");
  // The 14 bytes are two lines of seven, "int a;" and "int b;" each with one line feed. Starting
  // at "int" shows that the three BOM bytes are gone, and the CRLF must not leave an empty line
  // behind.
  EXPECT_EQ(doc.pages[0].text.substr(0, 14), "int a;\nint b;\n");
  EXPECT_EQ(doc.pages[0].text.find('\r'), std::string::npos);
  EXPECT_EQ(doc.pages[0].text.find('\xff'), std::string::npos);

  // A page whose last line is empty keeps it: "\n\n" at its end.
  std::string blank_60th = numbered_lines(59) + "\n" + "x61\n";
  // 59 numbered lines, an empty 60th and "x61" make 61 lines, so the empty line is the last one of
  // the first page.
  const Document blank = doc_open(blank_60th, "a.py", 80);
  ASSERT_EQ(blank.pages.size(), 2u);
  // Line feeds put only between the 60 lines would end the page in "x59\n", which reads like 59
  // lines with a closed last one. The second line feed keeps the empty line countable.
  EXPECT_EQ(blank.pages[0].text.substr(blank.pages[0].text.size() - 5), "x59\n\n");
  EXPECT_EQ(blank.pages[1].text, "x61");
}

// The extension is matched whatever its case ("a.HPP", "a.R"), "a.h" counts as C++ while "a.c" is
// C, and a name that is only a dot and letters, ".py", has no extension.
TEST(DocCode, LanguageFromExtension) {
  const struct {
    const char* path;
    const char* language;
  } cases[] = {
      {"a.c", "c"},           {"a.h", "cpp"},         {"a.HPP", "cpp"},          {"src/a.cc", "cpp"},
      {"a.cs", "csharp"},     {"A.java", "java"},     {"a.mjs", "javascript"},   {"a.ts", "typescript"},
      {"a.py", "python"},     {"a.rb", "ruby"},       {"a.go", "go"},            {"a.rs", "rust"},
      {"a.php", "php"},       {"a.swift", "swift"},   {"a.kt", "kotlin"},        {"a.sql", "sql"},
      {"a.sh", "shell"},      {"a.bash", "shell"},    {"a.ps1", "powershell"},   {"a.lua", "lua"},
      {"a.R", "r"},           {"a.m", "objc"},        {"a.scala", "scala"},      {"a.json", "json"},
      {"a.yml", "yaml"},      {"a.yaml", "yaml"},     {"a.toml", "toml"},        {"a.xml", "xml"},
      {"a.css", "css"},       {"a.txt", ""},          {"a.md", ""},              {"noext", ""},
      {".py", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(code_language_from_extension(c.path), c.language) << c.path;
    // The document kind and the language have to agree: a path is code exactly when it has a
    // language. A language added to one lookup but not the other fails here.
    EXPECT_EQ(doc_kind_from_extension(c.path) == kDocCode, *c.language != '\0') << c.path;
  }
}

// Tokens written as "kind:text" for readable failures.
std::vector<std::string> tokens(std::string_view line, const char* language, bool& in_block) {
  std::vector<std::string> out;
  // End of the token before. Tokens must come in order, not overlap, not be empty and stay inside
  // the line; gaps are allowed, as plain names and operators get no token.
  int last_end = 0;
  for (const CodeToken& t : code_tokenize_line(line, language, in_block)) {
    EXPECT_GE(t.start, last_end) << line;
    EXPECT_GT(t.length, 0) << line;
    EXPECT_LE(static_cast<size_t>(t.start + t.length), line.size()) << line;
    last_end = t.start + t.length;
    out.push_back(std::string(1, t.kind) + ":" + std::string(line.substr(t.start, t.length)));
  }
  return out;
}

TEST(DocCode, TokenizerLines) {
  using V = std::vector<std::string>;
  // In the wanted strings k marks keywords and tag names, n numbers, s strings, c comments and p
  // directives, decorators and attributes. Several rows hold lookalikes: the digit in "x1" is no
  // number, a Rust lifetime 'a is no string, "$#" in shell starts no comment, and the apostrophe
  // in XML text opens nothing. The minus of -1.5 is left out, but the unit of 10px is kept. An
  // unknown language still gets strings and numbers, but no comments.
  const struct {
    const char* language;
    const char* line;
    V want;
  } cases[] = {
      {"cpp", "int x = 0x1Fu + 3.5e-2f; // sum", {"k:int", "n:0x1Fu", "n:3.5e-2f", "c:// sum"}},
      {"cpp", "#include <vector>", {"p:#include"}},
      {"cpp", "auto s = \"a \\\" // b\"; /* c */ return;", {"k:auto", "s:\"a \\\" // b\"", "c:/* c */", "k:return"}},
      {"cpp", "char c = '\\''; x1 = 2;", {"k:char", "s:'\\''", "n:2"}},
      {"python", "def f(x): return 'it''s' # note", {"k:def", "k:return", "s:'it'", "s:'s'", "c:# note"}},
      {"python", "@cache", {"p:@cache"}},
      {"python", "s = \"\"\"one line\"\"\" + 1", {"s:\"\"\"one line\"\"\"", "n:1"}},
      {"javascript", "const t = `a ${b}` // x", {"k:const", "s:`a ${b}`", "c:// x"}},
      {"go", "func main() { s := `raw` }", {"k:func", "s:`raw`"}},
      {"rust", "fn f<'a>(x: &'a str) -> char { 'z' }", {"k:fn", "s:'z'"}},
      {"rust", "#[derive(Debug)] struct P;", {"p:#[derive(Debug)]", "k:struct"}},
      {"sql", "SELECT name FROM t -- all", {"k:SELECT", "k:FROM", "c:-- all"}},
      {"shell", "echo $# \"#x\" # done", {"s:\"#x\"", "c:# done"}},
      {"lua", "local n = 1 -- one", {"k:local", "n:1", "c:-- one"}},
      {"xml", "<a href=\"x\">don't</a>", {"k:a", "s:\"x\"", "k:a"}},
      {"json", "{\"k\": [true, -1.5, null]}", {"s:\"k\"", "k:true", "n:1.5", "k:null"}},
      {"css", "a { margin: 10px; } /* c */", {"n:10px", "c:/* c */"}},
      {"cpp", "\"unclosed \\", {"s:\"unclosed \\"}},
      {"nosuch", "x = 'a' 12 // no", {"s:'a'", "n:12"}},
      {"cpp", "", {}},
  };
  for (const auto& c : cases) {
    bool in_block = false;
    EXPECT_EQ(tokens(c.line, c.language, in_block), c.want) << c.language << ": " << c.line;
    // Even the unclosed string has to end with its line; only block comments and triple-quoted
    // strings may stay open, and here these all close.
    EXPECT_FALSE(in_block) << c.line;
  }
}

TEST(DocCode, BlockCommentsCarriedAcrossLines) {
  using V = std::vector<std::string>;
  struct Step {
    const char* line;
    V want;
    // The flag expected after this line, which is also what the next step starts with. An empty
    // line inside a block gives no token and leaves the block open.
    bool open_after;
  };
  const struct {
    const char* language;
    bool open_before;
    std::vector<Step> steps;
  } cases[] = {
      {"cpp", false,
       {{"int a; /* one", {"k:int", "c:/* one"}, true},
        {"", {}, true},
        {"two", {"c:two"}, true},
        {"three */ int b; /* x */", {"c:three */", "k:int", "c:/* x */"}, false},
        {"int c;", {"k:int"}, false}}},
      {"python", false,
       {{"x = '''doc", {"s:'''doc"}, true},
        {"# not a comment", {"s:# not a comment"}, true},
        {"end\"\"\" + 2", {"s:end\"\"\"", "n:2"}, false}}},
      {"xml", false, {{"<!-- a", {"c:<!-- a"}, true}, {"b --> <c/>", {"c:b -->", "k:c"}, false}}},
      {"lua", false, {{"--[[ a", {"c:--[[ a"}, true}, {"]] x = 1", {"c:]]", "n:1"}, false}}},
      {"powershell", false, {{"<# a", {"c:<# a"}, true}, {"#> $x", {"c:#>"}, false}}},
      // A language without block comments drops a flag carried in.
      {"ruby", true, {{"x = 1", {"n:1"}, false}}},
  };
  for (const auto& c : cases) {
    // Set once per case and then changed by each step, so the steps can't be reordered. It says
    // only that a block is open, not which mark opened it: the Python block begun with ''' ends at
    // """.
    bool in_block = c.open_before;
    for (const Step& s : c.steps) {
      EXPECT_EQ(tokens(s.line, c.language, in_block), s.want) << c.language << ": " << s.line;
      EXPECT_EQ(in_block, s.open_after) << c.language << ": " << s.line;
    }
  }
}

TEST(DocCode, Outline) {
  struct Entry {
    int level;
    std::string title;
    // Line number counted from 1, the line where the declaration starts: the C++ helper whose
    // parameters run over two lines is listed at 11, not at its brace on 13.
    int at;
  };
  // The texts mix in what must stay out of an outline: a def inside a docstring, a commented
  // function, C++ declarations that end in a semicolon, an if, and calls such as describe() that
  // open a brace. Members of a class get level 2, while a namespace adds no level, so Color and
  // Parser::name() stay at 1. Rust's "struct P;" is listed although it has no body.
  const struct {
    const char* language;
    const char* text;
    std::vector<Entry> want;
  } cases[] = {
      {"python",
       "import re\n\nclass Parser:\n    \"\"\"Reads.\n    def not_this\n    \"\"\"\n"
       "    def parse(self):\n        pass\n"
       "\nasync def main():\n    pass\n",
       {{1, "class Parser", 3}, {2, "def parse", 7}, {1, "def main", 10}}},
      {"cpp",
       "#include <x>\nclass Parser;\nclass Parser : public Base {\n public:\n  int parse(const char* s) {\n"
       "    if (s) {\n    }\n    call(s);\n  }\n};\nstatic int helper(int a,\n                  int b)\n{\n}\n"
       "int declared(int);\n/* void commented() {\n} */\nnamespace vd {\nenum class Color { red };\n"
       "std::string Parser::name() const {\n}\n}\n",
       {{1, "class Parser", 3}, {2, "parse()", 5}, {1, "helper()", 11}, {1, "namespace vd", 18},
        {1, "enum Color", 19}, {1, "Parser::name()", 20}}},
      {"java",
       "@Test\npublic final class App {\n  public static void main(String[] args) {\n  }\n}\n",
       {{1, "class App", 2}, {2, "main()", 3}}},
      {"javascript",
       "export default class View {\n  render(x) {\n    describe(\"a\", () => {\n    });\n  }\n}\n"
       "async function load() {\n}\n",
       {{1, "class View", 1}, {2, "render()", 2}, {1, "function load", 7}}},
      {"go", "func (p *Parser) Parse() error {\n}\ntype Parser struct {\n}\n",
       {{1, "func Parse", 1}, {1, "type Parser", 3}}},
      {"rust", "pub(crate) struct P;\nimpl<T> Display for P<T> {\n    pub fn fmt(&self) {}\n}\n",
       {{1, "struct P", 1}, {1, "impl Display for P<T>", 2}, {2, "fn fmt", 3}}},
      {"ruby", "module Util\n  def self.ready?\n  end\nend\n", {{1, "module Util", 1}, {2, "def self.ready?", 2}}},
      {"shell", "build() {\n  make\n}\nfunction clean {\n}\n", {{1, "build()", 1}, {1, "function clean", 4}}},
      {"sql", "create table if not exists users (id int);\n", {{1, "table users", 1}}},
      {"r", "area <- function(r) pi * r^2\n", {{1, "function area", 1}}},
      {"json", "{\"class\": 1}\n", {}},
  };
  for (const auto& c : cases) {
    const std::vector<TocEntry> toc = code_outline(c.text, c.language);
    // Both sides become strings such as "2 def parse @7", because the two entry types differ and
    // gtest can print strings. The page is left out here.
    std::vector<std::string> got, want;
    for (const TocEntry& e : toc) got.push_back(std::to_string(e.level) + " " + e.title + " @" + std::to_string(e.at));
    for (const Entry& e : c.want) want.push_back(std::to_string(e.level) + " " + e.title + " @" + std::to_string(e.at));
    EXPECT_EQ(got, want) << c.language;
  }
}

TEST(DocCode, OutlineIsTheContentsWithPagesAndCap) {
  std::string text = numbered_lines(70) + "class Parser:\n    def parse(self):\n        pass\n";
  const Document doc = doc_open(text, "p.py", 80);
  ASSERT_EQ(doc.toc.size(), 2u);
  EXPECT_EQ(doc.toc[0].title, "class Parser");
  EXPECT_EQ(doc.toc[0].at, 71);
  EXPECT_EQ(doc.toc[0].page, 1);
  EXPECT_EQ(doc.toc[1].level, 2);

  std::string many;
  // More functions than the outline may hold. A cap raised above 2100 needs a larger count here,
  // or the size can't reach it.
  for (int i = 0; i < 2100; ++i) many += "def f" + std::to_string(i) + "():\n";
  EXPECT_EQ(code_outline(many, "python").size(), kCodeOutlineCap);
}

}  // namespace
