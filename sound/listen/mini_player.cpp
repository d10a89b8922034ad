/*
 * Builds the bar's time text and tells from file paths alone whether the loaded sound belongs to
 * the overview.
 */
#include "sound/listen/mini_player.h"

#include <algorithm>
#include <cstdio>

#include "sound/listen/overview_record.h"

std::string mini_player_time_text(int32_t position_ms, int32_t duration_ms) {
  // Seconds are cut, not rounded: 125900 ms gives p = 125 and reads 2:05.
  const int32_t p = std::max(0, position_ms / 1000), d = std::max(0, duration_ms / 1000);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d:%02d / %d:%02d", p / 60, p % 60, d / 60, d % 60);
  return buf;
}

bool mini_player_holds_overview(const ListenState& ls, std::string_view data_folder, std::string_view current_file) {
  if (ls.player_overview.empty() || current_file.empty()) return false;
  if (current_file == listen_audio_path(data_folder, ls.player_overview)) return true;
  return ls.resume_position >= 0 && !ls.answer_path.empty() && current_file == ls.answer_path;
}
