#include "sound/ambient.h"

const std::vector<AmbientSound>& sound_ambient_table() {
  static const std::vector<AmbientSound> table = {
      {"rain", "Rain", "steady rain with drops falling around you"},
      {"ocean", "Ocean waves", "slow waves rolling from side to side"},
      {"wind", "Wind", "wind moving through trees"},
      {"fire", "Fireplace", "a low fire with crackles"},
      {"stream", "Stream", "a small stream over stones"},
      {"white", "White noise", "bright hiss - masks the most, can tire some people"},
  };
  return table;
}

const AmbientSound* sound_ambient_find(std::string_view id) {
  for (const AmbientSound& s : sound_ambient_table())
    if (s.id == id) return &s;
  return nullptr;
}
