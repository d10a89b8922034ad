// Overview scripts: styles and lengths, the prompts' exact texts and material
// cuts, reading AI replies and records, voicing groups and stitching pieces.
#include "sound/listen/overview_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"

namespace {

// Pins down the text that goes to the AI and the way its answer becomes a script, a record and
// finally one sound. Options choose the style, minutes and prompt; the reply is read into
// ScriptLine values; these are saved to and read from records, grouped for voicing and given start
// times while the voiced pieces are joined. Most tests call one step on its own with small
// hand-made input. The stitching tests differ: they pass the same sound buffer and rate from call
// to call, so each expected position builds on the calls before it.
const std::string kAlef = "\xd8\xa8";  // one two-byte Arabic letter

// Every line starts as host 1 with no pause and start time 0, and tests then change the single
// fields they are about.
std::vector<ScriptLine> lines_of(const std::vector<std::string>& texts) {
  std::vector<ScriptLine> out;
  for (const std::string& t : texts) out.push_back({1, t, false, 0});
  return out;
}

// The size check must come first: with a tail longer than s, the unsigned subtraction would wrap
// round to a huge offset.
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The title is fixed to "Cells", which the whole-prompt test expects in the welcome line. Focus
// stays at its default, so these prompts have no focus line unless a test sets one.
OverviewOptions options(std::string kind, int32_t length, std::string language = "en") {
  OverviewOptions o;
  o.kind = std::move(kind);
  o.length = length;
  o.language = std::move(language);
  o.title = "Cells";
  return o;
}

// Lengths outside 0 to 2 are pulled to the nearest end, so 7 gives the longest deep dive and -3
// the shortest debate. Kinds match in any letter case, and an empty kind counts as deep. Tokens
// are 450 a minute but at least 2500: 8 minutes give 3600, while 3 minutes would give 1350 and get
// 2500.
TEST(OverviewScript, StylesLengthsAndTokenLimits) {
  struct Row {
    const char* kind;
    int32_t length;
    const char* name;
    int32_t minutes;
    int32_t tokens;
    const char* voice;
  };
  const Row rows[] = {
      {"deep", 0, "Deep dive", 8, 3600, "warm, curious study podcast, in English"},
      {"Deep", 1, "Deep dive", 14, 6300, "warm, curious study podcast, in English"},
      {"", 7, "Deep dive", 20, 9000, "warm, curious study podcast, in English"},
      {"brief", 0, "Brief", 3, 2500, "calm, clear short study summary, in English"},
      {"brief", 2, "Brief", 8, 3600, "calm, clear short study summary, in English"},
      {"debate", -3, "Debate", 6, 2700, "lively, friendly debate between two students, in English"},
      {"debate", 2, "Debate", 14, 6300, "lively, friendly debate between two students, in English"},
      {"quiz", 1, "Quiz me", 6, 2700, "warm, encouraging study quiz, in English"},
      {"quiz", -3, "Quiz me", 4, 2500, "warm, encouraging study quiz, in English"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.kind) + " " + std::to_string(r.length));
    const OverviewOptions o = options(r.kind, r.length);
    EXPECT_EQ(overview_style_name(r.kind), r.name);
    EXPECT_EQ(overview_minutes(o), r.minutes);
    EXPECT_EQ(overview_script_tokens(o), r.tokens);
    EXPECT_EQ(overview_voice_style(o), r.voice);
    // The word count follows from the minutes at 150 words each, so 8 minutes ask for 1200 words.
    EXPECT_NE(overview_script_prompt("", o).find("(about " + std::to_string(r.minutes * 150) + " words)"),
              std::string::npos);
  }
  EXPECT_EQ(overview_voice_style(options("brief", 0, "ar")),
            "calm, clear short study summary, in Arabic (clear Modern Standard Arabic)");
}

TEST(OverviewScript, HostNamesByNumberAndLanguage) {
  EXPECT_EQ(overview_host_name(1, "en"), "Maya");
  EXPECT_EQ(overview_host_name(2, "en"), "Sam");
  // Number 2 is the second host and the other numbers tried, 3 and 0, fall back to the first.
  // Languages other than "ar" use the English names.
  EXPECT_EQ(overview_host_name(3, "en"), "Maya");
  EXPECT_EQ(overview_host_name(0, "fr"), "Maya");
  EXPECT_EQ(overview_host_name(2, "ar"), "\xd9\x83\xd8\xb1\xd9\x8a\xd9\x85");
  EXPECT_EQ(overview_host_name(1, "ar"), "\xd9\x84\xd9\x8a\xd9\x84\xd9\x89");
  EXPECT_EQ(overview_host_name(2, "AR"), "Sam");  // only "ar" exactly is Arabic
}

