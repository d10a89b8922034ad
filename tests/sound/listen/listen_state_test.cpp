// The Listen screen's model against a fake own server on 127.0.0.1 and the
// device's own voices: an overview made from the queue to its record, a
// failure carried on, the fall-back voices and the daily allowance, resuming
// after a restart, queuing and deleting, recording again with the phone's
// voices, the listening position over miniaudio's null output, the form's
// hand-over, and letting go of a running job at quit.
#include "sound/listen/listen_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/screen.h"
#include "listen_fixture.h"
#include "sound/listen/overview_record.h"
#include "sound/player.h"
#include "sound/system_voice.h"
#include "support/named_screen.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Drives the listening model tick by tick against a fake voice server and a temporary store,
// looking at records, files, the queue and toasts between steps. A record is put in the store and
// queued, or found by the first tick; a job then runs on its own thread, and later ticks copy its
// progress into the record. Holding the voice requests freezes a job midway until they are
// released. The position tests replace the player's hooks and set the app's time by hand instead.
// Ids are 32 lower-case hex digits, the form that names a sound file.
std::string hex_id(int n) {
  char buf[33];
  std::snprintf(buf, sizeof buf, "%032x", n);
  return buf;
}

// The model sits behind a pointer so that a test can destroy it midway, as quitting does. It is
// declared after the services, folder and app it uses, so it is also destroyed before them.
class ListenStateTest : public testing::Test {
 protected:
  FakeServices services_;
  TempDir dir_;
  App app_;
  std::unique_ptr<ListenState> ls_ = std::make_unique<ListenState>();

  void SetUp() override {
    listen_app(app_, dir_.path(), services_.base());
    listen_fake_clock(*ls_);
    json note = {{"id", "n1"}, {"title", "Cells"}, {"body", "Cells divide by mitosis."}, {"subject_id", "bio"}};
    store_put(app_.store, "notes", note);
  }
  // Held requests are let go before the model is destroyed, so that no worker is left waiting at a
  // server that is about to go.
  void TearDown() override {
    services_.release(false);
    ls_.reset();
  }

