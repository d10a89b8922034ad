// The overview making job against fake AI and voice services on 127.0.0.1
// and the device's own voices: the script and answer modes, the token
// limits, the voices group by group and their spacing, the fall-back to the
// device's voices, the daily allowance, carrying on from a partial file, and
// how quickly a stop ends the job.
#include "sound/listen/overview_job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ai/fake_provider.h"
#include "core/base64.h"
#include "sound/listen/overview_record.h"
#include "sound/system_voice.h"
#include "sound/wav.h"
#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the job that turns material into a recorded conversation, with one fake server writing the
// script and another voicing it. Most tests call overview_job_run on their own thread, with a
// clock that sleeping moves on, and then read the result from the job; the stop and let-go tests
// start a real worker. The job's fields are shared with that worker, so they are read under
// job.mutex while it may be running. Recorded groups are kept in a ".part" file, and a later run
// can carry on after them.
constexpr const char kTitle[] = "Writing an audio overview";
constexpr const char kId[] = "0123456789abcdef0123456789abcdef";
constexpr int32_t kRate = 24000;

// Three voicing groups (pause lines end a group); the last two hold only
// host 1's lines.
const char kScript[] = R"([{"host": 1, "text": "Today: cells."},
  {"host": 2, "text": "What splits a cell in two?", "pause": true},
  {"host": 1, "text": "Mitosis does.", "pause": true},
  {"host": 1, "text": "That is all for today."}])";

std::vector<ScriptLine> script_lines() {
  std::string error;
  return overview_script_lines(kScript, error);
}

// A ramp that starts again every 1000 samples. Group 1 covers 1000 to 1999 and group 2 covers 2000
// to 2999, so a group that is missing, repeated or out of place shows when samples are compared.
std::vector<int16_t> tone(size_t n, int16_t start) {
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(start + static_cast<int16_t>(i % 1000));
  return out;
}

// The own server's reply for one voiced group; each group sounds different.
std::string voice_reply(int group) {
  // 2400 samples at 24000 a second make 100 ms of sound for a group.
  return json_dump({{"audio", base64_encode(tts_wav_bytes(tone(2400, static_cast<int16_t>(group * 1000)), kRate))}},
                   -1);
}

// A fake clock that sleeping moves on, so the 21-second spacing costs nothing.
struct FakeTime {
  // Shared pointers, because the functions put into the parameters are copied along with them and
  // must all move the same clock.
  std::shared_ptr<int64_t> now_ms = std::make_shared<int64_t>(1000000);
  std::shared_ptr<std::vector<int32_t>> slept = std::make_shared<std::vector<int32_t>>();
  // The functions hold the pointers and not this object, so they keep working in any copy of the
  // parameters.
  void install(OverviewJobParams& p) const {
    auto t = now_ms;
    auto s = slept;
    p.clock_seconds = [t] { return static_cast<double>(*t) / 1000.0; };
    p.sleep_ms = [t, s](int32_t ms) {
      *t += ms;
      s->push_back(ms);
    };
  }
  int32_t total_ms() const {
    int32_t sum = 0;
    for (const int32_t ms : *slept) sum += ms;
    return sum;
  }
};

// The script and the voices have a server each, so a test can count and fail the requests of one
// without touching the other.
struct JobFixture {
  FakeProvider ai;     // "/api/ai/chat"
  FakeProvider voice;  // "/api/ai/tts"
  TempDir dir;
  FakeTime time;

  std::string audio() const { return dir.file("audio"); }
  std::string sound_path() const { return audio() + "/" + kId + ".wav"; }

  // Builds fresh parameters on each call, but they all share this fixture's clock. Leaving lines
  // empty makes the job ask the AI for a script; a test that fills them skips that step, unless it
  // also asks a question.
  OverviewJobParams params() const {
    OverviewJobParams p;
    p.material = "Cells divide by mitosis into two daughter cells.";
    p.options.kind = "brief";
    p.options.length = 0;
    p.use_ai_voices = true;
    p.device_voices_available = true;
    p.voices.provider = 0;
    p.voices.server_url = voice.base();
    p.voices.token = "tok";
    p.ai.provider = 0;
    p.ai.server_url = ai.base();
    p.ai.token = "tok";
    p.ai.title = kTitle;
    p.sound_path = sound_path();
    p.audio_folder = audio();
    time.install(p);
    return p;
  }
  void script_reply() { ai.answer(200, json_dump({{"text", kScript}}, -1)); }
  // Both ends are included, and replies are used up in the order they are added. An error added
  // after groups 1 and 2 therefore meets the third request.
  void voice_replies(int from, int to) {
    for (int g = from; g <= to; ++g) voice.answer(200, voice_reply(g));
  }
};