// The whole prompt is compared, so a change to a single word, space or line break shows up here.
// Three minutes at 150 words give the 450 in the text, and no focus line appears between the
// length and welcome lines.
TEST(OverviewScript, BriefShortPromptWholeText) {
  const std::string expected =
      "Write the script of an audio study overview of the material below.\n"
      "A short spoken summary by ONE host, Maya (host 1), only. Cover the key points in order, with one quick "
      "example.\n"
      "Language: English. Length: about 3 minutes when spoken (about 450 words). Sound natural and spoken (short "
      "sentences, no lists, no headings, no symbols that can't be said out loud; say formulas in words). Use only "
      "facts from the material; if something isn't in it, don't add it.\n"
      "Start with a one-line welcome that names the topic (Cells) and end with a short recap.\n"
      "Reply with ONLY a JSON array, no other text, in this exact shape:\n"
      "[{\"host\": 1, \"text\": \"...\"}, {\"host\": 2, \"text\": \"...\", \"pause\": false}]\n\n"
      "STUDY MATERIAL:\n"
      "Mitochondria make ATP.";
  EXPECT_EQ(overview_script_prompt("Mitochondria make ATP.", options("brief", 0)), expected);
}

TEST(OverviewScript, PromptPieces) {
  const std::string deep = overview_script_prompt("m", options("DEEP", 1));
  EXPECT_NE(deep.find("\nA deep-dive conversation between two hosts, Maya (host 1, curious, asks the questions a "
                      "student would) and Sam (host 2, explains clearly). Explain every important idea, with "
                      "examples and memory hooks, and point out common mistakes.\nLanguage: English. "),
            std::string::npos);
  // An empty focus leaves the sentence out altogether.
  EXPECT_EQ(deep.find("focus on"), std::string::npos);

  // In Arabic the hosts' names change, but the instructions to the AI stay in English.
  OverviewOptions quiz = options("quiz", 1, "ar");
  // Focus is tested for being empty, not blank, and isn't trimmed. Two spaces therefore still
  // produce the focus line, with three spaces after the colon.
  quiz.focus = "  ";
  quiz.title = "";
  const std::string q = overview_script_prompt("m", quiz);
  EXPECT_NE(q.find("by two hosts, \xd9\x84\xd9\x8a\xd9\x84\xd9\x89 (host 1) and \xd9\x83\xd8\xb1\xd9\x8a\xd9\x85 "
                   "(host 2). They ask the LISTENER questions one at a time. After each question line set "
                   "\"pause\": true (the listener gets a few seconds to answer out loud), then the other host "
                   "gives the answer and explains it briefly. Mix easy and hard questions, about 1 per minute."),
            std::string::npos);
  EXPECT_NE(q.find("\nLanguage: Arabic (Modern Standard Arabic, simple and clear, as a teacher speaks it). Length"),
            std::string::npos);
  EXPECT_NE(q.find("it.\nThe listener asked to focus on:   \nStart with"), std::string::npos);
  EXPECT_NE(q.find("names the topic () and end"), std::string::npos);

  const std::string debate = overview_script_prompt("m", options("debate", 1));
  EXPECT_NE(debate.find("\nA friendly debate between two students, Maya (host 1) and Sam (host 2). They take "
                        "different sides on the hard or confusing parts, argue from the material, correct each "
                        "other's mistakes, and agree on the right answer at the end.\nLanguage"),
            std::string::npos);
}