  // An "audio" record made from the note; with `scripted`, it holds the script.
  json overview(const std::string& id, const std::string& status, bool scripted) {
    // Inside the braces, pairs that start with a string become object members, while {"n1"}
    // becomes an array of one id. The "dev" in "started_on" is this device's own id, which the
    // resuming on the first tick depends on.
    json r = {{"id", id},          {"title", "Cell division"},
              {"kind", "brief"},   {"length", 0},
              {"language", "en"},  {"status", status},
              {"started_on", "dev"}, {"source", {{"type", "notes"}, {"ids", {"n1"}}, {"label", "Cells"}}},
              {"lines", json::array()}};
    if (scripted) {
      std::string error;
      r["lines"] = overview_script_to_json(overview_script_lines(kThreeGroups, error));
    }
    return r;
  }
  json& put(json record) { return store_put(app_.store, "audio", record); }
  // Gives a copy, so changing it does nothing until it is put back. A missing record gives a null
  // value.
  json record(const std::string& id) {
    const json* r = store_get(app_.store, "audio", id);
    return r ? *r : json();
  }
  std::string audio(const std::string& name) const { return dir_.file("audio/" + name); }
  // An ASSERT in a helper leaves only the helper, so a test goes on after a refused queueing, with
  // the failure recorded.
  void queue(const std::string& id) {
    json copy = record(id);
    std::string message;
    ASSERT_TRUE(listen_queue_overview(*ls_, app_, copy, message)) << message;
  }
  std::vector<std::string> waiting() const {
    std::vector<std::string> ids;
    for (const QueuedOverview& q : ls_->waiting) ids.push_back(q.id);
    return ids;
  }
  // A voice request is waiting at the fake server.
  bool wait_for_held() {
    // The deadline uses real time, because the worker and the server run on real threads that the
    // model's fake clock doesn't move.
    const auto end = Clock::now() + std::chrono::seconds(10 * kTimeScale);
    while (services_.held() == 0 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return services_.held() > 0;
  }
  std::vector<int16_t> samples_of(const std::string& path) {
    std::vector<int16_t> samples;
    int rate = 0;
    EXPECT_TRUE(wav_read_pcm16(read_file_raw(path), samples, rate)) << path;
    EXPECT_EQ(rate, kVoiceRate);
    return samples;
  }
};

TEST_F(ListenStateTest, QueuedOverviewIsWrittenRecordedAndReady) {
  const std::string id = hex_id(1);
  put(overview(id, "waiting", false));
  // Holding from request 0 stops the job at its first voice group, which leaves time to see the
  // record in its "recording" state.
  services_.hold_from(0);
  queue(id);
  EXPECT_EQ(listen_status(app_, id), "waiting");
  EXPECT_EQ(waiting(), std::vector<std::string>{id});
  // Starting the job directly, without a tick, shows the step from "waiting" to "writing" before
  // any of the worker's progress is copied over.
  listen_start_next_job(*ls_, app_);
  ASSERT_TRUE(ls_->job);
  EXPECT_TRUE(listen_busy(*ls_));
  EXPECT_EQ(listen_status(app_, id), "writing");
  // The script is handed over while the first group is being voiced.
  ASSERT_TRUE(tick_until(*ls_, app_, [&] { return listen_status(app_, id) == "recording"; }));
  EXPECT_EQ(record(id)["lines"].size(), 4u);
  EXPECT_FALSE(record(id).contains("voiced_groups"));
  EXPECT_EQ(listen_badge(*ls_, app_), 0);
  services_.release(true);
  ASSERT_TRUE(tick_until_idle(*ls_, app_));

  const json r = record(id);
  EXPECT_EQ(json_get_string(r, "status"), "ready");
  EXPECT_EQ(json_get_string(r, "voices"), "ai");
  EXPECT_EQ(json_get_string(r, "made_on"), "dev");
  EXPECT_EQ(r["played"], false);
  EXPECT_EQ(r["played_ms"], 0);
  // These keys describe a fall-back or an unfinished recording, so a record finished normally must
  // hold none of them.
  EXPECT_FALSE(r.contains("note"));
  EXPECT_FALSE(r.contains("voiced_groups"));
  EXPECT_FALSE(r.contains("voiced_of"));
  EXPECT_FALSE(r.contains("error"));
  const std::vector<int16_t> samples = samples_of(audio(id + ".wav"));
  // Samples times 1000 over the rate, cut down to whole milliseconds, just as the record stores
  // it.
  EXPECT_EQ(json_get_int(r, "duration_ms", 0), static_cast<int>(samples.size() * 1000 / kVoiceRate));
  ASSERT_EQ(r["lines"].size(), 4u);
  EXPECT_EQ(r["lines"][0]["at"], 0);
  for (size_t i = 1; i < 4; ++i) EXPECT_GT(r["lines"][i]["at"], r["lines"][i - 1]["at"]) << i;
  EXPECT_FALSE(fs::exists(audio(id + ".wav.part")));
  // Three voice groups make three requests. A fourth would mean that a group was voiced twice.
  EXPECT_EQ(services_.asked().size(), 3u);

  ASSERT_EQ(app_.toasts.items.size(), 1u);
  EXPECT_EQ(app_.toasts.items[0].text, "Ready to listen: Cell division");
  EXPECT_FALSE(app_.toasts.items[0].error);
  const BackgroundStatus status = background_status_read();
  // The notice outlives the job, while the running text is empty again once nothing is being made.
  EXPECT_EQ(status.notice_title, "Ready to listen");
  EXPECT_EQ(status.notice_text, "Cell division");
  EXPECT_EQ(status.text, "");
  EXPECT_FALSE(listen_busy(*ls_));

  // Ready and not yet played: counted; played, or "Ready" in another case: not.
  EXPECT_EQ(listen_badge(*ls_, app_), 1);
  json played = record(id);
  played["played"] = true;
  put(played);
  json other = overview(hex_id(2), "Ready", true);
  put(other);
  EXPECT_EQ(listen_badge(*ls_, app_), 0);
}

TEST_F(ListenStateTest, FailureAfterTwoGroupsCarriesOnFromThePartialFile) {
  // One uninterrupted run, for comparison.
  std::vector<int16_t> whole;
  {
    // This run has its own server, folder and store, so its requests don't count in the totals
    // below. Nothing is queued by hand: the first tick finds the "waiting" record and starts it.
    FakeServices services;
    TempDir dir;
    App app;
    listen_app(app, dir.path(), services.base());
    ListenState ls;
    listen_fake_clock(ls);
    json r = overview(hex_id(9), "waiting", true);
    store_put(app.store, "audio", r);
    ASSERT_TRUE(tick_until_idle(ls, app));
    ASSERT_EQ(listen_status(app, hex_id(9)), "ready");
    whole = samples_of(dir.file("audio/" + hex_id(9) + ".wav"));
  }

  const std::string id = hex_id(3);
  put(overview(id, "waiting", true));
  // Requests count from 0, so this fails the third group after two have been recorded. With groups
  // already done the job ends as failed and keeps them, instead of turning to the device's voices.
  services_.voice_fails(2, 500, R"({"error": "The voices are resting."})");
  ASSERT_TRUE(tick_until_idle(*ls_, app_));
  json r = record(id);
  EXPECT_EQ(json_get_string(r, "status"), "failed");
  EXPECT_EQ(json_get_string(r, "error"), "The voices are resting.");
  EXPECT_EQ(json_get_int(r, "voiced_groups", 0), 2);
  EXPECT_EQ(json_get_int(r, "voiced_of", 0), 3);
  EXPECT_EQ(r["daily_limit"], false);
  EXPECT_EQ(listen_recorded_parts_text(json_get_int(r, "voiced_groups", 0), json_get_int(r, "voiced_of", 0)),
            "Recorded 2 of 3 parts");
  EXPECT_TRUE(fs::exists(audio(id + ".wav.part")));
  EXPECT_FALSE(fs::exists(audio(id + ".wav")));

  // Carry on: only the third group is asked for.
  listen_record_again(*ls_, app_, id, false);
  EXPECT_EQ(listen_status(app_, id), "recording");
  ASSERT_TRUE(tick_until_idle(*ls_, app_));
  r = record(id);
  EXPECT_EQ(json_get_string(r, "status"), "ready") << json_get_string(r, "error");
  // Comparing every sample shows that the join after the second group leaves no gap, repeat or
  // shift against a recording made in one go.
  EXPECT_TRUE(samples_of(audio(id + ".wav")) == whole);
  EXPECT_FALSE(fs::exists(audio(id + ".wav.part")));
  const std::vector<std::string> asked = services_.asked();
  // Three requests in the first run, the last of them refused, and one more after carrying on.
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[3], asked[2]);  // the failed group again, and nothing before it
  // Only requests that were answered with sound count as delivered, so the refused third group
  // still stands at one.
  for (const auto& [texts, times] : services_.delivered()) EXPECT_EQ(times, 1) << texts;
  EXPECT_EQ(services_.delivered().size(), 3u);
}

