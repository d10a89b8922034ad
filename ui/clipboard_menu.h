// The clipboard menu of text fields.
#pragma once

#include <functional>
#include <string>

#include <imgui.h>

// Call right after drawing a text field bound to `text`: a right click
// (desktop) or a long press (touch) opens a bar of Cut, Copy, Paste and
// Select all. `replace` is true for single-line fields (a paste replaces the
// text), false for multi-line ones (a paste appends). True when the text changed.
bool ui_clipboard_menu(std::string& text, ImGuiID field_id, bool replace);
// One entry of a menu bar; every entry but the first goes on the same line.
bool ui_menu_bar_button(bool first, const char* label);
// Shows a message to the student (e.g. an empty clipboard); does nothing by default.
void ui_set_clipboard_notice_action(std::function<void(const std::string&)> action);