TEST(OverviewScript, MaterialIsCutAtTheLimitOnACharacterBoundary) {
  const OverviewOptions o = options("deep", 1);
  const std::string head = "STUDY MATERIAL:\n";

  // Material of exactly 60000 bytes goes in whole, without the cut mark. One byte more, as in the
  // next case, is cut back to 60000 and gets the mark.
  const std::string exact(60000, 'a');
  EXPECT_TRUE(ends_with(overview_script_prompt(exact, o), head + exact));

  const std::string over = exact + "b";
  EXPECT_TRUE(ends_with(overview_script_prompt(over, o), head + exact + "\n[...]"));

  // 1 + 2 x 30000 bytes: byte 60000 falls inside a letter, which is left out whole.
  std::string arabic = "a";
  for (int i = 0; i < 30000; ++i) arabic += kAlef;
  const std::string prompt = overview_script_prompt(arabic, o);
  EXPECT_TRUE(ends_with(prompt, head + arabic.substr(0, 59999) + "\n[...]"));
  // Half a letter left at the cut would make the prompt invalid UTF-8.
  EXPECT_TRUE(utf8_is_valid(prompt));

  // The answer prompt has a smaller limit of 30000 bytes. After the one-byte "a", 14999 whole
  // letters end at byte 29999, and the next would cross the limit, so it is left out.
  const std::string answer = overview_answer_prompt(arabic, {}, "Why?", "ar");
  EXPECT_TRUE(ends_with(answer, head + arabic.substr(0, 29999) + "\n[...]"));
  EXPECT_TRUE(ends_with(overview_answer_prompt(std::string(30000, 'a'), {}, "Why?", "en"),
                        head + std::string(30000, 'a')));
}

TEST(OverviewScript, AnswerPrompt) {
  std::vector<ScriptLine> lines = lines_of({"Hello.", "Hi!"});
  // The spoken lines are listed by host name, so this line must come out under Sam.
  lines[1].host = 2;
  EXPECT_EQ(overview_answer_prompt("Notes.", lines, "What is ATP?", "en"),
            "You are the two hosts of an audio study overview, Maya (host 1) and Sam (host 2). The listener paused "
            "you to ask a question. Answer it in 1 to 4 short spoken lines, in English, using the material (say so "
            "if the material doesn't cover it). Sound natural; formulas in words.\n"
            "Reply with ONLY a JSON array: [{\"host\": 2, \"text\": \"...\"}]\n\n"
            "THE LISTENER ASKS: What is ATP?\n\n"
            "WHAT YOU WERE SAYING:\n"
            "Maya: Hello.\nSam: Hi!\n"
            "\nSTUDY MATERIAL:\n"
            "Notes.");

  // With no material and no lines both headings stay in the prompt, each with nothing beneath it.
  const std::string empty = overview_answer_prompt("", {}, "Q", "ar");
  EXPECT_NE(empty.find(", in Arabic (Modern Standard Arabic, simple and clear), using"), std::string::npos);
  EXPECT_TRUE(ends_with(empty, "THE LISTENER ASKS: Q\n\nWHAT YOU WERE SAYING:\n\nSTUDY MATERIAL:\n"));

  std::vector<std::string> texts;
  for (int i = 0; i < 13; ++i) texts.push_back("line " + std::to_string(i));
  const std::string recent = overview_answer_prompt("", lines_of(texts), "Q", "en");
  EXPECT_EQ(recent.find("Maya: line 0\n"), std::string::npos);
  EXPECT_NE(recent.find("SAYING:\nMaya: line 1\n"), std::string::npos);
  EXPECT_NE(recent.find("Maya: line 12\n\nSTUDY"), std::string::npos);
}

TEST(OverviewScript, ReadingAiReplies) {
  struct Row {
    const char* reply;
    std::vector<ScriptLine> lines;
    const char* error;
  };
  // Replies are read leniently: code fences around the list are skipped, items that aren't objects
  // and lines with blank text are dropped, text is trimmed, and a host of 3 or none becomes 1.
  // Pause counts only as a real boolean, so the string "true" means no pause. A list without
  // usable lines and a reply without a list give different errors.
  const Row rows[] = {
      {R"([{"host":3,"text":" Hi "},{"host":2,"text":"   "}])", {{1, "Hi", false, 0}}, ""},
      {"[]", {}, "The AI's script had no lines."},
      {"[1, \"two\"]", {}, "The AI's script had no lines."},
      {"Sorry, I can't.", {}, "The AI reply didn't contain a JSON list."},
      {"```json\n[{\"host\": 2, \"text\": \"Q?\", \"pause\": true}, 5, {\"text\": \"A.\", \"pause\": \"true\", "
       "\"at\": 900}]\n```",
       {{2, "Q?", true, 0}, {1, "A.", false, 0}},
       ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.reply);
    std::string error;
    const std::vector<ScriptLine> got = overview_script_lines(r.reply, error);
    EXPECT_EQ(error, r.error);
    ASSERT_EQ(got.size(), r.lines.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].host, r.lines[i].host);
      EXPECT_EQ(got[i].text, r.lines[i].text);
      EXPECT_EQ(got[i].pause, r.lines[i].pause);
      // The 900 in the last reply is ignored, because start times are known only once the lines
      // are voiced.
      EXPECT_EQ(got[i].at, 0);
    }
  }
}

