// The reader's text view: one page of the Document on a paper card, drawn as
// a sheet, as code, or as prose with its tables, pictures, headings,
// highlights and search bands; the page buttons under it.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/texture.h"
#include "core/archive.h"
#include "core/files.h"
#include "core/picture.h"
#include "docs/code.h"
#include "docs/screens/marks_hooks.h"
#include "docs/screens/reader.h"
#include "docs/screens/text_view_model.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

constexpr const char* kPictureMissing = "This picture is missing from the book.";

ImVec4 opaque(ImVec4 c) {
  c.w = 1.0f;
  return c;
}

ImVec4 disabled_text_color() { return ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled); }

// The document's own text is drawn as it is, never looked up for a translation.
using OwnText = TrOwnText;

// The end pointer is passed because a view need not end in a zero byte.
void text_view(std::string_view text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }

void wrapped_own_text(std::string_view text) {
  OwnText own;
  // Position 0 wraps at the right edge of the window's content.
  ImGui::PushTextWrapPos(0.0f);
  text_view(text);
  ImGui::PopTextWrapPos();
}

// Bytes from..to of the line as one run (tabs as four blanks), staying on the line.
void reader_text_run(std::string_view line, size_t from, size_t to, const ImVec4* color) {
  // A token may claim more bytes than the line has. An empty run returns before SameLine, so it
  // leaves the cursor alone.
  to = std::min(to, line.size());
  if (from >= to) return;
  const std::string_view piece = line.substr(from, to - from);
  if (color) ImGui::PushStyleColor(ImGuiCol_Text, *color);
  if (piece.find('\t') == std::string_view::npos) {
    text_view(piece);
  } else {
    std::string expanded;
    // Each tab adds three bytes, so 12 spare bytes cover four tabs without growing.
    expanded.reserve(piece.size() + 12);
    for (char c : piece) {
      if (c == '\t')
        expanded.append("    ");
      else
        expanded.push_back(c);
    }
    text_view(expanded);
  }
  if (color) ImGui::PopStyleColor();
  // The next run joins on without a gap; the caller must end the line with NewLine.
  ImGui::SameLine(0.0f, 0.0f);
}

// The window whose scrolling moves the page: the page area around the paper.
ImGuiWindow* page_area_window() {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // Text is drawn inside the "paper" child, which grows with its content, so scrolling belongs to
  // its parent.
  if ((w->Flags & ImGuiWindowFlags_ChildWindow) && w->ParentWindow) w = w->ParentWindow;
  return w;
}

PictureEntry make_picture(DocsScreenState& s, const std::string& name) {
  PictureEntry e;
  // The file is read for the first picture and kept in the state, so later pictures of the same
  // book need no second read.
  if (s.book_file.empty()) file_read_all(s.entry.path, s.book_file);
  std::string entry_bytes;
  std::string_view bytes;
  bool found = false;
  // An empty name means the opened file is itself the picture; any other name is an entry of the
  // zip archive.
  if (name.empty()) {
    found = !s.book_file.empty();
    // Only a view is kept, either of book_file or of entry_bytes, so both must stay unchanged
    // until decoding is done.
    bytes = s.book_file;
  } else if (zip_read_entry(s.book_file, name, entry_bytes)) {
    found = true;
    bytes = entry_bytes;
  }
  if (!found) {
    e.error = kPictureMissing;
    return e;
  }
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  std::string message;
  if (!image_decode_rgba(bytes, pixels, w, h, &message)) {
    e.error = message;
    return e;
  }
  // Rows are packed RGBA at four bytes a pixel, so a picture 100 wide has a stride of 400.
  e.texture = app_texture_create(pixels.data(), w, h, w * 4);
  return e;
}

void prose_table(const ProseItem& item) {
  // Every table uses the name "tbl", so the item's start in the page text keeps their ImGui ids
  // apart.
  ImGui::PushID(static_cast<int>(item.start));
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingStretchSame;
  if (ImGui::BeginTable("tbl", item.columns, flags)) {
    OwnText own;
    for (size_t r = 0; r < item.rows.size(); ++r) {
      const std::vector<std::string_view>& row = item.rows[r];
      ImGui::TableNextRow();
      for (int32_t c = 0; c < item.columns; ++c) {
        ImGui::TableSetColumnIndex(c);
        // A row may have fewer cells than the table has columns; the rest stay blank.
        if (static_cast<size_t>(c) >= row.size()) continue;
        if (r == 0) ui_push_font(1);
        ImGui::PushTextWrapPos(0.0f);
        text_view(row[c]);
        ImGui::PopTextWrapPos();
        if (r == 0) ui_pop_font();
      }
    }
    // ImGui wants EndTable only after a BeginTable that returned true, while PopID must run either
    // way.
    ImGui::EndTable();
  }
  ImGui::PopID();
  ImGui::Spacing();
}

