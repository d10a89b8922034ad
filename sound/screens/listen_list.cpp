// Page 0 of the Listen screen: the overviews being made, those ready to
// listen to, and an overview suggested for the nearest exam.
#include "sound/screens/listen_list.h"

#include <imgui.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"
#include "core/store.h"
#include "core/subjects.h"
#include "docs/material_source.h"
#include "sound/listen/listen_list_model.h"
#include "sound/listen/overview_record.h"
#include "sound/player.h"
#include "sound/screens/listen_pages.h"
#include "sound/screens/listen_screen.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Draws the overview list and carries out what is pressed in it. listen_list_draw asks list_view
// for rows already worded and translated, then draws the unfinished card, the ready card and the
// suggestion from them. list_view keeps its result between frames; job progress, the queue and the
// play state are read afresh, from ListenState and the player. Presses act on that shared state:
// they set the page, load the player, or fill the waiting queue and then call
// listen_start_next_job. The rows themselves stay as built until a later frame, when list_view
// finds its key changed.
constexpr const char kAudio[] = "audio";

// A row's pill: a course's short label in its palette colour, or the Listen
// icon in the accent colour.
struct Badge {
  std::string label;
  int color = -1;  // palette index; -1: the accent colour
};

// Holds what the Store and the device can tell. Whether the row is running or queued is left out,
// because that can change while the cached row stays the same; unfinished_row looks it up as it
// draws.
struct UnfinishedRow {
  std::string id;
  std::string title;
  Badge badge;
  bool failed = false;
  bool elsewhere = false;
  std::string error;
};

// Everything a ready row draws but its play state, translated.
struct ReadyRow {
  std::string id;
  std::string title;
  Badge badge;
  bool sound = false;  // its sound file is on this device
  bool fresh = false;  // the status word is "New"
  std::string details;      // "Deep dive, 12 minutes, English"
  std::string status_part;  // ", New"
};

// The rows and the suggestion, made again only when the Store, the
// language, the day, the data folder or the device changes.
struct ListView {
  // From here to today is the key the rest was built for. A null store matches no real one, so the
  // first call builds the view.
  const Store* store = nullptr;
  int64_t generation = -1;
  std::string language;
  std::string data_dir;
  std::string device;
  int32_t today = INT32_MIN;
  std::vector<UnfinishedRow> unfinished;
  std::vector<ReadyRow> ready;
  ListenExamSuggestion suggestion;
  Badge suggestion_badge;
  std::string suggestion_text;
};

ImVec4 badge_color(const Badge& b) { return b.color < 0 ? ui_accent_color() : ui_palette_color(b.color); }

// The pill is drawn at the line's top whatever its text offset, so the
// line keeps no frame-padding offset: the text after it then lines up with it.
void draw_badge(const std::string& label, const ImVec4& color) {
  {
    TrOwnText own;  // a course's code or name
    ui_badge(label.c_str(), color, false);
  }
  ImGui::SameLine();
}

// Fresh and partly heard overviews have their own wording; other states translate their format as
// it stands. The partly heard format goes in as both singular and plural, so the count changes the
// number and not the English words.
std::string status_word(const ListenReadyFacts& f) {
  switch (f.heard) {
    case ListenHeard::fresh: return tr_in_context("overview", "New");
    case ListenHeard::left:
      return tr_count(f.minutes_left, listen_heard_format(f.heard), listen_heard_format(f.heard));
    default: return tr_string(listen_heard_format(f.heard));
  }
}

// Any language but "Arabic" reads as English, an empty one too.
std::string language_name(const ListenReadyFacts& f) {
  return std::string_view(f.language) == "Arabic" ? tr_string("Arabic") : tr_in_context("language", "English");
}

