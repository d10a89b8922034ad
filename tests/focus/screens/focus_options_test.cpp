// The Focus screen's Options tab drawn headless on a data folder of its own:
// the Custom lengths typed and saved, the options that hide or show parts
// of the tab, the sound chosen, and its preview made, played and stopped
// through a stand-in player program (tests/sound/fake_player.sh), or ending
// in the toast when there is no player or no file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "core/files.h"
#include "core/json_util.h"
#include "focus/os_services.h"
#include "focus/screens/focus_screen.h"
#include "sound/ambient.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"
#include "ui/rtl_hooks.h"
#include "ui/rtl_mirror.h"

namespace {

namespace fs = std::filesystem;

const std::string kPlayer = std::string(VD_TEST_DIR) + "/../../sound/fake_player.sh";
// As take_toasts returns it, with the "error: " in front; the Arabic test looks the text up
// without that prefix.
const std::string kNoPlayerToast = "error: No sound player was found on this computer (pw-play, paplay, aplay...).";

// Texts of the latest frame, in drawing order: draw() empties the list and note_drawn fills it
// during the frame.
std::vector<std::string> g_drawn;
// Waits up to `seconds` (scaled for the checked build) for `done`.
template <class F>
bool wait_for(F done, double seconds) {
  // The deadline is looked at only after done() has said no, so the condition is tried at least
  // once, however short the wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * kTimeScale);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The text is copied out as the range from begin to end, since the list is read after the frame is
// over.
void note_drawn(ImDrawList*, float, const ImVec2&, float, const ImVec4&, const char* begin, const char* end) {
  g_drawn.emplace_back(begin, end);
}

// Drives the tab as a user would, by the texts drawn and by widget ids, with real jobs and a real
// child process behind the preview. The environment it changes belongs to the whole test process,
// so TearDown has to undo it.
class FocusOptionsTest : public ScreenFixture<int> {
 protected:
  TempDir dir_;
  // getenv gives null when the variable isn't set, and a std::string can't be built from null,
  // hence the empty fallback.
  std::string saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
  std::string log_ = dir_.file("player.log");
  FocusScreen* screen_ = nullptr;

  void SetUp() override {
    ScreenFixture::SetUp();
    ImGui::GetIO().DisplaySize = ImVec2(1200, 1400);
    rtl_install_hooks();
    rtl_capture_hook = note_drawn;
    app_.read_only = false;
    app_.data_dir = dir_.path();
    app_.settings_path = dir_.file("settings.json");
    app_.app_time = 100;
    auto screen = std::make_unique<FocusScreen>("focus", "Focus", true);
    // The pointer is taken before the move. The App owns the screen from then on, and screen_ only
    // looks at it.
    screen_ = screen.get();
    app_.screens.push_back(std::move(screen));
    app_.screen_tags.push_back(screen_tag<FocusScreen>());
    screen_->ui.tab = 1;
    // A PATH with no player on it; the stand-in is named by the variable.
    fs::create_directories(dir_.file("bin"));
    fs::create_symlink("/bin/sleep", dir_.file("bin/sleep"));  // the stand-in's own
    // setenv copies the value, so the temporary string may go at the end of the line. The 1
    // replaces a PATH that is already set.
    setenv("PATH", dir_.file("bin").c_str(), 1);
    setenv("VIZIVUDADER_SOUND_PLAYER", kPlayer.c_str(), 1);
    setenv("VD_FAKE_PLAYER_LOG", log_.c_str(), 1);
    unsetenv("VD_FAKE_PLAYER_MODE");
  }
  // The preview is reached through a global accessor and outlives the fixture, so its leftovers
  // would leak into the next test. The job is waited for first, its result is dropped so no later
  // frame takes it, then the player is stopped. The make function goes last, as it holds
  // references to locals of the test body.
  void TearDown() override {
    FocusPreview& preview = focus_preview();
    if (preview.job.valid()) preview.job.wait();
    preview.job = std::future<std::string>();
    focus_preview_stop(preview);
    preview.make = nullptr;
    unsetenv("VIZIVUDADER_SOUND_PLAYER");
    unsetenv("VD_FAKE_PLAYER_LOG");
    setenv("PATH", saved_path_.c_str(), 1);
    rtl_capture_hook = nullptr;
    ScreenFixture::TearDown();
  }

  // Replaces the preferences as a whole and merges nothing: a key left out of `p` is gone, even if
  // an earlier call set it.
  void prefs(json p) { app_.settings.focus_prefs = std::move(p); }
  FocusProfile profile() { return focus_profile_read(app_.settings.focus_prefs); }
  // settings.json as saved; null when it isn't there.
  json saved() {
    std::string text;
    if (!file_read_all(app_.settings_path, text)) return json();
    return json_parse_safe(text, 200);
  }
  // One frame, in an order that matters: the input is mirrored before NewFrame takes it in, and
  // the draw data is mirrored after Render, which is what produces it.
  void draw() {
    g_drawn.clear();
    rtl_mirror_input();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 1400));
    ImGui::Begin("w", nullptr, kFixed);
    focus_screen_draw(app_);
    ImGui::End();
    ImGui::Render();
    rtl_mirror_draw_data(ImGui::GetDrawData());
  }
  // Drawn (whole, or as an icon's label "<icon>  text").
  bool shows(const std::string& text) {
    // Two frames, since ImGui may need one to settle sizes and open windows. As draw() clears the
    // list, only the second frame's texts are searched.
    draw();
    draw();
    for (const std::string& d : g_drawn)
      if (d == text || (d.size() > text.size() && d.ends_with("  " + text))) return true;
    return false;
  }
  void click(const std::string& text) { click_drawn_text(text, [&] { draw(); }, 0, false); }

