// Page 9 of the Settings screen, its voices part: the voices of the audio
// overviews and the voice test. The test records on a detached worker of its
// own; the page collects the result the next time it is drawn.
#include <imgui.h>

#include <filesystem>
#include <thread>

#include "app/app.h"
#include "app/settings.h"
#include "app/shell/settings_screen.h"
#include "core/files.h"
#include "core/text.h"
#include "sound/ai_voices.h"
#include "sound/player.h"
#include "sound/system_voice.h"
#include "sound/wav.h"
#include "ui/cards.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Passed to tts_synthesize with every test, next to the two lines to speak.
constexpr const char kVoiceTestStyle[] = "Friendly and clear, like two study podcast hosts.";

}  // namespace

void settings_screen_voices_part(SettingsScreen& screen, App& app) {
  Settings& s = app.settings;
  ImGui::Spacing();
  ui_card_begin("voices");
  ui_push_font(2, 1.0f);
  ui_text("Voices for audio overviews");
  ui_pop_font();
  bool clicked = ui_radio_int("My Vardel Dedur server##tts", &s.listen_voices, 0);
  ui_help_marker("Natural voices from your server. When it can't be reached, the phone's own voices read instead.");
  if (tts_system_voices_available()) {
    ui_same_line_wide();
    clicked |= ui_radio_int("This phone's own voices##tts", &s.listen_voices, 1);
    ui_help_marker("No internet needed, but less natural.");
  }
  // True from the press until the worker sets done. It is read once, so the button's label and its
  // greyed state agree within a frame.
  const bool testing = screen.voice_test && !screen.voice_test->done.load();
  // Greyed while a test runs, so no second one starts from here, and also while choice 1, the
  // phone's own voices, is selected.
  ImGui::BeginDisabled(testing || s.listen_voices == 1);
  if (ui_button(testing ? "Testing..." : "Test voices")) settings_screen_voice_test_start(screen, app);
  ImGui::EndDisabled();
  if (screen.voice_test && screen.voice_test->done.load()) settings_screen_voice_test_finish(screen, app);
  if (!screen.voice_test_message.empty()) {
    ImGui::SameLine();
    if (screen.voice_test_message_ok)
      ui_textf_wrapped("%s", screen.voice_test_message.c_str());
    else
      ui_text_wrapped_colored(ui_theme().danger, screen.voice_test_message.c_str());
  }
  // The radio has already written its choice into the settings, so a click only has to save them.
  // The last test's message goes, because it spoke of the earlier choice.
  if (clicked) {
    screen.voice_test_message.clear();
    s.tts_key = text_trim(s.tts_key);
    s.tts_model = text_trim(s.tts_model);
    s.tts_base_url = text_trim(s.tts_base_url);
    app_save_settings(app);
  }
  ui_card_end();
}

void settings_screen_voice_test_start(SettingsScreen& screen, App& app) {
  // Copied here, on the drawing thread, so the worker never reads app.settings while the page may
  // be changing it.
  const TtsConfig config = tts_config_from_settings(app.settings);
  screen.voice_test_message = "Recording a test...";
  screen.voice_test_message_ok = true;
  // Shared by the page and the detached worker. Whichever lets go last frees it, so the worker can
  // still write its result after the screen is gone.
  auto state = std::make_shared<VoiceTestState>();
  screen.voice_test = state;
  try {
    std::thread(settings_screen_voice_test_worker, config, state).detach();
  } catch (const std::system_error&) {
    // A thread that can't be launched is reported like a finished test without samples, so the
    // page's next check of done shows this text through the usual failure path.
    state->error = "The voice test couldn't be started.";
    state->done.store(true);
  }
}

void settings_screen_voice_test_worker(TtsConfig config, std::shared_ptr<VoiceTestState> state) {
  const TtsHostNames hosts = tts_default_host_names("en");
  const std::vector<TtsLine> lines = {
      {hosts.first, "Hello! The voices for your audio overviews are working."},
      {hosts.second, "Great. Now let's get studying."},
  };
  // The voices are matched to the same two host names the lines carry as speakers, so change both
  // together.
  const std::vector<TtsVoice> voices = tts_default_voices(config.provider, hosts.first, hosts.second);
  TtsResult result = tts_synthesize(config, lines, voices, kVoiceTestStyle);
  state->ok = result.ok;
  state->samples = std::move(result.samples);
  state->sample_rate = result.sample_rate;
  state->error = std::move(result.error);
  // Must stay last: the page reads the other fields only after seeing done, so setting it earlier
  // would let it read samples still being moved in.
  state->done.store(true);
}

void settings_screen_voice_test_finish(SettingsScreen& screen, App& app) {
  // Taken out of the screen first, so a result is handled once and the next draw finds no test.
  // The caller must have checked that a test exists and is done.
  const std::shared_ptr<VoiceTestState> state = std::move(screen.voice_test);
  screen.voice_test.reset();
  // A reply that is ok but holds no samples counts as a failure too.
  if (!state->ok || state->samples.empty()) {
    screen.voice_test_message_ok = false;
    screen.voice_test_message =
        "Not working: " + (state->error.empty() ? std::string("The voice service sent no sound.") : state->error);
    return;
  }
  const std::filesystem::path folder = std::filesystem::path(app.data_dir) / "audio";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);  // a failure shows as the write's
  const std::string path = (folder / "voice-test.wav").string();
  std::string error;
  const bool written = file_write_atomic(path, tts_wav_bytes(state->samples, state->sample_rate));
  if (written && sound_play_file(path, "Test voices", &error)) {
    sound_resume();
    const TtsHostNames hosts = tts_default_host_names("en");
    screen.voice_test_message_ok = true;
    screen.voice_test_message = "Working! Listen: " + hosts.first + " and " + hosts.second + " are speaking.";
    return;
  }
  screen.voice_test_message_ok = false;
  // When the write fails, the && above skips sound_play_file and error stays empty, which selects
  // the message about saving.
  screen.voice_test_message = error.empty() ? "Couldn't save the sound file." : error;
}
