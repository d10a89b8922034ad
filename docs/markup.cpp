/*
 * Builds plain text from a stream of block and inline calls, then cuts it into pages. Breaks, item
 * prefixes and collapsed blanks are only noted in the MarkupWriter, and flush writes them later,
 * just before the next text, a line feed or a page break. Cell text gathers in rows and comes back
 * through markup_text as pipe lines when the outermost table ends. Begin and end calls have to be
 * paired, since open lists, headings and tables are tracked in the writer. Headings and page
 * breaks are kept as byte offsets, which markup_to_document maps to pages.
 */
#include "docs/markup.h"

#include <algorithm>

#include "core/text.h"
#include "docs/open.h"
#include "docs/package.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Appends with the cap; false once the text is full.
bool put(MarkupWriter& w, std::string_view s) {
  std::string& t = w.out.text;
  if (w.out.cut) return false;
  if (t.size() + s.size() > kMarkupTextCap) {
    // Only the room left is filled, and n moves back while it points inside a UTF-8 character, so
    // none is split: with 2 bytes of room and a 3-byte character n ends at 0.
    size_t n = kMarkupTextCap - t.size();
    while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    t.append(s.substr(0, n));
    w.out.cut = true;
    return false;
  }
  t.append(s);
  return true;
}

// Everything asked for before the next text: the pending line breaks (counting
// those already written), then the list item's prefix or a blank.
void flush(MarkupWriter& w) {
  std::string& t = w.out.text;
  const size_t page_start = w.out.breaks.empty() ? 0 : w.out.breaks.back();
  // At the start of a page the pending breaks are dropped, so no page opens with blank lines.
  if (w.pending > 0 && t.size() > page_start) {
    int have = 0;
    // Line feeds already at the end count towards the request: after a text ending in one, a blank
    // line adds just one more.
    for (size_t i = t.size(); i > page_start && have < 2 && t[i - 1] == '\n'; --i) ++have;
    while (have < w.pending) {
      put(w, "\n");
      ++have;
    }
    w.space = false;
  }
  w.pending = 0;
  if (!w.prefix.empty()) {
    put(w, w.prefix);
    w.prefix.clear();
    w.space = false;
  }
  if (w.space) {
    if (t.size() > page_start && t.back() != '\n' && t.back() != ' ') put(w, " ");
    w.space = false;
  }
}

// Trims all white space at the end but only line feeds in front, so the indent of a page's first
// line stays.
void trim_page(std::string& s) {
  while (!s.empty() && is_blank(s.back())) s.pop_back();
  size_t lead = 0;
  while (lead < s.size() && s[lead] == '\n') ++lead;
  s.erase(0, lead);
}

}  // namespace

std::string doc_one_line(std::string_view s, bool escape_bars) {
  std::string out;
  bool blank = false;
  for (const char c : s) {
    if (is_blank(c)) {
      // A run of blanks is noted only after some output and written only before a further
      // character, which trims both ends.
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    if (escape_bars && c == '|') out += '\\';
    out += c;
  }
  return out;
}

std::string doc_unix_lines(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r') {
      out += s[i];
    } else {
      out += '\n';
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    }
  }
  return out;
}

void markup_break(MarkupWriter& w, int lines) {
  // A pipe-table row has to stay on one line, so a break inside a cell becomes a blank.
  if (w.in_cell) {
    w.space = true;
    return;
  }
  // The first paragraph of a list item goes on the item's line.
  if (!w.prefix.empty()) return;
  // Requests don't add up: a blank line asked for by one block and a line break by the next give
  // one blank line.
  w.pending = std::max(w.pending, lines);
}

void markup_list_begin(MarkupWriter& w, unsigned first) {
  w.numbers.push_back(first);
  // The new list is already counted, so the outermost one gets a blank line before it and a nested
  // one only a line break.
  markup_break(w, w.numbers.size() > 1 ? 1 : 2);
}

void markup_list_end(MarkupWriter& w) {
  if (!w.numbers.empty()) w.numbers.pop_back();
  markup_break(w, w.numbers.empty() ? 2 : 1);
}

void markup_item(MarkupWriter& w) {
  if (w.in_cell) return;
  markup_break(w, 1);
  // Deep lists stop indenting.
  std::string prefix(std::min<size_t>(w.numbers.empty() ? 0 : w.numbers.size() - 1, 16) * 2, ' ');
  if (!w.numbers.empty() && w.numbers.back() > 0) {
    prefix += std::to_string(w.numbers.back()++) + ". ";
  } else {
    prefix += "- ";
  }
  // An item that gets no text leaves its prefix waiting, and the next item replaces it: no line is
  // written for it, though its number is used up.
  w.prefix = std::move(prefix);
}

void markup_item_label(MarkupWriter& w, std::string_view label) {
  if (label.empty()) {
    markup_item(w);
    return;
  }
  if (w.in_cell) return;
  markup_break(w, 1);
  std::string prefix(std::min<size_t>(w.numbers.empty() ? 0 : w.numbers.size() - 1, 16) * 2, ' ');
  // The list's own count isn't raised, so a later markup_item goes on from the last item it
  // numbered itself.
  prefix += utf8_truncate(label, 32);
  prefix += ' ';
  w.prefix = std::move(prefix);
}