  // A card of the tab (a child window of "w").
  static ImGuiWindow* card(const char* id) {
    // ImGui names a child window "parent/id_hash", so "/sound_" finds the sound card without
    // knowing the hash. Active leaves out windows that exist but weren't drawn in the latest
    // frame.
    const std::string part = std::string("/") + id + "_";
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->Active && std::strstr(w->Name, part.c_str())) return w;
    return nullptr;
  }
  // Activates a widget by id, without the mouse. A failed ASSERT here leaves only this helper; the
  // test that called it goes on.
  void activate(ImGuiWindow* w, ImGuiID id) {
    ASSERT_NE(w, nullptr);
    ImGui::ActivateItemByID(id);
    // Set after ActivateItemByID, which resets these flags. PreferInput makes a number field open
    // for typing. The request is taken up by the next frame, so two are drawn.
    GImGui->NavNextActivateFlags |= ImGuiActivateFlags_PreferInput;
    draw();
    draw();
  }
  // Press and release get a frame each, so ImGui sees the key go down and then come up.
  void key(ImGuiKey k) {
    ImGui::GetIO().AddKeyEvent(k, true);
    draw();
    ImGui::GetIO().AddKeyEvent(k, false);
    draw();
  }
  // Types into a field of a card (its text replaced) and leaves it with Enter.
  void type_into(const char* card_id, const char* label, const char* text) {
    draw();
    ImGuiWindow* w = card(card_id);
    ASSERT_NE(w, nullptr) << card_id;
    // The same hash ImGui makes for the widget: its label, as in "##Focus minutes", seeded with
    // the id of the window it sits in.
    activate(w, ImHashStr((std::string("##") + label).c_str(), 0, w->ID));
    ImGui::GetIO().AddInputCharactersUTF8(text);
    draw();
    key(ImGuiKey_Enter);
  }
  // Picks a sound in the combo box.
  void choose_sound(const char* title) {
    draw();
    ImGuiWindow* w = card("sound");
    ASSERT_NE(w, nullptr);
    activate(w, ImHashStr("##Sound", 0, w->ID));
    // The name ImGui gives the popup of a combo box that isn't nested in another. Its entries are
    // hashed with the popup's id as seed, not the card's.
    ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
    ASSERT_TRUE(popup && popup->Active);
    activate(popup, ImHashStr(title, 0, popup->ID));
    draw();
  }
  // Draws until the preview's job has ended and its result is taken.
  void until_taken() {
    // The future stays valid until a frame takes the result, so frames must be drawn while
    // waiting. The 500 rounds of 10 ms sleep give the job at least five seconds before the check
    // below fails.
    for (int i = 0; i < 500 && focus_preview().job.valid(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      draw();
    }
    ASSERT_FALSE(focus_preview().job.valid());
    draw();
  }
  // The stand-in player's starts.
  int player_starts() {
    std::string text;
    if (!file_read_all(log_, text)) return 0;
    int n = 0;
    for (size_t at = text.find("start "); at != std::string::npos; at = text.find("start ", at + 1)) ++n;
    return n;
  }
};