// Returns a view kept per thread and rebuilt in place, so the reference stays good but its
// contents may be replaced at the next call. All six key fields must match for the old rows to be
// reused; whatever else a row comes to depend on has to join the key, or the list goes stale.
const ListView& list_view(App& app) {
  thread_local ListView v;
  if (v.store == &app.store && v.generation == app.store.generation && v.language == tr_language() &&
      v.data_dir == app.data_dir && v.device == app.settings.device_id && v.today == app.today)
    return v;
  v.store = &app.store;
  v.generation = app.store.generation;
  v.language = tr_language();
  v.data_dir = app.data_dir;
  v.device = app.settings.device_id;
  v.today = app.today;

  const std::map<std::string, int, std::less<>> colors = subject_pick_colors(app.store);
  std::map<std::string, Badge, std::less<>> badges;
  // Gives the Listen icon when there is no course id or no colour is known for it. Otherwise the
  // badge is built at the first row of a course and reused: three overviews of one course look up
  // its short label once.
  auto badge_of = [&](const std::string& subject_id) {
    const auto c = subject_id.empty() ? colors.end() : colors.find(subject_id);
    if (c == colors.end()) return Badge{icon(Icon::listen), -1};
    auto [it, added] = badges.try_emplace(subject_id);
    if (added) it->second = Badge{ui_subject_short_label(app.store, subject_id), c->second};
    return it->second;
  };

  // The split holds pointers to records, so the rows below copy what they need. They are still
  // drawn after a press has changed the Store in the same frame.
  const ListenListSplit split = listen_list_split(app.store);
  v.unfinished.clear();
  for (const json* r : split.unfinished) {
    UnfinishedRow row;
    row.id = json_get_string(*r, "id");
    row.title = json_get_string(*r, "title");
    row.badge = badge_of(json_get_string(*r, "subject_id"));
    row.failed = json_get_string(*r, "status") == "failed";
    row.elsewhere = overview_started_elsewhere(app, *r);
    row.error = json_get_string(*r, "error");
    v.unfinished.push_back(std::move(row));
  }
  v.ready.clear();
  const std::string sep = tr_in_context("separator", ", ");
  for (const json* r : split.ready) {
    ReadyRow row;
    row.id = json_get_string(*r, "id");
    row.title = json_get_string(*r, "title");
    row.badge = badge_of(json_get_string(*r, "subject_id"));
    row.sound = listen_sound_ready(app.data_dir, *r);
    // The facts take into account whether the sound is here, so row.sound has to be set first.
    const ListenReadyFacts f = listen_ready_facts(*r, row.sound);
    row.fresh = f.heard == ListenHeard::fresh;
    row.details = tr_string(f.style) + sep + tr_count(f.minutes, "%d minute", "%d minutes") + sep +
                  language_name(f);
    // Kept apart from details, with its separator in front, so that ready_row can colour it and
    // reserve its width separately.
    row.status_part = sep + status_word(f);
    v.ready.push_back(std::move(row));
  }

  v.suggestion = listen_exam_suggestion(app.store, app.today);
  // Negative days mean there is no exam to suggest for. The badge and text then keep their old
  // values, which is harmless because listen_list_draw makes the same test before drawing them.
  if (v.suggestion.days >= 0) {
    const auto c = colors.find(v.suggestion.subject_id);
    v.suggestion_badge = Badge{ui_subject_short_label(app.store, v.suggestion.subject_id),
                               c == colors.end() ? -1 : c->second};
    v.suggestion_text = tr_string(listen_exam_text(v.suggestion));
  }
  return v;
}

void section_title(const char* text) {
  ImGui::Spacing();
  ui_push_font(1);
  ui_text(text);
  ui_pop_font();
}

// Text already translated (or the student's own), cut to the width.
void own_text_cut(const std::string& text, float width) {
  TrOwnText own;
  const std::string cut = ui_ellipsize(ImGui::GetFont(), ImGui::GetFontSize(), text.c_str(), width);
  ImGui::TextUnformatted(cut.c_str(), cut.c_str() + cut.size());
}

// What the running overview job is for, with its progress, read together.
struct JobNow {
  std::string id;
  std::string progress;
  int32_t percent = -1;
};

// Copies the fields under the job's mutex, so the id, words and percentage belong to one moment
// and the drawing that follows needs no lock.
JobNow job_now(const ListenState& ls) {
  JobNow j;
  if (!ls.job) return j;
  std::lock_guard<std::mutex> lock(ls.job->mutex);
  j.id = ls.job->overview_id;
  j.progress = ls.job->progress;
  j.percent = ls.job->percent;
  return j;
}

// Expects a percent of 0 or more, which unfinished_row checks, and caps it at 100: on a 300-pixel
// line, 40 fills 120 pixels and 120 fills 300.
void progress_line(int32_t percent) {
  const ThemeColors& theme = ui_theme();
  const float w = ImGui::GetContentRegionAvail().x;
  const float h = ui_em(0.3f);
  const ImVec2 a = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, ImVec2(a.x + w, a.y + h), ui_color_u32(theme.border), h / 2);
  const float done = w * static_cast<float>(std::min(percent, 100)) / 100.0f;
  if (done > 0) dl->AddRectFilled(a, ImVec2(a.x + done, a.y + h), ui_color_u32(theme.accent), h / 2);
  // Shapes added to the draw list don't move the cursor, so the Dummy claims their space.
  ImGui::Dummy(ImVec2(w, h));
}

