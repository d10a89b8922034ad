// The welcome screen, drawn over the whole window while it is due.
#pragma once

struct App;

void welcome_draw(App& app);
// The user-name form of a Google sign-up, at x, `width` wide.
void welcome_google_name_form(App& app, float x, float width);
