/*
 * Does the player page's arithmetic on positions in milliseconds and picks the texts and lines it
 * shows. Positions and durations come in as arguments and results go back to the caller, so no
 * function here moves the player or keeps state. A duration of zero or less is treated as 1 ms
 * where it scales or divides, which keeps the bar's figures defined before a length is known.
 */
#include "sound/listen/listen_player_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string listen_player_time_text(int64_t ms) {
  // Minutes aren't split into hours: 3,725,000 ms is 3725 s and reads "62:05".
  const int64_t s = std::max<int64_t>(0, ms) / 1000;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d", static_cast<int>(s / 60), static_cast<int>(s % 60));
  return buf;
}

std::string listen_player_remaining_text(int32_t position_ms, int32_t duration_ms) {
  return "-" + listen_player_time_text(static_cast<int64_t>(duration_ms) - position_ms);
}

int32_t listen_player_back_target(int32_t position_ms) {
  return position_ms <= kListenStepMs ? 0 : position_ms - kListenStepMs;
}

int32_t listen_player_ahead_target(int32_t position_ms, int32_t duration_ms) {
  // Summed in 64 bits, so a position near the int32 limit can't overflow before the duration caps
  // it.
  return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(position_ms) + kListenStepMs, duration_ms));
}

int32_t listen_player_seek_target(float x, float left, float width, int32_t duration_ms) {
  // A pointer beyond either end counts as that end, and a bar without width as its start. With
  // left 100, width 200 and x 150 the fraction is 0.25, so 240,000 ms gives 60,000.
  const float fraction = width > 0 ? std::clamp((x - left) / width, 0.0f, 1.0f) : 0.0f;
  return static_cast<int32_t>(static_cast<double>(std::max(duration_ms, 1)) * fraction);
}

float listen_player_fraction(int32_t position_ms, int32_t duration_ms) {
  return std::clamp(static_cast<float>(position_ms) / static_cast<float>(std::max(duration_ms, 1)), 0.0f, 1.0f);
}

int listen_player_speed_segment(float speed) {
  for (int i = 0; i < kListenSpeedCount; ++i)
    if (std::fabs(speed - kListenSpeeds[i]) <= 0.01f) return i;
  // Index 1 is the "1x" entry of kListenSpeeds and kListenSpeedLabels, which must stay in the same
  // order.
  return 1;
}

ListenHosts listen_player_hosts(const json& record) {
  const std::string language = json_get_string(record, "language", "en");
  const std::string kind = json_get_string(record, "kind");
  ListenHosts h;
  h.style = overview_style_name(kind);
  h.host1 = overview_host_name(1, language);
  if (kind != "brief") h.host2 = overview_host_name(2, language);
  return h;
}

const std::vector<ScriptLine>& listen_player_lines_shown(bool answer_playing, const std::vector<ScriptLine>& answer,
                                                         const std::vector<ScriptLine>& own) {
  // Returns a reference to one of the arguments, so both vectors must outlive its use; don't pass
  // temporaries.
  return answer_playing && !answer.empty() ? answer : own;
}

int32_t listen_player_current_line(const std::vector<ScriptLine>& lines, bool in_player, int32_t position_ms) {
  return in_player ? overview_line_at(lines, position_ms) : -1;
}

std::string listen_player_cards_text(const std::vector<ScriptLine>& lines) {
  std::string out;
  for (const ScriptLine& l : lines) {
    out += l.text;
    out += '\n';
  }
  return out;
}

std::string listen_player_cards_deck(const Store& store, const json& record) {
  const std::string subject = json_get_string(record, "subject_id");
  if (subject.empty()) return {};
  std::string deck;
  store_for_each_live(store, "decks", [&](const json& d) {
    // Each match overwrites the one before, so the last deck visited wins.
    if (json_get_string(d, "subject_id") == subject) deck = json_get_string(d, "id");
  });
  return deck;
}