// One row of the "Being made" card; true when its action changed the list.
bool unfinished_row(ListenState& ls, App& app, const UnfinishedRow& row, const JobNow& job) {
  const ThemeColors& theme = ui_theme();
  draw_badge(row.badge.label, badge_color(row.badge));
  own_text_cut(row.title, ImGui::GetContentRegionAvail().x);

  // The test for an empty id keeps "no job" from matching a row without an id.
  const bool running = !job.id.empty() && job.id == row.id;
  const bool queued = listen_is_queued(ls, row.id);
  std::string status;
  int32_t percent = -1;
  // The first match wins, so a row that is both queued here and started elsewhere reads "Waiting
  // its turn".
  if (running) {
    status = tr_string(job.progress);
    percent = job.percent;
  } else if (row.failed) {
    status = tr_string("Didn't work");
  } else if (queued) {
    status = tr_string("Waiting its turn");
  } else if (row.elsewhere) {
    status = tr_string("Being made on another device");
  } else {
    status = tr_string("Stopped before it finished");
  }
  ImGui::PushStyleColor(ImGuiCol_Text, row.failed ? theme.danger : theme.text_muted);
  own_text_cut(status, ImGui::GetContentRegionAvail().x);
  ImGui::PopStyleColor();
  if (percent >= 0) progress_line(percent);

  if (row.failed) {
    ui_text_wrapped_colored(theme.danger, row.error.c_str());
    // The row has copies of a few fields, but the actions need the whole record, which may have
    // left the Store since the rows were built.
    const json* rec = store_get(app.store, kAudio, row.id);
    return rec && listen_unfinished_actions(ls, app, *rec, false);
  }
  if (running) {
    // A running row's id was read out of ls.job, so there is a job to stop. The row stays in the
    // list, hence false.
    if (ui_ghost_button("Stop")) overview_job_stop(*ls.job);
    return false;
  }
  if (queued) {
    if (!ui_ghost_button("Delete")) return false;
    listen_delete_unfinished(ls, app, row.id);
    return true;
  }
  // Both labels do the same thing: put the overview in the queue and start the next job.
  if (ui_primary_button(row.elsewhere ? "Make it here" : "Carry on")) {
    if (const json* rec = store_get(app.store, kAudio, row.id)) {
      // A copy stays good whatever queueing does to the Store's records.
      json copy = *rec;
      std::string message;
      if (listen_queue_overview(ls, app, copy, message))
        listen_start_next_job(ls, app);
      else
        app_show_toast(app.toasts, tr_string(message), true, app.app_time);
    }
    // True even when queueing was refused or the record is gone: the caller then stops drawing
    // from rows that may be out of date.
    return true;
  }
  ui_same_line_wide(-1);
  if (!ui_ghost_button("Delete")) return false;
  listen_delete_unfinished(ls, app, row.id);
  return true;
}

// Voices a ready overview again on this device, from its script. Once only:
// not while it waits or is being made.
void make_sound_here(ListenState& ls, App& app, const std::string& id) {
  const bool running = job_now(ls).id == id;
  // The queue entry carries an empty MaterialSource. The next line runs whether or not an entry
  // was added.
  if (!running && !listen_is_queued(ls, id)) ls.waiting.push_back(QueuedOverview{id, MaterialSource{}});
  listen_start_next_job(ls, app);
}

