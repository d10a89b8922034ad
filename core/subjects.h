// The subject colour palette and a subject's colour. Main thread, except
// subject_palette (any thread).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"

struct Store;

// One colour of the subject palette.
struct PaletteEntry {
  const char* name;    // English colour name
  const char* strong;  // "#RRGGBB", drawn in the light theme
  const char* light;   // "#RRGGBB", drawn in the dark theme
};

// The fixed list of 12 subject colours.
const std::vector<PaletteEntry>& subject_palette();

// The subject's own "color" when it is a palette index, else -1 (automatic).
int subject_color_index(const json& subject);

// Live subjects by "created_at", equal times by id.
std::vector<json*> subjects_sorted(Store& store);

// Palette index of a subject: -1 for an empty id or a missing subject; the
// subject's own "color" when it is within the palette; else the least-used
// index given out in the order of creation.
int subject_pick_color(Store& store, std::string_view subject_id);
// subject_pick_color of every live subject, from one walk over the subjects.
std::map<std::string, int, std::less<>> subject_pick_colors(Store& store);

// Stores a palette index (clamped into -1..11; -1 is automatic) in a live
// subject and touches it; nothing for a missing subject.
void subject_set_color(Store& store, std::string_view subject_id, int index);

// Stores the automatic index of every subject without one; gives how many
// subjects changed.
int subjects_fill_colors(Store& store);