TEST(OverviewScript, RecordFormRoundTripAndTolerantRead) {
  const json record = json_parse_safe(
      R"({"lines": [{"host": 2, "text": " kept ", "at": 1200, "pause": true},
                    {"host": 7, "text": "", "pause": "true"}, "junk", {}]})");
  // Records are read more literally than AI replies: text keeps its spaces, an empty text stays a
  // line, and start times are taken over. Only "junk" is dropped, and the empty object becomes a
  // line of defaults, which makes three.
  const std::vector<ScriptLine> lines = overview_script_from_record(record);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].host, 2);
  EXPECT_EQ(lines[0].text, " kept ");
  EXPECT_EQ(lines[0].at, 1200);
  EXPECT_TRUE(lines[0].pause);
  EXPECT_EQ(lines[1].host, 1);
  EXPECT_EQ(lines[1].text, "");
  EXPECT_FALSE(lines[1].pause);
  EXPECT_EQ(lines[2].host, 1);
  EXPECT_EQ(lines[2].at, 0);

  // The saved form writes pause only when it is true, and host 7 is saved as the 1 it was read as.
  EXPECT_EQ(json_dump(overview_script_to_json(lines), -1),
            R"([{"at":1200,"host":2,"pause":true,"text":" kept "},{"at":0,"host":1,"text":""},)"
            R"({"at":0,"host":1,"text":""}])");
  const std::vector<ScriptLine> back = overview_script_from_record(json{{"lines", overview_script_to_json(lines)}});
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].text, " kept ");
  EXPECT_TRUE(back[0].pause);

  // A record with no lines, or with lines that aren't a list, reads as an empty script and not as
  // an error.
  EXPECT_TRUE(overview_script_from_record(json::object()).empty());
  EXPECT_TRUE(overview_script_from_record(json{{"lines", "x"}}).empty());
}

TEST(OverviewScript, OptionsFromRecordDefaults) {
  // Values of the wrong type are treated like missing ones: the number 3 as kind gives "deep", and
  // the string "2" isn't converted, so length is 1.
  const OverviewOptions d = overview_options_from_record(json{{"kind", 3}, {"length", "2"}});
  EXPECT_EQ(d.kind, "deep");
  EXPECT_EQ(d.length, 1);
  EXPECT_EQ(d.language, "en");
  const OverviewOptions r = overview_options_from_record(
      json{{"kind", "quiz"}, {"length", 9}, {"language", "ar"}, {"focus", "enzymes"}, {"title", "Bio"}});
  EXPECT_EQ(r.kind, "quiz");
  // The length of 9 counts as the longest quiz, 10 minutes.
  EXPECT_EQ(overview_minutes(r), 10);
  EXPECT_EQ(r.language, "ar");
  EXPECT_EQ(r.focus, "enzymes");
  EXPECT_EQ(r.title, "Bio");
}

TEST(OverviewScript, LineAtTime) {
  std::vector<ScriptLine> lines = lines_of({"a", "b", "c"});
  lines[1].at = 1000;
  lines[2].at = 5000;
  const std::pair<int64_t, int32_t> rows[] = {{0, 0}, {999, 0}, {1000, 1}, {4999, 1}, {5000, 2}, {99999, 2}, {-1, -1}};
  for (auto [ms, index] : rows) EXPECT_EQ(overview_line_at(lines, ms), index) << ms;
  // When the first line starts late, a time before it belongs to no line and gives -1.
  lines[0].at = 250;
  EXPECT_EQ(overview_line_at(lines, 100), -1);
  EXPECT_EQ(overview_line_at({}, 0), -1);
}