// One row of the "Ready to listen" card.
void ready_row(ListenState& ls, App& app, const ReadyRow& row, bool playing, std::string& to_delete) {
  const ThemeColors& theme = ui_theme();
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const float W = ImGui::GetContentRegionAvail().x;
  const float B = 1.2f * ImGui::GetFrameHeight();
  draw_badge(row.badge.label, badge_color(row.badge));
  const float x = ImGui::GetCursorScreenPos().x;
  // The room for text between the badge and the round button. With W 400, B 36, a gap of 13 and a
  // badge taking 60, T is 400 - 36 - 13 - 60 = 291. It is kept at 1 or more for very narrow
  // windows.
  const float T = std::max(1.0f, o.x + W - B - ui_em(0.8f) - x);
  const float L = ImGui::GetTextLineHeightWithSpacing();
  // The row is as high as its two text lines or its button, whichever is more, and the lower of
  // the two is centred: with L 20 and B 36, R is 40 and the button sits 2 pixels down.
  const float R = std::max(2 * L, B);
  {
    TrOwnText own;  // the title is the student's; the rest is translated already
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    const float y = o.y + (R - 2 * L) / 2;
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    const std::string title = ui_ellipsize(font, size, row.title.c_str(), T);
    ImGui::TextUnformatted(title.c_str(), title.c_str() + title.size());
    ImGui::SetCursorScreenPos(ImVec2(x, y + L));
    const float S = ImGui::CalcTextSize(row.status_part.c_str()).x;
    // The status gets its width first and the details are cut to the rest: with T 291 and S 40
    // they have 251. They keep at least 3 em, even if the status then runs further right.
    const std::string details = ui_ellipsize(font, size, row.details.c_str(), std::max(T - S, ui_em(3)));
    ImGui::PushStyleColor(ImGuiCol_Text, theme.text_muted);
    ImGui::TextUnformatted(details.c_str(), details.c_str() + details.size());
    ImGui::PopStyleColor();
    ImGui::SameLine(0, 0);
    const std::string part = ui_ellipsize(font, size, row.status_part.c_str(), T);
    ImGui::PushStyleColor(ImGuiCol_Text, row.fresh ? theme.accent : theme.text_muted);
    ImGui::TextUnformatted(part.c_str(), part.c_str() + part.size());
    ImGui::PopStyleColor();
  }

  // Sound may be playing for another overview, so the pause icon also needs this row to be the
  // loaded one.
  const bool pause = playing && ls.player_overview == row.id;
  char label[16];
  std::snprintf(label, sizeof label, "%s##p", icon(pause ? Icon::timer_pause : Icon::timer_start));
  ImGui::SetCursorScreenPos(ImVec2(o.x + W - B, o.y + (R - B) / 2));
  if (ui_button(label, ImVec2(B, B))) {
    if (pause) {
      sound_pause();
    } else if (row.sound) {
      // Resumes only after a successful load; otherwise a press here could start whatever the
      // player held before.
      if (listen_load_into_player(ls, app, row.id)) sound_resume();
    } else {
      make_sound_here(ls, app, row.id);
    }
  }

  // Goes back over the text already drawn to lay one clickable area on it. The area ends 0.8 em
  // before the round button, so the two don't compete for a press. It has to be the last item
  // here, because the hover test and the context menu below refer to the last item.
  ImGui::SetCursorScreenPos(o);
  if (ImGui::InvisibleButton("##open", ImVec2(std::max(1.0f, W - B - ui_em(0.8f)), std::max(1.0f, R)))) {
    ls.shown = row.id;
    ls.page = 3;
    if (row.sound) listen_load_into_player(ls, app, row.id);
  }
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (ImGui::BeginPopupContextItem("row")) {
    // Only notes the id. listen_list_draw deletes after the card is closed, when no row is being
    // drawn any more.
    if (ImGui::MenuItem("Delete")) to_delete = row.id;
    ImGui::EndPopup();
  }
  // Sets the same end for the row whatever was drawn in it, which the clipper's equal heights rely
  // on. The empty Dummy makes ImGui count the moved cursor.
  ImGui::SetCursorScreenPos(ImVec2(o.x, o.y + R + style.ItemSpacing.y));
  ImGui::Dummy(ImVec2(0, 0));
}

// A finished overview goes with its sound file; out of the player first
// when it is the one loaded.
void delete_ready(ListenState& ls, App& app, const std::string& id) {
  if (id == ls.player_overview) {
    // Stopped before the file is removed below, and the id cleared so that neither the rows nor
    // the mini player take it as loaded.
    sound_stop();
    ls.player_overview.clear();
    ls.resume_position = -1;  // an answer about it stopped with it
  }
  std::string path = listen_audio_path(app.data_dir, id);
  if (!path.empty()) file_remove(path);
  store_remove(app.store, kAudio, id);
}

