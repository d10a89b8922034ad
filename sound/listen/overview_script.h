// Overview scripts: lines, styles, hosts, prompts, the AI reply and record
// forms, voicing groups and the joining of voiced pieces. Pure functions; any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"

// One spoken line of a script.
struct ScriptLine {
  int32_t host = 1;    // 1 (a woman) or 2 (a man)
  std::string text;    // UTF-8
  bool pause = false;  // a quiz question: the listener gets time to answer out loud
  int32_t at = 0;      // ms from the start of the overview's sound; 0 until voiced
};

// What a script is written for, from the "audio" record's keys of the same
// names. The length is kept as read and clamped to 0..2 where it is used.
struct OverviewOptions {
  std::string kind = "deep";  // "deep", "brief", "debate" or "quiz"; any other acts as "deep"
  int32_t length = 1;         // 0 short, 1 medium, 2 long
  std::string language = "en";
  std::string focus;
  std::string title;
};

inline constexpr const char kOverviewScriptSystem[] =
    "You write natural, accurate spoken study podcasts. Reply with JSON only.";
inline constexpr const char kOverviewAnswerSystem[] = "You are two friendly study podcast hosts. Reply with JSON only.";
// The largest answer to a listener's question, in tokens.
inline constexpr int32_t kOverviewAnswerTokens = 1500;
// Bytes of material sent with a script request and with a question.
inline constexpr size_t kOverviewScriptMaterialBytes = 60000;
inline constexpr size_t kOverviewAnswerMaterialBytes = 30000;

// "kind", "length", "language", "focus" and "title", with the defaults above
// for missing or wrongly typed keys.
OverviewOptions overview_options_from_record(const json& record);

std::string overview_style_name(std::string_view kind);
int32_t overview_minutes(const OverviewOptions& options);
// The largest script reply in tokens: 2500 below 6 minutes, else 450 a
// minute up to 14000.
int32_t overview_script_tokens(const OverviewOptions& options);
// Host 2's first name for 2, host 1's for any other number; Arabic names for
// "ar", English ones otherwise.
std::string overview_host_name(int32_t host, std::string_view language);
// The speaking style given to the AI voices.
std::string overview_voice_style(const OverviewOptions& options);

// Material past the byte limit is cut at a character boundary and marked
// with "\n[...]".
std::string overview_script_prompt(std::string_view material, const OverviewOptions& options);
std::string overview_answer_prompt(std::string_view material, const std::vector<ScriptLine>& lines,
                                   std::string_view question, std::string_view language);

// The lines of an AI reply: trimmed, empty ones dropped. `error` is set when
// the reply holds no list, or to "The AI's script had no lines." when no line
// results and it is still empty; otherwise it is left as it was.
std::vector<ScriptLine> overview_script_lines(std::string_view reply, std::string& error);

// The record's "lines" (texts as stored, empty ones kept) and the form
// written there.
std::vector<ScriptLine> overview_script_from_record(const json& record);
json overview_script_to_json(const std::vector<ScriptLine>& lines);

// The line being spoken at that time: the last one starting at or before it;
// -1 for no lines or a time before the first start.
int32_t overview_line_at(const std::vector<ScriptLine>& lines, int64_t ms);

// The lines cut into groups voiced in one request, each at most `budget`
// bytes of text unless one line alone is longer; a pause line ends its group.
std::vector<std::vector<int32_t>> overview_voicing_groups(const std::vector<ScriptLine>& lines, size_t budget);

// Appends a voiced piece to the overview's sound (resampled to its rate; the
// first piece sets it), gives the group's lines their start times spread by
// text length over the piece, then a silence: 6 s after a pause line, else
// 0.25 s. Indexes outside `lines` are skipped; a piece with no usable rate
// (neither the sound's nor its own above 0) changes nothing.
void overview_stitch_group(std::vector<int16_t>& sound, int32_t& rate, std::vector<ScriptLine>& lines,
                           const std::vector<int32_t>& group, const std::vector<int16_t>& piece, int32_t piece_rate);
void overview_stitch_line(std::vector<int16_t>& sound, int32_t& rate, ScriptLine& line,
                          const std::vector<int16_t>& piece, int32_t piece_rate);