TEST_F(FocusOptionsTest, LengthsTypedAreHeldToTheSettingsRangesAndSaved) {
  // `want` is the typed value after clamping: 700 minutes of focus become 120, a break of 0
  // becomes 1, and "every -3" becomes 2.
  struct Row {
    const char* label;
    const char* typed;
    const char* key;
    int want;
  };
  const Row rows[] = {
      {"Focus minutes", "700", "pomo_work", 120},
      {"Focus minutes", "45", "pomo_work", 45},
      {"Short break", "0", "pomo_short", 1},
      {"Long break", "90", "pomo_long", 60},
      {"Long break every", "-3", "pomo_long_every", 2},
      {"Long break every", "25", "pomo_long_every", 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.label) + " " + row.typed);
    // Removed before each row, so what saved() reads was written by this row and not by the one
    // before.
    fs::remove(app_.settings_path);
    type_into("breaks", row.label, row.typed);
    const json s = saved();
    ASSERT_TRUE(s.is_object());
    EXPECT_EQ(json_get_int(s, row.key, -1), row.want);
    // What was saved survives the settings record's own clamp.
    Settings loaded;
    ASSERT_TRUE(settings_load(loaded, app_.settings_path));
    // The value goes through a load and a write again. If the tab allowed more than the settings
    // do, the number would change here.
    EXPECT_EQ(json_get_int(settings_to_json(loaded), row.key, -1), row.want);
  }
  // The rows ran on one App, so the second one (45) has replaced the 120 left by the first.
  EXPECT_EQ(app_.settings.pomo_work, 45);
  // Drawing alone saves nothing.
  fs::remove(app_.settings_path);
  draw();
  EXPECT_FALSE(fs::exists(app_.settings_path));
}

TEST_F(FocusOptionsTest, AutoFocusOffHidesTheCyclesAndKeepsThem) {
  prefs({{"auto_focus", true}, {"cycles", 7}});
  EXPECT_TRUE(shows("Focus periods in a row, at most"));
  click("...and the next focus period after the break");
  EXPECT_FALSE(shows("Focus periods in a row, at most"));
  EXPECT_FALSE(profile().auto_focus);
  // The count is no longer drawn, but the 7 must still be there for when the option is switched on
  // again.
  EXPECT_EQ(profile().cycles, 7);
  const json s = saved();
  EXPECT_EQ(s["focus_prefs"]["auto_focus"], false);
  EXPECT_EQ(s["focus_prefs"]["cycles"], 7);
}

TEST_F(FocusOptionsTest, OffShowsNoPreviewAndRainShowsListen) {
  prefs({{"sound", {{"name", "off"}}}});
  EXPECT_TRUE(shows("Off"));
  EXPECT_FALSE(shows("Listen"));
  choose_sound("Rain");
  EXPECT_EQ(profile().sound.name, "rain");
  EXPECT_EQ(saved()["focus_prefs"]["sound"]["name"], "rain");
  EXPECT_TRUE(shows("Rain"));
  EXPECT_TRUE(shows("Listen"));
}

