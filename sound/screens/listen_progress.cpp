// Page 2: one overview while it waits, is written and is recorded; it goes
// on to the player page by itself once the overview is ready.
#include <imgui.h>

#include <mutex>
#include <string>

#include "app/app.h"
#include "core/store.h"
#include "sound/listen/overview_progress.h"
#include "sound/listen/overview_script.h"
#include "sound/screens/listen_pages.h"
#include "sound/screens/listen_screen.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// One row of the steps card: its mark at the left, its label beside it.
void step_row(int32_t step, const OverviewProgress& p, double app_time) {
  const ThemeColors& t = ui_theme();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const float row = ui_em(2.4f), r = ui_em(0.7f);
  // The mark's centre lies one radius in from the row's left edge and halfway down, so every row's
  // circles line up.
  const ImVec2 c(o.x + r, o.y + row / 2);
  auto centred_icon = [&](Icon i) {
    const char* glyph = icon(i);
    const ImVec2 size = ImGui::CalcTextSize(glyph);
    dl->AddText(ImVec2(c.x - size.x / 2, c.y - size.y / 2), ui_color_u32(t.on_accent), glyph);
  };
  switch (overview_progress_mark(p, step)) {
    case OverviewStepMark::done:
      dl->AddCircleFilled(c, r, ui_color_u32(t.accent));
      centred_icon(Icon::check);
      break;
    case OverviewStepMark::failed:
      dl->AddCircleFilled(c, r, ui_color_u32(t.danger));
      centred_icon(Icon::close);
      break;
    case OverviewStepMark::turning: {
      dl->AddCircle(c, r, ui_color_u32(t.border), 0, 3);
      // The arc starts at 5 radians per unit of app_time and spans 1.6 radians, about a quarter of
      // the circle, so it goes round once in about 1.26 units. At app_time 2 it runs from 10 to
      // 11.6 radians; angles past a full turn simply wrap.
      const float from = static_cast<float>(5.0 * app_time);
      dl->PathArcTo(c, r, from, from + 1.6f, 16);
      dl->PathStroke(ui_color_u32(t.accent), ImDrawFlags_None, 3);
      break;
    }
    case OverviewStepMark::plain: dl->AddCircle(c, r, ui_color_u32(t.border_strong), 0, 2); break;
  }
  const bool current = step == p.current;
  // Pushed before the label is measured, so the centring below uses the height of the font it's
  // drawn in. The pop further down must test the same flag to keep the font stack balanced.
  if (current) ui_push_font(1, 1.0f);
  const char* label = kOverviewProgressSteps[step];
  const float text_h = ImGui::CalcTextSize(label).y;
  ImGui::SetCursorScreenPos(ImVec2(o.x + 2 * r + ui_em(0.8f), o.y + (row - text_h) / 2));
  ImGui::PushStyleColor(ImGuiCol_Text, overview_progress_lit(p, step) ? t.text : t.text_muted);
  ImGui::TextUnformatted(label);
  ImGui::PopStyleColor();
  if (current) ui_pop_font();
  // Placing the label moved the cursor. Going back to the row's origin and laying a full-width
  // dummy there makes the layout count the whole row, so the next one starts below it.
  ImGui::SetCursorScreenPos(o);
  ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, row));
}

}  // namespace

void listen_progress_draw(ListenState& ls, App& app) {
  const json* found = store_get(app.store, "audio", ls.shown);
  // The button stands first in the test so that it's drawn even when the record is missing. Either
  // way the page number becomes 0, and the next draw shows the list.
  if (ui_ghost_button(icon_label(Icon::back, "Listen").c_str()) || !found) {
    ls.page = 0;
    return;
  }
  const json& record = *found;
  const std::string id = json_get_string(record, "id");
  // A finished overview leaves before anything else is drawn, as the rest of the page describes
  // unfinished ones.
  if (json_get_string(record, "status") == "ready") {
    listen_open_and_play(ls, app, id);
    return;
  }
  const ThemeColors& t = ui_theme();

  ui_push_font(2, 1.4f);
  ImGui::TextUnformatted("Making your audio");
  ui_pop_font();
  {
    const std::string subtitle =
        json_get_string(record, "title") + ". " + tr_string(overview_style_name(json_get_string(record, "kind")));
    TrOwnText own;  // the title is the student's; the style is translated already
    ui_muted_textf("%s", subtitle.c_str());
  }

  bool running_here = false;
  std::string progress;
  if (ls.job) {
    // The progress text is copied out under the job's mutex, and the lock ends with this block, so
    // no drawing happens while it's held. A job for another overview leaves the text empty.
    std::lock_guard<std::mutex> lock(ls.job->mutex);
    running_here = ls.job->overview_id == id;
    if (running_here) progress = ls.job->progress;
  }
  const OverviewProgress p = overview_progress_of(record, running_here, progress, listen_is_queued(ls, id),
                                                  overview_started_elsewhere(app, record));

  ui_card_begin("steps");
  for (int32_t step = 0; step < 3; ++step) step_row(step, p, app.app_time);
  ui_card_end();

  // A null status means there is no progress to describe, so the record's own error is shown
  // instead.
  if (const char* status = overview_progress_status(p)) {
    ui_muted_textf("%s", status);
  } else {
    ui_text_wrapped_colored(t.danger, json_get_string(record, "error").c_str());
  }

  const float wide = ImGui::GetContentRegionAvail().x;
  // True only after a delete, when the reference into the store must not be read again; hence the
  // immediate return.
  if (p.failed && listen_unfinished_actions(ls, app, record, true)) {
    ls.page = 0;
    return;  // the record is gone
  }
  // Clicks are gathered first and acted on once every button is drawn, so an action can't change
  // the record halfway through the layout.
  bool resume = false, remove = false, cancel = false;
  if (const char* label = overview_progress_resume_label(p))
    resume = ui_primary_button(label, ImVec2(wide, ui_em(2.6f)));
  if (overview_progress_offers_delete(p)) remove = ui_ghost_button("Delete", ImVec2(wide, 0));
  const bool keep_studying = ui_secondary_button("Keep studying", ImVec2(wide, ui_em(2.6f)));
  if (p.running_here) cancel = ui_ghost_button("Cancel", ImVec2(wide, 0));

  if (resume) {
    // The queue call gets a copy, so whatever it does to its argument leaves the stored record
    // alone.
    json copy = record;
    std::string message;
    if (listen_queue_overview(ls, app, copy, message)) {
      listen_start_next_job(ls, app);
    } else {
      app_show_toast(app.toasts, message, true, app.app_time);
    }
  } else if (remove) {
    listen_delete_unfinished(ls, app, id);
    ls.page = 0;
  } else if (keep_studying) {
    ls.page = 0;
    app_open_screen(app, "dashboard");
  } else if (cancel && ls.job) {
    // Only asks the job to stop; the page stays open and later frames show what became of it.
    overview_job_stop(*ls.job);
  }
}