// Returns nothing because ASSERT needs a void function. The outputs are cleared first, so after a
// failure the caller doesn't compare old samples.
void read_wav(const std::string& path, std::vector<int16_t>& samples, int& rate) {
  samples.clear();
  rate = 0;
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  ASSERT_TRUE(wav_read_pcm16(read_file_raw(path), samples, rate)) << path;
}

// The texts of the lines a voice request asked for.
std::vector<std::string> texts_sent(const FakeRequest& request) {
  std::vector<std::string> out;
  // Kept as a named object for as long as the loop reads the array inside it.
  const json body = request.parsed();
  for (const json& line : body["lines"]) out.push_back(line.value("text", ""));
  return out;
}

// Holds the lock only for a moment, so polling with it doesn't keep the worker from finishing.
bool job_done(OverviewJob& job) {
  std::lock_guard<std::mutex> lock(job.mutex);
  return job.done;
}

}  // namespace

TEST(OverviewJob, ScriptModeEndToEnd) {
  JobFixture f;
  f.script_reply();
  f.voice_replies(1, 3);
  OverviewJob job(kId);
  // What a reader of the job would see at the moment a request reaches a server, before it is
  // answered.
  struct Seen {
    std::string progress;
    int32_t percent;
    size_t lines;
    int32_t step;
    int32_t voiced;
  };
  std::mutex seen_mutex;
  std::vector<Seen> seen;
  // Called while the job waits for a reply, and it takes job.mutex. The job therefore must not
  // hold that lock during a request, or both sides would wait for each other.
  auto look = [&] {
    std::lock_guard<std::mutex> lock(job.mutex);
    std::lock_guard<std::mutex> seen_lock(seen_mutex);
    seen.push_back({job.progress, job.percent, job.lines.size(), job.step, job.voiced_groups});
  };
  f.ai.before_answer(look);
  f.voice.before_answer(look);
  overview_job_run(job, f.params());

  // One script request and three voice requests.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].progress, "Writing the conversation");
  EXPECT_EQ(seen[0].percent, 5);
  EXPECT_EQ(seen[0].lines, 0u);
  // The script is handed over before the voices, then each group raises the step.
  const int32_t percents[] = {25, 49, 73};
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].progress, "Recording the voices");
    EXPECT_EQ(seen[i].percent, percents[i - 1]);
    EXPECT_EQ(seen[i].lines, 4u);
    EXPECT_EQ(seen[i].step, i);
    EXPECT_EQ(seen[i].voiced, i - 1);
  }

  const std::vector<FakeRequest> asked = f.ai.requests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].path, "/api/ai/chat");
  EXPECT_EQ(asked[0].parsed()["system"], kOverviewScriptSystem);
  EXPECT_EQ(asked[0].parsed()["max_tokens"], 2500);

  // The first request goes at once; the next two wait for the spacing.
  EXPECT_GE(f.time.total_ms(), 2 * 21000);
  EXPECT_LT(f.time.total_ms(), 2 * 21000 + 200);

  std::lock_guard<std::mutex> lock(job.mutex);
  ASSERT_TRUE(job.done);
  EXPECT_FALSE(job.failed) << job.error;
  EXPECT_EQ(job.error, "");
  EXPECT_EQ(job.voices, "ai");
  // This counts the groups of an unfinished recording, so it is back at 0 once the whole sound is
  // written.
  EXPECT_EQ(job.voiced_groups, 0);
  EXPECT_EQ(job.note, "");
  EXPECT_EQ(job.sound_path, f.sound_path());
  std::vector<int16_t> samples;
  int rate = 0;
  read_wav(f.sound_path(), samples, rate);
  EXPECT_EQ(rate, kRate);
  EXPECT_EQ(job.duration, static_cast<int32_t>(samples.size() * 1000 / kRate));
  ASSERT_EQ(job.lines.size(), 4u);
  EXPECT_EQ(job.lines[0].at, 0);
  for (size_t i = 1; i < job.lines.size(); ++i) EXPECT_GT(job.lines[i].at, job.lines[i - 1].at) << i;
  // Each line's start is a time in the finished sound, so the last line has to begin before the
  // sound ends.
  EXPECT_LT(job.lines.back().at, job.duration);
}

