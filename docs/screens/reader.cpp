// The reader's frame: the top bar, the body around the page area (search
// summary, side panel, keys) and remembering the reading position.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "core/text.h"
#include "docs/screens/docs_screen.h"
#include "docs/screens/marks_hooks.h"
#include "docs/screens/reader.h"
#include "docs/screens/pdftools.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/rtl_mirror.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Draws one frame of the reader: the top bar, then an error notice, a tool view that takes over
// the body, or the side panel and the page area. Control passes through DocsScreenState: buttons,
// menus and keys set fields such as panel, zoom_mode, scroll_to_page and the request flags, and
// the views and dialogs pick them up. reader_draw fixes the order, with the top bar first because
// its back button can close the document. In the narrow layout an open panel replaces the pages,
// and several controls move into the "More" menu.
constexpr float kGroupSpacing = 2.0f;  // between the controls of one group

// Decides whether zoom controls appear, both in the top bar and in the narrow "More" menu.
bool zoom_applies(const DocsScreenState& s) { return reader_shows_page_pictures(s) || s.drawing != nullptr; }

// Asking for the panel already shown hides it, and asking for another replaces it, since one
// number holds the choice. 0 is no panel; panel_contents maps 1 to 5.
void toggle_panel(DocsScreenState& s, int32_t panel) { s.panel = s.panel == panel ? 0 : panel; }

void zoom_list(DocsScreenState& s) {
  static const float kFactors[] = {0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f, 3.0f};
  const std::string preview = reader_zoom_label(s);
  ImGui::SetNextItemWidth(ui_em(7.5f));
  if (!ui_begin_combo("##fit", preview.c_str())) return;
  // Set on each frame the list is open, before a row is picked, so the view is already asked to
  // stay on the current page when the zoom changes.
  s.scroll_to_page = s.page;
  if (ImGui::Selectable("Fit width", s.zoom_mode == 0)) s.zoom_mode = 0;
  if (ImGui::Selectable("Whole page", s.zoom_mode == 1)) s.zoom_mode = 1;
  for (float f : kFactors) {
    char label[16];
    // The factors in the table are exact in binary, so the cast loses nothing (0.75 gives 75). One
    // without an exact form could come out a percent low.
    std::snprintf(label, sizeof label, "%d%%", static_cast<int>(f * 100));
    // The zoom can hold values other than the table's; within 0.01 still counts as a match, so
    // 1.004 ticks "100%".
    const bool on = s.zoom_mode == 2 && std::abs(s.zoom - f) < 0.01f;
    if (ImGui::Selectable(label, on)) {
      s.zoom_mode = 2;
      s.zoom = f;
    }
  }
  ImGui::EndCombo();
}

void search_field(DocsScreenState& s) {
  const float width = ui_em(17);
  ui_flow_wrap(width);
  ImGui::SetNextItemWidth(width);
  // The focus call applies to the next widget, so it has to come before the field. Clearing the
  // flag keeps the field from taking the focus back on later frames.
  if (s.focus_search) {
    ImGui::SetKeyboardFocusHere();
    s.focus_search = false;
  }
  char hint[64];
  if (!ui_input_string("##find", icon_text(hint, Icon::find_text, "Search this document"), s.search_input,
                       ImGuiInputTextFlags_EnterReturnsTrue))
    return;
  // Enter on an unchanged query steps through its hits, backwards with Shift. A changed query, or
  // one that found nothing, is searched again.
  if (s.search_input == s.search_query && !s.search_hits.empty())
    reader_select_hit(s, ImGui::GetIO().KeyShift ? s.search_current - 1 : s.search_current + 1);
  else
    reader_search(s, s.search_input);
  // Enter takes the focus away from the field. Asking for it back on the next frame lets repeated
  // presses walk through the hits.
  s.focus_search = true;
}

