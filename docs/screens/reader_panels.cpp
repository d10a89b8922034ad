// The reader's side panels drawn here: the contents (chapters or a code
// outline), the pages and the search results.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "docs/screens/reader.h"
#include "docs/screens/reader_panels_model.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// A click that moves the reader: in the narrow layout the page shows again.
void panel_go_to_page(DocsScreenState& s, int32_t page) {
  reader_go_to_page(s, page);
  // Panel 0 is no side panel, which leaves the narrow window to the page.
  if (ui_is_narrow()) s.panel = 0;
}

ImU32 disabled_text_u32() { return ImGui::GetColorU32(ImGuiCol_TextDisabled); }

// A selectable row of the given width labelled with the document's own text
// (never translated, cut with "..." to the row), semibold when asked.
bool own_text_row(const std::string& title, bool selected, float width, bool semibold) {
  // Taken before the selectable, which moves the cursor to the next line.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The label is the same for each row, so the caller has to push an ID of its own around the
  // call.
  const bool clicked = ImGui::Selectable("##e", selected, ImGuiSelectableFlags_None, ImVec2(width, 0));
  const ThemeColors& theme = ui_theme();
  tr_limit_to_labels(nullptr, nullptr);
  ui_text_ellipsis(ImGui::GetWindowDrawList(), ui_font(semibold ? 1 : 0), ImGui::GetFontSize(), at, at.x + width,
                   ui_color_u32(theme.text), title.c_str());
  tr_unlimit();
  return clicked;
}

// Draws the chapters as indented rows, with the one holding the current page selected. Only rows
// in view are built. The clipper measures the height from the first row, so all rows have to be
// equally high.
void chapter_rows(DocsScreenState& s) {
  const std::vector<TocEntry>& toc = s.doc.toc;
  const int32_t current = contents_current(toc, s.page);
  const float step = ui_em(0.9f);
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(toc.size()));
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const TocEntry& e = toc[static_cast<size_t>(i)];
      ImGui::PushID(i);
      // The indent comes before the row's width is measured, so a deeper title gets a narrower row
      // that still ends at the panel's edge.
      ImGui::SetCursorPosX(ImGui::GetCursorPosX() + static_cast<float>(contents_indent_steps(e.level)) * step);
      const bool clicked =
          own_text_row(e.title, i == current, ImGui::GetContentRegionAvail().x, contents_chapter_semibold(e.level));
      // Pages are counted from 0 inside and from 1 on the screen. The test refers to the last
      // item, so it has to follow the row directly.
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("Page %d", e.page + 1);
      if (clicked) panel_go_to_page(s, e.page);
      ImGui::PopID();
    }
  }
}

// Draws a code outline with a filter box above and line numbers at the right. `shown` holds
// indices into the contents, so each row is looked up through it, and the selection and the ID use
// the contents index rather than the row number. A row therefore keeps its ID while the filter
// changes.
void outline_rows(App& app, DocsScreenState& s) {
  const std::vector<TocEntry>& toc = s.doc.toc;
  ImGui::SetNextItemWidth(-FLT_MIN);
  char hint[64];
  ui_input_string("##of", icon_text(hint, Icon::outline_filter, "Functions, classes..."), s.outline_filter);
  const std::string filter = outline_filter_key(s.outline_filter);
  // With a filter typed no row is marked as current; -1 equals no index.
  const int32_t current = filter.empty() ? contents_current(toc, s.page) : -1;
  // The rows shown, kept from frame to frame so that a frame doesn't allocate them.
  static std::vector<int32_t> shown;
  // Filled again on each frame, so it follows both the filter and a change of document.
  outline_shown_rows(toc, filter, shown);
  if (shown.empty()) {
    ui_text_wrapped_colored(ui_muted_color(), "Nothing called that.");
    return;
  }
  const float step = ui_em(0.8f);
  // Room for five digits, the same width that "%5d" pads to below.
  const float number_width = ImGui::CalcTextSize("00000").x;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(shown.size()));
  while (clipper.Step()) {
    for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
      const int32_t i = shown[static_cast<size_t>(r)];
      const TocEntry& e = toc[static_cast<size_t>(i)];
      ImGui::PushID(i);
      // Measured before the indent, so the numbers of all levels end in one column.
      const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
      // Filtered rows are drawn flat, since the parent that would explain an indent may not be
      // among them.
      if (filter.empty())
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + static_cast<float>(contents_indent_steps(e.level)) * step);
      const float y = ImGui::GetCursorScreenPos().y;
      // Leaves the number's room free and stays at least 1 in a very narrow panel, because ImGui
      // gives sizes of zero or less a meaning of their own.
      const float width = std::max(ImGui::GetContentRegionAvail().x - number_width, 1.0f);
      if (own_text_row(e.title, i == current, width, outline_title_semibold(e.title))) {
        panel_go_to_page(s, e.page);
        // The page alone doesn't show where the entry is, so its line is also flashed for 2.5
        // seconds from now.
        s.flash_line = e.at;
        s.flash_until = app.app_time + 2.5;
      }
      char number[16];
      // Padded on the left to five places: 42 is written with three blanks before it.
      std::snprintf(number, sizeof number, "%5d", e.at);
      dl->AddText(ImVec2(right - number_width, y), disabled_text_u32(), number);
      ImGui::PopID();
    }
  }
}

}  // namespace