TEST(OverviewScript, VoicingGroups) {
  using Groups = std::vector<std::vector<int32_t>>;
  const std::string k2000(2000, 'x'), k100(100, 'x'), k1800(1800, 'x');
  // Two lines of 2000 bytes would make 4000, over the limit of 3600, so each stands alone.
  EXPECT_EQ(overview_voicing_groups(lines_of({k2000, k2000, k2000}), 3600), (Groups{{0}, {1}, {2}}));
  // A group may fill the limit exactly: 1800 + 1800 is 3600, and "y" would make 3601, so it starts
  // the next group.
  EXPECT_EQ(overview_voicing_groups(lines_of({k1800, k1800, "y"}), 3600), (Groups{{0, 1}, {2}}));
  // A line longer than the limit is neither split nor dropped but becomes a group by itself.
  EXPECT_EQ(overview_voicing_groups(lines_of({"a", std::string(5000, 'x'), "b"}), 3600), (Groups{{0}, {1}, {2}}));
  std::vector<ScriptLine> paused = lines_of({k100, k100, k100});
  // A line with a pause closes its group even when there is room, because the silence for the
  // listener has to follow it directly. The 100-byte lines rule out size as the reason for the
  // split.
  paused[0].pause = true;
  EXPECT_EQ(overview_voicing_groups(paused, 3600), (Groups{{0}, {1, 2}}));
  paused[0].pause = false;
  paused[1].pause = true;
  EXPECT_EQ(overview_voicing_groups(paused, 3600), (Groups{{0, 1}, {2}}));
  EXPECT_TRUE(overview_voicing_groups({}, 3600).empty());
}

TEST(OverviewScript, StitchingPlacesLinesAndSilences) {
  std::vector<int16_t> sound;
  int32_t rate = 0;
  std::vector<ScriptLine> lines = lines_of({std::string(30, 'x'), std::string(10, 'y'), "Q?", ""});
  lines[2].pause = true;
  const std::vector<int16_t> piece(1000, 7);

  // Both lines share one voiced piece, and their starts are estimated from text size: 30 of 40
  // bytes come before the second line, so it starts at 750 ms of 1000. The piece also sets the
  // rate, which was 0, and is followed by 250 samples of silence, 0.25 s at this rate.
  overview_stitch_group(sound, rate, lines, {0, 1}, piece, 1000);
  EXPECT_EQ(rate, 1000);
  EXPECT_EQ(lines[0].at, 0);
  EXPECT_EQ(lines[1].at, 750);  // 3/4 of the way through the piece
  ASSERT_EQ(sound.size(), 1000u + 250u);
  EXPECT_EQ(sound[999], 7);
  EXPECT_EQ(sound[1000], 0);

  overview_stitch_group(sound, rate, lines, {2}, std::vector<int16_t>(100, 1), 1000);
  // The new line starts after the piece and its silence, 1000 + 250 samples, which is also 1250 ms
  // at a rate of 1000.
  EXPECT_EQ(lines[2].at, 1250);
  EXPECT_EQ(sound.size(), 1250u + 100u + 6000u);  // a pause leaves 6 s to answer

  // A piece at another rate is resampled; an empty text still counts one byte.
  ScriptLine last = lines[3];
  // The 500 samples at 500 are one second of sound, so they become 1000 samples at the rate
  // already chosen. The start of 7350 is the length so far: 1250 + 100 + 6000.
  overview_stitch_line(sound, rate, last, std::vector<int16_t>(500, 3), 500);
  EXPECT_EQ(last.at, 7350);
  EXPECT_EQ(sound.size(), 7350u + 1000u + 250u);
  EXPECT_EQ(sound[7350 + 999], 3);
}

TEST(OverviewScript, StitchingFirstPieceRateAndBadInput) {
  std::vector<int16_t> sound;
  int32_t rate = 0;
  std::vector<ScriptLine> lines = lines_of({"a"});
  // The piece is skipped and the rate stays 0, so a later piece can still set it.
  overview_stitch_group(sound, rate, lines, {0}, {1, 2}, 0);  // no rate to place it at
  EXPECT_EQ(rate, 0);
  EXPECT_TRUE(sound.empty());

  // Indexes outside the script are passed over without touching a line, yet the piece itself is
  // still added with its closing silence.
  overview_stitch_group(sound, rate, lines, {5, -1}, std::vector<int16_t>(240, 1), 24000);
  EXPECT_EQ(rate, 24000);
  EXPECT_EQ(sound.size(), 240u + 6000u);  // 0.25 s at 24000
  EXPECT_EQ(lines[0].at, 0);
}

}  // namespace