TEST(OverviewJob, VoicesOfEachGroup) {
  JobFixture f;
  f.voice_replies(1, 3);
  OverviewJobParams p = f.params();
  p.lines = script_lines();
  OverviewJob job(kId);
  overview_job_run(job, p);
  EXPECT_TRUE(f.ai.requests().empty());  // the record's script: no AI request
  const std::vector<FakeRequest> sent = f.voice.requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].path, "/api/ai/tts");
  // English host names whatever the language; one voice for a group without host 2.
  const std::string first = overview_host_name(1, "en"), second = overview_host_name(2, "en");
  // The expected value goes through text once, so it is compared in the same form as a request
  // read from the wire.
  EXPECT_EQ(sent[0].parsed()["voices"], json::parse(json_dump(json::array({{{"speaker", first}, {"voice", "Kore"}},
                                                                          {{"speaker", second}, {"voice", "Puck"}}}),
                                                              -1)));
  EXPECT_EQ(sent[0].parsed()["lines"][1]["who"], second);
  for (size_t i : {1u, 2u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i].parsed()["voices"], json::parse(json_dump(json::array({{{"speaker", first}, {"voice", "Kore"}}}), -1)));
  }
  // The pause after "Mitosis does." closes the second group, so the last line is voiced alone
  // although the same host speaks both.
  EXPECT_EQ(texts_sent(sent[2]), std::vector<std::string>{"That is all for today."});
  std::lock_guard<std::mutex> lock(job.mutex);
  EXPECT_FALSE(job.failed) << job.error;
}

TEST(OverviewJob, TokenLimitsOfTheScriptRequest) {
  struct Row {
    const char* kind;
    int32_t length;
    int tokens;
  };
  // The limit depends on both the kind and the length: "deep" gets 6300 at length 1 and 9000 at
  // length 2.
  for (const Row& row : {Row{"brief", 0, 2500}, Row{"deep", 2, 9000}, Row{"deep", 1, 6300}}) {
    SCOPED_TRACE(std::string(row.kind) + " " + std::to_string(row.length));
    JobFixture f;
    // An empty script ends the job straight after the one request, so no voice replies are needed.
    // It counts as a failure with its own message, not as an overview without sound.
    f.ai.answer(200, R"({"text": "[]"})");
    OverviewJobParams p = f.params();
    p.options.kind = row.kind;
    p.options.length = row.length;
    OverviewJob job(kId);
    overview_job_run(job, p);
    const std::vector<FakeRequest> asked = f.ai.requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].parsed()["max_tokens"], row.tokens);
    std::lock_guard<std::mutex> lock(job.mutex);
    EXPECT_TRUE(job.failed);
    EXPECT_EQ(job.error, "The AI's script had no lines.");
  }
}