void reader_contents_panel(App& app, DocsScreenState& s) {
  ui_section_label("Contents");
  if (s.doc.toc.empty()) {
    ui_text_wrapped_colored(ui_muted_color(), "This document has no contents. Pages lists every page.");
    return;
  }
  // The contents themselves decide the form: a code outline gets the filter and line numbers,
  // other documents get chapters.
  if (contents_is_outline(s.doc.toc))
    outline_rows(app, s);
  else
    chapter_rows(s);
}

// Shows the pages as a grid of thumbnails, or as cells with a label and first line when there are
// no page pictures. Each cell is one selectable of fixed size with its content painted over it, so
// the grid can be clipped by whole rows.
void reader_pages_panel(DocsScreenState& s) {
  ui_section_label("Pages");
  const int32_t n = reader_page_count(s);
  const bool pictures = reader_shows_page_pictures(s);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float font = ImGui::GetFontSize();
  const PagesGrid grid =
      pages_panel_grid(pictures, ui_is_narrow(), ImGui::GetContentRegionAvail().x, style.ItemSpacing.x, font);
  const float w = grid.cell_width, h = grid.cell_height;
  // Scrolls to the current page once, then leaves the scrolling to the student. The flag has to be
  // cleared elsewhere before this can happen again.
  if (s.panel == 2 && !s.pages_panel_scrolled) {
    ImGui::SetScrollY(std::max(pages_panel_scroll(grid, s.page, style.ItemSpacing.y, font), 0.0f));
    s.pages_panel_scrolled = true;
  }

  const ThemeColors& theme = ui_theme();
  const ImU32 accent = ui_color_u32(ui_accent_color());
  const ImU32 muted = ui_color_u32(theme.text_muted);
  const ImU32 border = ui_color_u32(theme.border);
  const float framebuffer_scale = ImGui::GetIO().DisplayFramebufferScale.x;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  PdfEngine& engine = pdf_engine();
  const int32_t columns = grid.columns;
  ImGuiListClipper clipper;
  // Rounded up so that a part-filled last row counts: 10 pages in 3 columns give 12 / 3 = 4 rows.
  clipper.Begin((n + columns - 1) / columns, h + style.ItemSpacing.y);
  while (clipper.Step()) {
    for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
      for (int32_t c = 0; c < columns; ++c) {
        // Row 2, column 1 of 3 columns is page index 7, shown as 8.
        const int32_t i = row * columns + c;
        // The last row may have fewer pages than columns.
        if (i >= n) break;
        if (c > 0) ImGui::SameLine();
        ImGui::PushID(i);
        const ImVec2 cell = ImGui::GetCursorScreenPos();
        const bool current = i == s.page;
        // Comes first so that the thumbnail lies over the selection colour. The click only changes
        // state, so the rest of the cell can still be drawn.
        if (ImGui::Selectable("##p", current, ImGuiSelectableFlags_None, ImVec2(w, h))) panel_go_to_page(s, i);
        const PageBox box = pictures ? pages_thumbnail_box(w, page_layout_page(s.pdf_pages, i)) : PageBox{};
        if (box.width > 0) {
          const ImVec2 min(cell.x + (w - box.width) / 2, cell.y + 4);
          const ImVec2 max(min.x + box.width, min.y + box.height);
          dl->AddRectFilled(min, max, IM_COL32_WHITE);
          const PdfTexture* picture =
              pdf_page_texture(engine, s.pdf_doc, i, page_layout_picture_width(box.width, framebuffer_scale, 1));
          // Until the picture is there, the white sheet with its border and number stands in its
          // place.
          if (picture && picture->id != 0)
            dl->AddImage(ImTextureRef(static_cast<ImTextureID>(picture->id)), min, max, ImVec2(0, 0), ImVec2(1, 1),
                         IM_COL32_WHITE);
          dl->AddRect(min, max, current ? accent : border, 0, ImDrawFlags_None, current ? 2.0f : 1.0f);
          char number[16];
          std::snprintf(number, sizeof number, "%d", i + 1);
          const float nw = ImGui::CalcTextSize(number).x;
          dl->AddText(ImVec2(cell.x + (w - nw) / 2, max.y + 2), current ? accent : muted, number);
        } else if (!pictures) {
          std::string fallback;
          // Points at the page's own label when there is one, so the text isn't copied for each
          // cell; `fallback` is declared outside the branches so that it lives until the drawing.
          const std::string* label = &fallback;
          if (i < static_cast<int32_t>(s.doc.pages.size()))
            label = &s.doc.pages[static_cast<size_t>(i)].label;
          else
            fallback = reader_hit_title(s, i);
          dl->AddText(ui_font(1), font, ImVec2(cell.x + 6, cell.y + 3), ui_color_u32(theme.text), label->c_str());
          if (i < static_cast<int32_t>(s.doc.pages.size())) {
            const std::string_view line = page_first_line(s.doc.pages[static_cast<size_t>(i)].text);
            const ImVec4 clip(cell.x, cell.y, cell.x + w, cell.y + h);
            tr_limit_to_labels(nullptr, nullptr);
            // The line is a view into the page's text with no ending zero, so both its ends are
            // passed. It isn't wrapped, and the clip cuts it at the cell's edge.
            dl->AddText(ImGui::GetFont(), font, ImVec2(cell.x + 6, cell.y + font + 5), muted, line.data(),
                        line.data() + line.size(), 0.0f, &clip);
            tr_unlimit();
          }
        }
        ImGui::PopID();
      }
    }
  }
}

