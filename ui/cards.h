// Composite widgets: page header with its action area, cards and outlined
// panels, statistic card, progress bar, empty state, badge, choice tile,
// segmented control, confirmation popup and the streak flame.
#pragma once

#include <imgui.h>

// The title the top bar shows (null = none). A narrow-layout page header
// with the same title draws only its subtitle.
void ui_set_top_title(const char* title);

// Icon tile, title and subtitle (icon and subtitle may be null); leaves the
// cursor below the header.
void ui_page_header(const char* icon, const char* title, const char* subtitle);
// Opens an area of the given width on the header's row, right-aligned. Only
// when it gives true: draw the actions, then call ui_header_actions_end.
bool ui_header_actions_begin(float width);
void ui_header_actions_end();

// A padded, bordered child region; a height of 0 fits the content.
// ui_card_end must follow in every case.
bool ui_card_begin(const char* id, const ImVec2& size = ImVec2(0, 0), ImGuiWindowFlags flags = 0);
void ui_card_end();
// A full-width panel outlined in the given colour; ui_panel_end must follow.
bool ui_panel_begin(const char* id, const ImVec4& border);
void ui_panel_end();

// A small card with a label, a large value and an optional note and icon
// (colour null = accent); a height of 0 fits the content.
void ui_stat_card(const char* id, const char* label, const char* value, const char* note, float width,
                  const char* icon = nullptr, const ImVec4* color = nullptr, float height = 0);
struct UiStatCard {
  const char* id;
  const char* label;
  const char* value;
  const char* note;  // may be null
  const char* icon;  // may be null
  const ImVec4* color;
};
// Statistic cards side by side, `per_row` to a row, sharing the row's width;
// every card of a row is as tall as its tallest (as measured the frame
// before, so that a label or value that wraps lengthens the whole row).
void ui_stat_card_row(const UiStatCard* cards, int count, int per_row);
// Fraction 0..1 of the available width; height 0 picks a default; a label is
// drawn centred when it fits (colour null = accent).
void ui_progress_bar(float fraction, const char* label = nullptr, float height = 0,
                     const ImVec4* color = nullptr);
// Centred icon, title, message and an optional action button; true when the
// button was clicked.
bool ui_empty_state(const char* icon, const char* title, const char* message, const char* action);
// A small pill with a label.
void ui_badge(const char* label, const ImVec4& color, bool filled);
// A large button whose label wraps inside it (tint null = neutral);
// size is (width, minimum height).
bool ui_choice_tile(const char* label, const ImVec4* tint, const ImVec2& size);
// One choice out of `count` labels; segment width 0 fits each label.
// True when *index changed.
bool ui_segmented(const char* id, const char* const* labels, int count, int* index,
                  float segment_width = 0);

// Two-step confirmation: request from the click, then call the popup with the
// same name every frame; it gives true in the frame the confirm button is
// clicked.
void ui_confirm_request(const char* name);
bool ui_confirm_popup(const char* name, const char* message, const char* confirm_label);

// The streak flame: filled when lit, else an outline (faded when dim).
void ui_flame(float size, bool lit, const ImVec4& color, bool dim);