TEST(OverviewJob, ScriptFailures) {
  struct Row {
    int status;
    std::string body;
    std::string error;
  };
  std::string reader_error;
  // The expected message is taken from the script reader itself, so this checks that the job
  // passes it on unchanged, whatever its wording.
  overview_script_lines("Sure! Here is your podcast.", reader_error);
  ASSERT_FALSE(reader_error.empty());
  const std::vector<Row> rows = {
      {200, json_dump({{"text", "Sure! Here is your podcast."}}, -1), reader_error},
      {500, R"({"error": "The AI is switched off."})", "The AI is switched off."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    JobFixture f;
    f.ai.answer(row.status, row.body);
    OverviewJob job(kId);
    overview_job_run(job, f.params());
    EXPECT_TRUE(f.voice.requests().empty());
    std::lock_guard<std::mutex> lock(job.mutex);
    EXPECT_TRUE(job.done);
    EXPECT_TRUE(job.failed);
    EXPECT_EQ(job.error, row.error);
    EXPECT_TRUE(job.lines.empty());  // nothing for the record's lines
    // Step 0 means that no script was handed over, so a failed try can't replace the lines of a
    // record.
    EXPECT_EQ(job.step, 0);
  }
}

TEST(OverviewJob, AnswerMode) {
  JobFixture f;
  f.ai.answer(200, json_dump({{"text", R"([{"host": 2, "text": "Good question!"}, {"host": 1, "text": "Yes."}])"}}, -1));
  f.voice_replies(1, 1);
  OverviewJobParams p = f.params();
  // With a question set, these lines are the conversation already heard. They aren't voiced again:
  // the only voice request holds the two answer lines.
  p.lines = script_lines();
  p.question = "Why do cells divide?";
  p.sound_path = f.audio() + "/answer.wav";
  p.ai.title = "Answering your question";
  std::string progress;
  OverviewJob job(kId);
  f.ai.before_answer([&] {
    std::lock_guard<std::mutex> lock(job.mutex);
    progress = job.progress + " " + std::to_string(job.percent);
  });
  overview_job_run(job, p);
  // A percentage of -1 goes with this text, since the answer mode doesn't start at 5 like the
  // script mode.
  EXPECT_EQ(progress, "Thinking about your question -1");
  const std::vector<FakeRequest> asked = f.ai.requests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].parsed()["system"], kOverviewAnswerSystem);
  EXPECT_EQ(asked[0].parsed()["max_tokens"], 1500);
  EXPECT_NE(asked[0].body.find("Why do cells divide?"), std::string::npos);
  // Neither answer line has a pause, so both hosts fit in one group and one request.
  ASSERT_EQ(f.voice.requests().size(), 1u);
  EXPECT_EQ(texts_sent(f.voice.requests()[0]), (std::vector<std::string>{"Good question!", "Yes."}));
  std::lock_guard<std::mutex> lock(job.mutex);
  EXPECT_FALSE(job.failed) << job.error;
  EXPECT_EQ(job.voices, "ai");
  EXPECT_EQ(job.lines.size(), 2u);
  EXPECT_EQ(job.step, 0);  // an answer never becomes the record's script
  EXPECT_TRUE(std::filesystem::exists(f.audio() + "/answer.wav"));
  // An answer leaves no partial file behind. An overview's job does leave one next to the finished
  // sound, as the carrying-on test reads it there.
  EXPECT_FALSE(std::filesystem::exists(f.audio() + "/answer.wav.part"));
  EXPECT_FALSE(std::filesystem::exists(f.sound_path()));
}

TEST(OverviewJob, AnswerFailureDoesNotVoiceTheHeardScript) {
  JobFixture f;
  f.ai.answer(500, R"({"error": "Busy."})");
  OverviewJobParams p = f.params();
  p.lines = script_lines();
  p.question = "Why?";
  OverviewJob job(kId);
  overview_job_run(job, p);
  // The lines are not empty here, so a job that only looked for lines to voice would go on and
  // record the old conversation as the answer.
  EXPECT_TRUE(f.voice.requests().empty());
  std::lock_guard<std::mutex> lock(job.mutex);
  EXPECT_TRUE(job.failed);
  EXPECT_EQ(job.error, "Busy.");
}

TEST(OverviewJob, DeviceVoicesTakeOverWhenTheFirstGroupFails) {
  if (!tts_system_voices_available()) GTEST_SKIP() << "no espeak-ng voices";
  JobFixture f;
  f.voice.answer(500, R"({"error": "Voices are switched off."})");
  OverviewJobParams p = f.params();
  // No pauses, so this is a single group, and its failure is a failure of the first group with
  // nothing recorded yet.
  p.lines = {{1, "Cells divide.", false, 0}, {2, "Into two.", false, 0}};
  OverviewJob job(kId);
  overview_job_run(job, p);
  EXPECT_EQ(f.voice.requests().size(), 1u);
  std::lock_guard<std::mutex> lock(job.mutex);
  EXPECT_FALSE(job.failed) << job.error;
  EXPECT_EQ(job.error, "");
  EXPECT_EQ(job.note, "AI voices couldn't be reached, so the phone's own voices read it.");
  EXPECT_EQ(job.voices, "phone");
  EXPECT_GT(job.duration, 0);
  ASSERT_EQ(job.lines.size(), 2u);
  // The device's voices must fill in the start times too, as the AI voices do.
  EXPECT_GT(job.lines[1].at, job.lines[0].at);
  std::vector<int16_t> samples;
  int rate = 0;
  read_wav(f.sound_path(), samples, rate);
  EXPECT_FALSE(std::filesystem::exists(f.audio() + "/line.wav"));
}

