/*
 * Runs a study session frame by frame: it takes a card from the queue, shows its question and
 * answer, stores the grade and goes on until nothing is left. The state lives in CardsScreenState,
 * where an empty current_card means "fetch the next one"; grading, burying, deleting and undoing
 * all clear it, and the following frame refills it. What is shown is cached against the Store's
 * generation, so an unchanged card isn't read again. Clicks and keys are gathered while drawing
 * and mostly acted on afterwards. Each way of ending a running session goes through
 * cards_finish_review before the end page or the deck page.
 */
#include "cards/screens/review_screen.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "cards/card_labels.h"
#include "cards/card_info_panel.h"
#include "cards/deck_contents.h"
#include "cards/decks.h"
#include "cards/notes/notes.h"
#include "cards/notes/render.h"
#include "cards/plugins.h"
#include "cards/plugins_menu.h"
#include "cards/sched/answer.h"
#include "cards/sched/presets.h"
#include "cards/sched/records.h"
#include "cards/sched/scheduler.h"
#include "cards/screens/card_widgets.h"
#include "cards/screens/custom_study_page.h"
#include "cards/tags.h"
#include "core/files.h"
#include "core/records.h"
#include "core/text.h"
#include "core/timeid.h"
#include "ui/cards.h"
#include "ui/focus.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// The id is separate from the name and starts with "##", so the button's identity doesn't depend
// on the text shown.
struct Grade {
  const char* name;
  const char* id;
};
// The position is the grade: 0 to 3 index this table, the colours, the interval labels and the
// keys 1 to 4, and go to queue_answer. Reordering the entries would change what a press stores.
constexpr Grade kGrades[4] = {{"Again", "##grade0"}, {"Hard", "##grade1"}, {"Good", "##grade2"}, {"Easy", "##grade3"}};

ImVec4 grade_color(int grade) {
  switch (grade) {
    case 0: return ui_danger_color();
    case 1: return ui_warning_color();
    case 2: return ui_success_color();
    default: return ui_accent_color();
  }
}

// An icon and its tool-button id, e.g. "<undo>##undo", formed without allocating.
const char* tool_label(char (&buf)[48], Icon i, const char* id) {
  // The result points into the caller's buffer and holds until the buffer is filled again, so a
  // label has to be used before the next one is made. Longer text is cut at 47 characters.
  std::snprintf(buf, sizeof buf, "%s##%s", icon(i), id);
  return buf;
}

bool key_pressed(ImGuiKey key) { return ui_page_key_pressed(key); }

// The card on show, its deck line and subject, read again when the card or
// the Store changes.
void prepare_card(App& app, CardsScreenState& st) {
  if (st.shown.id == st.current_card && st.shown_generation == app.store.generation) return;
  st.shown_generation = app.store.generation;
  // Compared before the load below replaces st.shown; afterwards the two ids would match and a
  // change of card would go unseen.
  const bool new_card = st.shown.id != st.current_card;
  if (!cards_review_card_load(app.store, st.current_card, st.shown)) return;
  // The grade labels are cached by generation and minute but not by card, so a new card has to
  // void them here or it could show the previous card's intervals.
  if (new_card) st.labels_generation = -1;
  const json* deck = store_get(app.store, "decks", st.shown.deck_id);
  // A card whose deck is gone gets an empty subject, and the names below then stay empty as well.
  st.shown_subject = deck ? deck_subject_id(app.store, *deck) : std::string();
  st.shown_subject_name = st.shown_subject.empty() ? std::string() : records_subject_name(app.store, st.shown_subject);
  st.shown_subject_short = st.shown_subject.empty() ? std::string() : ui_subject_short_label(app.store, st.shown_subject);
  st.shown_deck_line = text_path_leaf(cards_deck_title(app, st.shown.deck_id));
  // Read per card, since the cards of one session may lie in decks with different presets.
  st.ask_confidence = sched_preset_of_deck(app.store, st.shown.deck_id).ask_confidence;
  st.shown_payload = plugin_card_payload(app.store, st.current_card);
}

