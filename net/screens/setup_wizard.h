// The first-run setup wizard, drawn over the whole window while it is due.
#pragma once

struct App;

void welcome_setup_wizard(App& app);
void setup_subjects_step(App& app, float width);
void setup_major_step(App& app, float width);
void setup_exams_step(App& app, float width);
// Five toggle chips from x, wrapping at x + width; true when one was clicked
// (index is then that chip, or -1 when it was the chosen one).
bool setup_choice_chips(const char* id, const char* const labels[5], int* index, float x, float width);