TEST(OverviewJob, DeviceVoicesOfAQuestionUseTheirOwnScratchFile) {
  if (!tts_system_voices_available()) GTEST_SKIP() << "no espeak-ng voices";
  JobFixture f;
  f.ai.answer(200, json_dump({{"text", R"([{"host": 1, "text": "Because they grow."}])"}}, -1));
  OverviewJobParams p = f.params();
  p.use_ai_voices = false;
  p.question = "Why?";
  p.sound_path = f.audio() + "/answer.wav";
  // A question can be answered while an overview is being made in the same folder, so the two jobs
  // need scratch files of their own or they would overwrite each other's line.
  p.scratch_name = "answer-line.wav";
  std::filesystem::create_directories(f.audio());
  write_file_raw(f.audio() + "/line.wav", "the overview job's line");
  OverviewJob job(kId);
  overview_job_run(job, p);
  EXPECT_TRUE(f.voice.requests().empty());
  EXPECT_EQ(read_file_raw(f.audio() + "/line.wav"), "the overview job's line");
  EXPECT_FALSE(std::filesystem::exists(f.audio() + "/answer-line.wav"));
  std::lock_guard<std::mutex> lock(job.mutex);
  EXPECT_FALSE(job.failed) << job.error;
  EXPECT_EQ(job.voices, "phone");
  // The note is for a fall-back. Here the device's voices were chosen from the start, so there is
  // nothing to explain.
  EXPECT_EQ(job.note, "");
  EXPECT_TRUE(std::filesystem::exists(f.audio() + "/answer.wav"));
}

TEST(OverviewJob, DailyLimitOnTheFirstGroupHasNoFallBack) {
  JobFixture f;
  f.voice.answer(429, R"({"error": {"code": 429, "message": "Quota exceeded for metric: generate_requests_per_model_per_day",
      "details": [{"violations": [{"quotaId": "GenerateRequestsPerDayPerProjectPerModel-FreeTier"}]}]}})");
  OverviewJobParams p = f.params();
  p.lines = script_lines();
  // This provider is reached with its own key and base address instead of the server address and
  // token, so these are pointed at the fake server as well.
  p.voices.provider = 1;
  p.voices.key = "gemini-key";
  p.voices.base_url = f.voice.base();
  OverviewJob job(kId);
  overview_job_run(job, p);
  EXPECT_EQ(f.voice.requests().size(), 1u);
  std::lock_guard<std::mutex> lock(job.mutex);
  EXPECT_TRUE(job.failed);
  EXPECT_TRUE(job.daily_limit);
  EXPECT_EQ(job.error,
            "Today's free allowance for the AI voices is used up. It renews every day at midnight US Pacific time.");
  EXPECT_EQ(job.note, "");
  EXPECT_EQ(job.voiced_groups, 0);
  EXPECT_FALSE(std::filesystem::exists(f.sound_path()));
}