TEST_F(ListenStateTest, DeviceVoicesTakeOverWhenTheFirstGroupFails) {
  if (!tts_system_voices_available()) GTEST_SKIP() << "no espeak-ng voices";
  const std::string id = hex_id(4);
  put(overview(id, "waiting", true));
  services_.voice_fails(0, 500, R"({"error": "Voices are switched off."})");
  ASSERT_TRUE(tick_until_idle(*ls_, app_, 120));
  const json r = record(id);
  EXPECT_EQ(json_get_string(r, "status"), "ready") << json_get_string(r, "error");
  EXPECT_EQ(json_get_string(r, "voices"), "phone");
  EXPECT_EQ(json_get_string(r, "note"), "AI voices couldn't be reached, so the phone's own voices read it.");
  EXPECT_GT(json_get_int(r, "duration_ms", 0), 0);
  // After the first group fails, the job doesn't try the AI voices for the other groups.
  EXPECT_EQ(services_.asked().size(), 1u);
  EXPECT_TRUE(fs::exists(audio(id + ".wav")));
  // The device's voices write each line to this scratch file, which must be gone once the job
  // ends.
  EXPECT_FALSE(fs::exists(audio("line.wav")));
}

TEST_F(ListenStateTest, DailyLimitFailsWithoutFallBack) {
  app_.settings.tts_provider = 1;
  app_.settings.tts_key = "gemini-key";
  app_.settings.tts_base_url = services_.base();
  // The reply names a quota per day, which sets this refusal apart from a passing one. The
  // device's voices would take over after a plain 500 on the first group, but here the record
  // fails and says when the allowance renews.
  services_.voice_fails(0, 429, R"({"error": {"code": 429, "message": "Quota exceeded for metric: generate_requests_per_model_per_day",
      "details": [{"violations": [{"quotaId": "GenerateRequestsPerDayPerProjectPerModel-FreeTier"}]}]}})");
  const std::string id = hex_id(5);
  put(overview(id, "waiting", true));
  ASSERT_TRUE(tick_until_idle(*ls_, app_));
  const json r = record(id);
  EXPECT_EQ(json_get_string(r, "status"), "failed");
  EXPECT_EQ(r["daily_limit"], true);
  // No group was recorded, so there is nothing to carry on from and the key is left out.
  EXPECT_FALSE(r.contains("voiced_groups"));
  EXPECT_EQ(json_get_string(r, "error"),
            "Today's free allowance for the AI voices is used up. It renews every day at midnight US Pacific time.");
  EXPECT_EQ(services_.asked().size(), 1u);
}