// The backgrounds of a drawn line, on channel 0: its highlights and its search band.
void line_backgrounds(DocsScreenState& s, const ProseItem& item, const std::vector<MarkRange>& marks,
                      const PageSpans& found, float avail) {
  // These belong to the item submitted last, so this function must be called right after the
  // line's text, before anything else is drawn.
  const ImVec2 mn = ImGui::GetItemRectMin();
  const ImVec2 mx = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const std::vector<PaletteColor>& palette = marks_palette();
  bool hovered = false;
  bool clicked = false;
  for (const MarkRange& m : marks) {
    if (!ranges_overlap(item.start, item.end, m.start, m.end)) continue;
    // Channel 0 ends up beneath channel 1 when merged, so a background drawn after its text still
    // lies behind it.
    dl->ChannelsSetCurrent(0);
    // The color index is held to 0..4, so the palette must have at least five entries. The value
    // packs red, green and blue: 0xFFCC00 gives 255, 204, 0.
    const uint32_t rgb = palette[static_cast<size_t>(std::clamp(m.color, 0, 4))].rgb;
    dl->AddRectFilled(ImVec2(mn.x - 4, mn.y), ImVec2(mx.x + 2, mx.y),
                      IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 80), 3.0f);
    dl->ChannelsSetCurrent(1);
    if (!hovered) hovered = ImGui::IsItemHovered();
    // Where several highlights overlap on one line, a click opens the note of the first in list
    // order only. The whole drawn line reacts, not just the marked words.
    if (hovered && !clicked && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
      clicked = true;
      s.marks.note_mark_id = m.id;
      s.marks.note_open = true;
    }
  }
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);

  if (found.spans && span_overlaps_line(*found.spans, item.start, item.end)) {
    dl->ChannelsSetCurrent(0);
    const ImVec2 a(mn.x - 6, mn.y - 1);
    // The band spans the full text width, unlike a highlight, which ends with the drawn text.
    const ImVec2 b(mn.x + avail + 2, mx.y + 1);
    dl->AddRectFilled(a, b, found.selected ? IM_COL32(255, 170, 0, 70) : IM_COL32(255, 220, 0, 45), 4.0f);
    // A bar three units wide at the band's left edge; the selected hit gets the warning color,
    // other hits the accent color.
    dl->AddRectFilled(a, ImVec2(mn.x - 3, b.y), ui_color_u32(found.selected ? ui_warning_color() : ui_accent_color()),
                      2.0f);
    // Without this the following text would be drawn on the background channel.
    dl->ChannelsSetCurrent(1);
  }
}

}  // namespace