TEST(OverviewJob, CarryingOnFromThePartialFile) {
  // The whole recording in one run, for comparison.
  std::vector<int16_t> whole;
  int whole_rate = 0;
  std::vector<ScriptLine> whole_lines;
  std::string whole_part;  // the partial file after the last group
  {
    JobFixture f;
    f.voice_replies(1, 3);
    OverviewJobParams p = f.params();
    p.lines = script_lines();
    OverviewJob job(kId);
    overview_job_run(job, p);
    read_wav(f.sound_path(), whole, whole_rate);
    whole_lines = job.lines;
    // The job itself leaves this file in place after success. It holds all three groups and is
    // used below as a partial file that got ahead of its record.
    whole_part = read_file_raw(f.sound_path() + ".part");
  }

  JobFixture f;
  f.voice_replies(1, 2);
  f.voice.answer(500, R"({"error": "The voices are resting."})");
  OverviewJobParams p = f.params();
  p.lines = script_lines();
  OverviewJob first(kId);
  overview_job_run(first, p);
  std::vector<ScriptLine> kept_lines;
  {
    std::lock_guard<std::mutex> lock(first.mutex);
    EXPECT_TRUE(first.failed);
    EXPECT_EQ(first.error, "The voices are resting.");
    EXPECT_EQ(first.voiced_groups, 2);
    kept_lines = first.lines;
  }
  EXPECT_FALSE(std::filesystem::exists(f.sound_path()));
  std::vector<int16_t> part;
  int part_rate = 0;
  std::vector<int64_t> part_ends;
  // Reads back the first two groups: their samples, the rate, and where each group ends.
  ASSERT_TRUE(listen_part_read(read_file_raw(f.sound_path() + ".part"), 2, part, part_rate, part_ends));
  EXPECT_EQ(part_ends.size(), 2u);
  {
    // A partial file a group ahead of the record (the program ended between
    // the two writes) is cut back to the same two groups.
    std::vector<int16_t> cut;
    int cut_rate = 0;
    std::vector<int64_t> cut_ends;
    ASSERT_TRUE(listen_part_read(whole_part, 2, cut, cut_rate, cut_ends));
    EXPECT_TRUE(cut == part);
    EXPECT_EQ(cut_ends, part_ends);
    // Asking for four groups when three are stored fails instead of giving fewer. A plain WAV of
    // the same samples is refused too, as it can't be trusted to mark two groups.
    EXPECT_FALSE(listen_part_read(whole_part, 4, cut, cut_rate, cut_ends));
    EXPECT_FALSE(listen_part_read(tts_wav_bytes(part, part_rate), 2, cut, cut_rate, cut_ends));
  }

  struct Row {
    const char* name;
    // The number of groups the script had when the earlier recording was made. The script now has
    // 3, so 3 carries on with the third group, while 2 means that the groups were cut differently
    // and the old samples can't be matched to them.
    int32_t voiced_of;
    std::vector<std::vector<std::string>> asked;  // the texts of each voice request
  };
  const std::vector<Row> rows = {
      {"same groups: the third only", 3, {{"That is all for today."}}},
      {"other groups: again from the first",
       2,
       {{"Today: cells.", "What splits a cell in two?"}, {"Mitosis does."}, {"That is all for today."}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    JobFixture g;
    // Replies are numbered by group, so the third group gets the same ramp whether it is asked for
    // alone or after the other two.
    g.voice_replies(row.voiced_of == 3 ? 3 : 1, 3);
    OverviewJobParams again = g.params();
    again.lines = kept_lines;
    again.groups_done = 2;
    again.voiced_of = row.voiced_of;
    // The earlier samples are passed in through the parameters. This fixture has a new, empty
    // folder, so they can't come from a file on disk.
    again.samples_done = part;
    again.samples_rate = part_rate;
    again.group_ends = part_ends;
    OverviewJob job(kId);
    overview_job_run(job, again);
    const std::vector<FakeRequest> sent = g.voice.requests();
    ASSERT_EQ(sent.size(), row.asked.size());
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(texts_sent(sent[i]), row.asked[i]) << i;
    std::vector<int16_t> samples;
    int rate = 0;
    read_wav(g.sound_path(), samples, rate);
    EXPECT_EQ(rate, whole_rate);
    EXPECT_TRUE(samples == whole) << samples.size() << " samples, not " << whole.size();
    std::lock_guard<std::mutex> lock(job.mutex);
    EXPECT_FALSE(job.failed) << job.error;
    ASSERT_EQ(job.lines.size(), whole_lines.size());
    // Lines from the groups already recorded keep their old start times, and the new ones continue
    // from there, so the times match a single run.
    for (size_t i = 0; i < whole_lines.size(); ++i) EXPECT_EQ(job.lines[i].at, whole_lines[i].at) << i;
  }
}

TEST(OverviewJob, StopBetweenVoiceRequestsEndsQuicklyAndKeepsTheGroups) {
  JobFixture f;
  f.voice_replies(1, 3);
  OverviewJobParams p = f.params();
  p.lines = script_lines();
  // Without these functions the job uses the real clock and a real sleep, so the stop has to
  // interrupt an actual wait.
  p.clock_seconds = nullptr;  // real time: the second request waits 21 s
  p.sleep_ms = nullptr;
  auto job = std::make_shared<OverviewJob>(kId);
  overview_job_start(job, p);
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard<std::mutex> lock(job->mutex);
    return job->voiced_groups == 1;
  }));
  // Gives the worker time to get into the wait before the second request.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto stopped_at = Clock::now();
  overview_job_stop(*job);
  ASSERT_TRUE(wait_until([&] { return job_done(*job); }));
  // Most of the 21 s would still be left, so ending this fast means that the wait notices the
  // stop.
  EXPECT_LT(Clock::now() - stopped_at, std::chrono::milliseconds(500));
  EXPECT_EQ(f.voice.requests().size(), 1u);
  {
    std::lock_guard<std::mutex> lock(job->mutex);
    EXPECT_TRUE(job->failed);
    EXPECT_EQ(job->error, "Stopped.");
    EXPECT_EQ(job->voiced_groups, 1);  // the partial file holds the first group
    EXPECT_EQ(job->note, "");
  }
  std::vector<int16_t> part;
  int rate = 0;
  read_wav(f.sound_path() + ".part", part, rate);
  EXPECT_FALSE(part.empty());
  EXPECT_FALSE(std::filesystem::exists(f.sound_path()));
  overview_job_release(job);
  EXPECT_EQ(job, nullptr);
}