std::string markup_counter(unsigned n, char style) {
  if ((style == 'i' || style == 'I') && n >= 1 && n <= 3999) {
    static constexpr std::pair<unsigned, const char*> parts[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    std::string out;
    for (const auto& [value, letters] : parts) {
      // Pairs such as 900 and 4 are in the table, so taking the largest part first is enough: 1994
      // gives "m", "cm", "xc", "iv".
      for (; n >= value; n -= value) out += letters;
    }
    if (style == 'I') {
      for (char& c : out) c = static_cast<char>(c - 32);
    }
    return out;
  }
  // a..z, then aa..zz and so on; past a few rounds the number itself.
  if ((style == 'a' || style == 'A') && n >= 1 && n <= 26 * 8) {
    // The letter repeats once per round: 28 gives 27 / 26 + 1 = 2 times the letter at 27 % 26 = 1,
    // so "bb".
    return std::string((n - 1) / 26 + 1, static_cast<char>((style == 'a' ? 'a' : 'A') + (n - 1) % 26));
  }
  return std::to_string(n);
}

void markup_note(MarkupWriter& w, std::string_view mark, std::string_view text) {
  if (w.out.cut) return;
  const std::string ref = "[" + std::string(mark) + "]";
  std::string line = ref;
  const std::string words = doc_one_line(text);
  if (!words.empty()) line += " " + words;
  // Waiting notes are counted now, so that room is left for them when the page ends. A note that
  // doesn't fit sets cut and leaves out its mark too.
  if (w.out.text.size() + w.notes_bytes + line.size() > kMarkupTextCap) {
    w.out.cut = true;
    return;
  }
  // The mark stays out of a heading's contents title.
  const std::string title = w.heading_text;
  markup_text(w, ref, false);
  if (w.heading) w.heading_text = title;
  w.notes_bytes += line.size();
  w.notes.push_back(std::move(line));
}

void markup_notes_end(MarkupWriter& w) {
  if (w.notes.empty() || w.in_cell || w.table_depth > 0 || w.heading) return;
  // A waiting prefix would make markup_break return early and put an item's mark before the first
  // note.
  w.prefix.clear();
  markup_break(w, 2);
  for (size_t i = 0; i < w.notes.size(); ++i) {
    if (i > 0) markup_break(w, 1);
    markup_text(w, w.notes[i], false);
  }
  w.notes.clear();
  w.notes_bytes = 0;
  markup_break(w, 2);
}

void markup_text(MarkupWriter& w, std::string_view s, bool collapse) {
  if (w.out.cut) return;
  if (w.in_cell) {
    // Cell text isn't in out.text until the table ends, so its bytes are counted apart to hold the
    // cap meanwhile.
    w.table_bytes += s.size() + 1;
    if (w.out.text.size() + w.table_bytes > kMarkupTextCap) {
      w.out.cut = true;
      return;
    }
    // Paragraphs and line breaks inside a cell become one blank.
    std::string& cell = w.rows.back().back();
    if (w.space && !cell.empty() && cell.back() != ' ' && !s.empty() && s.front() != ' ') cell += ' ';
    w.space = false;
    cell += s;
    return;
  }
  size_t i = 0;
  while (i < s.size()) {
    if (collapse && is_blank(s[i])) {
      w.space = true;
      if (w.heading && !w.heading_text.empty() && w.heading_text.back() != ' ') w.heading_text += ' ';
      while (i < s.size() && is_blank(s[i])) ++i;
      continue;
    }
    size_t end = i;
    if (collapse) {
      while (end < s.size() && !is_blank(s[end])) ++end;
    } else {
      end = s.size();
    }
    flush(w);
    // Taken after flush, so the offset is that of the title's first byte and not of the line
    // breaks before it.
    if (w.heading && w.heading_at == std::string::npos) w.heading_at = w.out.text.size();
    if (w.heading) w.heading_text.append(s.substr(i, end - i));
    if (!put(w, s.substr(i, end - i))) return;
    i = end;
  }
}

void markup_line_feed(MarkupWriter& w) {
  if (w.in_cell) {
    w.space = true;
    markup_text(w, " ", false);
    return;
  }
  flush(w);
  put(w, "\n");
  w.space = false;
}

void markup_page_break(MarkupWriter& w) {
  if (w.in_cell || w.table_depth > 0) return;
  // The notes go first, so they land on the page that refers to them.
  markup_notes_end(w);
  std::string& t = w.out.text;
  const size_t page_start = w.out.breaks.empty() ? 0 : w.out.breaks.back();
  // A break before any text of the page starts no new page.
  if (text_trim(std::string_view(t).substr(page_start)).empty()) return;
  // The text read whole (an EPUB chapter) still has the pages apart.
  w.pending = 2;
  w.prefix.clear();
  flush(w);
  // The offset lies after the blank line, so the new page starts at its own text and flush counts
  // no line feeds of the page before.
  w.out.breaks.push_back(t.size());
  w.space = false;
}

void markup_heading_begin(MarkupWriter& w, int level) {
  markup_break(w, 2);
  if (w.in_cell || w.heading) return;
  w.heading = std::clamp(level, 1, 6);
  w.heading_at = std::string::npos;
  w.heading_text.clear();
}

void markup_heading_end(MarkupWriter& w) {
  if (w.heading) {
    std::string title = text_trim(w.heading_text);
    // A heading without text, or one reached by the cut, gets no contents entry.
    if (!title.empty() && w.heading_at != std::string::npos && !w.out.cut) {
      w.out.headings.push_back({w.heading, std::move(title), w.heading_at});
    }
    w.heading = 0;
    w.heading_text.clear();
  }
  markup_break(w, 2);
}

void markup_table_begin(MarkupWriter& w) {
  if (w.table_depth++ > 0) return;
  markup_break(w, 2);
  w.rows.clear();
  w.table_bytes = 0;
}

void markup_row_begin(MarkupWriter& w) {
  if (w.table_depth != 1) return;
  w.in_cell = false;
  w.rows.emplace_back();
}

void markup_cell_begin(MarkupWriter& w) {
  if (w.table_depth != 1) {
    // Cells of a nested table run into the outer cell's text; the blank keeps neighbouring ones
    // apart.
    if (w.in_cell) markup_text(w, " ", false);
    return;
  }
  if (w.rows.empty()) w.rows.emplace_back();
  w.rows.back().emplace_back();
  w.in_cell = true;
}

void markup_cell_end(MarkupWriter& w) {
  if (w.table_depth == 1) w.in_cell = false;
}

void markup_table_end(MarkupWriter& w) {
  if (w.table_depth == 0 || --w.table_depth > 0) return;
  // Has to be cleared before the lines are written, or markup_text would put them back into the
  // rows.
  w.in_cell = false;
  size_t columns = 0;
  // Shorter rows are filled up to the longest: one cell "a" in a table of three columns gives "| a
  // | | |".
  for (const auto& row : w.rows) columns = std::max(columns, row.size());
  bool first = true;
  for (const auto& row : w.rows) {
    if (row.empty()) continue;
    std::string line = "|";
    for (size_t c = 0; c < columns; ++c) {
      const std::string cell = c < row.size() ? doc_one_line(row[c], true) : std::string();
      line += cell.empty() ? " |" : " " + cell + " |";
    }
    markup_break(w, 1);
    markup_text(w, line, false);
    // The first row that has cells becomes the header, since a pipe table needs the rule line
    // below one.
    if (first) {
      std::string rule = "|";
      for (size_t c = 0; c < columns; ++c) rule += " --- |";
      markup_break(w, 1);
      markup_text(w, rule, false);
      first = false;
    }
  }
  w.rows.clear();
  markup_break(w, 2);
}

void markup_to_document(Document& doc, const MarkupText& m) {
  const std::string_view text = m.text;
  std::vector<size_t> starts;
  if (!m.breaks.empty()) {
    starts.push_back(0);
    for (const size_t b : m.breaks) {
      // Skips repeated breaks and one at the very end, which would make empty pages, and keeps the
      // starts rising for the search below.
      if (b > starts.back() && b < text.size()) starts.push_back(b);
    }
  } else {
    for (size_t at = 0; at < text.size(); at = doc_text_page_end(text, at)) starts.push_back(at);
  }
  if (starts.empty()) starts.push_back(0);
  const size_t first = doc.pages.size();
  size_t end_of_kept = text.size();
  // The Document may hold pages already; the cap is for all of them together.
  const size_t room = kDocPageCap > first ? kDocPageCap - first : 0;
  if (starts.size() > room) {
    // The kept text ends where the first dropped page starts: with room for 2 and starts 0, 100,
    // 250 it ends at 250.
    end_of_kept = room < starts.size() ? starts[room] : text.size();
    starts.resize(room);
    doc_note_pages_cut(doc);
  }
  for (size_t i = 0; i < starts.size(); ++i) {
    const size_t end = i + 1 < starts.size() ? starts[i + 1] : end_of_kept;
    DocPage p;
    p.label = "Page " + std::to_string(doc.pages.size() + 1);
    p.text = std::string(text.substr(starts[i], end - starts[i]));
    trim_page(p.text);
    doc.pages.push_back(std::move(p));
  }
  for (const MarkupHeading& h : m.headings) {
    // Headings are in text order, so the first one past the kept text ends the loop. With no room
    // for a page there is nothing to point at.
    if (starts.empty() || h.at >= end_of_kept) break;
    // The page is the last one starting at or before the heading: with starts 0, 100, 250 a
    // heading at 100 is on page 1, one at 99 on page 0.
    const size_t page = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), h.at) - starts.begin()) - 1;
    TocEntry t;
    t.level = h.level;
    t.title = h.title;
    t.page = static_cast<int>(first + page);
    doc.toc.push_back(std::move(t));
  }
  if (!m.title.empty()) doc.info["title"] = m.title;
  if (m.cut) doc.notes.push_back("The text was cut at 64 MB; the rest of the file isn't shown.");
}