void more_menu(App& app, DocsScreenState& s, bool narrow) {
  // The id must match the OpenPopup call in right_group and be used at the same level of the id
  // stack, or the menu never opens.
  if (!ImGui::BeginPopup("more")) return;
  char label[96];
  // These entries stand in for buttons and the zoom list that the top bar leaves out when narrow.
  if (narrow) {
    if (ImGui::MenuItem(icon_text(label, Icon::contents, "Contents"))) s.panel = 1;
    if (ImGui::MenuItem(icon_text(label, Icon::page_grid, "Pages"))) s.panel = 2;
    if (zoom_applies(s)) {
      if (ui_menu_check_item(icon_text(label, Icon::fit_width, "Fit width"), s.zoom_mode == 0)) {
        s.zoom_mode = 0;
        // Another fit changes the size of the pages, so the old scroll offset would land
        // elsewhere; this asks for the current page again.
        s.scroll_to_page = s.page;
      }
      if (ui_menu_check_item(icon_text(label, Icon::whole_page, "Whole page"), s.zoom_mode == 1)) {
        s.zoom_mode = 1;
        s.scroll_to_page = s.page;
      }
    }
    if (ImGui::MenuItem(icon_text(label, Icon::about_document, "About this document"))) s.about_requested = true;
    ImGui::Separator();
  }
  // Only an open PDF has both views. The page number is kept across the switch, and the scroll
  // request brings the other view to it.
  if (s.pdf_doc != 0 && ui_menu_check_item(icon_text(label, Icon::show_as_text, "Show as text"), s.pdf_as_text)) {
    s.pdf_as_text = !s.pdf_as_text;
    s.scroll_to_page = s.page;
  }
  struct PickItem {
    Icon icon;
    const char* text;
    int32_t mode;
  };
  // The last number is the mode handed over with the request, not the row's position, so rows can
  // be reordered but their modes must stay with them.
  static const PickItem kPicks[] = {
      {Icon::study_material, "Flashcards, quiz or summary (AI)...", 0},
      {Icon::ask_about_page, "Ask the AI about this page...", 3},
      {Icon::save_pages, "Save pages to Materials...", 4},
      {Icon::ask_whole_document, "Ask about the whole document (AI)...", 5},
  };
  for (const PickItem& p : kPicks) {
    if (ImGui::MenuItem(icon_text(label, p.icon, p.text))) {
      s.pick_pages_requested = true;
      s.pick_pages_mode = p.mode;
    }
  }
  ImGui::Separator();
  if (ui_menu_check_item(icon_text(label, Icon::highlights, "Highlights and notes"), s.panel == 4)) toggle_panel(s, 4);
  if (ImGui::MenuItem(icon_text(label, Icon::compare_versions, "Compare with..."))) s.compare_requested = true;
  pdftools_menu(app, s);
  ImGui::EndPopup();
}

void right_group(App& app, DocsScreenState& s, bool narrow) {
  const float fh = ImGui::GetFrameHeight();
  // The group's width has to be known before it is drawn to set it against the right edge: three
  // buttons when narrow, otherwise five and the search field, plus the gaps. A control added below
  // must be counted here too.
  const float w = narrow ? 3 * fh + 10 : 5 * fh + ui_em(17) + 26;
  ImGui::SameLine();
  const float x = ImGui::GetCursorScreenPos().x;
  const float right = x + ImGui::GetContentRegionAvail().x;
  // When the room is short the group starts 8 pixels after the left part instead of covering it.
  // With x 500, right 800 and w 400, it starts at 508 and not at 400.
  ImGui::SetCursorScreenPos(ImVec2(std::max(right - w, x + 8), ImGui::GetCursorScreenPos().y));
  if (narrow) {
    if (ui_tool_button(icon(Icon::find_text), "Search", s.panel == 3)) {
      toggle_panel(s, 3);
      // The focus is asked for only when the click opened the panel, not when it closed it.
      s.focus_search = s.panel == 3;
    }
    ImGui::SameLine(0, kGroupSpacing);
    if (ui_tool_button(icon(Icon::highlights), "Highlights and notes", s.panel == 4)) toggle_panel(s, 4);
  } else {
    search_field(s);
    ImGui::SameLine();
    if (ui_tool_button(icon(Icon::contents), "Contents", s.panel == 1)) toggle_panel(s, 1);
    ImGui::SameLine(0, kGroupSpacing);
    if (ui_tool_button(icon(Icon::page_grid), "Pages", s.panel == 2)) toggle_panel(s, 2);
    ImGui::SameLine(0, kGroupSpacing);
    if (ui_tool_button(icon(Icon::highlights), "Highlights and notes", s.panel == 4)) toggle_panel(s, 4);
    ImGui::SameLine(0, kGroupSpacing);
    if (ui_tool_button(icon(Icon::about_document), "About this document")) s.about_requested = true;
  }
  ImGui::SameLine(0, kGroupSpacing);
  if (ui_tool_button(icon(Icon::more_vertical), "More")) ImGui::OpenPopup("more");
  // Called on each frame, not only after the click, since an open popup has to be submitted again
  // every frame.
  more_menu(app, s, narrow);
}