TEST_F(FocusOptionsTest, PreviewIsMadeThenPlaysThenStops) {
  prefs({{"sound", {{"name", "ocean"}, {"volume", 35}}}});
  // The make function runs on the job's thread while the test draws, so the flag and the counter
  // are atomic. `release` holds the job open for as long as the test wants to look at the button.
  std::atomic<bool> release{false};
  std::atomic<int> made{0};
  // Written by the job after it raises `made`, so made == 1 doesn't mean it is ready. It is read
  // only once until_taken() has seen the job's result taken.
  std::string asked;
  const std::string file = dir_.file("sounds/ambient-ocean-35.wav");
  focus_preview().make = [&](const std::string& folder, const std::string& name, int volume) {
    ++made;
    asked = folder + " " + name + " " + std::to_string(volume);
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return file;
  };
  click("Listen");
  EXPECT_TRUE(shows("Making the sound..."));
  ASSERT_TRUE(wait_for([&] { return made == 1; }, 5));
  // Disabled while the file is made: a second click starts nothing.
  click("Making the sound...");
  // Gives a second job, if the click had wrongly started one, time to raise the counter before it
  // is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(shows("Making the sound..."));
  release = true;
  until_taken();
  EXPECT_EQ(asked, dir_.path() + "/sounds ocean 35");
  EXPECT_TRUE(shows("Stop"));
  EXPECT_TRUE(focus_preview_playing(focus_preview()));
  // The player is a process of its own and writes its log some time after the preview counts as
  // playing, so the start is waited for.
  ASSERT_TRUE(wait_for([&] { return player_starts() == 1; }, 5));
  std::string log;
  file_read_all(log_, log);
  EXPECT_NE(log.find("arg " + file + "\n"), std::string::npos) << log;
  EXPECT_EQ(take_toasts(), std::vector<std::string>{});
  click("Stop");
  EXPECT_FALSE(focus_preview_playing(focus_preview()));
  EXPECT_TRUE(shows("Listen"));
}

TEST_F(FocusOptionsTest, OffAndShutdownStopThePreview) {
  prefs({{"sound", {{"name", "wind"}}}});
  focus_preview().make = [&](const std::string&, const std::string&, int) { return dir_.file("x.wav"); };
  click("Listen");
  until_taken();
  ASSERT_TRUE(focus_preview_playing(focus_preview()));
  choose_sound("Off");
  EXPECT_EQ(profile().sound.name, "off");
  EXPECT_FALSE(focus_preview_playing(focus_preview()));
  EXPECT_FALSE(shows("Listen"));
  EXPECT_FALSE(shows("Stop"));
  // Shutdown stops it too: the program ends without static destructors.
  prefs({{"sound", {{"name", "wind"}}}});
  click("Listen");
  until_taken();
  ASSERT_TRUE(focus_preview_playing(focus_preview()));
  screen_->on_leave(app_);
  EXPECT_FALSE(focus_preview_playing(focus_preview()));
}

TEST_F(FocusOptionsTest, NoPlayerEndsInTheToastAndTheButtonStaysUsable) {
  // With the variable gone the search falls back to PATH, where SetUp left nothing but `sleep`.
  unsetenv("VIZIVUDADER_SOUND_PLAYER");
  prefs({{"sound", {{"name", "rain"}}}});
  int made = 0;
  focus_preview().make = [&](const std::string&, const std::string&, int) {
    ++made;
    return dir_.file("x.wav");
  };
  EXPECT_TRUE(shows("No sound player found on this computer."));
  click("Listen");
  until_taken();
  EXPECT_EQ(take_toasts(), std::vector<std::string>{kNoPlayerToast});
  EXPECT_FALSE(focus_preview_playing(focus_preview()));
  click("Listen");
  until_taken();
  // The sound was made on both clicks, so the first failure didn't leave the button stuck.
  EXPECT_EQ(made, 2);
}