// The studied deck's subject while no card is on show.
void prepare_deck_subject(App& app, CardsScreenState& st) {
  // Shares shown_generation with prepare_card. The empty shown.id tells the two uses apart, and
  // resetting st.shown makes prepare_card load in full when a card arrives.
  if (st.shown_generation == app.store.generation && st.shown.id.empty()) return;
  st.shown = ReviewCard{};
  st.shown_generation = app.store.generation;
  const json* deck = st.deck_id.empty() ? nullptr : store_get(app.store, "decks", st.deck_id);
  st.shown_subject = deck ? deck_subject_id(app.store, *deck) : std::string();
  st.shown_subject_name = st.shown_subject.empty() ? std::string() : records_subject_name(app.store, st.shown_subject);
  st.shown_subject_short.clear();
  st.shown_deck_line.clear();
}

void refresh_left(App& app, CardsScreenState& st) {
  // Recounted after an answer, a change in the Store or a change of language; the language matters
  // because the finished line is cached already translated.
  if (st.left_answered == st.session.answered && st.left_generation == app.store.generation &&
      st.counts_language == tr_language())
    return;
  st.left_generation = app.store.generation;
  st.counts_language = tr_language();
  st.left = queue_remaining_counts(st.session, app.store);
  st.left_answered = st.session.answered;
  std::string parts;
  // Leaves out zero counts: 3 new, 0 learning and 12 due read "Left: 3 new, 12 due" in English.
  auto add = [&](int32_t n, const char* format) {
    if (n <= 0) return;
    if (!parts.empty()) parts += ", ";
    parts += tr_count(n, format, format);
  };
  add(st.left.new_cards, "%d new");
  add(st.left.learning, "%d learning");
  add(st.left.review, "%d due");
  st.counts_line = parts.empty() ? std::string(" ") : tr_string("Left:") + " " + parts;
}

void refresh_labels(App& app, CardsScreenState& st, const SchedClock& clock) {
  // The intervals depend on the time, so the labels are renewed when the minute changes: 119999 ms
  // is minute 1 and 120000 ms is minute 2.
  const int64_t minute = clock.now_ms / 60000;
  if (st.labels_generation == app.store.generation && st.labels_minute == minute) return;
  st.labels_generation = app.store.generation;
  st.labels_minute = minute;
  const json* card = store_get(app.store, "cards", st.current_card);
  if (!card) return;
  st.grade_labels = sched_button_labels(app.store, *card, sched_preset_of_deck(app.store, st.shown.deck_id), clock);
}