// "3 matches on 2 pages  -  1 of 2" and its buttons, or "No matches for ...".
void search_summary(DocsScreenState& s) {
  char label[64];
  const ImVec4 muted = ui_muted_color();
  if (s.search_hits.empty()) {
    if (s.search_suggestion.empty()) {
      ui_textf_colored(muted, "No matches for \"%s\".", s.search_query.c_str());
    } else {
      ImGui::AlignTextToFramePadding();
      ui_textf_colored(muted, "No matches for \"%s\".  Did you mean:", s.search_query.c_str());
      ImGui::SameLine();
      if (ui_small_button(s.search_suggestion.c_str())) {
        s.search_input = s.search_suggestion;
        reader_search(s, s.search_input);
      }
    }
  } else {
    int matches = 0;
    // An entry in the hit list stands for a page and its spans for the matches there. Entries with
    // 2 and 1 spans read "3 matches on 2 pages".
    for (const SearchHit& hit : s.search_hits) matches += static_cast<int>(hit.spans.size());
    const int pages = static_cast<int>(s.search_hits.size());
    // The four formats take the same four integers in the same order; a changed wording must keep
    // to that.
    const char* format = matches == 1 ? (pages == 1 ? "%d match on %d page  -  %d of %d"
                                                    : "%d match on %d pages  -  %d of %d")
                                      : (pages == 1 ? "%d matches on %d page  -  %d of %d"
                                                    : "%d matches on %d pages  -  %d of %d");
    ImGui::AlignTextToFramePadding();
    // The position counts pages with matches, not single matches, which is why the page count is
    // passed twice.
    ui_textf(format, matches, pages, s.search_current + 1, pages);
    ImGui::SameLine();
    std::snprintf(label, sizeof label, "%s Previous", icon(Icon::previous_hit));
    if (ui_small_button(label)) reader_select_hit(s, s.search_current - 1);
    ImGui::SameLine();
    std::snprintf(label, sizeof label, "%s Next", icon(Icon::next_hit));
    if (ui_small_button(label)) reader_select_hit(s, s.search_current + 1);
    ImGui::SameLine();
    // The side panel lists the same hits, so the button's wording follows whether panel 3 is open.
    if (ui_small_button(s.panel == 3 ? "Hide the list" : "All results")) toggle_panel(s, 3);
  }
  ImGui::SameLine();
  // "Clear" ends the search here, where elsewhere it clears a selection.
  const std::string clear = std::string(icon(Icon::close)) + " " + tr_in_context("search", "Clear");
  if (ui_small_button(clear.c_str())) {
    // The field's text and the running query are separate, so both are emptied; the empty query is
    // what ends the search.
    s.search_input.clear();
    reader_search(s, "");
  }
}

void reader_keys(DocsScreenState& s) {
  const ImGuiIO& io = ImGui::GetIO();
  // While a text field has the keyboard, these keys belong to it; otherwise Page Down or Ctrl+End
  // would also turn pages.
  if (io.WantTextInput) return;
  const bool pictures = reader_shows_page_pictures(s);
  const bool ctrl = io.KeyCtrl;
  auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(key, true); };
  // The plain arrows turn pages only in the text view; over page pictures they do nothing here.
  // Key repeat is on, so holding a key keeps turning.
  if (pressed(ImGuiKey_PageDown) || (!pictures && !ctrl && pressed(ImGuiKey_RightArrow)))
    reader_go_to_page(s, s.page + 1);
  if (pressed(ImGuiKey_PageUp) || (!pictures && !ctrl && pressed(ImGuiKey_LeftArrow)))
    reader_go_to_page(s, s.page - 1);
  // The shortcuts below need Ctrl; the paging keys above must stay before this return.
  if (!ctrl) return;
  if (pressed(ImGuiKey_Home)) reader_go_to_page(s, 0);
  if (pressed(ImGuiKey_End)) reader_go_to_page(s, reader_page_count(s) - 1);
  if (pressed(ImGuiKey_F)) {
    s.focus_search = true;
    // The narrow top bar has no search field, so the search panel is opened to take the focus.
    if (ui_is_narrow()) s.panel = 3;
  }
  // Equal is the key that carries the plus sign on a US keyboard, so Ctrl and plus works without
  // Shift.
  if (pressed(ImGuiKey_Equal) || pressed(ImGuiKey_KeypadAdd)) reader_zoom_in(s);
  if (pressed(ImGuiKey_Minus) || pressed(ImGuiKey_KeypadSubtract)) reader_zoom_out(s);
}