TEST_F(FocusOptionsTest, NoFileEndsInTheToastAndTheButtonStaysUsable) {
  prefs({{"sound", {{"name", "fire"}}}});
  // No file: an empty path, then an error while making it.
  int made = 0;
  // The first call gives an empty path and the second throws on the job's thread. Both must end in
  // the same toast, with Listen back.
  focus_preview().make = [&](const std::string&, const std::string&, int) -> std::string {
    if (++made == 2) throw std::runtime_error("disk full");
    return std::string();
  };
  for (int i = 1; i <= 2; ++i) {
    SCOPED_TRACE(i);
    click("Listen");
    until_taken();
    EXPECT_EQ(made, i);
    EXPECT_EQ(take_toasts(), std::vector<std::string>{kNoPlayerToast});
    EXPECT_FALSE(focus_preview_playing(focus_preview()));
    EXPECT_TRUE(shows("Listen"));
  }
  EXPECT_EQ(player_starts(), 0);
}

TEST_F(FocusOptionsTest, PlayerLineNamesThePlayer) {
  // The line names the program only; the arguments after it are left out.
  setenv("VIZIVUDADER_SOUND_PLAYER", "myplayer --loop", 1);
  EXPECT_TRUE(shows("Plays during focus through myplayer, from the background helper."));
  EXPECT_FALSE(shows("No sound player found on this computer."));
}

TEST_F(FocusOptionsTest, DoNotDisturbShowsItsNoteAndSaves) {
  EXPECT_FALSE(shows(dnd_help_text()));
  click("Silence notifications during focus");
  EXPECT_TRUE(profile().dnd);
  EXPECT_EQ(saved()["focus_prefs"]["dnd"], true);
  EXPECT_TRUE(shows(dnd_help_text()));
}

TEST_F(FocusOptionsTest, ArabicWalkFindsEveryText) {
  tr_set_language("ar");
  // Switched on before the first frame, so a text drawn just once during the walk is still noted
  // if it has no Arabic.
  tr_watch_misses(true);
  prefs({{"auto_focus", true}, {"dnd", true}, {"sound", {{"name", "rain"}}}});
  std::atomic<bool> release{false};
  focus_preview().make = [&](const std::string&, const std::string&, int) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return dir_.file("x.wav");
  };
  draw();
  draw();
  // The combo's list with each sound's tooltip.
  ImGuiWindow* w = card("sound");
  ASSERT_NE(w, nullptr);
  activate(w, ImHashStr("##Sound", 0, w->ID));
  for (const AmbientSound& sound : sound_ambient_table()) {
    hover_drawn_text(sound.name, [&] { draw(); });
    for (int i = 0; i < 40; ++i) draw();  // the tooltip's delay
  }
  // A click beside the list closes it.
  ImGui::GetIO().AddMousePosEvent(990, 1390);
  ImGui::GetIO().AddMouseButtonEvent(0, true);
  draw();
  ImGui::GetIO().AddMouseButtonEvent(0, false);
  draw();
  // ImGui keeps a closed popup's window, so the lookup still finds it and only Active tells that
  // it is shut.
  ASSERT_FALSE(ImGui::FindWindowByName("##Combo_00")->Active);
  // Listen, the sound being made, Stop; no player.
  click("Listen");
  ASSERT_TRUE(focus_preview().job.valid());
  // The job is still held by `release`, so this frame draws the button's label for a sound being
  // made.
  draw();
  release = true;
  until_taken();
  draw();
  unsetenv("VIZIVUDADER_SOUND_PLAYER");
  draw();
  prefs({{"sound", {{"name", "off"}}}});
  draw();
  EXPECT_EQ(arabic_misses_except("Debug"), std::vector<std::string>{});
  // The toast, drawn by the shell.
  EXPECT_NE(tr_string("No sound player was found on this computer (pw-play, paplay, aplay...)."),
            "No sound player was found on this computer (pw-play, paplay, aplay...).");
}

}  // namespace
