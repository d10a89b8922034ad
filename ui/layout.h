// Layout flags (narrow phone layout, touch) and the helpers that make one
// screen layout work on both wide and narrow windows.
#pragma once

#include <imgui.h>

void ui_set_narrow(bool narrow);
bool ui_is_narrow();
void ui_set_touch(bool touch);
bool ui_is_touch();
// Height at the bottom of the screen covered by the on-screen keyboard.
void ui_set_keyboard_inset(float height);

// Notes the text field being edited (called while a field is drawn);
// gives the active item id, 0 when none.
ImGuiID rtl_note_text_field(const ImVec2& min, const ImVec2& max);
// Scrolls the noted field into view once when the keyboard opens or changes.
void ui_keep_field_visible(float keyboard_height);

// Sizes and places the next popup for the narrow layout; gives the flags to use.
ImGuiWindowFlags ui_popup_fit(ImGuiWindowFlags flags);
// A modal dialog; Escape closes it (and clears *open) as its Cancel would.
bool ui_begin_modal(const char* name, bool* open = nullptr, ImGuiWindowFlags flags = 0);

// Two columns side by side in the wide layout, stacked in the narrow one.
// Always used as a begin / next / end triple.
void ui_columns_begin(const char* id, float left_weight);
void ui_columns_next();
void ui_columns_end();

// A page's main action kept in view in the narrow layout: the items between
// begin and end form a footer that stands in the flow of the page, but is
// pinned to the bottom of the window (over the content, which scrolls under
// it) while its place in the flow is below the fold. Its height is the one
// measured in the frame before. In the wide layout nothing changes. Always
// used as a pair, in the page's own scrolling window (not inside a card).
void ui_pinned_begin(const char* id);
void ui_pinned_end();

// Same line in the wide layout; nothing (items stack) in the narrow one.
void ui_same_line_wide(float spacing = -1.0f);

// Flowing rows: an item put on the same line that doesn't fit moves down.
void ui_flow_suspend();
void ui_flow_resume();
bool ui_flow_wrap(float width);
bool ui_auto_wrap_allowed();

// Width a visible label adds beside a framed widget (0 for none).
float ui_label_extra_width(const char* label);
// Label for the next input widget: drawn above the field (wrapped at the
// content edge), the field `width_em` wide but within the content edge, the
// whole line in the narrow layout. Gives "##" and the label for the widget.
// The result stays valid until the next call.
const char* ui_field_label(const char* label, float width_em);
float ui_fit_width(float a_em, float reserve_em);
float ui_row_item_width(float width_em, int count);
