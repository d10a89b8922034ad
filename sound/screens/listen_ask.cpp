// The "Ask the hosts" card of the player page and the question's hand-over
// to the question job.
#include <imgui.h>

#include <string>

#include "core/store.h"
#include "core/text.h"
#include "sound/listen/overview_record.h"
#include "sound/player.h"
#include "sound/screens/listen_player.h"
#include "sound/system_voice.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

// A heard text that consists of exactly one of these characters is a signal, not words.
constexpr char kCantListen = '\x01';
constexpr char kNothingHeard = '\x02';

// Falls back to English when the record is gone or names no language.
std::string shown_language(const ListenState& ls, App& app) {
  const json* rec = store_get(app.store, "audio", ls.shown);
  return rec ? json_get_string(*rec, "language", "en") : std::string("en");
}

}  // namespace

// A false return, for a blank question or a sound that won't load, leaves the card open with the
// question in it.
bool listen_ask_submit(ListenState& ls, App& app) {
  const std::string question = text_trim(ls.question);
  if (question.empty()) return false;
  // The position is the overview's only while the player holds its sound: an
  // answer (then the overview goes back to where it stopped for that one) or
  // another sound (then to its saved position) is replaced first.
  const std::string path = listen_audio_path(app.data_dir, ls.shown);
  // The path is compared as well, because player_overview can still name this overview while one
  // of its answers is in the player.
  const bool holds_overview = ls.player_overview == ls.shown && sound_has_file() && sound_current_file() == path;
  if (!holds_overview) {
    const bool answer_playing = ls.resume_position >= 0 && ls.player_overview == ls.shown &&
                                !ls.answer_path.empty() && sound_current_file() == ls.answer_path;
    // Worked out before loading, while the player still holds the answer; -1 keeps the position
    // that loading gives.
    const int32_t stopped_at = answer_playing ? ls.resume_position : -1;
    if (!listen_load_into_player(ls, app, ls.shown)) return false;
    if (stopped_at >= 0) sound_seek_ms(stopped_at);
    ls.answer_lines.clear();
  }
  // Stored before the job starts, so there is a place to carry on from after the answer.
  ls.resume_position = sound_position_ms();
  sound_pause();
  listen_start_question_job(ls, app, question);
  // No job (one already runs, or the record went): nothing is to be resumed.
  if (!ls.question_job) ls.resume_position = -1;
  ls.ask_open = false;
  return true;
}

void listen_ask_dialog(ListenState& ls, App& app) {
  const ThemeColors& t = ui_theme();
  const std::string language = shown_language(ls, app);
  bool submit = false;
  if (ui_card_begin("ask")) {
    ui_push_font(1);
    ui_text("Ask the hosts");
    ui_pop_font();
    if (ls.listening) {
      std::string heard;
      if (speech_input_poll(heard)) {
        // Words and signals both end the listening state, so the button works again. Heard words
        // replace whatever was typed.
        ls.listening = false;
        if (heard.size() == 1 && heard[0] == kCantListen)
          app_show_toast(app.toasts, "This phone can't listen for speech. Type your question instead.", true,
                         app.app_time);
        else if (!(heard.size() == 1 && heard[0] == kNothingHeard))
          ls.question = heard;
      }
    }
    const bool speech = speech_input_available();
    float width = ImGui::GetContentRegionAvail().x;
    // Leaves room on the same line for the speech button and the gap before it.
    if (speech) width -= ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.x;
    ImGui::SetNextItemWidth(width);
    if (ui_input_string("##q", "For example: why does the current stay the same?", ls.question,
                        ImGuiInputTextFlags_EnterReturnsTrue))
      submit = true;
    if (speech) {
      ImGui::SameLine();
      // The button stays visible while listening, but a click then does nothing, so a second
      // recording is not started over the first.
      if (ui_tool_button(icon(Icon::speak_question), ls.listening ? "Listening..." : "Say it out loud",
                         ls.listening) &&
          !ls.listening) {
        ls.listening = true;
        // Otherwise the hosts' voices could reach the microphone along with the question.
        if (sound_is_playing()) sound_pause();
        speech_input_start(language);
      }
    }
    if (ls.listening) ui_textf_colored(t.accent, "%s", "Listening... say your question");
    const bool blank = text_trim_view(ls.question).empty();
    ImGui::BeginDisabled(blank);
    if (ui_primary_button("Ask")) submit = true;
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ui_ghost_button("Cancel")) {
      ls.ask_open = false;
      ls.listening = false;
      // Cancel wins over an Enter pressed in the same frame.
      submit = false;
    }
    ui_muted_textf("%s", "The hosts answer out loud, then carry on where they stopped.");
  }
  ui_card_end();
  // Enter in the field gets past the disabled button, so a blank question is ruled out again here.
  if (submit && !text_trim_view(ls.question).empty()) listen_ask_submit(ls, app);
}