void suggestion_card(ListenState& ls, App& app, const ListView& v) {
  section_title("Suggested for you");
  if (ui_card_begin("suggest")) {
    const ImGuiStyle& style = ImGui::GetStyle();
    draw_badge(v.suggestion_badge.label, ui_palette_color(v.suggestion_badge.color));
    const char* button = "Make it##sugg";
    // Measures the button before it is drawn, without the part after ##, so the text can leave
    // room for it. With 500 pixels free, a button of 90 and a spacing of 8, the text wraps after
    // 402.
    const float button_w = ImGui::CalcTextSize(button, nullptr, true).x + 2 * style.FramePadding.x;
    const bool beside = !ui_is_narrow();
    const float wrap = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - button_w - style.ItemSpacing.x;
    // The group turns both texts into one item, so the button is placed beside the whole block and
    // not beside its last line.
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(beside ? wrap : 0.0f);
    {
      TrOwnText own;  // translated as a whole already
      ImGui::TextUnformatted(v.suggestion_text.c_str());
    }
    ImGui::PushStyleColor(ImGuiCol_Text, ui_theme().text_muted);
    ImGui::TextUnformatted("A review of the whole subject, hardest parts first");
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    ui_same_line_wide(-1);
    if (ui_secondary_button(button)) {
      MaterialSource source;
      source.type = "subject";
      source.id = v.suggestion.subject_id;
      source.title = v.suggestion.name;
      listen_open_new_overview(ls, app, source);
    }
  }
  ui_card_end();
}

}  // namespace

void listen_subject_badge(App& app, const json& record) {
  const std::string subject_id = json_get_string(record, "subject_id");
  // The record can name a course that is no longer in the Store, so having an id isn't enough.
  if (!subject_id.empty() && store_get(app.store, "subjects", subject_id))
    draw_badge(ui_subject_short_label(app.store, subject_id), ui_subject_color(app.store, subject_id));
  else
    draw_badge(icon(Icon::listen), ui_accent_color());
}

void listen_list_draw(ListenState& ls, App& app) {
  const ThemeColors& theme = ui_theme();
  ui_page_header(icon(Icon::listen), "Listen", nullptr);
  ui_header_actions_begin(ui_em(6));
  if (ui_primary_button(icon_label(Icon::add, tr_in_context("overview", "New")).c_str())) {
    // Clears what an earlier visit left in the form. The rest of this page is still drawn in this
    // frame.
    ls.form_material = MaterialSource{};
    ls.form_error.clear();
    ls.page = 1;
  }
  ui_header_actions_end();
  ui_text_wrapped_colored(theme.text_muted,
                          "Two hosts talk through your material, so you can study while walking or on the bus.");

  const ListView& v = list_view(app);

  if (!v.unfinished.empty()) {
    section_title("Being made");
    if (ui_card_begin("making")) {
      // Read once for the whole card, so two rows can't both appear to be running.
      const JobNow job = job_now(ls);
      for (size_t i = 0; i < v.unfinished.size(); ++i) {
        // The record's id keeps equal button labels in different rows apart, and stays with the
        // row when the list shifts.
        ImGui::PushID(v.unfinished[i].id.c_str());
        if (i > 0) ImGui::Separator();
        const bool changed = unfinished_row(ls, app, v.unfinished[i], job);
        ImGui::PopID();
        // The rows left were built before the change, so they wait for the next frame's view.
        if (changed) break;
      }
    }
    ui_card_end();
  }

  section_title("Ready to listen");
  if (v.ready.empty()) {
    if (ui_card_begin("none"))
      ui_text_wrapped_colored(theme.text_muted,
                              "Nothing yet. Make one from a chapter, your notes, a subject or your mistakes with New.");
    ui_card_end();
  } else {
    std::string to_delete;
    if (ui_card_begin("ready")) {
      const bool playing = sound_is_playing();
      auto row = [&](size_t i) {
        ImGui::PushID(v.ready[i].id.c_str());
        if (i > 0) ImGui::Separator();
        ready_row(ls, app, v.ready[i], playing, to_delete);
        ImGui::PopID();
      };
      // Rows after the first are all of one height: only those in view are drawn.
      row(0);
      ImGuiListClipper clipper;
      // The first row is drawn outside the clipper because it has no separator and so another
      // height. With 25 rows the clipper counts 24, and its index 0 is row 1; with one row it
      // counts none.
      clipper.Begin(static_cast<int>(v.ready.size()) - 1);
      while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) row(static_cast<size_t>(i) + 1);
    }
    ui_card_end();
    if (!to_delete.empty()) delete_ready(ls, app, to_delete);
  }

  if (v.suggestion.days >= 0) suggestion_card(ls, app, v);
}
