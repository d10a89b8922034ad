// Pickers and colour widgets: the due-date picker, the time-of-day field,
// subject colours, colour tags and swatches, and combo boxes that pick a
// subject or any record of a Store collection.
#pragma once

#include <string>
#include <string_view>

#include <imgui.h>

struct Store;

// A button showing the day ("No date", "Today, Mon 5 Jan" ...) that opens a
// month grid with quick choices. *day is -1 for none. True when changed.
bool ui_due_date_picker(const char* id, int* day, int today, float width, bool allow_none);

// A "hh:mm" field over minutes after midnight (-1 for none). The typed text is
// read when the field is left or Enter is pressed; text that is not a time of
// day is dropped. A width of 0 uses the default. True when changed.
bool ui_time_picker(const char* label, int* minutes, float width = 0);

// The subject palette's colour of an index for the current theme;
// `text_muted` outside the palette.
ImVec4 ui_palette_color(int index);
// A subject's colour; `text_muted` for an empty id.
ImVec4 ui_subject_color(Store& store, std::string_view subject_id);

// A pill with a label (not interactive).
void ui_color_tag(const char* label, const ImVec4& color, bool filled);
// A square of colour; true when clicked.
bool ui_color_swatch(const char* id, const ImVec4& color, float side, bool selected);

// The subject's code (at most 6 bytes) or the first two non-blank characters
// of its name, upper-cased; empty when the subject is missing.
std::string ui_subject_short_label(Store& store, std::string_view subject_id);

// Combo boxes over live records; *id is empty for none. True when an entry
// was chosen this frame. A width of 0 uses the default.
bool ui_subject_picker(Store& store, const char* label, std::string* id, float width = 0);
bool ui_record_picker(Store& store, const char* label, const char* collection, std::string* id,
                      const char* placeholder, float width = 0);
