// Page 3 of the Listen screen: one overview with its course, title and hosts,
// the player (seek bar, times, 15-second steps, play, speeds), the
// ask-the-hosts button or card, the transcript following the voice, and
// sharing and flashcards.
#include "sound/screens/listen_player.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/store.h"
#include "sound/listen/listen_player_model.h"
#include "sound/listen/listen_share.h"
#include "sound/listen/overview_record.h"
#include "sound/player.h"
#include "sound/screens/listen_pages.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Draws one overview's player page and acts on its controls. listen_player_draw fetches the record
// and takes a PlayerNow snapshot; loads and seeks update that snapshot, so parts drawn later in
// the frame agree with the player. The controls may write the Store, so the record is fetched
// again before the transcript is drawn. transcript works from a per-thread TranscriptCache, where
// refresh_own_lines must run before lay_out, which uses the hash it leaves. When the sound file
// isn't on this device, a card that can queue the recording takes the controls' place.
constexpr const char kAudio[] = "audio";

// Condenses hosts and texts into one number, so lay_out can notice changed lines without keeping a
// second copy. The start times are left out because row heights don't depend on them.
uint64_t lines_hash(const std::vector<ScriptLine>& lines) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](unsigned char c) { h = (h ^ c) * 1099511628211ull; };
  for (const ScriptLine& l : lines) {
    mix(static_cast<unsigned char>(l.host));
    for (const unsigned char c : l.text) mix(c);
    mix(0);
  }
  return h ^ lines.size();
}

// The overview's own lines, read again only when the Store changed, and the
// transcript's row tops, laid out again only when the lines, the width, the
// font size or the language changed: a long overview has some 900 lines.
struct TranscriptCache {
  const Store* store = nullptr;
  int64_t generation = -1;
  std::string id;
  std::vector<ScriptLine> own;
  uint64_t own_hash = 0;
  std::string name1, name2;  // the hosts in the overview's language

  // What tops was computed for; lay_out compares these fields with the present ones.
  uint64_t laid_hash = 0;
  bool laid_answer = false;
  float laid_width = -1, laid_font = -1;
  std::string laid_language;
  // Rows of 78 and 98 pixels give 0, 78, 176: row i is tops[i + 1] - tops[i] high, and the last
  // entry is the total.
  std::vector<float> tops;  // from the first row's top; one more than rows
};

// One cache per thread, emptied when another ListenState comes in. The owner is compared by
// address and not read through, so the kept pointer may outlive it.
TranscriptCache& transcript_cache(const ListenState& ls) {
  thread_local const ListenState* owner = nullptr;
  thread_local TranscriptCache c;
  if (owner != &ls) {
    owner = &ls;
    c = TranscriptCache();
  }
  return c;
}

// Leaves tops alone. A changed script gets a new hash, which makes lay_out run again; a Store
// write that has nothing to do with it costs a new read but no new layout.
void refresh_own_lines(TranscriptCache& c, App& app, const std::string& id, const json& rec) {
  if (c.store == &app.store && c.generation == app.store.generation && c.id == id) return;
  c.store = &app.store;
  c.generation = app.store.generation;
  c.id = id;
  c.own = overview_script_from_record(rec);
  c.own_hash = lines_hash(c.own);
  const std::string language = json_get_string(rec, "language", "en");
  c.name1 = overview_host_name(1, language);
  c.name2 = overview_host_name(2, language);
}

// Must push the same font as transcript does for the names, or a row's text outgrows the height
// computed for it.
float name_height() {
  ui_push_font(1, 0.82f);
  const float h = ImGui::GetTextLineHeight();
  ui_pop_font();
  return h;
}

void lay_out(TranscriptCache& c, const std::vector<ScriptLine>& lines, bool answer, float width) {
  // own_hash covers just the overview's script, so an answer's lines are hashed at each call.
  const uint64_t hash = answer ? lines_hash(lines) : c.own_hash;
  const float font = ImGui::GetFontSize();
  if (c.laid_hash == hash && c.laid_answer == answer && c.laid_width == width && c.laid_font == font &&
      c.laid_language == tr_language() && c.tops.size() == lines.size() + 1)
    return;
  c.laid_hash = hash;
  c.laid_answer = answer;
  c.laid_width = width;
  c.laid_font = font;
  c.laid_language = tr_language();
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  const float head = name_height() + spacing;
  const float gap = ui_em(0.5f);
  c.tops.assign(1, 0.0f);
  c.tops.reserve(lines.size() + 1);
  TrOwnText own;
  for (const ScriptLine& l : lines) {
    // The width has to be the one transcript wraps at. A name of 14, a spacing of 8, a text of 40,
    // another spacing of 8 and a gap of 8 make a row of 78.
    const float text_h = ImGui::CalcTextSize(l.text.c_str(), nullptr, false, width).y;
    c.tops.push_back(c.tops.back() + head + text_h + spacing + gap);
  }
}