// The side panel's contents, drawn by their own panels.
void panel_contents(App& app, DocsScreenState& s) {
  if (s.panel == 1)
    reader_contents_panel(app, s);
  else if (s.panel == 2)
    reader_pages_panel(s);
  else if (s.panel == 3)
    reader_search_panel(s);
  else if (s.panel == 4)
    marks_panel(s, app);
  else if (s.panel == 5)
    pdftools_form_page(app, s);
}

// Returns true when the panel takes the page area's place (narrow layout).
bool side_panel(App& app, DocsScreenState& s, bool narrow) {
  // The pages panel scrolls to the page once each time it is shown.
  if (s.panel != 2) s.pages_panel_scrolled = false;
  if (s.panel == 0) return false;
  // The panel fills the whole body here, so it gets a "Close" button of its own. On the frame of
  // that click the contents are skipped, and the pages return on the next one.
  if (narrow) {
    ImGui::BeginChild("panel", ImVec2(0, 0), ImGuiChildFlags_Borders);
    char label[48];
    if (ui_ghost_button(icon_text(label, Icon::close, "Close")))
      s.panel = 0;
    else
      panel_contents(app, s);
    ImGui::EndChild();
    return true;
  }
  const float width = ui_em(s.panel == 4 || s.panel == 5 ? 20.0f : 16.0f);
  ImGui::BeginChild("panel", ImVec2(width, 0), ImGuiChildFlags_Borders);
  panel_contents(app, s);
  ImGui::EndChild();
  // Puts the page area, drawn next by the caller, to the right of the panel.
  ImGui::SameLine();
  return false;
}

