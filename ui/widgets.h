// Text and buttons of the UI kit: flowing rows, narrow-layout wrapping and
// the theme's button styles over the UI library's widgets.
#pragma once

#include <string>

#include <imgui.h>

// Text. Formatted variants take printf formats.
void ui_text_ex(const char* text, const char* end, bool wrap);
void ui_text(const char* text, const char* end = nullptr);
void ui_heading(const char* text);
void ui_section_label(const char* text);
void ui_textf(const char* fmt, ...) IM_FMTARGS(1);
void ui_textf_wrapped(const char* fmt, ...) IM_FMTARGS(1);
void ui_textf_colored(const ImVec4& color, const char* fmt, ...) IM_FMTARGS(2);
void ui_textf_disabled(const char* fmt, ...) IM_FMTARGS(1);
// The same, wrapped to the available width.
void ui_textf_disabled_wrapped(const char* fmt, ...) IM_FMTARGS(1);
void ui_muted_textf(const char* fmt, ...) IM_FMTARGS(1);
void ui_text_wrapped_colored(const ImVec4& color, const char* text);
// A selectable list row whose label wraps at the content edge instead of
// being cut; true when clicked.
bool ui_wrapped_row(const char* label, bool selected);
// The text on the current line, right-aligned to the content edge.
void ui_text_right(const ImVec4& color, const char* text, bool semibold = false);
// The text as drawn (translated), cut to at most max_width with a trailing
// "…" when it is wider; right-to-left text keeps its start too.
std::string ui_ellipsize(ImFont* font, float size, const char* text, float max_width);
// Draws the text at pos, cut with "…" so that it ends before max_x.
void ui_text_ellipsis(ImDrawList* draw_list, ImFont* font, float size, const ImVec2& pos, float max_x, ImU32 color,
                      const char* text);
// A quiet "Searching…" at the end of the last item (a text field), over what
// the field shows, while a newer list than the one on show is awaited.
void ui_searching_mark();
// An info icon on the same line with the text as its tooltip.
void ui_help_marker(const char* text);

// Buttons: true in the frame they are clicked. A size of 0 fits the label.
// Disabled (inside the UI library's disabled block), the filled kinds
// (primary, danger) turn into a plain outline with faint text, so they never
// pass for an enabled button.
bool ui_button(const char* label, const ImVec2& size = ImVec2(0, 0));
bool ui_secondary_button(const char* label, const ImVec2& size = ImVec2(0, 0));
bool ui_primary_button(const char* label, const ImVec2& size = ImVec2(0, 0));
bool ui_ghost_button(const char* label, const ImVec2& size = ImVec2(0, 0));
// A page's way back, the same on every screen: a ghost button of the back
// arrow (pointing the reading direction), two blanks and the label. "Back"
// reads "Go back" where a translation gives "Back" alone the meaning of a
// card's back side.
bool ui_back_button(const char* label);
bool ui_danger_button(const char* label, const ImVec2& size = ImVec2(0, 0));
bool ui_color_button(const char* label, const ImVec4& color, const ImVec2& size = ImVec2(0, 0));
bool ui_small_button(const char* label);
// Square toolbar toggle of the frame height.
bool ui_tool_button(const char* icon_label, const char* tooltip = nullptr, bool selected = false);
// The same, with the icon in `icon_color` instead of the muted text colour while not selected.
bool ui_tool_button(const char* icon_label, const char* tooltip, bool selected, const ImVec4& icon_color);
// The tool button's tooltip: on touch screens a trailing key hint such as
// " (Ctrl S)" or " (Esc)" is dropped.
std::string ui_tool_tooltip_text(const char* tooltip, bool touch);

// Choice widgets that take part in flowing rows.
// A text field bound to a std::string (a hint may be null).
bool ui_input_string(const char* label, const char* hint, std::string& text, ImGuiInputTextFlags flags = 0);
bool ui_input_string_multiline(const char* label, std::string& text, const ImVec2& size,
                               ImGuiInputTextFlags flags = 0);
// Checkboxes and radio buttons: a box with a visible edge in both themes
// (`ui_control_border`), its label after it, wrapped at the content edge
// rather than cut; a click on the label counts as one on the box.
bool ui_checkbox(const char* label, bool* value);
// A checkbox that takes no part in flowing rows (a table cell). Both keep
// their tick upright in the mirrored layout: a tick is never mirrored.
bool ui_cell_checkbox(const char* label, bool* value);
// A menu item with a tick when checked, kept upright like the checkbox's.
bool ui_menu_check_item(const char* label, bool checked);
bool ui_radio(const char* label, bool active);
bool ui_radio_int(const char* label, int* value, int choice);

// The form combo box: the UI library's combo (closed with ImGui::EndCombo)
// ending in the thin down chevron, its preview cut with "…" before it, its
// list starting at its first entry. Takes part in flowing rows. A form puts
// the label above through ui_field_label.
bool ui_begin_combo(const char* label, const char* preview, ImGuiComboFlags flags = 0);
// The width of a form combo that shows `text` (as drawn, translated) whole.
float ui_combo_width(const char* text);
