// What the Listen screen's player page shows and does, without a window: the
// time texts, the 15-second steps, the speed segments, the transcript's lines
// and current line, and the flashcards hand-over. Pure functions except
// listen_player_cards_deck, which reads the Store; main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "core/store.h"
#include "sound/listen/overview_script.h"

inline constexpr int32_t kListenStepMs = 15000;
inline constexpr int kListenSpeedCount = 5;
inline constexpr const char* kListenSpeedLabels[kListenSpeedCount] = {"0.75x", "1x", "1.25x", "1.5x", "2x"};
inline constexpr float kListenSpeeds[kListenSpeedCount] = {0.75f, 1.0f, 1.25f, 1.5f, 2.0f};

// "m:ss" of a time in ms; negative times as 0:00.
std::string listen_player_time_text(int64_t ms);
// "-m:ss" of what is left; under a second left reads "-0:00".
std::string listen_player_remaining_text(int32_t position_ms, int32_t duration_ms);
// Back 15 s: 0 at 15 s or less.
int32_t listen_player_back_target(int32_t position_ms);
// Ahead 15 s, never past the duration.
int32_t listen_player_ahead_target(int32_t position_ms, int32_t duration_ms);
// The seek bar: the time under x on a bar from `left`, `width` wide.
int32_t listen_player_seek_target(float x, float left, float width, int32_t duration_ms);
// The played part of the bar, 0..1.
float listen_player_fraction(int32_t position_ms, int32_t duration_ms);
// The segment of the speed within 0.01; "1x" when none is.
int listen_player_speed_segment(float speed);

// The hosts line's pieces: the style's English name and the hosts' names in
// the record's "language"; host2 empty for a "brief" overview.
struct ListenHosts {
  std::string style;
  std::string host1;
  std::string host2;
};
ListenHosts listen_player_hosts(const json& record);

// The transcript shows the answer's lines while an answer plays and has
// some, else the overview's own.
const std::vector<ScriptLine>& listen_player_lines_shown(bool answer_playing, const std::vector<ScriptLine>& answer,
                                                         const std::vector<ScriptLine>& own);
// The line being spoken when the shown overview is in the player; else -1.
int32_t listen_player_current_line(const std::vector<ScriptLine>& lines, bool in_player, int32_t position_ms);

// Every line's text followed by a line break.
std::string listen_player_cards_text(const std::vector<ScriptLine>& lines);
// The last live deck, in Store order, of the overview's "subject_id"; empty
// without a course or such a deck.
std::string listen_player_cards_deck(const Store& store, const json& record);
