/*
 * Carries a script from options to sound: the options become a prompt, the AI's reply becomes
 * lines, the lines are split into voicing groups, and each voiced piece is joined to the growing
 * sound. Joining also fills in the lines' start times, which are stored in the record and later
 * used to find the line being spoken. Groups hold indexes into the line list, so the list must
 * stay the same between splitting and stitching. Pieces must be stitched in group order, because
 * start times are taken from the sound's length so far.
 */
#include "sound/listen/overview_script.h"

#include <algorithm>
#include <climits>

#include "core/text.h"
#include "exchange/ai_reply.h"
#include "sound/ai_voices.h"
#include "sound/wav.h"

namespace {

// The order matters: overview_minutes uses these values as row numbers of its table.
enum class Style { deep, brief, debate, quiz };

Style style_of(std::string_view kind) {
  if (kind == "brief") return Style::brief;
  if (kind == "debate") return Style::debate;
  if (kind == "quiz") return Style::quiz;
  return Style::deep;
}

bool arabic(std::string_view language) { return language == "ar"; }

// The material whole, or its first `limit` bytes (not inside a character)
// followed by the cut mark.
std::string material_cut(std::string_view material, size_t limit) {
  if (material.size() <= limit) return std::string(material);
  return utf8_truncate(material, limit) + "\n[...]";
}

std::string style_description(Style style, const std::string& h1, const std::string& h2) {
  switch (style) {
    case Style::brief:
      return "A short spoken summary by ONE host, " + h1 +
             " (host 1), only. Cover the key points in order, with one quick example.";
    case Style::debate:
      return "A friendly debate between two students, " + h1 + " (host 1) and " + h2 +
             " (host 2). They take different sides on the hard or confusing parts, argue from the material, "
             "correct each other's mistakes, and agree on the right answer at the end.";
    case Style::quiz:
      return "A spoken quiz for the listener by two hosts, " + h1 + " (host 1) and " + h2 +
             " (host 2). They ask the LISTENER questions one at a time. After each question line set \"pause\": "
             "true (the listener gets a few seconds to answer out loud), then the other host gives the answer and "
             "explains it briefly. Mix easy and hard questions, about 1 per minute.";
    case Style::deep:
      break;
  }
  return "A deep-dive conversation between two hosts, " + h1 +
         " (host 1, curious, asks the questions a student would) and " + h2 +
         " (host 2, explains clearly). Explain every important idea, with examples and memory hooks, and point out "
         "common mistakes.";
}

int32_t host_of(const json& element) { return json_get_int(element, "host", 1) == 2 ? 2 : 1; }

bool pause_of(const json& element) {
  const json* p = json_find_member(element, "pause");
  // Just a real JSON true counts; "true" as a string or 1 as a number gives no pause.
  return p && p->is_boolean() && p->get<bool>();
}

int32_t ms_to_int(double ms) {
  // Written as a negated test so that NaN, for which ms >= 0 is false, also gives 0.
  if (!(ms >= 0)) return 0;
  if (ms >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(ms);
}

}  // namespace

OverviewOptions overview_options_from_record(const json& record) {
  OverviewOptions o;
  o.kind = json_get_string(record, "kind", "deep");
  o.length = json_get_int(record, "length", 1);
  o.language = json_get_string(record, "language", "en");
  o.focus = json_get_string(record, "focus");
  o.title = json_get_string(record, "title");
  return o;
}

std::string overview_style_name(std::string_view kind) {
  switch (style_of(kind)) {
    case Style::brief: return "Brief";
    case Style::debate: return "Debate";
    case Style::quiz: return "Quiz me";
    case Style::deep: break;
  }
  return "Deep dive";
}

int32_t overview_minutes(const OverviewOptions& options) {
  // Rows follow Style, columns the length from short to long. A quiz with length 7 is clamped to 2
  // and gets 10 minutes.
  static constexpr int32_t kMinutes[4][3] = {{8, 14, 20}, {3, 5, 8}, {6, 10, 14}, {4, 6, 10}};
  const int32_t length = std::clamp<int32_t>(options.length, 0, 2);
  return kMinutes[static_cast<int>(style_of(options.kind))][length];
}

int32_t overview_script_tokens(const OverviewOptions& options) {
  const int32_t minutes = overview_minutes(options);
  if (minutes < 6) return 2500;
  // 450 tokens a minute is three for each of the 150 words a minute the prompt asks for: a medium
  // deep dive of 14 minutes may use 6300 tokens for about 2100 words.
  return std::min<int32_t>(minutes * 450, 14000);
}

std::string overview_host_name(int32_t host, std::string_view language) {
  TtsHostNames names = tts_default_host_names(arabic(language) ? "ar" : "en");
  return host == 2 ? names.second : names.first;
}

std::string overview_voice_style(const OverviewOptions& options) {
  std::string phrase;
  switch (style_of(options.kind)) {
    case Style::brief: phrase = "calm, clear short study summary, in "; break;
    case Style::debate: phrase = "lively, friendly debate between two students, in "; break;
    case Style::quiz: phrase = "warm, encouraging study quiz, in "; break;
    case Style::deep: phrase = "warm, curious study podcast, in "; break;
  }
  return phrase + (arabic(options.language) ? "Arabic (clear Modern Standard Arabic)" : "English");
}

// The material goes last, after the instructions and the reply's shape. That shape, an array of
// objects with host, text and pause, is what overview_script_lines reads, so the two must change
// together.
std::string overview_script_prompt(std::string_view material, const OverviewOptions& options) {
  const int32_t minutes = overview_minutes(options);
  const std::string h1 = overview_host_name(1, options.language), h2 = overview_host_name(2, options.language);
  std::string p = "Write the script of an audio study overview of the material below.\n";
  p += style_description(style_of(options.kind), h1, h2);
  p += "\nLanguage: ";
  p += arabic(options.language) ? "Arabic (Modern Standard Arabic, simple and clear, as a teacher speaks it)"
                                : "English";
  p += ". Length: about " + std::to_string(minutes) + " minutes when spoken (about " +
       std::to_string(minutes * 150) +
       " words). Sound natural and spoken (short sentences, no lists, no headings, no symbols that can't be said "
       "out loud; say formulas in words). Use only facts from the material; if something isn't in it, don't add "
       "it.";
  if (!options.focus.empty()) p += "\nThe listener asked to focus on: " + options.focus;
  p += "\nStart with a one-line welcome that names the topic (" + options.title + ") and end with a short recap.";
  p += "\nReply with ONLY a JSON array, no other text, in this exact shape:\n"
       "[{\"host\": 1, \"text\": \"...\"}, {\"host\": 2, \"text\": \"...\", \"pause\": false}]\n\nSTUDY MATERIAL:\n";
  p += material_cut(material, kOverviewScriptMaterialBytes);
  return p;
}

std::string overview_answer_prompt(std::string_view material, const std::vector<ScriptLine>& lines,
                                   std::string_view question, std::string_view language) {
  std::string recent;
  // At most the last 12 lines go along as context; with 20 lines the loop starts at index 8. The
  // test keeps the unsigned subtraction from wrapping on shorter lists.
  const size_t first = lines.size() > 12 ? lines.size() - 12 : 0;
  for (size_t i = first; i < lines.size(); ++i)
    recent += overview_host_name(lines[i].host, language) + ": " + lines[i].text + "\n";
  std::string p = "You are the two hosts of an audio study overview, " + overview_host_name(1, language) +
                  " (host 1) and " + overview_host_name(2, language) +
                  " (host 2). The listener paused you to ask a question. Answer it in 1 to 4 short spoken lines, in ";
  p += arabic(language) ? "Arabic (Modern Standard Arabic, simple and clear)" : "English";
  p += ", using the material (say so if the material doesn't cover it). Sound natural; formulas in words.\n"
       "Reply with ONLY a JSON array: [{\"host\": 2, \"text\": \"...\"}]\n\nTHE LISTENER ASKS: ";
  p += question;
  p += "\n\nWHAT YOU WERE SAYING:\n";
  p += recent;
  p += "\nSTUDY MATERIAL:\n";
  p += material_cut(material, kOverviewAnswerMaterialBytes);
  return p;
}

std::vector<ScriptLine> overview_script_lines(std::string_view reply, std::string& error) {
  std::vector<ScriptLine> out;
  const std::string before = error;
  json list = ai_reply_json_list(reply, &error);
  if (list.empty()) {
    // The shared reader wants a list that starts with an object; a reply that
    // is a list all the same ("[]") has no lines rather than no JSON.
    json whole = json_parse_safe(text_trim_view(reply));
    if (whole.is_array()) {
      list = std::move(whole);
      // Undoes an error set by the shared reader, so that the no-lines message below can apply:
      // for a reply of "[]" and an error that was empty on entry, the caller gets that message.
      error = before;
    }
  }
  if (list.is_array()) {
    for (const json& e : list) {
      if (!e.is_object()) continue;
      ScriptLine line;
      line.host = host_of(e);
      line.text = text_trim(json_get_string(e, "text"));
      line.pause = pause_of(e);
      if (!line.text.empty()) out.push_back(std::move(line));
    }
  }
  if (out.empty() && error.empty()) error = "The AI's script had no lines.";
  return out;
}

std::vector<ScriptLine> overview_script_from_record(const json& record) {
  std::vector<ScriptLine> out;
  const json* lines = json_find_member(record, "lines");
  if (!lines || !lines->is_array()) return out;
  // Texts aren't trimmed and empty ones stay, so with the same budget a reloaded script splits
  // into the same groups as before it was stored, and a count of voiced groups still fits.
  for (const json& e : *lines) {
    if (!e.is_object()) continue;
    ScriptLine line;
    line.host = host_of(e);
    line.text = json_get_string(e, "text");
    line.pause = pause_of(e);
    line.at = json_get_int(e, "at", 0);
    out.push_back(std::move(line));
  }
  return out;
}

json overview_script_to_json(const std::vector<ScriptLine>& lines) {
  json out = json::array();
  for (const ScriptLine& line : lines) {
    json e = {{"host", line.host}, {"text", line.text}, {"at", line.at}};
    // Written just when true; pause_of reads a missing key as false.
    if (line.pause) e["pause"] = true;
    out.push_back(std::move(e));
  }
  return out;
}

int32_t overview_line_at(const std::vector<ScriptLine>& lines, int64_t ms) {
  int32_t found = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Relies on start times in rising order and stops at the first later one. Starts of 0, 1500
    // and 4000 give index 1 for 2000 ms, and of equal starts the last wins.
    if (ms < lines[i].at) break;
    found = static_cast<int32_t>(i);
  }
  return found;
}