TEST_F(ListenStateTest, FirstTickResumesWhatThisDeviceLeftUnfinished) {
  // Id order is not creation order.
  const std::string at3 = hex_id(11), at1 = hex_id(13), at2 = hex_id(12), elsewhere = hex_id(14),
                    no_book = hex_id(15);
  // The ids 11, 12 and 13 were created third, second and first, so a queue sorted by id would come
  // out exactly backwards.
  for (const auto& [id, created] : {std::pair{at3, 3}, {at1, 1}, {at2, 2}}) {
    json r = overview(id, "recording", true);
    r["created_at"] = created;
    if (created == 2) r["started_on"] = "";  // no device named: this one's
    put(r);
  }
  json other = overview(elsewhere, "waiting", true);
  other["started_on"] = "phone-2";
  other["created_at"] = 0;
  // Copied out of the store, because put returns a reference to the stored record and comparing
  // that with itself later would prove nothing.
  const json other_stored = put(other);
  json book = overview(no_book, "writing", false);
  // The store has no such book, so the material can't be gathered again, and with no script in the
  // record there is nothing else to record from.
  book["source"] = {{"type", "doc"}, {"id", "gone-book"}, {"from", 0}, {"to", 3}};
  book["created_at"] = 4;
  put(book);
  services_.hold_from(0);

  // One tick does all of it: the oldest record starts, the next two queue by creation time, and
  // the one without its book fails. The record of "phone-2" has the earliest time, 0, yet stays as
  // it was because another device is making it.
  listen_tick(*ls_, app_);
  ASSERT_TRUE(ls_->job);
  EXPECT_EQ(ls_->job->overview_id, at1);
  EXPECT_EQ(listen_status(app_, at1), "recording");
  EXPECT_EQ(waiting(), (std::vector<std::string>{at2, at3}));
  EXPECT_EQ(listen_status(app_, at2), "waiting");
  // Its empty "started_on" is filled in when it is resumed, so from now on the record names the
  // device that is making it.
  EXPECT_EQ(json_get_string(record(at2), "started_on"), "dev");
  EXPECT_EQ(record(elsewhere), other_stored);
  EXPECT_EQ(listen_status(app_, no_book), "failed");
  EXPECT_EQ(json_get_string(record(no_book), "error"), "Open the book in Books and PDFs first, so its text is read.");

  // A later tick resumes nothing again.
  listen_tick(*ls_, app_);
  EXPECT_EQ(waiting(), (std::vector<std::string>{at2, at3}));
  services_.release(true);
  ASSERT_TRUE(tick_until_idle(*ls_, app_));
  for (const std::string& id : {at1, at2, at3}) EXPECT_EQ(listen_status(app_, id), "ready") << id;
  EXPECT_EQ(listen_status(app_, elsewhere), "waiting");
}

TEST_F(ListenStateTest, QueuingTwiceAndDeleting) {
  const std::string a = hex_id(21), b = hex_id(22), c = hex_id(23);
  for (const std::string& id : {a, b, c}) put(overview(id, "failed", true));
  // Marks the resuming as done. Otherwise the first tick would look for unfinished records itself,
  // and the queue would no longer hold just what the test puts there.
  ls_->first_tick_done = true;
  services_.hold_from(0);
  queue(a);
  listen_start_next_job(*ls_, app_);
  ASSERT_TRUE(ls_->job);
  queue(b);
  queue(c);
  json stale = record(b);
  // The record falls back to "failed" while its entry still waits in the queue. Queuing again must
  // not add a second entry, but has to put the status right and move "updated_at" forward.
  stale["status"] = "failed";
  put(stale);
  const int64_t before = json_get_int64(record(b), "updated_at", 0);
  queue(b);
  EXPECT_EQ(waiting(), (std::vector<std::string>{b, c}));
  EXPECT_EQ(listen_status(app_, b), "waiting");
  EXPECT_GT(json_get_int64(record(b), "updated_at", 0), before);

  // A waiting one: its entry and partial file go, the finished file stays.
  write_file_raw(audio(b + ".wav.part"), "part");
  write_file_raw(audio(b + ".wav"), "whole");
  listen_delete_unfinished(*ls_, app_, b);
  EXPECT_EQ(waiting(), std::vector<std::string>{c});
  EXPECT_FALSE(fs::exists(audio(b + ".wav.part")));
  EXPECT_TRUE(fs::exists(audio(b + ".wav")));
  EXPECT_EQ(store_get(app_.store, "audio", b), nullptr);

  // The running one: its job is asked to stop, and the next one starts.
  ASSERT_TRUE(wait_for_held());
  listen_delete_unfinished(*ls_, app_, a);
  // The job object stays in place after the delete with only its stop flag set. The slot comes
  // free when the worker has ended, and c starts then.
  ASSERT_TRUE(ls_->job);
  EXPECT_TRUE(ls_->job->stop.load());
  EXPECT_EQ(store_get(app_.store, "audio", a), nullptr);
  services_.release(true);
  ASSERT_TRUE(tick_until_idle(*ls_, app_));
  EXPECT_EQ(store_get(app_.store, "audio", a), nullptr);  // the stopped job's end is dropped
  EXPECT_EQ(listen_status(app_, c), "ready");
}

