// Keyboard focus of the page on show: a request raised when the screen or
// the page changes, or when the focused control goes away, and served by the
// shell's content region (the page's first control, or its main action).
// Main thread.
#pragma once

#include <imgui.h>

// The page on show, called by a screen every frame; another page than the
// last one asks for the focus.
void ui_focus_page(int page);
// Asks for the focus to go to the page's first control, or to its main
// action when the page marks one, in this frame or the next.
void ui_focus_request();
// After a page's main action (a button): it takes the focus being placed
// when it is in view (one below the fold leaves it to the first control).
void ui_focus_main_action();
// Before a text field that takes the page's typing (an answer box): it takes
// the focus being placed, over any main action, and the keyboard at once when
// `first` (the field has just appeared).
void ui_focus_text_field(bool first);
// After one of the page's choices (an answer's option row): the first of them
// takes the focus being placed unless a main action does.
void ui_focus_choice();
// After the control that takes the focus when the page has none (the entry
// of the screen on show in the menu).
void ui_focus_fallback();

// Around the shell's content region: the first serves a pending request, the
// second places the focus and notices a focused control that went away.
void ui_focus_content_begin();
void ui_focus_content_end();

// A page's own key, pressed in this frame (no repeat). Space and Enter go to
// the control the student moved the focus to instead; while the focus rests
// where a request placed it they are the page's, and that control doesn't
// take them as well.
bool ui_page_key_pressed(ImGuiKey key);