void reader_sheet_table(const DocPage& page) {
  const int32_t columns = sheet_column_count(page.rows);
  if (page.rows.empty() || columns == 0) return;
  // Ten rows ask for twelve lines of height, and 36 em is the limit; beyond that the table scrolls
  // by itself.
  const float height =
      std::min(ui_em(36), static_cast<float>(page.rows.size() + 2) * ImGui::GetTextLineHeightWithSpacing());
  const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders |
                                ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY;
  // The extra column holds the row numbers. Nothing may be drawn, and EndTable not called, when
  // this returns false.
  if (!ImGui::BeginTable("sheet", columns + 1, flags, ImVec2(0, height))) return;
  // Cells, titles and column letters are the sheet's own: never translated.
  OwnText own;
  // Keeps the number column and the header row in view while the sheet scrolls.
  ImGui::TableSetupScrollFreeze(1, 1);
  ImGui::TableSetupColumn("#", ImGuiTableColumnFlags_WidthFixed);
  for (int32_t i = 0; i < columns; ++i) ImGui::TableSetupColumn(sheet_column_title(page.rows, i).c_str());
  ImGui::TableHeadersRow();

  const ImVec4 number_color = disabled_text_color();
  std::string scratch;
  ImGuiListClipper clipper;
  // Row 0 is left to the header, so the clipper counts one row less. For five rows it hands out 0
  // to 3, and the loop adds 1 to reach rows 1 to 4.
  clipper.Begin(static_cast<int>(page.rows.size()) - 1);
  while (clipper.Step()) {
    for (int r = clipper.DisplayStart + 1; r < clipper.DisplayEnd + 1; ++r) {
      const std::vector<std::string>& row = page.rows[static_cast<size_t>(r)];
      ImGui::TableNextRow();
      if (ImGui::TableSetColumnIndex(0)) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", sheet_row_number(r));
        ImGui::PushStyleColor(ImGuiCol_Text, number_color);
        ImGui::TextUnformatted(number);
        ImGui::PopStyleColor();
      }
      for (int32_t c = 0; c < columns && static_cast<size_t>(c) < row.size(); ++c) {
        // False means the column is scrolled out of sight, which saves preparing its text.
        if (!ImGui::TableSetColumnIndex(c + 1)) continue;
        // All cells share scratch, so each result is drawn before the next call can reuse it.
        text_view(sheet_cell_shown(row[static_cast<size_t>(c)], kSheetCellBytes, scratch));
      }
    }
  }
  ImGui::EndTable();
}