// What the page works from this frame.
struct PlayerNow {
  bool here = false;            // the sound file is on this device
  bool in_player = false;       // the player holds this overview (or its answer)
  bool answer_playing = false;  // a host answer plays in its place
  int32_t position = 0;
  int32_t duration = 1;
};

PlayerNow player_now(const ListenState& ls, App& app, const json& rec) {
  PlayerNow n;
  n.here = listen_sound_ready(app.data_dir, rec);
  // Compares overview ids, not files, so this stays true while an answer plays in the overview's
  // place.
  n.in_player = ls.player_overview == ls.shown && sound_has_file();
  // Needs a kept position to return to, 0 or later, and the answer's file in the player. With
  // resume_position at -1 the sound counts as the overview's own.
  n.answer_playing = n.in_player && ls.resume_position >= 0 && !ls.answer_path.empty() &&
                     sound_current_file() == ls.answer_path;
  if (n.in_player) {
    n.position = sound_position_ms();
    // At least 1, so that a length of 0 can't end up as a divisor.
    n.duration = std::max(1, sound_duration_ms());
  }
  return n;
}

// A load that failed is not tried again every frame (each would toast) until
// another overview is shown or play is pressed.
std::string& failed_load() {
  thread_local std::string id;
  return id;
}

// Records the outcome for player_block, which skips its automatic load for an id that failed. The
// play button and a click on a line call this without that check, so they do try again.
bool load_shown(ListenState& ls, App& app) {
  if (listen_load_into_player(ls, app, ls.shown)) {
    failed_load().clear();
    return true;
  }
  failed_load() = ls.shown;
  return false;
}