// A grade button: a tinted rectangle with the grade's name and interval.
bool grade_button(int grade, const std::string& interval, float width, float height) {
  const ThemeColors& t = ui_theme();
  // Taken before the button, which moves the cursor; the rectangle and both texts are placed from
  // it.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton(kGrades[grade].id, ImVec2(width, height), ImGuiButtonFlags_EnableNav);
  // Good is the main action, matching Space and Enter in cards_draw_review.
  if (grade == 2) ui_focus_main_action();
  const ImVec4 color = grade_color(grade);
  const float mix = ImGui::IsItemActive() ? 0.42f : ImGui::IsItemHovered() ? 0.32f : (t.light ? 0.16f : 0.22f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 end(pos.x + width, pos.y + height);
  const float r = ui_em(0.6f);
  dl->AddRectFilled(pos, end, ui_color_u32(ui_mix(t.surface, color, mix)), r);
  dl->AddRect(pos, end, ui_color_u32(ui_with_alpha(color, 0.65f)), r, 0, 1.0f);
  const float line_h = ImGui::GetTextLineHeight();
  // Centres the two lines as one block 2.1 line heights tall. With a height of 60 and lines of 20
  // the block is 42, so the name starts 9 down and the interval 31 down, leaving 9 below. The line
  // height was read before the name's font is pushed, so that font doesn't shift the layout.
  const float top = pos.y + (height - 2.1f * line_h) / 2;
  ui_push_font(1);
  const char* name = kGrades[grade].name;  // translated where it is measured and drawn
  float w = ImGui::CalcTextSize(name).x;
  dl->AddText(ImVec2(pos.x + (width - w) / 2, top), ui_color_u32(t.text), name);
  ui_pop_font();
  w = ImGui::CalcTextSize(interval.c_str()).x;
  dl->AddText(ImVec2(pos.x + (width - w) / 2, top + 1.1f * line_h), ui_color_u32(t.text_muted), interval.c_str());
  return clicked;
}

// Stores the grade, tells the plugins, then clears the card so that the next frame fetches
// another. The clock is read afresh, and the answer time runs from card_shown_at.
void answer_card(App& app, CardsScreenState& st, int grade) {
  const SchedClock clock = sched_clock_now();
  const int64_t ms = cards_review_answer_ms(clock.now_ms, st.card_shown_at);
  const SchedOutcome outcome = queue_answer(st.session, app.store, st.current_card, grade, clock, ms, st.confidence,
                                            app.settings.device_id);
  st.answer_ms_total += ms;
  // The card's payload is built anew after queue_answer instead of using shown_payload, which was
  // made before the grade. Plugins count grades from 1, so Good is 2 here and 3 in the event.
  plugin_dispatch_event(app, "card_answered",
                        {{"card", plugin_card_payload(app.store, st.shown.id)},
                         {"grade", grade + 1},
                         {"interval", outcome.interval},
                         {"duration_ms", ms},
                         {"confidence", st.confidence}});
  // Also empties the notice when there is no leech, so the text of an earlier action goes away
  // with the next answer.
  st.review_notice = outcome.leech
      ? "That card has been forgotten many times - it's tagged \"leech\". Consider rewriting it."
      : "";
  st.current_card.clear();
  st.card_info_open = false;
  // Every answer reaches "data.json" with its log record and day count.
  app_save_data(app);
}

// Takes the card out of the session after an action changed it.
void drop_card(CardsScreenState& st, const char* notice) {
  // The queue needs the id, so clearing current_card comes last. Callers change the Store first.
  // The card counts as dropped and not as answered, and the info panel stays as it was.
  queue_drop_card(st.session, st.current_card);
  st.review_notice = notice;
  st.current_card.clear();
}

void flag_card(App& app, CardsScreenState& st) {
  json* note = st.shown.note_id.empty() ? nullptr : store_get(app.store, "cardnotes", st.shown.note_id);
  if (!note) return;
  std::vector<std::string> tags = note_tags(*note);
  // Compared in lower case, so a note already tagged "Marked" doesn't get a second tag. The card
  // stays in the session; flagging changes nothing but the note.
  if (std::none_of(tags.begin(), tags.end(), [](const std::string& t) { return text_lower(t) == "marked"; }))
    tags.push_back("marked");
  note_set_tags(*note, tags);
  store_touch(app.store, "cardnotes", st.shown.note_id);
  st.review_notice = "Tagged \"marked\" - find it later with tag:marked.";
}

void draw_more_menu(App& app, CardsScreenState& st) {
  if (!ImGui::BeginPopup("rev_more")) return;
  char buf[160];
  const int32_t today = sched_clock_now().today;
  // One chain, so that after a click the later items aren't run in that frame: drop_card may just
  // have cleared the card they would act on. The items share one buffer, which works because each
  // label is used before the next is written.
  if (ImGui::MenuItem(icon_text(buf, Icon::bury, "Bury until tomorrow"))) {
    sched_set_buried(app.store, st.current_card, today);
    drop_card(st, "Buried until tomorrow.");
  } else if (ImGui::MenuItem(icon_text(buf, Icon::suspend, "Suspend"))) {
    sched_set_suspended(app.store, st.current_card, true);
    drop_card(st, "Suspended: it won't come up until you unsuspend it in the browser.");
  } else if (ImGui::MenuItem(icon_text(buf, Icon::flag, "Flag (tag \"marked\")"))) {
    flag_card(app, st);
  } else if (ImGui::MenuItem(icon_text(buf, Icon::forget, "Forget (back to new)"))) {
    sched_forget_card(app.store, st.current_card, today);
    drop_card(st, "That card starts again as a new card.");
  } else if (ImGui::MenuItem(icon_text(buf, Icon::find_card, "Show in the browser"))) {
    // No drop_card here: looking at the card in the browser doesn't take it out of the session.
    cards_browse(st, "cid:" + st.current_card);
  } else {
    ImGui::Separator();
    // Only asks for the question; cards_draw_review draws it outside this menu, so it can stay
    // open after the menu has closed.
    if (ImGui::MenuItem(icon_text(buf, Icon::delete_item, "Delete this card"))) ui_confirm_request("rev_del");
    cards_plugin_menu(app, "review", {{"card", st.shown_payload}});
  }
  ImGui::EndPopup();
}

void open_tags(App& app, CardsScreenState& st) {
  const json* note = st.shown.note_id.empty() ? nullptr : store_get(app.store, "cardnotes", st.shown.note_id);
  // The dialog edits this copy, so Cancel has nothing to restore.
  st.tags_text = note ? cards_join_words(note_tags(*note)) : std::string();
  st.tags_open = true;
}

void draw_tags_dialog(App& app, CardsScreenState& st) {
  if (!st.tags_open) return;
  if (!ImGui::IsPopupOpen("Tags##rev")) ImGui::OpenPopup("Tags##rev");
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowSize(ImVec2(std::min(ui_em(26), vp->WorkSize.x - ui_em(1.5f)), 0));
  // The flag is cleared when the modal doesn't open, or the next frame would open it again.
  // EndPopup belongs only to a successful begin.
  if (!ui_begin_modal("Tags##rev", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    st.tags_open = false;
    return;
  }
  ui_text_wrapped_colored(ui_theme().text_muted, "Separated by spaces. Use :: for sub-tags (cardio::ecg).");
  // Only in the frame the dialog appears; asked for constantly, it would take the focus away from
  // the buttons.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(-1);
  bool save = ui_input_string("##t", nullptr, st.tags_text, ImGuiInputTextFlags_EnterReturnsTrue);
  // The |= draws the button even when Enter has already set save; with || it would vanish for that
  // frame.
  save |= ui_primary_button("Save");
  ImGui::SameLine();
  const bool cancel = ui_button("Cancel") || ImGui::IsKeyPressed(ImGuiKey_Escape, false);
  if (save) {
    // Looked up again at the moment of saving, since the note may have gone while the dialog was
    // open; then the dialog just closes.
    if (json* note = st.shown.note_id.empty() ? nullptr : store_get(app.store, "cardnotes", st.shown.note_id)) {
      note_set_tags(*note, tag_parse_list(st.tags_text));
      store_touch(app.store, "cardnotes", st.shown.note_id);
    }
  }
  if (save || cancel) {
    st.tags_open = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// Steps 17 to 21: the card itself.
void draw_card(App& app, CardsScreenState& st, float width, bool& show) {
  // Draws from st.answer_shown and reports Enter in the typed answer through show. The caller
  // applies show after drawing, so the answer appears one frame later.
  const ThemeColors& t = ui_theme();
  cards_center_next(width);
  if (ui_card_begin("card", ImVec2(width, 0))) {
    ImGui::Dummy(ImVec2(0, ui_em(0.6f)));
    const float inner = ImGui::GetContentRegionAvail().x;
    if (!st.shown_subject.empty()) {
      ui_color_tag(st.shown_subject_short.c_str(), ui_subject_color(app.store, st.shown_subject), true);
      ImGui::SameLine();
    }
    // The deck's name and ", new card" apart, so that each keeps its own
    // direction in Arabic.
    ImGui::PushStyleColor(ImGuiCol_Text, t.text_muted);
    const bool is_new = st.shown.state == kCardNew;
    if (!st.shown_deck_line.empty()) {
      ui_text(st.shown_deck_line.c_str());
      if (is_new) {
        ImGui::SameLine(0, 0);
        ui_text(",");
        ImGui::SameLine(0, ImGui::CalcTextSize(" ").x);
      }
    }
    if (is_new) ui_text("new card");
    ImGui::PopStyleColor();
    ui_push_font(1, 1.3f);
    cards_draw_card_text(st.shown.question, inner, ui_color_u32(t.accent));
    ui_pop_font();
    ImGui::Dummy(ImVec2(0, ui_em(0.6f)));
    const bool typed = !st.shown.type_answer.empty();
    if (typed && !st.answer_shown) {
      // Set when a card is fetched and used up here, so the input takes the focus once and the
      // user can click elsewhere.
      if (st.focus_typed) {
        ImGui::SetKeyboardFocusHere();
        st.focus_typed = false;
      }
      ImGui::SetNextItemWidth(-1);
      if (ui_input_string("##typed", "Type the answer, then Enter", st.typed_answer,
                          ImGuiInputTextFlags_EnterReturnsTrue))
        show = true;
    }
    if (st.answer_shown) {
      ImGui::Separator();
      ImGui::Dummy(ImVec2(0, ui_em(0.4f)));
      if (typed) {
        char buf[160];
        // The comparison picks the colour and icon and nothing more; the user still chooses the
        // grade.
        if (note_typed_answer_matches(st.typed_answer, st.shown.type_answer))
          ui_textf_colored(t.success, "%s", icon_text(buf, Icon::done, "You typed:"));
        else
          ui_textf_colored(t.danger, "%s", icon_text(buf, Icon::wrong, "You typed:"));
        ImGui::SameLine();
        if (text_trim(st.typed_answer).empty()) ui_text("(nothing)");
        else ImGui::TextUnformatted(st.typed_answer.c_str());
        ui_textf_colored(t.text_muted, "%s", "Answer:");
        ImGui::SameLine();
        ui_push_font(1);
        ImGui::TextUnformatted(st.shown.type_answer.c_str());
        ui_pop_font();
      }
      if (!text_trim(st.shown.answer).empty()) {
        ui_push_font(0, 1.15f);
        cards_draw_card_text(st.shown.answer, inner, ui_color_u32(t.accent));
        ui_pop_font();
      }
      ImGui::Dummy(ImVec2(0, ui_em(0.4f)));
    }
  }
  ui_card_end();
  ImGui::Spacing();
}

// 22-24: the grade buttons while the answer is shown, else "Show answer" or
// the confidence question; a click sets show or grade.
void answer_row(CardsScreenState& st, float width, bool was_shown, bool& show, int& grade) {
  const ThemeColors& t = ui_theme();
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Four buttons and three gaps fill the width exactly: a width of 424 with a spacing of 8 gives
  // 100 each, and 4 * 100 + 24 is 424.
  const float quarter = (width - 3 * spacing) / 4;
  // Uses the value from the start of the frame, so the grade buttons don't appear in the frame
  // that reveals the answer.
  if (was_shown) {
    cards_center_next(width);
    for (int g = 0; g < 4; ++g) {
      if (g > 0) ImGui::SameLine();
      if (grade_button(g, st.grade_labels[static_cast<size_t>(g)], quarter, ui_em(3.4f))) grade = g;
    }
  } else if (!st.ask_confidence || st.confidence_chosen) {
    cards_center_next(width);
    if (ui_primary_button("Show answer", ImVec2(width, ui_em(3)))) show = true;
    ui_focus_main_action();
  } else {
    cards_center_next(width);
    ui_textf_colored(t.text_muted, "%s", "How sure are you? (for the confidence statistics)");
    cards_center_next(width);
    static constexpr const char* kSure[4] = {"Guessing", "Unsure", "Sure", "Skip"};
    // Skip stores 0, which is also the value a fresh card starts with. That is why
    // confidence_chosen exists: without it a skipped question couldn't be told from one not yet
    // answered and would be asked again.
    static constexpr int32_t kSureValue[4] = {1, 2, 3, 0};
    for (int i = 0; i < 4; ++i) {
      if (i > 0) ImGui::SameLine();
      if (ui_button(kSure[i], ImVec2(quarter, ui_em(2.2f)))) {
        st.confidence = kSureValue[i];
        st.confidence_chosen = true;
      }
    }
  }
}

// 35. The card info panel.
void draw_info(App& app, CardsScreenState& st, float width) {
  ImGui::Spacing();
  cards_center_next(width);
  if (ui_card_begin("info", ImVec2(width, 0))) cards_draw_card_info(app, st.current_card);
  ui_card_end();
}

}  // namespace

void cards_center_next(float width) {
  const float avail = ImGui::GetContentRegionAvail().x;
  // Shifts the cursor by half the spare room: 500 available and a width of 440 move it by 30. It
  // holds for the next row alone, so callers repeat it per row. A width at or above the available
  // room stays at the left.
  if (width < avail) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - width) / 2);
}

// Called when a running session ends, whether by Stop, by the queue running out or from the
// waiting page. The event is sent only if something was answered; the data is saved in either
// case. It doesn't set session_done, which is the callers' part.
void cards_finish_review(App& app, CardsScreenState& st) {
  if (st.session.answered > 0) {
    // The max guards against a clock set back during the session. Whole minutes are cut and not
    // rounded: 150000 ms gives 2.
    const int64_t minutes = std::max<int64_t>(0, time_now_ms() - st.session_started_at) / 60000;
    plugin_dispatch_event(app, "session_done",
                          {{"deck", st.review_title},
                           {"done", st.session.answered},
                           {"again", st.session.again_count},
                           {"minutes", minutes},
                           {"time_ms", st.answer_ms_total}});
  }
  app_save_data(app);
}

void cards_draw_review(App& app, CardsScreenState& st) {
  // 1. Back.
  if (cards_back_button(st, st.session_done ? "Back" : "Stop")) {
    // A session already done went through this before; running it again would send "session_done"
    // twice.
    if (!st.session_done) cards_finish_review(app, st);
    st.page = cards_deck_or_list(app, st.deck_id);
    return;
  }
  // 2. The end page.
  if (st.session_done) {
    cards_draw_session_end(app, st);
    return;
  }
  // 3. The card on show, or the next one.
  SchedClock clock = sched_clock_now();
  // Covers both a card cleared by an action and one deleted from the Store while on show. In the
  // second case the id is still set, and the queue has to drop it before it is asked for the next
  // card.
  if (st.current_card.empty() || !store_get(app.store, "cards", st.current_card)) {
    if (!st.current_card.empty()) queue_drop_card(st.session, st.current_card);
    st.current_card = queue_next_card(st.session, app.store, clock);
    st.answer_shown = false;
    st.typed_answer.clear();
    st.confidence = 0;
    st.confidence_chosen = false;
    // While waiting for a learning card this block runs every frame, so the time stays current and
    // the wait isn't counted into the answer time. The same repetition makes the card appear by
    // itself.
    st.card_shown_at = clock.now_ms;
    st.focus_typed = true;
    st.card_shown_sent = false;
    // No card alone doesn't end the session: a learning card may still come back, and
    // next_learning_at then holds its time.
    if (st.current_card.empty() && st.session.next_learning_at < 1) {
      st.session_done = true;
      cards_finish_review(app, st);
      cards_draw_session_end(app, st);
      return;
    }
  }
  if (st.current_card.empty()) prepare_deck_subject(app, st);
  else prepare_card(app, st);
  if (!st.current_card.empty() && !st.card_shown_sent) {
    // Sent after prepare_card, which builds the payload. The flag limits it to once for each card
    // fetched, though this runs every frame.
    plugin_dispatch_event(app, "card_shown", {{"card", st.shown_payload}});
    st.card_shown_sent = true;
  }
  refresh_left(app, st);

  // 4-9. Title, position, progress, counts.
  const ThemeColors& t = ui_theme();
  const ImVec4 session_color = st.shown_subject.empty() ? t.accent : ui_subject_color(app.store, st.shown_subject);
  const ReviewPosition pos = cards_review_position(st.session.answered, st.left);
  ui_push_font(2, 1.18f);
  ui_text(st.shown_subject.empty() ? st.review_title.c_str() : st.shown_subject_name.c_str());
  ui_pop_font();
  char position[64];
  std::snprintf(position, sizeof position, "%d of %d", pos.shown, pos.total);
  ImGui::SameLine();
  ui_text_right(t.text_muted, position);
  {
    const float h = ui_em(0.3f);
    const float w = ImGui::GetContentRegionAvail().x;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p, ImVec2(p.x + w, p.y + h), ui_color_u32(t.border), h / 2);
    if (pos.total > 0 && st.session.answered > 0) {
      // At least as wide as the bar is high, so the rounded ends keep their shape, and at most the
      // full width. With w = 400, 5 of 20 fills 100; 1 of 200 would be 2 and is raised to h.
      const float filled = std::max(h, w * std::min(1.0f, static_cast<float>(st.session.answered) / pos.total));
      dl->AddRectFilled(p, ImVec2(p.x + filled, p.y + h), ui_color_u32(session_color), h / 2);
    }
    // Drawing through the draw list doesn't move the cursor; this reserves the bar's room so the
    // next line doesn't cover it.
    ImGui::Dummy(ImVec2(w, h));
  }
  if (st.left.new_cards || st.left.learning || st.left.review) ui_textf_colored(t.text_muted, "%s", st.counts_line.c_str());
  if (!st.session.request.reschedule) ui_badge("practice - schedules don't change", t.warning, false);
  if (!st.review_notice.empty()) ui_text_wrapped_colored(t.text_muted, st.review_notice.c_str());
  ImGui::Spacing();
  const float width = std::min(ui_em(44), ImGui::GetContentRegionAvail().x);

  // 11. Waiting for a learning card.
  if (st.current_card.empty()) {
    if (clock.now_ms < st.session.next_learning_at) {
      cards_center_next(width);
      if (ui_card_begin("wait", ImVec2(width, 0))) {
        char message[160];
        // The remaining time is raised to at least 1000 ms, so with 400 ms to go the text still
        // names a second and not zero.
        std::snprintf(message, sizeof message,
                      "The next card you're learning comes back in %s. It will appear here by itself.",
                      sched_format_delay(std::max<int64_t>(1000, st.session.next_learning_at - clock.now_ms)).c_str());
        if (ui_empty_state(icon(Icon::waiting), "Nothing else right now", message, "Stop for now")) {
          cards_finish_review(app, st);
          st.session_done = true;
        }
      }
      ui_card_end();
    } else {
      st.current_card.clear();
    }
    // Everything below works on a card, so the waiting page ends the frame here.
    return;
  }

  // 13-16 are in prepare_card; the keys count only while they are free.
  const bool keys = cards_keys_free(st);
  const bool ctrl = ImGui::GetIO().KeyCtrl;
  // Fixed before any input is read. A press of Space can thus reveal the answer or grade it, but
  // not both in the same frame.
  const bool was_shown = st.answer_shown;
  bool show = false;
  int grade = -1;
  draw_card(app, st, width, show);

  // 22-24. Buttons under the card; in the narrow layout they come last,
  // pinned under the content.
  const bool narrow = ui_is_narrow();
  // Has to come before either answer_row call, which reads the labels; they aren't needed until
  // the answer is out.
  if (was_shown) refresh_labels(app, st, clock);
  if (!narrow) answer_row(st, width, was_shown, show, grade);
  if (was_shown) {
    if (keys && !ctrl) {
      constexpr ImGuiKey kKeys[4] = {ImGuiKey_1, ImGuiKey_2, ImGuiKey_3, ImGuiKey_4};
      for (int g = 0; g < 4; ++g)
        if (key_pressed(kKeys[g])) grade = g;
    }
    // Space and Enter stand for Good, and they win over a number key pressed in the same frame.
    if (keys && (key_pressed(ImGuiKey_Space) || key_pressed(ImGuiKey_Enter))) grade = 2;
  } else if (!st.ask_confidence || st.confidence_chosen) {
    // Closed while the confidence question is open, so that Space can't pass over it.
    if (keys && (key_pressed(ImGuiKey_Space) || key_pressed(ImGuiKey_Enter))) show = true;
  }

  // 26-33. Action bar.
  ImGui::Spacing();
  cards_center_next(width);
  char buf[48];
  // The button comes first in the condition so that it is drawn even with nothing to undo; a click
  // then does nothing.
  bool undo = ui_tool_button(tool_label(buf, Icon::undo, "undo"), "Undo the last answer (Ctrl+Z)", false) &&
      !st.session.undo.empty();
  // Goes by WantTextInput instead of keys, which leaves Ctrl+Z to a text field that is being
  // edited.
  if (ctrl && !ImGui::GetIO().WantTextInput && key_pressed(ImGuiKey_Z) && !st.session.undo.empty()) undo = true;
  ImGui::SameLine();
  bool edit = ui_tool_button(tool_label(buf, Icon::edit, "edit"), "Edit this note (E)", false);
  if (keys && !ctrl && key_pressed(ImGuiKey_E)) edit = true;
  ImGui::SameLine();
  const bool tags = ui_tool_button(tool_label(buf, Icon::tags, "tags"), "Tags", false);
  ImGui::SameLine();
  bool info = ui_tool_button(tool_label(buf, Icon::info, "info"), "Card info (I)", st.card_info_open);
  if (keys && !ctrl && key_pressed(ImGuiKey_I)) info = true;
  ImGui::SameLine();
  const bool explain = ui_tool_button(tool_label(buf, Icon::explain, "ai"), "Explain this card with AI", false);
  ImGui::SameLine();
  if (ui_tool_button(tool_label(buf, Icon::more, "more"), "More", false)) ImGui::OpenPopup("rev_more");
  if (!ui_is_narrow() && !ui_is_touch()) {
    ImGui::SameLine();
    ui_textf_colored(t.text_muted, "  Space / Enter = %s, 1-4 to grade",
                     tr_string(was_shown ? "Good" : "show answer").c_str());
  }
  draw_more_menu(app, st);
  if (ui_confirm_popup("rev_del", "Delete this card? (also on your other devices)", "Delete")) {
    // The card is deleted first and then dropped, since drop_card clears the id both steps need.
    // What follows tests for an empty current_card for this reason.
    deck_delete_cards(app.store, {st.current_card});
    drop_card(st, "Deleted.");
  }
  if (narrow) {
    // The info panel stays above the pinned buttons; a frame that leaves
    // the card draws neither.
    if (st.card_info_open && !undo && !edit && !explain && !st.current_card.empty()) draw_info(app, st, width);
    ui_pinned_begin("answer");
    answer_row(st, width, was_shown, show, grade);
    ui_pinned_end();
  }
  // Applied after the card and the buttons were drawn, so both change together in the next frame.
  if (show && !was_shown) st.answer_shown = true;

  // 25. The grade, after the card was drawn with it.
  if (grade >= 0 && !st.current_card.empty()) answer_card(app, st, grade);

  if (undo) {
    queue_undo(st.session, app.store);
    // Makes the next frame ask the queue again after queue_undo has put the session back. The
    // return leaves out the rest of this frame, which would need a card.
    st.current_card.clear();
    st.review_notice = "Undone - here's the previous card again.";
    return;
  }
  if (edit && !st.current_card.empty()) {
    // Names the review as the page to return to. current_card is kept, so the same card is there
    // afterwards unless it was deleted.
    cards_edit_note(st, st.shown.note_id, kCardsReview);
    return;
  }
  if (explain && !st.current_card.empty()) {
    // Sends the whole back and not the shorter answer part, with the text markers used for drawing
    // taken out.
    assistant_explain_card(app, note_strip_markers(st.shown.question), note_strip_markers(st.shown.back));
    return;
  }
  // Before draw_tags_dialog, so the dialog opens in the frame of the click.
  if (tags && !st.current_card.empty()) open_tags(app, st);
  if (info) st.card_info_open = !st.card_info_open;
  draw_tags_dialog(app, st);
  if (!narrow && st.card_info_open && !st.current_card.empty()) draw_info(app, st, width);
}