TEST(OverviewJob, StopWhileTheScriptIsWritten) {
  JobFixture f;
  // The reply takes 2 s, longer than the 500 ms allowed below, so the job can't pass by simply
  // waiting for it.
  f.ai.before_answer([] { std::this_thread::sleep_for(std::chrono::seconds(2)); });
  f.script_reply();
  auto job = std::make_shared<OverviewJob>(kId);
  overview_job_start(job, f.params());
  int32_t ai_id = 0;
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard<std::mutex> lock(job->mutex);
    ai_id = job->ai_job;
    // Both are needed: the id to look up the AI client's job, and the request at the server to be
    // sure the stop comes during the reply.
    return ai_id != 0 && !f.ai.requests().empty();
  }));
  EXPECT_EQ(find_job(ai_id).title, kTitle);
  const auto stopped_at = Clock::now();
  overview_job_stop(*job);
  ASSERT_TRUE(wait_until([&] { return job_done(*job); }));
  EXPECT_LT(Clock::now() - stopped_at, std::chrono::milliseconds(500));
  {
    std::lock_guard<std::mutex> lock(job->mutex);
    EXPECT_TRUE(job->failed);
    EXPECT_EQ(job->error, "Stopped.");
  }
  // The AI client's job is stopped too.
  EXPECT_TRUE(wait_until([&] { return find_job(ai_id).state == AiJobState::stopped; }));
  overview_job_release(job);
}

TEST(OverviewJob, StopFromTheAiActivityList) {
  JobFixture f;
  f.ai.before_answer([] { std::this_thread::sleep_for(std::chrono::seconds(2)); });
  f.script_reply();
  auto job = std::make_shared<OverviewJob>(kId);
  overview_job_start(job, f.params());
  int32_t ai_id = 0;
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard<std::mutex> lock(job->mutex);
    ai_id = job->ai_job;
    return ai_id != 0;
  }));
  // Stops only the AI client's job, not the overview's. The overview job has to notice this by
  // itself and end with the same "Stopped." as a direct stop.
  ai_job_stop(ai_id);
  ASSERT_TRUE(wait_until([&] { return job_done(*job); }));
  {
    std::lock_guard<std::mutex> lock(job->mutex);
    EXPECT_TRUE(job->failed);
    EXPECT_EQ(job->error, "Stopped.");
  }
  // The request's own thread ends too before the fake server goes (it ran
  // on past the test and read the server after it was torn down).
  EXPECT_TRUE(wait_until([&] { return find_job(ai_id).state == AiJobState::stopped; }));
  overview_job_release(job);
}

TEST(OverviewJob, LettingGoDuringAVoiceRequestDoesNotBlock) {
  // Voice requests go here and get no reply, so the worker stays inside its request while the job
  // is let go. It is declared before the fixture and so goes after it.
  SilentListener silent;
  JobFixture f;
  OverviewJobParams p = f.params();
  p.lines = script_lines();
  p.voices.server_url = silent.base();
  auto job = std::make_shared<OverviewJob>(kId);
  overview_job_start(job, p);
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard<std::mutex> lock(job->mutex);
    return job->progress == "Recording the voices";
  }));
  // Shows whether the worker still holds the job after the test's own pointer has been cleared.
  std::weak_ptr<OverviewJob> watch = job;
  const auto start = Clock::now();
  overview_job_release(job);
  // Releasing may wait a little for the worker, but has to give up long before a request without a
  // reply would end.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1800));
  EXPECT_EQ(job, nullptr);
  // The detached worker still holds the job; it finishes once the request ends.
  EXPECT_FALSE(watch.expired());
}
