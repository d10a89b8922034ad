/*
 * Works out what the reader draws from the arguments alone, so the results depend on no window or
 * stored state. A prose page is read by calling prose_walk_begin once and then prose_walk_next
 * until it returns false; the ProseWalk carries the position, the picture count and the blank-line
 * state between calls. Lines, headings and table cells come back as views into the caller's text,
 * which must outlive them. Marks and search hits become byte ranges in the same page text, so a
 * line's own range can be tested against them.
 */
#include "docs/screens/text_view_model.h"

#include <algorithm>

#include "core/text.h"
#include "docs/code.h"
#include "docs/screens/reader.h"

namespace {

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
char lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

size_t text_find_nocase(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return 0;
  if (needle.size() > haystack.size()) return std::string_view::npos;
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && lower(haystack[i + k]) == lower(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

// Copies each line, so the result outlives the text. A final newline adds no empty line: "a\n"
// gives one line, while "a\n\nb" gives three.
std::vector<std::string> text_split_lines(std::string_view text) {
  std::vector<std::string> lines;
  text_for_each_line(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

bool prose_heading(std::string_view t, std::string_view& shown) {
  shown = t;
  if (t.size() > kHeadingMaxBytes) return false;
  bool heading = t.starts_with("# ") || t.starts_with("## ") || t.starts_with("### ");
  // Without a "#" prefix, capitals decide: "PART 2" is a heading, "2024" isn't, having no capital.
  // Bytes outside ASCII count as neither capital nor small.
  if (!heading && t.size() >= 4) {
    bool capital = false;
    bool small = false;
    for (char c : t) {
      capital = capital || is_upper(c);
      small = small || is_lower(c);
    }
    heading = capital && !small;
  }
  if (!heading) return false;
  if (t.starts_with('#')) {
    // Strips every leading "#", also for a line that passed by its capitals: "## Part" shows
    // "Part" and "#1 TOP" shows "1 TOP".
    size_t n = 0;
    while (n < t.size() && t[n] == '#') ++n;
    shown = text_trim_view(t.substr(n));
  }
  return true;
}

void prose_table_cells(std::string_view t, std::vector<std::string_view>& cells) {
  cells.clear();
  if (!t.starts_with('|')) return;
  // Starts after the opening bar. "|a|b|" and "|a|b" both give the cells "a" and "b", and a lone
  // "|" gives none.
  size_t pos = 1;
  while (true) {
    const size_t bar = t.find('|', pos);
    if (bar == std::string_view::npos) {
      // A piece after the last "|" counts when the line doesn't end with one.
      if (pos < t.size()) cells.push_back(text_trim_view(t.substr(pos)));
      return;
    }
    cells.push_back(text_trim_view(t.substr(pos, bar - pos)));
    pos = bar + 1;
  }
}

bool prose_separator_row(const std::vector<std::string_view>& cells) {
  if (cells.empty()) return false;
  for (std::string_view c : cells) {
    if (c.empty()) return false;
    for (char ch : c)
      if (ch != ' ' && ch != '\t' && ch != '-' && ch != ':') return false;
  }
  return true;
}

ProseWalk prose_walk_begin(std::string_view text, int32_t pictures) {
  ProseWalk w;
  w.text = text;
  w.trimmed = text_trim_view(text);
  w.pictures = std::max(pictures, 0);
  return w;
}

bool prose_walk_next(ProseWalk& w, ProseItem& item) {
  const std::string_view text = w.text;
  auto line_at = [&](size_t start, size_t& end, size_t& next) {
    const size_t nl = text.find('\n', start);
    end = nl == std::string_view::npos ? text.size() : nl;
    next = nl == std::string_view::npos ? text.size() : nl + 1;
    return text.substr(start, end - start);
  };

  while (w.pos < text.size()) {
    const size_t start = w.pos;
    size_t end = 0, next = 0;
    const std::string_view line = line_at(start, end, next);
    const std::string_view t = text_trim_view(line);

    if (t.starts_with('|')) {
      // Counted apart from item.rows.size(), because a reused item still holds the previous
      // table's rows. Their vectors are refilled in place and the surplus is cut by the resize
      // below.
      size_t used = 0;  // rows kept in item.rows
      int32_t columns = 0;
      size_t table_end = end;
      size_t q = start;
      while (q < text.size()) {
        size_t le = 0, ln = 0;
        const std::string_view tt = text_trim_view(line_at(q, le, ln));
        if (!tt.starts_with('|')) break;
        if (item.rows.size() <= used) item.rows.emplace_back();
        prose_table_cells(tt, item.rows[used]);
        // A separator row doesn't advance `used`, so the next row overwrites its slot.
        if (!prose_separator_row(item.rows[used])) {
          columns = std::max(columns, static_cast<int32_t>(item.rows[used].size()));
          ++used;
        }
        table_end = le;
        q = ln;
      }
      // Zero columns (only separator rows or bare bars) or more than 63 fail here. w.pos hasn't
      // moved yet, so the code below can still take the first line alone.
      if (columns >= 1 && columns <= kSheetMaxColumns) {
        item.rows.resize(used);
        item.kind = ProseKind::table;
        item.start = start;
        item.end = table_end;
        item.columns = columns;
        item.shown = {};
        w.pos = q;
        w.after_blank = false;
        return true;
      }
      // Not a table: this line is an ordinary one, and the next is looked at on its own.
    }

    // Moves on before the line is classified, so that the `continue` for repeated blank lines
    // can't loop forever.
    w.pos = next;
    item.start = start;
    item.end = end;
    // Once the page's pictures are used up, a further marker is no longer a picture and falls
    // through to the heading and text cases.
    if (t.starts_with("[Picture") && w.pictures_used < w.pictures && epub_is_picture_marker(t)) {
      item.kind = ProseKind::picture;
      item.picture = w.pictures_used++;
      item.big = w.pictures == 1 && w.trimmed == t;
      item.shown = line;
      w.after_blank = false;
      return true;
    }
    if (t.empty()) {
      // after_blank starts false, so blank lines at the top of the page give a gap too. The gap's
      // range covers just the first blank line of the run.
      if (w.after_blank) continue;
      w.after_blank = true;
      item.kind = ProseKind::gap;
      item.shown = {};
      return true;
    }
    w.after_blank = false;
    std::string_view shown;
    if (prose_heading(t, shown)) {
      item.kind = ProseKind::heading;
      item.shown = shown;
    } else {
      item.kind = ProseKind::text;
      item.shown = line;
    }
    return true;
  }
  return false;
}

int32_t sheet_column_count(const std::vector<std::vector<std::string>>& rows) {
  size_t longest = 0;
  for (const auto& row : rows) longest = std::max(longest, row.size());
  return static_cast<int32_t>(std::min<size_t>(longest, kSheetMaxColumns));
}

std::string sheet_column_title(const std::vector<std::vector<std::string>>& rows, int32_t column) {
  if (column >= 0 && !rows.empty() && static_cast<size_t>(column) < rows[0].size() && !rows[0][column].empty())
    return text_one_line(rows[0][column], kSheetTitleBytes);
  // Letters repeat after 26 columns: column 25 is "Z", 26 is "A" again.
  const int32_t i = std::max(column, 0);
  return std::string(1, static_cast<char>('A' + i % 26));
}

int32_t sheet_row_number(int32_t row) { return row + 1; }

// The result points into either `cell` or `scratch`, so it holds only while both are left
// unchanged.
std::string_view sheet_cell_shown(std::string_view cell, size_t n, std::string& scratch) {
  if (cell.size() <= n && cell.find_first_of("\t\n\r") == std::string_view::npos) return cell;
  scratch = text_one_line(cell, n);
  return scratch;
}

std::string_view picture_caption(std::string_view marker_line) {
  const std::string_view t = text_trim_view(marker_line);
  // "[Picture: " is 10 bytes and the closing "]" one more. "[Picture: map]" has 14 bytes, so 3 are
  // taken from offset 10: "map".
  if (t.size() <= 11) return {};
  return t.substr(10, t.size() - 11);
}

// Width is settled first, then both sides shrink if the height is over the limit. For 1000 x 2000
// pixels, avail 500, zoom 1, not big, work_height 800: width 500 gives height 1000, over the limit
// of 480, so the result is 240 x 480.
PictureSize picture_display_size(int tw, int th, float avail, float zoom, bool big, float work_height) {
  if (tw <= 0 || th <= 0) return {};
  const float limit = std::max((big ? 0.85f : 0.6f) * work_height, 0.0f);
  const float factor = big ? 1.0f : 0.9f;
  PictureSize s;
  s.width = std::max(std::min(avail, factor * zoom * static_cast<float>(tw)), 0.0f);
  s.height = static_cast<float>(th) * s.width / static_cast<float>(tw);
  if (s.height > limit) {
    s.width *= limit / s.height;
    s.height = limit;
  }
  return s;
}

std::vector<MarkRange> page_mark_ranges(const std::vector<json>& marks, int32_t page, std::string_view text) {
  std::vector<MarkRange> ranges;
  for (const json& m : marks) {
    if (json_get_int(m, "page", -1) != page) continue;
    const std::string quote_text = json_get_string(m, "quote");
    const std::string_view quote = text_trim_view(quote_text);
    if (quote.empty()) continue;
    const size_t at = text_find_nocase(text, quote);
    if (at == std::string_view::npos) continue;
    MarkRange r;
    r.start = at;
    // The match compares byte for byte, so the range in the text is as long as the quote.
    r.end = at + quote.size();
    r.color = std::clamp(json_get_int(m, "color", 0), 0, 4);
    r.id = json_get_string(m, "id");
    ranges.push_back(std::move(r));
  }
  return ranges;
}

PageSpans page_search_spans(const std::vector<SearchHit>& hits, int32_t current, int32_t page) {
  PageSpans out;
  for (size_t i = 0; i < hits.size(); ++i) {
    if (hits[i].page != page) continue;
    // Points into `hits`, which must stay alive and unchanged while the result is used. A later
    // hit on the page replaces an earlier one.
    out.spans = &hits[i].spans;
    out.selected = static_cast<int64_t>(i) == current;
  }
  return out;
}

bool span_overlaps_line(const std::vector<SearchSpan>& spans, size_t start, size_t end) {
  for (const SearchSpan& sp : spans) {
    // Negative values are skipped before the casts, which would turn them into huge offsets.
    if (sp.start < 0 || sp.length < 0) continue;
    const size_t s0 = static_cast<size_t>(sp.start);
    if (ranges_overlap(start, end, s0, s0 + static_cast<size_t>(sp.length))) return true;
  }
  return false;
}

bool code_comment_state_before(const Document& doc, int32_t page) {
  bool in_comment = false;
  // A negative page counts as 0 and one past the end as all pages. Every earlier line is tokenized
  // just for its effect on in_comment, so the cost grows with the page number.
  const size_t n = std::min(static_cast<size_t>(std::max(page, 0)), doc.pages.size());
  for (size_t i = 0; i < n; ++i)
    text_for_each_line(doc.pages[i].text,
                       [&](std::string_view line) { code_tokenize_line(line, doc.language, in_comment); });
  return in_comment;
}