// Draws the end page from the session's counters and changes none of them, so it can be drawn for
// any number of frames. A session without answers gets the "All caught up" text instead of a
// summary.
void cards_draw_session_end(App& app, CardsScreenState& st) {
  const ThemeColors& t = ui_theme();
  const float width = std::min(ui_em(36), ImGui::GetContentRegionAvail().x);
  cards_center_next(width);
  if (ui_card_begin("done", ImVec2(width, 0))) {
    char buf[160];
    if (st.session.answered > 0) {
      ui_push_font(2, 1.3f);
      ui_text(icon_text(buf, Icon::session_complete, "Session complete"));
      ui_pop_font();
      const int32_t minutes = cards_session_minutes(sched_clock_now().now_ms, st.session_started_at);
      // Each number takes its own plural form in the language shown; in
      // English this is cards_session_studied_text.
      const std::string studied = tr_count(st.session.answered, "%d card", "%d cards");
      const std::string took =
          minutes > 0 ? tr_count(minutes, "%d minute", "%d minutes") : tr_string("under a minute");
      ui_textf_wrapped("You studied %s in %s.", studied.c_str(), took.c_str());
      if (st.session.again_count > 0) {
        const char* again = "%d needed another look - they'll come back sooner.";
        ui_textf_colored(t.text_muted, "%s", tr_count(st.session.again_count, again, again).c_str());
      }
      // Only for a session without a search query: the line speaks of the deck, and a query's
      // cards needn't match the deck's due counts.
      if (st.session.request.query.empty()) {
        const DueCounts c = queue_due_counts(app.store, st.deck_id, sched_clock_now(), -1);
        if (c.new_cards == 0 && c.learning == 0 && c.review == 0)
          ui_textf_colored(t.text_muted, "%s", "Nothing more today for this deck.");
      }
    } else {
      ui_empty_state(icon(Icon::done), "All caught up", "Nothing to study here right now. Want more? Try custom study.",
                     nullptr);
    }
    ImGui::Spacing();
    const bool narrow = ui_is_narrow();
    // In ImGui a width of -1 reaches to the right edge and 0 fits the label. In the narrow layout
    // the buttons therefore fill the row and stack, as the same-line calls are left out there.
    const ImVec2 size(narrow ? -1.0f : 0.0f, 0);
    if (ui_primary_button("Back to decks", size)) st.page = cards_deck_or_list(app, st.deck_id);
    if (!narrow) ui_same_line_wide();
    if (ui_button(icon_text(buf, Icon::custom_study, "Custom study"), size)) {
      cards_open_custom_study(st, st.deck_id);
    }
    if (!narrow) ui_same_line_wide();
    if (ui_button(icon_text(buf, Icon::focus, "Focus session"), size)) app_open_screen(app, "focus");
  }
  ui_card_end();
}
