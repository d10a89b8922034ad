// The subject colour palette and a subject's colour.
#pragma once

#include <string_view>
#include <vector>

struct Store;

// One colour of the subject palette.
struct PaletteEntry {
  const char* name;    // English colour name
  const char* strong;  // "#RRGGBB", drawn in the light theme
  const char* light;   // "#RRGGBB", drawn in the dark theme
};

// The fixed list of 12 subject colours.
const std::vector<PaletteEntry>& subject_palette();

// Palette index of a subject: -1 for an empty id or a missing subject; the
// subject's own "color" when it is within the palette; else the least-used
// index given out in the order of creation.
int subject_pick_color(Store& store, std::string_view subject_id);