TEST_F(ListenStateTest, IdsThatNameNoSoundFileTouchNoFile) {
  ls_->first_tick_done = true;
  // The folder has to exist, since "audio/../x.wav" only leads to a real file when "audio" is
  // there.
  fs::create_directories(dir_.file("audio"));
  // Joined to the audio folder without a check, the id "../x" would name exactly these two files.
  // Their contents are compared at the end, after a start and a delete with each id.
  write_file_raw(dir_.file("x.wav.part"), "not the overview's");
  write_file_raw(dir_.file("x.wav"), "not the overview's");
  for (const std::string id : {"../x", "0123456789ABCDEF0123456789ABCDEF", "abc"}) {
    SCOPED_TRACE(id);
    put(overview(id, "waiting", true));
    // Called directly, past the queue, so the refusal has to come from the start of the job
    // itself.
    listen_start_overview_job(*ls_, app_, id, MaterialSource{}, true);
    EXPECT_FALSE(ls_->job);
    EXPECT_EQ(listen_status(app_, id), "failed");
    listen_delete_unfinished(*ls_, app_, id);
    EXPECT_EQ(store_get(app_.store, "audio", id), nullptr);
  }
  EXPECT_EQ(read_file_raw(dir_.file("x.wav.part")), "not the overview's");
  EXPECT_EQ(read_file_raw(dir_.file("x.wav")), "not the overview's");
  // The folder was created empty, so this also catches files made under the upper-case or the
  // short id.
  EXPECT_TRUE(fs::is_empty(dir_.file("audio")));
  EXPECT_TRUE(services_.asked().empty());
}

TEST_F(ListenStateTest, RecordAgainWithPhoneOrChosenVoices) {
  ls_->first_tick_done = true;
  const std::string id = hex_id(31);
  json r = overview(id, "failed", true);
  // Numbers left by an earlier try with the AI voices. A recording in the phone's voices starts
  // from the beginning, so they must not survive it.
  r["voiced_groups"] = 5;
  r["voiced_of"] = 7;
  r["error"] = "The voices are resting.";
  put(r);
  services_.hold_from(0);
  listen_record_again(*ls_, app_, id, true);
  json stored = record(id);
  EXPECT_EQ(json_get_string(stored, "use"), "phone");
  EXPECT_FALSE(stored.contains("voiced_groups"));
  EXPECT_FALSE(stored.contains("error"));
  // The offer makes no sense for a record that is already set to the phone's voices.
  EXPECT_FALSE(listen_offers_phone_voices(app_, stored));
  ASSERT_TRUE(ls_->job);
  // Releasing also clears ls_->job, so the second recording below doesn't find this one still in
  // its place.
  overview_job_release(ls_->job, 60000);
  EXPECT_TRUE(services_.asked().empty());  // the device's voices, not the AI's

  // With the chosen voices "use" goes and the voiced groups stay.
  stored["status"] = "failed";
  stored["voiced_groups"] = 2;
  put(stored);
  listen_record_again(*ls_, app_, id, false);
  stored = record(id);
  EXPECT_FALSE(stored.contains("use"));
  EXPECT_EQ(json_get_int(stored, "voiced_groups", 0), 2);
  EXPECT_TRUE(listen_offers_phone_voices(app_, stored));

  // A record that is gone: nothing happens; one without material: an error toast.
  listen_record_again(*ls_, app_, hex_id(32), false);
  json bare = overview(hex_id(33), "failed", false);
  // An empty list of notes together with an empty script leaves nothing to write or record from.
  // The reason goes into a toast, and the record is neither changed nor queued.
  bare["source"] = {{"type", "notes"}, {"ids", json::array()}};
  put(bare);
  listen_record_again(*ls_, app_, hex_id(33), false);
  ASSERT_EQ(app_.toasts.items.size(), 1u);
  EXPECT_EQ(app_.toasts.items[0].text, "Pick at least one note.");
  EXPECT_TRUE(app_.toasts.items[0].error);
  EXPECT_EQ(listen_status(app_, hex_id(33)), "failed");
  EXPECT_FALSE(listen_is_queued(*ls_, hex_id(33)));
}