void page_area(App& app, DocsScreenState& s, bool narrow) {
  const ThemeColors& t = ui_theme();
  const ImVec4 background = ui_mix(t.background, ImVec4(0, 0, 0, 1), t.light ? 0.04f : 0.25f);
  // The child window takes its colour and padding when it begins, so both are pushed before
  // BeginChild and can be popped right after it.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, background);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(narrow ? 4.0f : ui_em(1.2f), ui_em(1.0f)));
  rtl_keep_ltr_begin();
  const bool shown = ImGui::BeginChild("pages", ImVec2(0, 0),
                                       ImGuiChildFlags_Borders | ImGuiChildFlags_AlwaysUseWindowPadding,
                                       ImGuiWindowFlags_HorizontalScrollbar);
  // The views inside measure with the style's own padding.
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  if (shown) {
    if (reader_shows_page_pictures(s))
      reader_page_view(app, s);
    else
      reader_text_view(app, s);
  }
  // EndChild is due even when BeginChild returned false because nothing is visible.
  ImGui::EndChild();
  // After EndChild the last item is the child window itself, so this is the rectangle of the whole
  // page area.
  rtl_keep_ltr_end(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

}  // namespace

void reader_top_bar(App& app, DocsScreenState& s) {
  const bool narrow = ui_is_narrow();
  if (ui_tool_button(icon(Icon::back_arrow), "Back to your documents")) {
    docs_close_document(app, s);
    // The document has just been closed, so the rest of the bar, which reads its pages and zoom,
    // is skipped. reader_draw then stops at its own doc_open test.
    return;
  }
  if (!narrow) {
    ImGui::SameLine();
    const std::string title = text_one_line(s.doc.name, 46);
    ui_push_font(1);
    ImGui::AlignTextToFramePadding();
    ui_text(title.c_str());
    ui_pop_font();
  }

  const int32_t n = reader_page_count(s);
  ImGui::SameLine();
  // Pages count from 0 in the state and from 1 on the screen.
  ImGui::BeginDisabled(s.page < 1);
  if (ui_tool_button(icon(Icon::back), "Previous page (PgUp)")) reader_go_to_page(s, s.page - 1);
  ImGui::EndDisabled();
  ImGui::SameLine(0, kGroupSpacing);
  const float field = ui_em(3.2f);
  ui_flow_wrap(field);
  ImGui::SetNextItemWidth(field);
  // A text field: the UI library's integer field can't wait for Enter.
  char typed[16];
  // Refilled from the state on each frame. While the field is being edited the UI library keeps
  // its own copy, so half-typed digits aren't lost.
  std::snprintf(typed, sizeof typed, "%d", s.page + 1);
  if (ImGui::InputText("##page", typed, sizeof typed,
                       ImGuiInputTextFlags_CharsDecimal | ImGuiInputTextFlags_EnterReturnsTrue)) {
    char* end = nullptr;
    const long value = std::strtol(typed, &end, 10);
    // Text without a number leaves the page alone. The value is clamped before the cast because a
    // long can exceed 32 bits; typing 12 asks for index 11, and reader_go_to_page holds the result
    // to the pages.
    if (end != typed) reader_go_to_page(s, static_cast<int32_t>(std::clamp<long>(value, -1, INT32_MAX)) - 1);
  }
  ImGui::SetItemTooltip("%s", "Go to page");
  ImGui::SameLine(0, 4);
  ImGui::AlignTextToFramePadding();
  ui_textf_disabled("/ %d", n);
  ImGui::SameLine(0, kGroupSpacing);
  // Also true for a document without pages, where n - 1 is -1.
  ImGui::BeginDisabled(s.page >= n - 1);
  if (ui_tool_button(icon(Icon::forward), "Next page (PgDn)")) reader_go_to_page(s, s.page + 1);
  ImGui::EndDisabled();

  if (zoom_applies(s)) {
    ImGui::SameLine();
    if (ui_tool_button(icon(Icon::zoom_out), "Smaller (Ctrl -)")) reader_zoom_out(s);
    if (!narrow) {
      ImGui::SameLine(0, kGroupSpacing);
      zoom_list(s);
    }
    ImGui::SameLine(0, kGroupSpacing);
    if (ui_tool_button(icon(Icon::zoom_in), "Bigger (Ctrl +)")) reader_zoom_in(s);
  }

  right_group(app, s, narrow);
}

// What the PDF tools are doing in the background.
void tool_progress_lines(const DocsScreenState& s) {
  char label[160];
  // The two jobs are tested separately, so both lines can show at once.
  if (s.tool_job.valid()) {
    std::snprintf(label, sizeof label, "%s  %s...", icon(Icon::waiting), s.tool_job_label.c_str());
    ui_text_wrapped_colored(ui_muted_color(), label);
  }
  if (s.ocr_job.valid()) {
    const std::string reading =
        tr_count(s.ocr_page_count, "The AI is reading %d page...", "The AI is reading %d pages...");
    ui_textf_colored(ui_muted_color(), "%s  %s", icon(Icon::waiting), reading.c_str());
  }
}

void reader_draw(App& app, DocsScreenState& s) {
  reader_top_bar(app, s);
  // The top bar may have closed the document a moment ago, and the code below needs it open.
  if (!s.doc_open) return;
  const bool narrow = ui_is_narrow();

  if (!narrow && !s.search_query.empty()) search_summary(s);

  // An error hides the document only when no PDF is open: a PDF that the engine opened is still
  // shown though its Document carries an error.
  if (!s.doc.error.empty() && s.pdf_doc == 0) {
    ui_empty_state(icon(Icon::error), "This document can't be shown", s.doc.error.c_str(), nullptr);
  } else {
    // These come before the tool views below, which return early, so the dialogs and progress
    // lines are still drawn while such a view fills the body.
    marks_redaction_toolbar(s, app);
    tool_progress_lines(s);
    marks_note_popup(s, app);
    marks_highlight_typed_text(s, app);
    pdftools_password_page(app, s);
    pdftools_signature_page(app, s);
    pdftools_ocr_result_page(app, s);
    reader_compare_dialog(app, s);
    // The compare and organise views take the place of the pages. Their returns also skip the
    // keys, the side panel and the saving of the reading position.
    if (s.tool_page == 2) {
      reader_compare_view(s);
      return;
    }
    if (s.tool_page == 1) {
      pdftools_organise_page(app, s);
      return;
    }
    // Handled before the panel and the pages are drawn, so a page turn or zoom step shows in the
    // same frame.
    reader_keys(s);
    // side_panel returns true only in the narrow layout, when the panel has already filled the
    // body.
    if (!side_panel(app, s, narrow)) page_area(app, s, narrow);
    reader_about_dialog(s);
    reader_pages_dialog(app, s);
    book_cards_dialog(app, s);
  }
  reader_remember_page(app, s);
}
