// The clipboard menu of text fields.
#pragma once

#include <string>

#include <imgui.h>

bool ui_clipboard_menu(std::string& text, ImGuiID field_id, bool replace);
bool ui_menu_bar_button(bool first, const char* label);
