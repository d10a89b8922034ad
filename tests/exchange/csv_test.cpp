/*
 * Checks the splitting of CSV text into rows of cells and the joining of rows into text. Split
 * cases are tables that check() runs one by one, comparing all rows at once. The join test also
 * splits its own output again, so the two functions have to agree on quoting.
 */
#include "exchange/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<CsvRow>;

struct SplitCase {
  const char* name;
  std::string text;
  // 0 lets the splitter choose between tab, comma and semicolon; another byte is used as given.
  char separator;
  Rows rows;
};

void check(const std::vector<SplitCase>& cases) {
  for (const SplitCase& c : cases) {
    EXPECT_EQ(csv_split_rows(c.text, c.separator), c.rows) << c.name;
  }
}

}  // namespace

// A row goes away only if all its cells are blank, so ",,x" keeps its two empty cells. Outside
// quotes a carriage return is dropped even in mid-cell.
TEST(CsvSplit, LinesCellsAndBlankRows) {
  check({
      {"empty", "", 0, {}},
      {"only line ends, separators and blanks", "\r\n ,\t, \n,,\n\n  \r\n", 0, {}},
      {"crlf lines", "a,b\r\nc,d\r\n", 0, {{"a", "b"}, {"c", "d"}}},
      {"last line without a line end", "a,b\nc,d", 0, {{"a", "b"}, {"c", "d"}}},
      {"trailing separator gives an empty cell", "a,b,", 0, {{"a", "b", ""}}},
      {"blank line between rows", "a\n\n \t\nb", ',', {{"a"}, {"b"}}},
      {"cells are not trimmed", " a , b \n", ',', {{" a ", " b "}}},
      {"a blank row keeps its cells when one is not blank", ",,x\n", ',', {{"", "", "x"}}},
      {"carriage return dropped mid-cell", "a\rb,c\n", ',', {{"ab", "c"}}},
      {"given separator", "a;b,c\n", ';', {{"a", "b,c"}}},
      {"any byte as separator", "a|b\n", '|', {{"a", "b"}}},
  });
}

// A quote opens a quoted cell only as the cell's first byte. In "a"""b the doubled quote stands
// for one, the third closes the cell, and b is joined on: a"b.
TEST(CsvSplit, Quotes) {
  check({
      {"quoted cell with comma and blank", "\"x, y\",z", 0, {{"x, y", "z"}}},
      {"doubled quotes inside", "\"say \"\"hi\"\"\",b", ',', {{"say \"hi\"", "b"}}},
      {"closing quote is the first one not doubled", "\"a\"\"\"b,c", ',', {{"a\"b", "c"}}},
      {"line feed inside quotes stays in one cell", "\"a\nb\",c\nd", ',', {{"a\nb", "c"}, {"d"}}},
      {"carriage return inside quotes stays", "\"a\r\nb\"\r\n", ',', {{"a\r\nb"}}},
      {"text after the closing quote joins the cell", "\"ab\"c,d", ',', {{"abc", "d"}}},
      {"quote after the first byte is ordinary", "5\" screen,x", ',', {{"5\" screen", "x"}}},
      {"blank before the quote keeps it ordinary", " \"a,b\"", ',', {{" \"a", "b\""}}},
      {"unclosed quote runs to the end", "a,\"b\nc,d\n", ',', {{"a", "b\nc,d\n"}}},
      {"empty quoted cell", "\"\",x", ',', {{"", "x"}}},
      {"row of only quoted blanks is dropped", "\"  \",\"\"\nx", ',', {{"x"}}},
  });
}

// The first line with a separator outside quotes decides by the higher count. On a tie, tab goes
// before comma and comma before semicolon.
TEST(CsvSplit, DetectsTheSeparator) {
  check({
      {"title line does not decide", "Title\nq,a,b\n", 0, {{"Title"}, {"q", "a", "b"}}},
      {"tie between tab and comma goes to the tab", "a\tb,c\n", 0, {{"a", "b,c"}}},
      {"tie between semicolon and comma goes to the comma", "a;b,c\n", 0, {{"a;b", "c"}}},
      {"more semicolons", "a;b;c,d\n", 0, {{"a", "b", "c,d"}}},
      {"commas inside quotes are not counted", "\"a,b\";\"c,d\";e\n", 0, {{"a,b", "c,d", "e"}}},
      {"only the first line with a separator counts", "a;b\nc,d,e,f\n", 0, {{"a", "b"}, {"c,d,e,f"}}},
      // Splitting keeps these quotes as ordinary bytes, but to detection they
      // hide the semicolons.
      {"detection flips at every quote", "a\";b;c\"d,e\n", 0, {{"a\";b;c\"d", "e"}}},
      {"a line feed inside quotes does not stop detection", "\"a\nb\";c\n", 0, {{"a\nb", "c"}}},
      {"nothing to count gives the comma", "a b\n", 0, {{"a b"}}},
  });
}

// Commas, quotes and line end bytes call for quoting; blanks and tabs do not.
TEST(CsvJoin, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(csv_join_rows({}), "");
  const Rows rows = {{"a,b", "say \"x\"", ""}, {"plain", " blank ", "tab\there"}, {"line\nfeed", "cr\r"}};
  const std::string text = csv_join_rows(rows);
  EXPECT_EQ(text,
            "\"a,b\",\"say \"\"x\"\"\",\r\n"
            "plain, blank ,tab\there\r\n"
            "\"line\nfeed\",\"cr\r\"\r\n");
  EXPECT_EQ(csv_split_rows(text, ','), rows);
  const Rows first = {rows[0]};
  // Detection also finds the comma: the one inside "a,b" is hidden by quotes, but two stand
  // outside.
  EXPECT_EQ(csv_split_rows(csv_join_rows(first), 0), first);
}
