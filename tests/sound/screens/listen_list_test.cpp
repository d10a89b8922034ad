// The Listen screen's list page drawn headless: what each overview's row
// shows and what its buttons do, the deletion of the overview the player
// holds, the suggestion for the nearest exam, and its Arabic texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/files.h"
#include "listen_screen_fixture.h"
#include "sound/listen/overview_record.h"
#include "sound/player.h"
#include "sound/screens/listen_pages.h"
#include "sound/wav.h"
#include "ui/icons.h"
#include "ui/rtl_select.h"

namespace {

// Draws the list page from records, sound files, jobs and waiting entries that a test sets up,
// then checks the rows and what their buttons do. put() and sound_file() make an overview and its
// sound, which are separate so that a record can lack its file. Rows are found by their text, and
// colours by the vertices in ImGui's draw lists, since there is no picture to compare. st_.job,
// st_.waiting and the player decide what a row shows, so tests with several cases reset what the
// last one left.
class ListenListTest : public ListenScreenTest {
 protected:
  void SetUp() override {
    ListenScreenTest::SetUp();
    put_note();
    json subject = {{"id", "bio"}, {"name", "Biology"}, {"code", "BIO"}};
    store_put(app_.store, "subjects", subject);
  }
  void TearDown() override {
    // The player is reached through free functions and outlives the fixture, so a sound still
    // playing would carry over into the next test.
    sound_stop();
    // A job a press started is stopped and waited for.
    overview_job_release(st_.job, 30000);
    ListenScreenTest::TearDown();
  }

