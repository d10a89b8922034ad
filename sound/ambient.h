// The table of ambient sounds shown to the student. Read-only; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct AmbientSound {
  std::string id;
  std::string name;
  std::string description;
};

// rain, ocean, wind, fire, stream, white: the order shown. Built once.
const std::vector<AmbientSound>& sound_ambient_table();
// The row with that id, or null.
const AmbientSound* sound_ambient_find(std::string_view id);