// Names a page by its label, or by its number when the document has no entry for it: index 4 gives
// "Page 5".
std::string reader_hit_title(const DocsScreenState& s, int32_t page) {
  if (page >= 0 && page < static_cast<int32_t>(s.doc.pages.size()))
    return s.doc.pages[static_cast<size_t>(page)].label;
  return "Page " + std::to_string(page + 1);
}

// Drops the bytes 1 and 2 from a snippet and keeps the rest in order, so "a\x01b\x02c" becomes
// "abc". The result is never longer than the input, so the space reserved is enough.
std::string reader_hit_snippet(std::string_view snippet) {
  std::string out;
  out.reserve(snippet.size());
  for (char c : snippet)
    if (c != '\x01' && c != '\x02') out += c;
  return out;
}

// Shows one state at a time, in this order: an error, help when nothing has been searched, no
// matches, then the hits. The order matters, since an error or an empty query may also come with
// an empty hit list.
void reader_search_panel(DocsScreenState& s) {
  if (ui_is_narrow()) {
    if (s.focus_search) {
      // Puts the focus on the next widget, so it has to come before the input; the flag is cleared
      // so that the focus isn't taken again on later frames.
      ImGui::SetKeyboardFocusHere();
      s.focus_search = false;
    }
    ImGui::SetNextItemWidth(-1);
    char hint[64];
    // With this flag the call is true only on Enter, so typing alone doesn't start a search.
    if (ui_input_string("##findp", icon_text(hint, Icon::find_text, "Search this document"), s.search_input,
                        ImGuiInputTextFlags_EnterReturnsTrue))
      reader_search(s, s.search_input);
  }
  ui_section_label("Search results");
  if (!s.search_error.empty()) {
    ui_textf_colored(ui_danger_color(), "%s", s.search_error.c_str());
    return;
  }
  if (s.search_query.empty()) {
    ui_text_wrapped_colored(ui_muted_color(),
                            "Words, \"a phrase\", prefix*, ~typo or re:regex. Arabic spelling variants are found too.");
    return;
  }
  if (s.search_hits.empty()) {
    ui_text_wrapped_colored(ui_muted_color(), "No matches.");
    if (!s.search_suggestion.empty()) {
      ImGui::AlignTextToFramePadding();
      ui_text("Did you mean");
      ImGui::SameLine();
      // A copy, because the search started below may replace search_suggestion while its text is
      // still in use.
      const std::string suggestion = s.search_suggestion;
      if (ui_small_button(suggestion.c_str())) {
        s.search_input = suggestion;
        reader_search(s, s.search_input);
      }
    }
    return;
  }
  const float font = ImGui::GetFontSize();
  // Two lines of text and 8 pixels around them: a 16 pixel font gives 40. The clipper counts on
  // this exact height, so the row's selectable uses it too.
  const float row_h = 2 * font + 8;
  const ThemeColors& theme = ui_theme();
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(s.search_hits.size()), row_h + ImGui::GetStyle().ItemSpacing.y);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const SearchHit& hit = s.search_hits[static_cast<size_t>(i)];
      ImGui::PushID(i);
      const ImVec2 top = ImGui::GetCursorScreenPos();
      const float w = ImGui::GetContentRegionAvail().x;
      if (ImGui::Selectable("##hit", i == s.search_current, ImGuiSelectableFlags_None, ImVec2(w, row_h))) {
        // `hit` is still read below for the title and snippet, so selecting a hit must leave
        // search_hits as it is.
        reader_select_hit(s, i);
        if (ui_is_narrow()) s.panel = 0;
      }
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const std::string title = reader_hit_title(s, hit.page);
      dl->AddText(ui_font(1), font, ImVec2(top.x + 4, top.y + 2), ui_color_u32(theme.text), title.c_str());
      const std::string snippet = reader_hit_snippet(hit.snippet);
      // A snippet can be longer than the row; the clip cuts it there instead of letting it run
      // over the panel's edge.
      const ImVec4 clip(top.x, top.y, top.x + w, top.y + row_h);
      dl->AddText(ImGui::GetFont(), font, ImVec2(top.x + 4, top.y + font + 4), ui_color_u32(theme.text_muted),
                  snippet.c_str(), nullptr, 0.0f, &clip);
      ImGui::PopID();
    }
  }
}