void seek_bar(PlayerNow& n) {
  const ThemeColors& t = ui_theme();
  const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const float h = ui_em(1.6f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("##seek", ImVec2(w, h));
  // An active item stays active when the mouse leaves it, so a drag keeps seeking outside the bar.
  // While an answer plays the bar shows its progress but takes no seeks.
  if ((ImGui::IsItemActive() || ImGui::IsItemClicked()) && n.in_player && !n.answer_playing) {
    sound_seek_ms(listen_player_seek_target(ImGui::GetIO().MousePos.x, p.x, w, n.duration));
    // Read back from the player, so the knob and the times show where the seek landed.
    n.position = sound_position_ms();
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float cy = p.y + h / 2;
  const float track = ui_em(0.35f);
  dl->AddRectFilled(ImVec2(p.x, cy - track / 2), ImVec2(p.x + w, cy + track / 2), ui_color_u32(t.border), track);
  const float x = p.x + w * listen_player_fraction(n.position, n.duration);
  dl->AddRectFilled(ImVec2(p.x, cy - track / 2), ImVec2(x, cy + track / 2), ui_color_u32(t.accent), track);
  dl->AddCircleFilled(ImVec2(x, cy), ui_em(0.55f), ui_color_u32(t.accent));
}

void times_row(const PlayerNow& n) {
  const ThemeColors& t = ui_theme();
  const std::string elapsed = listen_player_time_text(n.in_player ? n.position : 0);
  const std::string left = n.in_player ? listen_player_remaining_text(n.position, n.duration) : "-0:00";
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  ui_textf_colored(t.text_muted, "%s", elapsed.c_str());
  ImGui::SameLine();
  // Right-aligned to the edge measured before the first text; the max keeps it from sliding back
  // over the elapsed time on a narrow page.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - ImGui::CalcTextSize(left.c_str()).x));
  ui_textf_colored(t.text_muted, "%s", left.c_str());
}

void transport_row(ListenState& ls, App& app, PlayerNow& n) {
  const float small = ui_em(2.6f), big = ui_em(3.6f), space = ui_em(1.4f);
  // 2.6 + 1.4 + 3.6 + 1.4 + 2.6 makes 11.6 em, so on a page 30 em wide the row starts 9.2 em in.
  // On a page narrower than the row it starts at the left edge.
  const float total = small + space + big + space + small;
  const float x0 = ImGui::GetCursorPosX() + std::max(0.0f, (ImGui::GetContentRegionAvail().x - total) / 2);
  const float y0 = ImGui::GetCursorPosY();
  // Half the difference in size, (3.6 - 2.6) / 2 = 0.5 em, brings the small circles' centres level
  // with the big one's.
  const float lower = (big - small) / 2;

  ImGui::SetCursorPos(ImVec2(x0, y0 + lower));
  // The button stands left of the &&, so it is drawn even when the player doesn't hold this
  // overview; a press then does nothing.
  if (listen_round_button("##back", icon(Icon::open_at_start), small, false) && n.in_player)
    sound_seek_ms(listen_player_back_target(sound_position_ms()));
  ImGui::SetCursorPos(ImVec2(x0 + small + space, y0));
  const bool playing = n.in_player && sound_is_playing();
  if (listen_round_button("##play", icon(playing ? Icon::timer_pause : Icon::timer_start), big, true)) {
    // Play may have to load the overview first. It toggles only if that worked, since the player
    // could still hold something else.
    bool ready = n.in_player;
    if (!ready) ready = load_shown(ls, app);
    if (ready) sound_toggle();
  }
  ImGui::SetCursorPos(ImVec2(x0 + small + space + big + space, y0 + lower));
  if (listen_round_button("##ahead", icon(Icon::ahead_15s), small, false) && n.in_player)
    sound_seek_ms(listen_player_ahead_target(sound_position_ms(), sound_duration_ms()));
  ImGui::SetCursorPos(ImVec2(ImGui::GetCursorStartPos().x, y0 + big + ImGui::GetStyle().ItemSpacing.y));
  ImGui::Dummy(ImVec2(0, 0));
}

void speed_row() {
  // ImGui adds ItemSpacing.y after the Dummy, so it is taken off here: for a gap of 12 with a
  // spacing of 8 the Dummy is 4 high.
  ImGui::Dummy(ImVec2(0, ui_em(0.6f) - ImGui::GetStyle().ItemSpacing.y));
  int index = listen_player_speed_segment(sound_speed());
  const float w = (ImGui::GetContentRegionAvail().x - 6) / kListenSpeedCount;
  if (ui_segmented("speed", kListenSpeedLabels, kListenSpeedCount, &index, w)) sound_set_speed(kListenSpeeds[index]);
}

bool overview_job_for(const ListenState& ls, const std::string& id) {
  if (!ls.job) return false;
  std::lock_guard<std::mutex> lock(ls.job->mutex);
  return ls.job->overview_id == id;
}

void player_block(ListenState& ls, App& app, PlayerNow& n) {
  const ThemeColors& t = ui_theme();
  // Opening the page loads the overview by itself. The snapshot was taken before that, so it is
  // brought up to date here for the bar and times below.
  if (!n.in_player && failed_load() != ls.shown && load_shown(ls, app)) {
    n.in_player = true;
    n.position = sound_position_ms();
    n.duration = std::max(1, sound_duration_ms());
  }
  seek_bar(n);
  times_row(n);
  if (n.answer_playing) ui_textf_colored(t.accent, "%s", "The hosts are answering your question");
  transport_row(ls, app, n);
  speed_row();
  // One of three things fills this place, and a question being worked on comes first: it hides the
  // dialog even while ask_open is set.
  if (ls.question_job) {
    if (ui_card_begin("thinking")) ui_textf_colored(t.accent, "%s", "The hosts are thinking about your question...");
    ui_card_end();
  } else if (ls.ask_open) {
    listen_ask_dialog(ls, app);
  } else {
    char label[96];
    if (ui_primary_button(icon_text(label, Icon::ask_about_page, "Ask the hosts a question"),
                          ImVec2(ImGui::GetContentRegionAvail().x, ui_em(2.4f)))) {
      ls.ask_open = true;
      ls.question.clear();
    }
  }
}

void missing_sound_card(ListenState& ls, App& app) {
  if (ui_card_begin("nothere")) {
    ui_muted_textf("%s",
                   "This was made on another device. Its sound isn't here yet: the conversation is, so only the "
                   "voices need recording.");
    // Waiting and recording show the same words. The button is gone in both cases, so the overview
    // can't be queued twice from here.
    if (overview_job_for(ls, ls.shown) || listen_is_queued(ls, ls.shown)) {
      ui_muted_textf("%s", "Recording the voices...");
    } else if (ui_primary_button("Make the sound here")) {
      ls.waiting.push_back(QueuedOverview{ls.shown, MaterialSource{}});
      listen_start_next_job(ls, app);
    }
  }
  ui_card_end();
}

void transcript(ListenState& ls, App& app, const PlayerNow& n, TranscriptCache& c) {
  const ThemeColors& t = ui_theme();
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  ImGui::AlignTextToFramePadding();
  ui_text("Transcript");
  ImGui::SameLine();
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - ui_em(9)));
  ui_checkbox("Follow the voice", &ls.follow_voice);

  const bool answer = n.answer_playing && !ls.answer_lines.empty();
  const std::vector<ScriptLine>& lines = listen_player_lines_shown(n.answer_playing, ls.answer_lines, c.own);
  const int32_t current = listen_player_current_line(lines, n.in_player, n.position);
  // Leaves 3.2 em for the buttons below: 40 em free gives a card of 36.8 em. With just 10 em free
  // the card still takes 12 em and the page grows longer.
  const float height = std::max(ImGui::GetContentRegionAvail().y - ui_em(3.2f), ui_em(12));
  if (ui_card_begin("transcript", ImVec2(ImGui::GetContentRegionAvail().x, height))) {
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    lay_out(c, lines, answer, width);
    const float start = ImGui::GetCursorPosY();
    const float scroll = ImGui::GetScrollY();
    const float view = ImGui::GetWindowHeight();
    const size_t rows = lines.size();
    // Scrolls when the spoken line changes, not at each frame, so the student can look around in
    // between. The line lands 35% down: a top of 1000 in a view of 400 gives a scroll of 860.
    // ImGui applies it in the next frame, so the rows below still go by the scroll read above.
    if (ls.follow_voice && current >= 0 && current != ls.last_line)
      ImGui::SetScrollY(std::max(0.0f, start + c.tops[current] - 0.35f * view));
    // Only the rows in view are drawn.
    size_t first = static_cast<size_t>(
        std::upper_bound(c.tops.begin(), c.tops.end(), scroll - start) - c.tops.begin());
    // The search finds the first row that starts below the view's top; the one before it crosses
    // the top. Tops of 0, 78, 156 and an offset of 100 give 2, then 1. An index of 0 is left as it
    // is, since size_t would wrap.
    first = first > 0 ? first - 1 : 0;
    const bool clickable = !n.answer_playing && n.here;
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    TrOwnText own;
    for (size_t i = first; i < rows && start + c.tops[i] < scroll + view; ++i) {
      const ScriptLine& l = lines[i];
      // Placed from tops, because the rows skipped above haven't moved the cursor.
      ImGui::SetCursorPosY(start + c.tops[i]);
      const ImVec2 p = ImGui::GetCursorScreenPos();
      // Takes off the gap and spacing below the text, so the accent bar and the clickable area end
      // with it.
      const float row_h = c.tops[i + 1] - c.tops[i] - ui_em(0.5f) - spacing;
      const bool is_current = static_cast<int32_t>(i) == current;
      if (is_current)
        dl->AddRectFilled(ImVec2(p.x - ui_em(0.5f), p.y), ImVec2(p.x - ui_em(0.3f), p.y + row_h),
                          ui_color_u32(t.accent), 2);
      ui_push_font(1, 0.82f);
      const std::string& name = l.host == 2 ? c.name2 : c.name1;
      ImGui::PushStyleColor(ImGuiCol_Text, l.host == 2 ? t.info : t.accent);
      ImGui::TextUnformatted(name.c_str(), name.c_str() + name.size());
      ImGui::PopStyleColor();
      ui_pop_font();
      ImGui::PushStyleColor(ImGuiCol_Text, is_current ? t.text : t.text_muted);
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
      ImGui::TextUnformatted(l.text.c_str(), l.text.c_str() + l.text.size());
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
      // Acts on release, and not after a drag, so dragging across the text doesn't seek. The
      // rectangle test has clipping off; IsWindowHovered is what rules out a mouse outside the
      // card.
      if (clickable && ImGui::IsWindowHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
          !ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left) &&
          ImGui::IsMouseHoveringRect(p, ImVec2(p.x + width, p.y + row_h), false)) {
        if (n.in_player || load_shown(ls, app)) sound_seek_ms(l.at);
      }
    }
    // Ends at the total height, so the scrollbar allows for the rows that weren't drawn.
    ImGui::SetCursorPosY(start + c.tops.back());
    ImGui::Dummy(ImVec2(1, 0));
  }
  ui_card_end();
  // Kept while following is off too, so ticking the box waits for the next line instead of jumping
  // at once.
  ls.last_line = current;
}