TEST_F(ListenStateTest, LettingGoAtQuitWhileAVoiceRequestIsSlow) {
  const std::string id = hex_id(41);
  put(overview(id, "waiting", true));
  services_.hold_from(0);
  listen_tick(*ls_, app_);
  ASSERT_TRUE(wait_for_held());
  // A weak pointer lets the test see when the worker drops the job without keeping the job alive
  // itself.
  std::weak_ptr<OverviewJob> job = ls_->job;
  const auto start = Clock::now();
  // Destroying the model stands for quitting. The voice request is still held at this point, so
  // the destructor has to let go of the worker instead of waiting for the reply.
  ls_.reset();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(listen_status(app_, id), "recording");  // unfinished, for the next start
  // The worker ends by itself once its request does.
  services_.release(true);
  const auto end = Clock::now() + std::chrono::seconds(10 * kTimeScale);
  while (!job.expired() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(job.expired());
  // The reply arrives after the model is gone, and the stopped job must not turn it into a
  // finished file.
  EXPECT_FALSE(fs::exists(audio(id + ".wav")));
}

TEST_F(ListenStateTest, LettingGoOfBothJobsAtQuitTakesNoLongerThanOne) {
  const std::string making = hex_id(42), heard = hex_id(43);
  put(overview(making, "waiting", true));
  json ready = overview(heard, "ready", true);
  ready["voices"] = "ai";
  put(ready);
  services_.hold_from(0);
  listen_tick(*ls_, app_);
  ASSERT_TRUE(wait_for_held());
  // A question belongs to the overview in the player, not to the one being made, so both jobs can
  // run side by side with different ids.
  ls_->player_overview = heard;
  listen_start_question_job(*ls_, app_, "Why do cells divide?");
  ASSERT_TRUE(ls_->question_job);
  EXPECT_EQ(ls_->question_job->overview_id, heard);
  EXPECT_EQ(ls_->answer_path, audio("answer.wav"));
  const auto end = Clock::now() + std::chrono::seconds(10 * kTimeScale);
  while (services_.held() < 2 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Both workers must be inside a request before the model goes, or one of them could end quickly
  // and hide a wait that adds up.
  ASSERT_EQ(services_.held(), 2);
  std::weak_ptr<OverviewJob> a = ls_->job, b = ls_->question_job;
  const auto start = Clock::now();
  ls_.reset();
  // The limit is the same as for a single job, so the two waits may not follow one another.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  services_.release(true);
  const auto gone = Clock::now() + std::chrono::seconds(10 * kTimeScale);
  while (!(a.expired() && b.expired()) && Clock::now() < gone)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(a.expired() && b.expired());
  EXPECT_EQ(listen_status(app_, heard), "ready");  // a question leaves the record alone
}

// The listening position, with the player on miniaudio's null output.
class ListenPositionTest : public ListenStateTest {
 protected:
  const std::string id_ = hex_id(51);

  void SetUp() override {
    ListenStateTest::SetUp();
    setenv("VIZIVUDADER_SOUND_OUTPUT", "null", 1);
    // The hooks are shared by the whole process, so any left from before are cleared before the
    // player is used.
    sound_platform_hooks() = {};
    sound_stop();
    ls_->first_tick_done = true;
    // 130 s at 8000 Hz.
    fs::create_directories(dir_.file("audio"));
    // 8000 samples a second for 130 seconds, 1,040,000 samples, which agrees with the 130000 ms
    // put in the record below.
    write_file_raw(audio(id_ + ".wav"), tts_wav_bytes(std::vector<int16_t>(8000 * 130, 100), 8000));
    json r = overview(id_, "ready", true);
    r["duration_ms"] = 130000;
    r["played_ms"] = 0;
    r["played"] = false;
    put(r);
  }
  void TearDown() override {
    // The position hook points at a local variable of the test body that has already ended, so the
    // hooks are cleared before anything can ask for the position again.
    sound_platform_hooks() = {};
    sound_stop();
    ListenStateTest::TearDown();
  }
  void set_record(const char* key, json value) {
    json r = record(id_);
    r[key] = std::move(value);
    put(r);
  }
  // The player reports playing at `position` (the file stays loaded).
  void playing_at(const int32_t* position) {
    sound_platform_hooks().is_playing = [] { return true; };
    sound_platform_hooks().position = [position] { return *position; };
  }
  // Only the app's time moves, so the five-second rule is tested without waiting.
  void tick_at(double t) {
    app_.app_time = t;
    listen_tick(*ls_, app_);
  }
};

TEST_F(ListenPositionTest, WrittenEveryFiveSecondsWhenMovedMoreThanFour) {
  ASSERT_TRUE(listen_load_into_player(*ls_, app_, id_));
  EXPECT_EQ(listen_badge(*ls_, app_), 1);
  int32_t position = 4001;
  playing_at(&position);
  struct Step {
    double time;
    int32_t position;
    int64_t played_ms;  // stored after the tick
  };
  // A check needs more than 5 s since the last one, and a write needs more than 4000 ms of
  // movement. After the check at 5.5, the tick at 10.5 is exactly 5 s later and does nothing,
  // while 10.6 writes 4001. At 15.0 only 4.4 s have passed, so even 9000 is ignored. At 15.7 the
  // move from 4001 to 8001 is exactly 4000 and isn't written; 8002 at 20.8 is.
  const Step steps[] = {
      {5.0, 4001, 0},      // the first check comes after 5 s of app time
      {5.5, 4000, 0},      // checked: 4000 ms away is not written
      {10.5, 4001, 0},     // not checked yet
      {10.6, 4001, 4001},  // checked: written
      {15.0, 9000, 4001},
      {15.7, 8001, 4001},  // 4000 away again
      {20.8, 8002, 8002},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.time);
    position = s.position;
    tick_at(s.time);
    EXPECT_EQ(json_get_int64(record(id_), "played_ms", -1), s.played_ms);
    // The flag is set together with the first position written, and that also takes the overview
    // out of the badge.
    EXPECT_EQ(record(id_)["played"], s.played_ms > 0);
  }
  EXPECT_EQ(listen_badge(*ls_, app_), 0);
}

TEST_F(ListenPositionTest, NotWrittenForAnotherSoundOrAnAnswerOrWhenPaused) {
  ASSERT_TRUE(listen_load_into_player(*ls_, app_, id_));
  int32_t position = 30000;
  playing_at(&position);
  // Zero or more means that an answer is in the player and this is where to go back to. The
  // player's position then belongs to the answer and must not be stored as the overview's.
  ls_->resume_position = 1000;  // a host answer plays
  // The ticks at 6, 12 and 18 are each more than 5 s apart and the position is 30000 ms ahead, so
  // time and distance both allow a write. What holds it back is the answer, the pause or the other
  // file.
  tick_at(6);
  EXPECT_EQ(json_get_int64(record(id_), "played_ms", -1), 0);
  ls_->resume_position = -1;
  sound_platform_hooks().is_playing = [] { return false; };
  tick_at(12);
  EXPECT_EQ(json_get_int64(record(id_), "played_ms", -1), 0);
  // Read aloud after listening: the player holds another file.
  const std::string other = dir_.file("read-aloud.wav");
  write_file_raw(other, tts_wav_bytes(std::vector<int16_t>(8000 * 40, 100), 8000));
  // player_overview still names the overview here, so the model has to compare the loaded file as
  // well. The new sound lasts 40 s, which makes 30000 a believable position in it.
  ASSERT_TRUE(sound_play_file(other, "Read aloud"));
  playing_at(&position);
  tick_at(18);
  EXPECT_EQ(json_get_int64(record(id_), "played_ms", -1), 0);
  EXPECT_FALSE(record(id_)["played"]);
}

TEST_F(ListenPositionTest, RealPlaybackIsWritten) {
  ASSERT_TRUE(listen_load_into_player(*ls_, app_, id_));
  sound_seek_ms(20000);
  sound_resume();
  ASSERT_TRUE(sound_is_playing());
  tick_at(5.1);
  const int64_t written = json_get_int64(record(id_), "played_ms", -1);
  // Playback moves on in real time after the seek, so the stored position is a little past 20000;
  // the upper bound leaves room for a slow machine.
  EXPECT_GE(written, 20000);
  EXPECT_LT(written, 25000);
  EXPECT_EQ(record(id_)["played"], true);
}

TEST_F(ListenPositionTest, LoadingStartsAtTheSavedPositionUnlessNearTheEnd) {
  struct Row {
    int32_t played_ms, duration_ms, starts_at;
  };
  // With 120000 played, 122500 leaves 2500 ms and starts over from 0, while 123001 leaves 3001 ms
  // and resumes at 120000.
  for (const Row& row : {Row{120000, 122500, 0}, Row{120000, 123001, 120000}, Row{0, 130000, 0}}) {
    SCOPED_TRACE(row.duration_ms);
    sound_stop();
    // Without this the overview would count as already loaded, and the row's saved position would
    // not be used.
    ls_->player_overview.clear();
    set_record("played_ms", row.played_ms);
    set_record("duration_ms", row.duration_ms);
    ASSERT_TRUE(listen_load_into_player(*ls_, app_, id_));
    EXPECT_EQ(ls_->player_overview, id_);
    EXPECT_FALSE(sound_is_playing());
    EXPECT_EQ(sound_position_ms(), row.starts_at);
  }
  // The one already loaded keeps its position.
  sound_seek_ms(50000);
  // Loading the same overview again must leave the player and the current line alone, so opening
  // its page doesn't throw the listener back.
  ls_->last_line = 7;
  ASSERT_TRUE(listen_load_into_player(*ls_, app_, id_));
  EXPECT_EQ(sound_position_ms(), 50000);
  EXPECT_EQ(ls_->last_line, 7);

  // Not playable: no sound file, or not "ready".
  const std::string synced = hex_id(52);
  // A record can be "ready" with no sound file on this device. It is refused without a toast,
  // unlike a file that is there but can't be read.
  put(overview(synced, "ready", true));
  EXPECT_FALSE(listen_load_into_player(*ls_, app_, synced));
  set_record("status", "failed");
  ls_->player_overview.clear();
  EXPECT_FALSE(listen_load_into_player(*ls_, app_, id_));
  EXPECT_TRUE(app_.toasts.items.empty());

  // An unreadable file: an error toast, and the player's overview kept.
  set_record("status", "ready");
  ASSERT_TRUE(listen_load_into_player(*ls_, app_, id_));
  const std::string broken = hex_id(53);
  put(overview(broken, "ready", true));
  write_file_raw(audio(broken + ".wav"), "no sound");
  // The file exists but holds no sound. The model goes on naming the earlier overview, since the
  // new one never got into the player.
  EXPECT_FALSE(listen_load_into_player(*ls_, app_, broken));
  EXPECT_EQ(ls_->player_overview, id_);
  ASSERT_EQ(app_.toasts.items.size(), 1u);
  EXPECT_EQ(app_.toasts.items[0].text, "Couldn't read the sound file.");
}

TEST_F(ListenStateTest, OpenNewOverviewPresetsTheForm) {
  app_.screens.push_back(std::make_unique<NamedScreen>("documents"));
  app_.screen_tags.push_back(screen_tag<NamedScreen>());
  app_.screens.push_back(std::make_unique<NamedScreen>("listen"));
  app_.screen_tags.push_back(nullptr);
  struct Row {
    MaterialSource source;
    int32_t kind;
  };
  auto source = [](const char* type, const char* id, std::vector<std::string> ids, const char* label) {
    MaterialSource m;
    m.type = type;
    m.id = id;
    m.ids = std::move(ids);
    m.label = label;
    return m;
  };
  MaterialSource doc = source("doc", "book-1", {}, "Biology, pages 3 to 5");
  // Pages are stored counting from 0, so pages 3 to 5 of the label are 2 to 4 here.
  doc.from = 2;
  doc.to = 4;
  const MaterialSource notes = source("notes", "", {"n1", "n2"}, "");
  const MaterialSource subject = source("subject", "bio", {}, "");
  MaterialSource mistakes = source("mistakes", "", {"q1"}, "");
  // The subject of a set of mistakes only travels with the material. The form's own subject choice
  // stays empty for this row, as checked at the end of the loop.
  mistakes.subject_id = "bio";
  for (const Row& row : {Row{doc, 0}, Row{notes, 1}, Row{subject, 2}, Row{mistakes, 3}}) {
    SCOPED_TRACE(row.source.type);
    ListenState ls;
    // Leftovers from an earlier use of the form. Opening it with new material has to clear the
    // error and leave page 3 for page 1.
    ls.form_error = "Pick at least one note.";
    ls.page = 3;
    // Goes back to the documents screen for each row, so that every call has to switch to the
    // listen screen itself.
    app_.current_screen = 0;
    listen_open_new_overview(ls, app_, row.source);
    EXPECT_EQ(ls.material_kind, row.kind);
    EXPECT_EQ(ls.form_material.type, row.source.type);
    EXPECT_EQ(ls.form_material.ids, row.source.ids);
    EXPECT_EQ(ls.form_material.label, row.source.label);
    EXPECT_EQ(ls.form_error, "");
    EXPECT_EQ(ls.page, 1);
    EXPECT_TRUE(app_current_screen_is(app_, "listen"));
    EXPECT_EQ(ls.chosen_document, row.kind == 0 ? "book-1" : "");
    EXPECT_EQ(ls.page_from, row.kind == 0 ? 2 : 0);
    EXPECT_EQ(ls.page_to, row.kind == 0 ? 4 : 0);
    EXPECT_EQ(ls.chosen_notes, row.kind == 1 ? row.source.ids : std::vector<std::string>{});
    EXPECT_EQ(ls.chosen_subject, row.kind == 2 ? "bio" : "");
  }
}

}  // namespace