std::vector<std::vector<int32_t>> overview_voicing_groups(const std::vector<ScriptLine>& lines, size_t budget) {
  std::vector<std::vector<int32_t>> groups;
  std::vector<int32_t> current;
  size_t sum = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t len = lines[i].text.size();
    // An empty group takes any line, so one longer than the budget stands alone and no empty group
    // is pushed. With a budget of 3600, lines of 2000, 1500 and 300 bytes split after the second,
    // since 3800 would be too much.
    if (!current.empty() && sum + len > budget) {
      groups.push_back(std::move(current));
      current.clear();
      sum = 0;
    }
    current.push_back(static_cast<int32_t>(i));
    // A pause line is thus the last of its group, which overview_stitch_group counts on when it
    // picks the silence.
    if (lines[i].pause) {
      groups.push_back(std::move(current));
      current.clear();
      sum = 0;
    } else {
      sum += len;
    }
  }
  if (!current.empty()) groups.push_back(std::move(current));
  return groups;
}

void overview_stitch_group(std::vector<int16_t>& sound, int32_t& rate, std::vector<ScriptLine>& lines,
                           const std::vector<int32_t>& group, const std::vector<int16_t>& piece, int32_t piece_rate) {
  if (rate <= 0) {
    if (piece_rate <= 0) return;
    rate = piece_rate;
  }
  const std::vector<int16_t> placed = pcm16_resample(piece, piece_rate, rate);

  std::vector<ScriptLine*> members;
  for (int32_t index : group)
    if (index >= 0 && static_cast<size_t>(index) < lines.size()) members.push_back(&lines[static_cast<size_t>(index)]);
  if (!members.empty()) {
    double total = 0;
    // An empty text counts as one byte, so total is above 0 and the division below is valid.
    for (const ScriptLine* line : members) total += static_cast<double>(std::max<size_t>(line->text.size(), 1));
    const double start = static_cast<double>(sound.size());
    double before = 0;
    for (ScriptLine* line : members) {
      // Each line starts at the sound so far plus its share of the piece. With 48000 samples at
      // 24000 Hz, a placed piece of 72000 and texts of 100 and 200 bytes, the lines start at 2000
      // ms and 3000 ms.
      line->at = ms_to_int((start + (before / total) * static_cast<double>(placed.size())) * 1000.0 / rate);
      before += static_cast<double>(std::max<size_t>(line->text.size(), 1));
    }
  }

  sound.insert(sound.end(), placed.begin(), placed.end());
  // The silence becomes part of the sound, so the next group's start times include it; at 24000 Hz
  // the long one is 144000 samples. A group without a valid index still adds its piece and the
  // short silence.
  const int64_t silence_ms = !members.empty() && members.back()->pause ? 6000 : 250;
  sound.insert(sound.end(), static_cast<size_t>(silence_ms * rate / 1000), 0);
}

void overview_stitch_line(std::vector<int16_t>& sound, int32_t& rate, ScriptLine& line,
                          const std::vector<int16_t>& piece, int32_t piece_rate) {
  // The group function takes a list, so a copy of the line goes through it and just the new start
  // time comes back.
  std::vector<ScriptLine> one = {line};
  overview_stitch_group(sound, rate, one, {0}, piece, piece_rate);
  line.at = one[0].at;
}