// Uses the overview's own script even if an answer is showing, and does nothing when no handoff is
// set.
void make_flashcards(App& app, const json& rec, const std::vector<ScriptLine>& own) {
  const std::string deck = listen_player_cards_deck(app.store, rec);
  const std::string text = listen_player_cards_text(own);
  const std::string title = json_get_string(rec, "title");
  if (app.handoffs.cards_from_text) app.handoffs.cards_from_text(app, deck, text, title);
}

}  // namespace

bool listen_round_button(const char* id, const char* glyph, float diameter, bool primary) {
  const ThemeColors& t = ui_theme();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // Comes before the painting because the circle's colour depends on the hover. A button that
  // isn't primary has no circle until then.
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(diameter, diameter));
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 centre(p.x + diameter / 2, p.y + diameter / 2);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (primary)
    dl->AddCircleFilled(centre, diameter / 2, ui_color_u32(hovered ? t.accent_hover : t.accent), 40);
  else if (hovered)
    dl->AddCircleFilled(centre, diameter / 2, ui_color_u32(t.surface_alt), 40);
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize() * (primary ? 1.5f : 1.25f);
  // Measured at the enlarged size it is drawn in; the current font size would put the glyph off
  // centre.
  const ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0, glyph);
  dl->AddText(font, size, ImVec2(centre.x - ts.x / 2, centre.y - ts.y / 2),
              ui_color_u32(primary ? t.on_accent : t.text), glyph);
  return clicked;
}