void reader_code_view(App& app, DocsScreenState& s, const DocPage& page, int32_t page_index) {
  // A block comment can begin on an earlier page, so the first line's coloring depends on the
  // pages before this one.
  bool in_comment = code_comment_state_before(s.doc, page_index);
  const bool dark = app_is_dark(app);
  const ImVec4 comment_color = opaque(ui_theme().text_faint);
  const ImVec4 keyword_color = dark ? ImVec4(0.78f, 0.55f, 0.98f, 1) : ImVec4(0.55f, 0.15f, 0.75f, 1);
  const ImVec4 string_color = dark ? ImVec4(0.55f, 0.85f, 0.50f, 1) : ImVec4(0.10f, 0.50f, 0.20f, 1);
  const ImVec4 other_color = dark ? ImVec4(0.98f, 0.70f, 0.40f, 1) : ImVec4(0.75f, 0.40f, 0.05f, 1);
  const ImVec4 number_color = disabled_text_color();
  auto kind_color = [&](char kind) -> const ImVec4* {
    if (kind == 'c') return &comment_color;
    if (kind == 'k') return &keyword_color;
    if (kind == 's') return &string_color;
    return &other_color;
  };

  // Room for five digits; the numbers are right-aligned within it.
  const float number_width = ImGui::CalcTextSize("00000").x;
  const float code_gap = ui_em(1.2f);
  const double now = app.app_time;
  const bool flashing = s.flash_line != 0 && now < s.flash_until;
  // The fade needs new frames even without input, so one is asked for about 30 times a second
  // until it ends.
  if (flashing) app_frame_due(app, now + 1.0 / 30);
  ImDrawList* dl = ImGui::GetWindowDrawList();

  OwnText own;
  int32_t k = 0;
  text_for_each_line(page.text, [&](std::string_view line) {
    const int32_t number = page.first_line + k++;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float line_x = ImGui::GetCursorPosX();
    if (flashing && number == s.flash_line) {
      const float left = static_cast<float>(s.flash_until - now);
      // Full strength until the last second, then fading: with 0.5 seconds left alpha is 0.14.
      const float alpha = 0.28f * std::min(left, 1.0f);
      const float right = start.x + ImGui::GetContentRegionAvail().x;
      dl->AddRectFilled(ImVec2(start.x - 4, start.y), ImVec2(right, start.y + ImGui::GetTextLineHeight()),
                        ui_color_u32(ui_with_alpha(ui_accent_color(), alpha)), 3.0f);
      // Scrolling is forced only while more than 2.3 seconds remain; after that the user can move
      // away although the line still glows.
      if (left > 2.3f) {
        ImGuiWindow* area = page_area_window();
        // The line's screen position is made relative to the page area, and the line is placed 30%
        // down from its top.
        ImGui::SetScrollFromPosY(area, start.y - area->Pos.y, 0.3f);
      }
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    ImGui::SetCursorPosX(line_x + number_width - ImGui::CalcTextSize(text).x);
    ImGui::PushStyleColor(ImGuiCol_Text, number_color);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
    ImGui::SameLine(line_x + number_width + code_gap);

    const std::vector<CodeToken> tokens = code_tokenize_line(line, s.doc.language, in_comment);
    size_t at = 0;
    for (const CodeToken& t : tokens) {
      const size_t t0 = static_cast<size_t>(std::max(t.start, 0));
      const size_t t1 = t0 + static_cast<size_t>(std::max(t.length, 0));
      // A token that starts inside text already drawn is skipped, so no byte appears twice.
      if (t0 < at) continue;
      // Text between tokens is drawn plain. For "int x; // n" with tokens at 0 to 3 and 7 to 11,
      // the runs are 0-3, 3-7 and 7-11.
      reader_text_run(line, at, t0, nullptr);
      reader_text_run(line, t0, t1, kind_color(t.kind));
      at = t1;
    }
    reader_text_run(line, at, line.size(), nullptr);
    // Ends the line that the runs, or the number alone on an empty line, left open with SameLine.
    ImGui::NewLine();
  });
}

void reader_picture(App& app, DocsScreenState& s, const std::string& name, std::string_view marker_line,
                    float width, bool big) {
  (void)app;
  auto it = s.pictures.find(name);
  // Decoded when first shown and then kept by name. Failures are kept as well, so a broken picture
  // is not tried again on every frame.
  if (it == s.pictures.end()) it = s.pictures.emplace(name, make_picture(s, name)).first;
  const PictureEntry& e = it->second;
  const std::string_view caption = picture_caption(marker_line);

  if (e.texture.id != 0) {
    ImGui::Spacing();
    const PictureSize size = picture_display_size(e.texture.width, e.texture.height, width, s.zoom, big,
                                                  ImGui::GetMainViewport()->WorkSize.y);
    const float x0 = ImGui::GetCursorPosX();
    // Centers the picture; one wider than the column starts at the left edge instead of before it.
    ImGui::SetCursorPosX(x0 + std::max((width - size.width) / 2, 0.0f));
    ImGui::Image(ImTextureRef(static_cast<ImTextureID>(e.texture.id)), ImVec2(size.width, size.height));
    if (!caption.empty()) {
      ImGui::SetCursorPosX(x0);
      OwnText own;
      ImGui::PushStyleColor(ImGuiCol_Text, disabled_text_color());
      ImGui::PushTextWrapPos(x0 + width);
      text_view(caption);
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
    }
    ImGui::Spacing();
    return;
  }

  // No texture: a line with the caption, or a general label without one, stands in for the
  // picture, followed by the reason if there is one.
  ImGui::PushStyleColor(ImGuiCol_Text, disabled_text_color());
  char label[96];
  if (caption.empty()) {
    ImGui::TextUnformatted(icon_text(label, Icon::documents, "A picture"));
  } else {
    std::string line = std::string(icon(Icon::documents)) + "  ";
    line.append(caption);
    // Covers the caption only; the guard ends with this branch, before the error message is drawn.
    OwnText own;
    ImGui::TextUnformatted(line.c_str());
  }
  if (!e.error.empty()) {
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::TextUnformatted(" - ");
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::TextUnformatted(e.error.c_str());
  }
  ImGui::PopStyleColor();
}

void reader_page_text(App& app, DocsScreenState& s, const DocPage& page, int32_t page_index) {
  const PageSpans found = page_search_spans(s.search_hits, s.search_current, page_index);
  std::vector<MarkRange> marks;
  {
    const std::vector<json>& all = together_group_marks(s, app);
    if (!all.empty()) marks = page_mark_ranges(all, page_index, page.text);
  }

  ImDrawList* dl = ImGui::GetWindowDrawList();
  // A background's size is known only after its text is laid out, hence two channels: text on 1,
  // backgrounds on 0. No path may leave between here and ChannelsMerge.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  // The walk is told how many pictures the page has because item.picture is used as an index into
  // page.pictures.
  ProseWalk walk = prose_walk_begin(page.text, static_cast<int32_t>(page.pictures.size()));
  ProseItem item;
  while (prose_walk_next(walk, item)) {
    switch (item.kind) {
      case ProseKind::table:
        prose_table(item);
        break;
      case ProseKind::picture:
        reader_picture(app, s, page.pictures[static_cast<size_t>(item.picture)], item.shown,
                       ImGui::GetContentRegionAvail().x, item.big);
        break;
      case ProseKind::gap:
        ImGui::Dummy(ImVec2(0, ImGui::GetTextLineHeight() * 0.5f));
        break;
      case ProseKind::heading:
      case ProseKind::text: {
        const bool heading = item.kind == ProseKind::heading;
        if (heading) {
          ImGui::Spacing();
          ui_push_font(2, 1.18f);
        }
        // Measured before the text is drawn, as the search band takes this width from the line's
        // left edge.
        const float avail = ImGui::GetContentRegionAvail().x;
        wrapped_own_text(item.shown);
        if (heading) ui_pop_font();
        line_backgrounds(s, item, marks, found, avail);
        break;
      }
    }
  }
  dl->ChannelsMerge();
}

void reader_text_view(App& app, DocsScreenState& s) {
  if (s.doc.pages.empty()) {
    ui_empty_state(icon(Icon::documents), "Nothing to show", s.doc.notes.empty() ? nullptr : s.doc.notes[0].c_str(),
                   nullptr);
    return;
  }
  const int32_t count = static_cast<int32_t>(s.doc.pages.size());
  // This view turns pages of doc.pages, while reader_page_count may count a PDF's pages, so the
  // index is cut to this list before use.
  s.page = std::clamp(s.page, 0, count - 1);
  // A single page is shown, so any request to go to a page just means its top. Resetting to -1
  // keeps it from scrolling back on every frame.
  if (s.scroll_to_page >= 0) {
    ImGui::SetScrollY(0);
    s.scroll_to_page = -1;
  }
  if (s.drawing && s.page == 0) {
    reader_drawing_view(app, s);
    ImGui::Spacing();
  }
  const int32_t index = s.page;
  const DocPage& page = s.doc.pages[static_cast<size_t>(index)];
  const bool has_rows = !page.rows.empty();

  const float avail = ImGui::GetContentRegionAvail().x;
  // Sheets and code use the full width; prose is held to 46 em to keep its lines readable.
  const float width = (has_rows || page.code) ? avail : std::min(ui_em(46), avail);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max((avail - width) / 2, 0.0f));
  // Remembered so that the buttons below line up with the paper's left edge.
  const float paper_x = ImGui::GetCursorPosX();

  ImGui::PushStyleColor(ImGuiCol_ChildBg, ui_theme().surface);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ui_em(ui_is_narrow() ? 0.9f : 2.2f), ui_em(1.6f)));
  const ImGuiChildFlags child_flags =
      ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding;
  if (ImGui::BeginChild("paper", ImVec2(width, 0), child_flags,
                        has_rows ? ImGuiWindowFlags_HorizontalScrollbar : ImGuiWindowFlags_None)) {
    ui_section_label(page.label.c_str());
    ImGui::Spacing();
    if (has_rows) {
      reader_sheet_table(page);
    } else if (page.code) {
      reader_code_view(app, s, page, index);
    } else if (page.preview.empty() || s.drawing) {
      // With a drawing open, the preview lines are left out and only the page's text is shown.
      reader_page_text(app, s, page, index);
    } else {
      {
        OwnText own;
        for (const std::string& line : page.preview) ImGui::TextUnformatted(line.c_str());
      }
      if (!page.text.empty()) reader_page_text(app, s, page, index);
    }
  }
  // ImGui requires EndChild whatever BeginChild returned, and the pops match the two pushes above,
  // so all three stay outside the if.
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();

  ImGui::Spacing();
  ImGui::SetCursorPosX(paper_x);
  char previous[64];
  ImGui::BeginDisabled(index < 1);
  // Changes s.page for the next frame; index still names the page drawn in this one, so both
  // buttons judge the same page.
  if (ui_button(icon_text(previous, Icon::back, "Previous"))) reader_go_to_page(s, index - 1);
  ImGui::EndDisabled();
  ImGui::SameLine();
  char next[64];
  // Put together by hand because here the icon follows the words.
  std::snprintf(next, sizeof next, "%s  %s", "Next page", icon(Icon::forward));
  ImGui::BeginDisabled(index >= count - 1);
  if (ui_primary_button(next)) reader_go_to_page(s, index + 1);
  ImGui::EndDisabled();
  ImGui::Spacing();
}
