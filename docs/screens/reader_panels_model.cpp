/*
 * Works out what the reader's side panels and its document dialog show, from values handed in, and
 * draws nothing. For the contents, the first entry settles whether rows are compared by line or by
 * page, and the key from outline_filter_key picks the rows that outline_shown_rows lists. For the
 * pages panel, the grid comes first, since its cell width feeds the thumbnail box and its cell
 * height the scroll offset. The dialog's rows take page count and picture mode from the reader's
 * own functions, so they agree with the view.
 */
#include "docs/screens/reader_panels_model.h"

#include <algorithm>
#include <cstdio>

#include "core/text.h"
#include "docs/code.h"
#include "docs/screens/reader.h"
#include "docs/screens/text_view_model.h"
#include "ui/translate.h"

namespace {

constexpr size_t kAboutValueBytes = 300;
constexpr double kMegabyte = 1048576.0;

}  // namespace

// ---- contents

bool contents_is_outline(const std::vector<TocEntry>& toc) { return !toc.empty() && toc.front().at >= 1; }

int32_t contents_current(const std::vector<TocEntry>& toc, int32_t page) {
  const bool outline = contents_is_outline(toc);
  const int64_t middle = static_cast<int64_t>(page) * kCodeLinesPerPage + 31;
  // From the end: the first match is the last one in list order.
  for (size_t i = toc.size(); i-- > 0;) {
    const TocEntry& e = toc[i];
    if (outline ? e.at <= middle : e.page <= page) return static_cast<int32_t>(i);
  }
  return -1;
}

// Level 1 and anything below it give 0, level 3 gives 2, level 9 stops at 5.
int32_t contents_indent_steps(int32_t level) { return std::clamp(level - 1, 0, 5); }

bool contents_chapter_semibold(int32_t level) { return level <= 1; }

bool outline_title_semibold(std::string_view title) {
  // The blank ending each word keeps a title such as "classify" from matching; case matters too.
  static constexpr std::string_view kTypes[] = {"class ", "struct ", "namespace ", "interface ",
                                                "enum ",  "module ", "impl "};
  return std::any_of(std::begin(kTypes), std::end(kTypes),
                     [title](std::string_view t) { return title.starts_with(t); });
}

// Trimming turns a filter of blanks only into an empty key, which shows every row.
std::string outline_filter_key(std::string_view typed) { return text_lower(text_trim_view(typed)); }

void outline_shown_rows(const std::vector<TocEntry>& toc, std::string_view filter_key, std::vector<int32_t>& out) {
  out.clear();
  for (size_t i = 0; i < toc.size(); ++i)
    if (filter_key.empty() || text_find_nocase(toc[i].title, filter_key) != std::string_view::npos)
      out.push_back(static_cast<int32_t>(i));
}

// ---- pages

PagesGrid pages_panel_grid(bool pictures, bool narrow, float avail_width, float spacing_x, float font_size) {
  PagesGrid g;
  g.columns = pictures && narrow ? 3 : 1;
  // The gaps between columns come off first: 320 wide with 10 spacing and three columns leaves
  // (320 - 20) / 3 = 100 per cell.
  g.cell_width = (avail_width - static_cast<float>(g.columns - 1) * spacing_x) / static_cast<float>(g.columns);
  g.cell_height = pictures ? 1.32f * g.cell_width + font_size + 6 : 2 * font_size + 10;
  return g;
}

PageBox pages_thumbnail_box(float cell_width, PdfPageSize page) {
  // Missing sizes take the PdfPageSize defaults, because both sides are used as divisors below.
  const float w = page.width > 0 ? page.width : PdfPageSize{}.width;
  const float h = page.height > 0 ? page.height : PdfPageSize{}.height;
  const float max_h = 1.32f * cell_width - 6;
  const float max_w = cell_width - 12;
  if (max_w <= 0 || max_h <= 0) return PageBox{};  // a cell too narrow to hold a picture
  // Width is filled first, and height decides only when that overflows. A 112 cell allows 100 x
  // 141.84; a 600 x 1200 page would need 200 in height, so it becomes 70.92 x 141.84.
  if (max_w * h / w > max_h) return PageBox{max_h * w / h, max_h};
  return PageBox{max_w, max_w * h / w};
}

float pages_panel_scroll(const PagesGrid& grid, int32_t page, float spacing_y, float font_size) {
  const int32_t row = std::max(page, 0) / std::max(grid.columns, 1);
  // Page 7 in three columns is row 2. The first rows can give a negative offset, which is not
  // clamped here.
  return (grid.cell_height + spacing_y) * static_cast<float>(row) - 4 * font_size;
}

std::string_view page_first_line(std::string_view text) {
  const size_t start = text.find_first_not_of("\t\n\r ");
  if (start == std::string_view::npos) return {};
  const std::string_view rest = text.substr(start);
  // The result points into the caller's text and must not outlive it. Without a line feed the
  // whole rest is returned.
  return rest.substr(0, rest.find('\n'));
}

// ---- about this document

std::string about_size_text(double bytes) {
  char buf[48];
  // The unit is chosen before rounding, so 1,048,575 bytes read "1024 KB" and not "1.0 MB".
  if (bytes < kMegabyte)
    std::snprintf(buf, sizeof buf, "%.0f KB", bytes / 1024.0);
  else
    std::snprintf(buf, sizeof buf, "%.1f MB", bytes / kMegabyte);
  return buf;
}

std::string about_shown_as(const DocsScreenState& s) {
  // Tested before pdf_doc alone, because an open PDF satisfies both conditions when its pictures
  // are shown.
  if (reader_shows_page_pictures(s)) return std::string("Pages as they look (") + kPdfEngineName + ")";
  if (s.pdf_doc != 0) return "Text";
  return "Text pages";
}

std::vector<AboutRow> reader_about_rows(const DocsScreenState& s) {
  std::vector<AboutRow> rows;
  const Document& doc = s.doc;
  // The own flag marks values that come from the document, as opposed to the program's words and
  // counts.
  auto add = [&](std::string key, std::string value, bool own) {
    rows.push_back(AboutRow{std::move(key), text_one_line(value, kAboutValueBytes), own});
  };
  // A code file's language is its own name; the kind is the program's word.
  if (doc.language.empty())
    add("Kind", doc.kind, false);
  else
    add("Kind", tr_string(doc.kind) + " (" + doc.language + ")", true);
  add("Pages", std::to_string(reader_page_count(s)), false);
  add("Words", std::to_string(document_word_count(doc)), false);
  if (doc.info.is_object()) {
    for (auto it = doc.info.begin(); it != doc.info.end(); ++it) {
      const std::string& key = it.key();
      // These two already have rows above, made from the reader's own counts.
      if (key == "pages" || key == "words") continue;
      std::string shown = key;
      if (!shown.empty() && shown[0] >= 'a' && shown[0] <= 'z') shown[0] = static_cast<char>(shown[0] - 'a' + 'A');
      const json& v = it.value();
      // Only an integer size gets a unit; a size stored as anything else falls through to the
      // branches below.
      if (key == "size" && v.is_number_integer())
        add(std::move(shown), about_size_text(v.get<double>()), false);
      else if (v.is_string())
        add(std::move(shown), v.get<std::string>(), true);
      else
        add(std::move(shown), json_dump(v, -1), true);
    }
  }
  add("Shown as", about_shown_as(s), false);
  return rows;
}