void listen_player_draw(ListenState& ls, App& app) {
  const ThemeColors& t = ui_theme();
  const json* rec = store_get(app.store, kAudio, ls.shown);
  char label[128];
  // The button stands left of the ||, so it is drawn before the record is tested. A press and a
  // record that has gone both lead back to the list.
  if (ui_ghost_button(icon_text(label, Icon::back, "Listen")) || !rec) {
    ls.page = 0;
    return;
  }
  TranscriptCache& c = transcript_cache(ls);
  refresh_own_lines(c, app, ls.shown, *rec);

  const std::string subject = json_get_string(*rec, "subject_id");
  if (!subject.empty() && store_get(app.store, "subjects", subject)) {
    TrOwnText own;
    ui_badge(ui_subject_short_label(app.store, subject).c_str(), ui_subject_color(app.store, subject), false);
    ImGui::SameLine();
    ui_textf_colored(t.text_muted, "%s", records_subject_name(app.store, subject).c_str());
  }
  {
    // Translated by pieces: the names are the hosts' own.
    const ListenHosts hosts = listen_player_hosts(*rec);
    // Style "Deep dive" with hosts Ana and Ben reads "Deep dive, Ana and Ben"; without a second
    // host the line ends after the first.
    std::string line = tr_string(hosts.style) + tr_in_context("separator", ", ") + hosts.host1;
    if (!hosts.host2.empty()) line += " " + tr_string("and") + " " + hosts.host2;
    TrOwnText own;
    ui_push_font(2, 1.4f);
    ui_text_ex(json_get_string(*rec, "title").c_str(), nullptr, true);
    ui_pop_font();
    ui_muted_textf("%s", line.c_str());
  }
  if (rec->contains("note")) ui_text_wrapped_colored(t.warning, json_get_string(*rec, "note").c_str());

  PlayerNow n = player_now(ls, app, *rec);
  if (n.here)
    player_block(ls, app, n);
  else
    missing_sound_card(ls, app);
  // The actions above may have written the record.
  rec = store_get(app.store, kAudio, ls.shown);
  if (!rec) {
    ls.page = 0;
    return;
  }
  refresh_own_lines(c, app, ls.shown, *rec);
  // A load or seek above may have changed these two. The duration isn't read again because
  // transcript doesn't use it.
  n.in_player = ls.player_overview == ls.shown && sound_has_file();
  if (n.in_player) n.position = sound_position_ms();
  transcript(ls, app, n, c);

  if (n.here) {
    if (ui_secondary_button(icon_text(label, Icon::share_sound, "Share the sound"))) {
      // Sharing gets a copy, which holds whatever happens to the Store's record, and the pointer
      // is fetched again afterwards for the flashcards.
      const json copy = *rec;
      listen_share_sound(ls, app, copy);
      rec = store_get(app.store, kAudio, ls.shown);
      if (!rec) return;
    }
    ui_same_line_wide();
  }
  // Offered without the sound file too, since the cards come from the text; it takes at least one
  // line of script.
  if (!c.own.empty() && ui_secondary_button(icon_text(label, Icon::make_flashcards, "Make flashcards from this")))
    make_flashcards(app, *rec, c.own);
}