  // An overview of the Biology course made from the note, with a script.
  void put(const std::string& id, json fields) {
    // fields is passed on beside these defaults, and a case can use it to replace one, such as the
    // title, the course or started_on.
    put_overview({{"id", id},
                  {"title", "Cell division"},
                  {"subject_id", "bio"},
                  {"started_on", "dev"},
                  {"source", {{"type", "notes"}, {"ids", {"n1"}}}}},
                 kListenScript, fields);
  }
  void clear_overviews() {
    for (json* r : store_list(app_.store, "audio")) store_remove(app_.store, "audio", json_get_string(*r, "id"));
  }
  std::string sound_file(const std::string& id) {
    const std::string path = listen_audio_path(app_.data_dir, id);
    // 20 seconds at 8000 samples a second, 160,000 samples in all, which matches the duration_ms
    // of 20000 in the tests that play it.
    write_file_raw(path, tts_wav_bytes(std::vector<int16_t>(8000 * 20, 100), 8000));
    return path;
  }
  // Two frames: a card takes the height of what it held the frame before.
  void show() {
    for (int i = 0; i < 2; ++i)
      frame([&] {
        rtl_capture_frame_begin();
        listen_list_draw(st_, app_);
      });
  }
  // button is ImGui's mouse button: 0 is the left one, and 1 the right one that opens a row's
  // menu.
  void press(const std::string& text, int button = 0) { click_drawn_text(text, [&] { show(); }, button); }
  // Entries without a draw list or a font are passed over, because the callers use both. The
  // pointer leads into the captured list, so look the text up again after drawing another frame.
  static const CapturedText* captured(const std::string& text) {
    for (const CapturedText& t : rtl_captured_texts())
      if (t.text == text && t.draw_list && t.font) return &t;
    return nullptr;
  }
  // Looks at vertices, not pixels: one vertex of exactly this colour inside the box, edges
  // included, is enough. A large shape whose corners all lie outside the box is not noticed.
  static bool colour_within(ImDrawList* dl, ImU32 c, float x0, float y0, float x1, float y1) {
    for (const ImDrawVert& v : dl->VtxBuffer)
      if (v.col == c && v.pos.x >= x0 && v.pos.x <= x1 && v.pos.y >= y0 && v.pos.y <= y1) return true;
    return false;
  }
  // The text was drawn in the last frame in that colour.
  static bool drawn_in(const std::string& text, const ImVec4& colour) {
    const CapturedText* t = captured(text);
    if (!t) return false;
    // Measured in the font and size the text was drawn with, and without wrapping, so that the box
    // below fits the text with one pixel to spare on each side.
    const float w = t->font->CalcTextSizeA(t->font_size, FLT_MAX, 0, t->source.c_str()).x;
    return colour_within(t->draw_list, u32(colour), t->pos.x - 1, t->pos.y - 1, t->pos.x + w + 1,
                         t->pos.y + t->font_size + 1);
  }
  // The play button of the ready row with that title (the test font has no
  // icons, so it is found by its place: at the card's right edge).
  void press_play(const std::string& title) {
    show();
    const CapturedText* t = captured(title);
    ImGuiWindow* card = card_window("ready");
    // A failed ASSERT leaves only this helper, so the calling test carries on with its own checks.
    ASSERT_TRUE(t && card) << title;
    const float b = 1.2f * ImGui::GetFrameHeight();
    const float l = ImGui::GetTextLineHeightWithSpacing();
    const float r = std::max(2 * l, b);
    // The button is b wide and touches the card's right edge, so its centre is b / 2 in from
    // there. The row is r tall, and its two text lines are centred in it. With l = 20 and b = 50,
    // r is 50: the row starts 5 above the title, and its middle is 25 further down, 20 below the
    // title's top.
    const ImVec2 centre(card->WorkRect.Max.x - b / 2, t->pos.y - (r - 2 * l) / 2 + r / 2);
    click(centre, [&] {
      rtl_capture_frame_begin();
      listen_list_draw(st_, app_);
    });
    show();
  }
  // The card window of that id drawn in the last frame.
  static ImGuiWindow* card_window(const char* id) {
    // ImGui names a child window after its parent, a slash, its id, an underscore and a hash, so
    // this part finds the card whatever the parent is called.
    const std::string part = std::string("/") + id + "_";
    for (ImGuiWindow* w : GImGui->Windows)
      if (std::string(w->Name).find(part) != std::string::npos) return w;
    return nullptr;
  }
  static size_t index_of(const std::string& text) {
    const std::vector<std::string> t = texts();
    // A text that wasn't drawn gives the length of the list, which is past every real index. Check
    // that both texts are shown before comparing their places.
    return static_cast<size_t>(std::find(t.begin(), t.end(), text) - t.begin());
  }
};

TEST_F(ListenListTest, NoOverviewsShowsOnlyTheEmptyReadyCard) {
  show();
  EXPECT_TRUE(shown("Listen"));
  EXPECT_TRUE(shown("Two hosts talk through your material, so you can study while walking or on the bus."));
  EXPECT_TRUE(shown("Ready to listen"));
  EXPECT_TRUE(shown("Nothing yet. Make one from a chapter, your notes, a subject or your mistakes with New."));
  EXPECT_FALSE(shown("Being made"));
  EXPECT_FALSE(shown("Suggested for you"));
}

TEST_F(ListenListTest, ReadyRowsDetailsAndStatus) {
  struct Row {
    const char* name;
    json fields;
    // Whether the sound exists on this device; without it the row reads "Not on this device" even
    // though the record is ready.
    bool file;
    std::string details, status;
  };
  // 29999 ms reads as 1 minute, not 0, and 90000 ms as 2. A duration of 0 falls back to an
  // estimate, 3 minutes for this brief. Part-way, 600000 - 400000 = 200000 ms is 3.3 minutes and
  // reads as 3 left. With 4000 ms left of 600000 the overview counts as played.
  const std::vector<Row> rows = {
      {"29999 ms", {{"duration_ms", 29999}}, true, "Deep dive, 1 minute, English", ", New"},
      {"90000 ms in Arabic", {{"duration_ms", 90000}, {"language", "ar"}}, true, "Deep dive, 2 minutes, Arabic",
       ", New"},
      {"length not known yet", {{"duration_ms", 0}, {"kind", "brief"}, {"length", 0}}, true,
       "Brief, 3 minutes, English", ", New"},
      {"part-way", {{"played", true}, {"duration_ms", 600000}, {"played_ms", 400000}, {"kind", "quiz"}}, true,
       "Quiz me, 10 minutes, English", ", 3 min left"},
      {"heard to the end", {{"played", true}, {"duration_ms", 600000}, {"played_ms", 596000}}, true,
       "Deep dive, 10 minutes, English", ", Played"},
      {"synced without its sound", {{"duration_ms", 600000}, {"kind", "debate"}}, false,
       "Debate, 10 minutes, English", ", Not on this device"},
  };
  const std::string id = hex_id(1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clear_overviews();
    std::string path = listen_audio_path(app_.data_dir, id);
    // All the rows use the same id, so a sound written for an earlier row would otherwise still be
    // there for the one that must have none.
    file_remove(path);
    if (row.file) sound_file(id);
    json fields = row.fields;
    fields["status"] = "ready";
    put(id, fields);
    show();
    EXPECT_TRUE(shown("Cell division"));
    EXPECT_TRUE(shown("BIO"));
    EXPECT_TRUE(drawn_in(row.details, ui_theme().text_muted)) << row.details;
    const bool fresh = row.status == ", New";
    EXPECT_TRUE(drawn_in(row.status, fresh ? ui_theme().accent : ui_theme().text_muted)) << row.status;
    // The other colour must be absent as well, so a status drawn in both would fail.
    EXPECT_FALSE(drawn_in(row.status, fresh ? ui_theme().text_muted : ui_theme().accent)) << row.status;
    EXPECT_FALSE(shown("Being made"));
    EXPECT_FALSE(shown("Nothing yet. Make one from a chapter, your notes, a subject or your mistakes with New."));
  }
}

TEST_F(ListenListTest, NewestFirstAndACourseThatIsGoneShowsTheListenIcon) {
  // The older one is stored first, so the order on the page has to come from created_at and not
  // from the order of storing.
  put(hex_id(1), {{"status", "ready"}, {"title", "Older"}, {"created_at", 1000}});
  put(hex_id(2), {{"status", "ready"}, {"title", "Newer"}, {"created_at", 2000}, {"subject_id", "gone"}});
  show();
  ASSERT_TRUE(shown("Older"));
  ASSERT_TRUE(shown("Newer"));
  EXPECT_LT(index_of("Newer"), index_of("Older"));
  // "Newer" names no live course: the Listen icon's pill, in the accent colour.
  const ImVec4 accent = ui_theme().accent;
  // Colours are compared exactly, so this has to be mixed just as the page does it, with the alpha
  // that goes with the light or the dark theme.
  const ImU32 pill = ui_color_u32(ui_with_alpha(accent, ui_theme().light ? 0.12f : 0.18f));
  for (const char* title : {"Newer", "Older"}) {
    const CapturedText* t = captured(title);
    ASSERT_NE(t, nullptr);
    // The box lies left of the title, from x = 0 to its first letter, where a row has its icon or
    // course code. "Older" names a live course, so the accent pill must be missing there.
    EXPECT_EQ(colour_within(t->draw_list, pill, 0, t->pos.y - 4, t->pos.x, t->pos.y + t->font_size + 4),
              std::string(title) == "Newer")
        << title;
  }
}

TEST_F(ListenListTest, UnfinishedRowsStatusAndActions) {
  const std::string id = hex_id(3);
  struct Row {
    const char* name;
    json fields;
    // queued puts the overview on the waiting list and running makes it the current job. Both live
    // in st_ and not in the record.
    bool queued, running;
    std::string status;
    bool danger;
    std::vector<std::string> shown, hidden;
  };
  // The stored status alone doesn't decide the row. "recording" reads as stopped when no job is
  // behind it, and shows the job's own progress text when one is. "waiting" takes its turn here if
  // it is queued, but offers "Make it here" if another device started it.
  const std::vector<Row> rows = {
      {"failed", {{"status", "failed"}, {"error", "Stopped."}}, false, false, "Didn't work", true,
       {"Stopped.", "Record the voices again", "Delete"}, {"Carry on", "Stop"}},
      {"\"Failed\" in other capitals", {{"status", "Failed"}}, false, false, "Stopped before it finished", false,
       {"Carry on", "Delete"}, {"Record the voices again", "Make it here"}},
      {"waiting here", {{"status", "waiting"}}, true, false, "Waiting its turn", false, {"Delete"},
       {"Carry on", "Stop"}},
      {"started on another device", {{"status", "waiting"}, {"started_on", "phone"}}, false, false,
       "Being made on another device", false, {"Make it here", "Delete"}, {"Carry on"}},
      {"left over here", {{"status", "recording"}}, false, false, "Stopped before it finished", false,
       {"Carry on", "Delete"}, {"Make it here"}},
      {"being recorded", {{"status", "recording"}}, false, true, "Recording the voices", false, {"Stop"},
       {"Delete", "Carry on"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clear_overviews();
    // The rows share one id, so an entry or a job left from the row before would change what this
    // one shows.
    st_.waiting.clear();
    st_.job.reset();
    put(id, row.fields);
    if (row.queued) st_.waiting.push_back(QueuedOverview{id, MaterialSource{}});
    if (row.running) {
      st_.job = std::make_shared<OverviewJob>(id);
      // No worker runs for this job, so the test fills in the progress that one would report.
      st_.job->progress = "Recording the voices";
      st_.job->percent = 40;
    }
    show();
    EXPECT_TRUE(shown("Being made"));
    EXPECT_TRUE(shown("Cell division"));
    EXPECT_TRUE(shown("Nothing yet. Make one from a chapter, your notes, a subject or your mistakes with New."));
    EXPECT_TRUE(drawn_in(row.status, row.danger ? ui_theme().danger : ui_theme().text_muted)) << row.status;
    for (const std::string& t : row.shown) EXPECT_TRUE(shown(t)) << t;
    for (const std::string& t : row.hidden) EXPECT_FALSE(shown(t)) << t;
  }
  // The running job's bar: 40 % of the card's width in the accent colour.
  ImGuiWindow* card = card_window("making");
  ASSERT_NE(card, nullptr);
  // The running row came last in the table, so its card is the one now drawn. At 40 percent, a
  // card 500 wide inside should hold a bar of 200, give or take 2.
  const Extent bar = extent_of(u32(ui_theme().accent), card->DrawList);
  EXPECT_NEAR(bar.width(), 0.4f * card->WorkRect.GetWidth(), 2.0f);
  EXPECT_NEAR(bar.height(), ui_em(0.3f), 1.0f);
  press("Stop");
  // The press only raises the flag; the job object stays in st_.job, and with it the row.
  EXPECT_TRUE(st_.job->stop.load());
  EXPECT_TRUE(shown("Stop"));  // the row stays until the job ends
  // Nothing would ever end this job, so it is dropped here and TearDown finds none to wait for.
  st_.job.reset();
}

TEST_F(ListenListTest, RowButtonsQueueAndDelete) {
  const std::string id = hex_id(4);
  // Waiting: "Delete" takes it off the list with its record and partial sound.
  put(id, {{"status", "waiting"}});
  st_.waiting.push_back(QueuedOverview{id, MaterialSource{}});
  const std::string part = listen_audio_path(app_.data_dir, id) + ".part";
  write_file_raw(part, "x");
  press("Delete");
  EXPECT_TRUE(st_.waiting.empty());
  EXPECT_EQ(store_get(app_.store, "audio", id), nullptr);
  EXPECT_FALSE(std::filesystem::exists(part));

  // Another device's, whose material is gone: an error toast, nothing changed.
  put(id, {{"status", "waiting"}, {"started_on", "phone"}, {"lines", json::array()},
           {"source", {{"type", "doc"}, {"id", "nowhere"}}}});
  // Clears what earlier steps left, so that the next take holds the toasts of this press alone.
  take_toasts();
  press("Make it here");
  const std::vector<std::string> toasts = take_toasts();
  ASSERT_EQ(toasts.size(), 1u);
  // rfind from position 0 can match only at the very start, so this asks whether the toast begins
  // with the error mark.
  EXPECT_EQ(toasts[0].rfind("error: ", 0), 0u);
  EXPECT_EQ(json_get_string(record(id), "started_on"), "phone");
  EXPECT_FALSE(listen_is_queued(st_, id));

  // Left over here with its material: queued on this device and started.
  put(id, {{"status", "recording"}, {"lines", json::array()}});
  // The source is the note stored in SetUp, so this time the material can be gathered and a job
  // starts at once, unlike the missing document above.
  press("Carry on");
  EXPECT_TRUE(st_.job && st_.job->overview_id == id);
  EXPECT_NE(json_get_string(record(id), "status"), "recording");
  EXPECT_TRUE(take_toasts().empty());
}

TEST_F(ListenListTest, PlayButtonOfASoundNotHereQueuesItOnce) {
  const std::string id = hex_id(5);
  put(id, {{"status", "ready"}, {"duration_ms", 60000}});
  // Another overview is being made: the press only queues this one.
  st_.job = std::make_shared<OverviewJob>(hex_id(99));
  show();
  ASSERT_TRUE(shown(", Not on this device"));
  press_play("Cell division");
  // The second press must find the overview already queued and add no second entry.
  press_play("Cell division");
  ASSERT_EQ(st_.waiting.size(), 1u);
  EXPECT_EQ(st_.waiting[0].id, id);
  // The record has its script, so the entry needs no material text: just the sound is missing.
  EXPECT_TRUE(st_.waiting[0].source.text.empty());

  // Its turn: only the voices are recorded, and it moves to "Being made".
  st_.job.reset();
  // The slot was emptied on the line before, because a job in it would keep the entry waiting.
  listen_start_next_job(st_, app_);
  ASSERT_TRUE(st_.job && st_.job->overview_id == id);
  EXPECT_EQ(json_get_string(record(id), "status"), "recording");
  show();
  EXPECT_TRUE(shown("Being made"));
  EXPECT_TRUE(shown("Nothing yet. Make one from a chapter, your notes, a subject or your mistakes with New."));
}

TEST_F(ListenListTest, PlayPauseOpenAndDeleteTheLoadedOverview) {
  const std::string id = hex_id(6);
  const std::string other = hex_id(7);
  const std::string path = sound_file(id);
  // Both overviews need a sound file, since the player loads first one and then the other.
  sound_file(other);
  put(id, {{"status", "ready"}, {"duration_ms", 20000}, {"title", "Loaded"}, {"created_at", 2000}});
  put(other, {{"status", "ready"}, {"duration_ms", 20000}, {"title", "Other"}, {"created_at", 1000}});

  press_play("Loaded");
  EXPECT_EQ(st_.player_overview, id);
  EXPECT_TRUE(sound_is_playing());
  // Now showing the pause icon: pressed again, it pauses.
  press_play("Loaded");
  EXPECT_FALSE(sound_is_playing());
  EXPECT_EQ(st_.player_overview, id);
  EXPECT_EQ(st_.page, 0);

  // The row opens the player page, loading the other overview paused.
  press("Other");
  EXPECT_EQ(st_.page, 3);
  EXPECT_EQ(st_.shown, other);
  EXPECT_EQ(st_.player_overview, other);
  EXPECT_FALSE(sound_is_playing());

  // Deleting the loaded overview from its menu stops the player.
  st_.page = 0;
  // Opening the row left the sound paused. It is started again so that the checks below show the
  // deletion stopping it.
  sound_resume();
  // The right button opens the row's menu, where "Delete" is pressed next.
  press("Other", 1);
  press("Delete");
  EXPECT_EQ(store_get(app_.store, "audio", other), nullptr);
  EXPECT_FALSE(std::filesystem::exists(listen_audio_path(app_.data_dir, other)));
  EXPECT_TRUE(st_.player_overview.empty());
  EXPECT_FALSE(sound_has_file());
  EXPECT_FALSE(sound_is_playing());
  EXPECT_FALSE(shown("Other"));

  // One not loaded goes without touching the player.
  ASSERT_TRUE(listen_load_into_player(st_, app_, id));
  // Set playing so that a deletion which wrongly stopped the player would show.
  sound_resume();
  // The record was deleted above, and its sound file went with it, so this row comes back without
  // a sound. The menu has to work for such a row too.
  put(other, {{"status", "ready"}, {"duration_ms", 20000}, {"title", "Other"}, {"created_at", 1000}});
  show();
  press("Other", 1);
  press("Delete");
  EXPECT_EQ(store_get(app_.store, "audio", other), nullptr);
  EXPECT_EQ(st_.player_overview, id);
  EXPECT_TRUE(sound_is_playing());
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(ListenListTest, NewResetsTheFormMaterial) {
  // Leftovers of an earlier visit to the form. New must clear the material and the error, or the
  // form would open with a choice the user didn't just make.
  st_.form_material.type = "doc";
  st_.form_material.id = "d1";
  st_.form_error = "Pick at least one note.";
  st_.style = "brief";
  press("New");
  EXPECT_EQ(st_.page, 1);
  EXPECT_TRUE(st_.form_material.type.empty());
  EXPECT_TRUE(st_.form_material.id.empty());
  EXPECT_TRUE(st_.form_error.empty());
  // The style is kept: it says how an overview is made, not from what.
  EXPECT_EQ(st_.style, "brief");
}

TEST_F(ListenListTest, SuggestionForTheNearestExam) {
  // 31 days ahead is too far off for a suggestion, so the page shows none until the Biology exam
  // is set for today.
  json chem = {{"id", "chem"}, {"name", "Chemistry"}, {"exam_day", app_.today + 31}};
  store_put(app_.store, "subjects", chem);
  show();
  EXPECT_FALSE(shown("Suggested for you"));

  // A copy is changed and stored again, which keeps the subject's other fields.
  json bio = *store_get(app_.store, "subjects", "bio");
  bio["exam_day"] = app_.today;
  store_put(app_.store, "subjects", bio);
  show();
  EXPECT_TRUE(shown("Suggested for you"));
  EXPECT_TRUE(shown("Biology exam today"));
  EXPECT_TRUE(shown("A review of the whole subject, hardest parts first"));
  press("Make it");
  EXPECT_EQ(st_.page, 1);
  // The button makes nothing yet; it opens the form with the whole-subject kind and this course
  // already chosen.
  EXPECT_EQ(st_.material_kind, 2);
  EXPECT_EQ(st_.chosen_subject, "bio");
  EXPECT_EQ(st_.form_material.type, "subject");
  EXPECT_EQ(st_.form_material.title, "Biology");
}

TEST_F(ListenListTest, ArabicTexts) {
  tr_set_language("ar");
  tr_watch_misses(true);
  // The rows being made, then the ready ones, each a page that fits the window.
  put(hex_id(10), {{"status", "failed"}, {"error", "The overview couldn't be made."}});
  put(hex_id(11), {{"status", "waiting"}, {"started_on", "phone"}});
  put(hex_id(12), {{"status", "recording"}});
  put(hex_id(13), {{"status", "waiting"}});
  // Queued by hand so that this row reads as waiting. Overview 12 has neither an entry nor a job,
  // so it reads as stopped.
  st_.waiting.push_back(QueuedOverview{hex_id(13), MaterialSource{}});
  put(hex_id(14), {{"status", "writing"}, {"lines", json::array()}});
  st_.job = std::make_shared<OverviewJob>(hex_id(14));
  // Given in English, as the page translates the progress text when it draws it.
  st_.job->progress = "Writing the conversation";
  st_.job->percent = 10;
  show();
  EXPECT_TRUE(shown("لم ينجح"));
  EXPECT_TRUE(shown("كتابة الحوار"));
  EXPECT_EQ(arabic_misses_except("Debug.*|Cell division|BIO"), std::vector<std::string>{});

  clear_overviews();
  st_.job.reset();
  int n = 20;
  for (const json& fields : {json{{"duration_ms", 60000}},
                             json{{"played", true}, {"duration_ms", 600000}, {"played_ms", 1000}},
                             json{{"played", true}, {"kind", "brief"}}, json{{"kind", "debate"}, {"language", "ar"}},
                             json{{"kind", "quiz"}}}) {
    const std::string id = hex_id(n++);
    json ready = fields;
    ready["status"] = "ready";
    put(id, ready);
    // n was already raised when the id was made, so ids 20, 21 and 22 get a sound and the last two
    // read as not on this device.
    if (n <= 23) sound_file(id);
  }
  show();
  // 600000 - 1000 = 599000 ms is just under 10 minutes and reads as 10.
  EXPECT_TRUE(shown("، بقيت 10 دقائق"));
  EXPECT_TRUE(shown("، ليس على هذا الجهاز"));
  EXPECT_EQ(arabic_misses_except("Debug.*|Cell division|BIO"), std::vector<std::string>{});

  // The suggestion, translated whole (the course's name too where it has an
  // entry), on a page short enough to show it.
  clear_overviews();
  st_.job.reset();
  // Arabic has separate wordings for today, one day, two days and a few days, so there is one case
  // for each.
  for (const auto& [days, text] : std::vector<std::pair<int, std::string>>{
           {0, "امتحان الأحياء اليوم"},
           {1, "امتحان الأحياء بعد يوم واحد"},
           {2, "امتحان الأحياء بعد يومين"},
           {9, "امتحان الأحياء بعد 9 أيام"}}) {
    json bio = *store_get(app_.store, "subjects", "bio");
    bio["exam_day"] = app_.today + days;
    store_put(app_.store, "subjects", bio);
    show();
    EXPECT_TRUE(shown(text)) << days;
  }
  EXPECT_EQ(arabic_misses_except("Debug.*|BIO"), std::vector<std::string>{});
  st_.job.reset();
}

}  // namespace
