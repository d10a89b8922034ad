// The Today screen: header, the now-or-next card, quick buttons, the rest of
// the day, what else is waiting and the week's minutes.
#include "plan/screens/today_screen.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "cards/sched/queue.h"
#include "cards/sched/topics.h"
#include "core/json_util.h"
#include "core/records.h"
#include "core/timeid.h"
#include "net/screens/account_panels.h"
#include "plan/screens/planner_screen.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

constexpr const char* kCaughtUpIcon = "\xEE\x8E\x92";  // U+E392

// The hand-off may be unset, so it is tested before the call; without one the timer counts as not
// running.
bool focus_running(App& app) { return app.handoffs.focus_running && app.handoffs.focus_running(app); }

// Starts the focus timer when it doesn't run, and shows it.
void start_focus(App& app) {
  // A running timer is left alone, so pressing the button again only opens its screen.
  if (!focus_running(app) && app.handoffs.focus_start) app.handoffs.focus_start(app);
  app_open_screen(app, "focus");
}

void start_review(App& app) {
  if (app.handoffs.start_review) app.handoffs.start_review(app, "");
}

std::string label_with(const char* glyph, const char* text) { return std::string(glyph) + "  " + text; }

// From two days on the count goes through tr_count with a singular and a plural form, not through
// the English sentence of the model, so the translation can follow the number.
std::string days_until(int days) {
  if (days <= 1) return tr_string(today_days_until_text(days));
  return tr_count(days, "in %d day", "in %d days");
}

// The exam line after a separator, the days to go right-aligned.
void exam_line(App& app, const TodayExam& exam) {
  if (!exam.shown) return;
  ImGui::Spacing();
  ImGui::Separator();
  ImGui::Spacing();
  std::string date;
  // The same wording as today_exam_date_text, but built from words translated one at a time. A
  // change to the date's form has to be made in both places.
  if (exam.estimate_part >= 0) {
    static const char* const kParts[3] = {"early", "mid", "late"};
    date = tr_string("about") + " " + tr_string(kParts[exam.estimate_part]) + " " + tr_string(today_month_name(exam.month));
  } else {
    date = tr_string(today_weekday_name(exam.weekday)) + " " + std::to_string(exam.month_day) + " " +
           tr_string(today_month_name(exam.month));
  }
  const std::string until = days_until(exam.day - app.today);
  // The room kept free on the right is the countdown's width plus a gap of 1 em, so a long course
  // name wraps before it reaches the countdown.
  const float right = ImGui::CalcTextSize(until.c_str()).x + ui_em(1);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(ui_em(4), ImGui::GetContentRegionAvail().x - right));
  // Remembered so the countdown can be drawn on the first line of the text after the text itself
  // has been laid out and may have wrapped.
  const ImVec2 line = ImGui::GetCursorPos();
  const std::string text = tr_string(exam.name + " exam:") + " " + date;
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopTextWrapPos();
  const ImVec2 after = ImGui::GetCursorPos();
  ImGui::SetCursorPos(line);
  // An exam seven days away or nearer gets the warning colour.
  ui_text_right(exam.day - app.today <= 7 ? ui_warning_color() : ui_theme().text, until.c_str(), true);
  // Goes on below whichever of the two texts reaches lower, so a wrapped name is not overdrawn by
  // what follows.
  ImGui::SetCursorPos(ImVec2(after.x, std::max(after.y, ImGui::GetCursorPosY())));
}

// A text centred in a column of the week at `scale`, made smaller still when
// the column is narrower than the text.
void centred_in_column(const char* text, float x0, float col, float y, float scale, const ImVec4& colour) {
  // The scale is set before measuring, because CalcTextSize answers for the current font scale.
  ImGui::SetWindowFontScale(scale);
  float w = ImGui::CalcTextSize(text).x;
  const float room = col - 4;
  if (w > room && w > 0) {
    // Shrinks in proportion: at scale 0.82 a text 50 wide with 40 to spare is drawn at 0.82 * 40 /
    // 50 = 0.656. The width is then measured again, as the centring below depends on it.
    ImGui::SetWindowFontScale(scale * room / w);
    w = ImGui::CalcTextSize(text).x;
  }
  ImGui::SetCursorScreenPos(ImVec2(x0 + (col - w) * 0.5f, y));
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
  // The window's scale outlives this call, so it goes back to 1 for whatever is drawn next.
  ImGui::SetWindowFontScale(1.0f);
}

const char* short_weekday(int weekday) {
  static const char* const kShort[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  return kShort[std::clamp(weekday, 0, 6)];
}

// The timeline's dot colour for an item.
ImVec4 item_colour(App& app, const DayTimelineItem& item) {
  // Tested first, so a busy item stays faint even when it names a course.
  if (item.kind == "busy") return ui_theme().text_faint;
  // The course is looked up as well as its id, so an id whose course is no longer in the store
  // falls through to the accent colour.
  if (!item.subject_id.empty() && store_get(app.store, "subjects", item.subject_id))
    return ui_subject_color(app.store, item.subject_id);
  return ui_accent_color();
}

// A class's detail is its kind's label and its room: the label translated.
std::string detail_text(const DayTimelineItem& item, std::string_view detail) {
  if (item.kind != "class" || !tr_is_active()) return std::string(detail);
  // Only the part before the first ", " is translated. In "Lecture, Room 4" the cut is at 7,
  // "Lecture" is translated and "Room 4", from 9 on, is kept as written. Without a comma the whole
  // detail counts as the label.
  const size_t cut = detail.find(", ");
  if (cut == std::string_view::npos) return tr_string(detail);
  return tr_string(detail.substr(0, cut)) + "\xD8\x8C " + std::string(detail.substr(cut + 2));
}

// One "Later today" row: time, dot, then whatever `body` draws beside them.
template <class Body>
void later_row(float time_w, int time, const ImVec4& dot, Body body) {
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::PushStyleColor(ImGuiCol_Text, ui_muted_color());
  ImGui::TextUnformatted(time_hhmm_from_minutes(time).c_str());
  ImGui::PopStyleColor();
  const float r = ui_em(0.32f);
  // The dot goes straight to the draw list, which does not move the cursor; the line after it
  // places the body by hand, past time column, dot and gap.
  ImGui::GetWindowDrawList()->AddCircleFilled(
      ImVec2(start.x + time_w + r, start.y + ImGui::GetTextLineHeight() * 0.5f), r, ui_color_u32(dot));
  ImGui::SetCursorScreenPos(ImVec2(start.x + time_w + 2 * r + ui_em(0.6f), start.y));
  // The group makes each line of the body start at the same left edge, to the right of the dot,
  // instead of falling back under the time.
  ImGui::BeginGroup();
  ImGui::PushTextWrapPos(0);
  body();
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  ImGui::Dummy(ImVec2(0, ui_em(0.15f)));
  ImGui::Separator();
}

}  // namespace

// Uses the app's own clock when one is set, else the system time. ask_frame_at_next_minute makes
// the same choice, so the minute shown and the wake-up for the next one agree.
int today_minute_now(const App& app) { return time_minute_of_day(app.clock ? app.clock() : time_now_ms()); }

namespace {

// The card and the rows follow the clock: a frame when the minute turns.
void ask_frame_at_next_minute(App& app) {
  const int64_t now_ms = app.clock ? app.clock() : time_now_ms();
  // Turns the rest of the minute into seconds on the app's own time line. At 15,250 ms into a
  // minute 44,750 ms are left, so the frame is due in 44.755 s. The extra 5 ms puts it just after
  // the turn; a frame just before it would still show the old minute.
  app_frame_due(app, app.app_time + static_cast<double>(60000 - now_ms % 60000) / 1000.0 + 0.005);
}

}  // namespace

// Takes the number from the flashcards screen's badge, so the card here and the badge show the
// same count. Without such a screen it is 0.
int today_cards_waiting(App& app) {
  // The string_view makes this compare the text of the ids and not their addresses.
  for (const auto& screen : app.screens)
    if (std::string_view(screen->id()) == "flashcards") return screen->badge(app);
  return 0;
}

namespace {

// The collections the cached timeline, topic count and exam are made of: an
// answered card changes none of them.
bool changes_the_cache(std::string_view collection) {
  return collection == "classes" || collection == "blocks" || collection == "subjects" || collection == "tasks" ||
         collection == "topics";
}

// Decides from cheap to costly: another store or day, then an unchanged generation, and only then
// the list of changes since the cursor.
bool cache_is_stale(App& app, TodayCache& cache) {
  if (cache.store != &app.store || cache.day != app.today) return true;
  if (cache.generation == app.store.generation) return false;
  // Noted even when the changes turn out not to matter, so the next frame can stop at the
  // generation test.
  cache.generation = app.store.generation;
  bool stale = false;
  // A false return means the changes could not be followed from this cursor, so the cache counts
  // as stale. The |= keeps an earlier hit when a later change is of no interest.
  if (!store_follow(app.store, cache.cursor,
                    [&](std::string_view collection, std::string_view) { stale |= changes_the_cache(collection); }))
    return true;
  return stale;
}

}  // namespace

TodayView today_view(App& app, TodayCache& cache) {
  if (cache_is_stale(app, cache)) {
    // The store, generation, day and cursor are noted together with the results they belong to;
    // cache_is_stale compares against exactly these.
    cache.store = &app.store;
    cache.generation = app.store.generation;
    cache.day = app.today;
    cache.cursor = store_cursor(app.store);
    cache.timeline = plan_day_timeline(app.store, app.today);
    cache.waiting.topics = topic_count_due(app.store, app.today);
    cache.nearest_exam = today_nearest_exam(app.store, app.today);
  }
  if (!cache.quiz) cache.quiz = std::make_shared<QuizCounts>();
  // Runs on each call, outside the stale test above, because the quiz counts keep their own state
  // and can still be pending when the rest of the cache is current.
  quiz_counts_refresh(*cache.quiz, app.store, app.today);
  const QuizBankCounts all = quiz_counts_of(*cache.quiz, "");
  cache.waiting.quiz_due = all.due;
  cache.waiting.mistakes = all.wrong;
  TodayView view;
  view.now = today_minute_now(app);
  // The index refers to cache.timeline as it is now, so a view must not be used after a later
  // today_view has rebuilt the timeline.
  view.item = today_pick_item(cache.timeline, view.now, &view.item_is_now);
  view.cards_waiting = today_cards_waiting(app);
  return view;
}

void TodayScreen::draw(App& app) { today_draw(app, cache); }

// The quiz object is made by the first today_view, so before the first draw there is none and the
// screen is not busy.
bool TodayScreen::busy(App&) { return cache.quiz && quiz_counts_pending(*cache.quiz); }

void today_draw(App& app, TodayCache& cache) {
  // Has to come first: it fills the cache that the card, the later rows and the waiting lines read
  // below.
  const TodayView view = today_view(app, cache);
  ask_frame_at_next_minute(app);
  const float w = ImGui::GetContentRegionAvail().x;
  const float c = std::min(ui_em(40), w);
  // Centres only when more than 2 em would be left over. At 45 em wide the 40 em column gets
  // margins; at 41 em the content is drawn without the table.
  const bool centred = w - c > ui_em(2);
  if (centred) {
    ImGui::BeginTable("today_col", 3, ImGuiTableFlags_None);
    ImGui::TableSetupColumn("l", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("c", ImGuiTableColumnFlags_WidthFixed, c);
    ImGui::TableSetupColumn("r", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(1);
  }
  today_draw_header(app, view.now);
  account_protect_prompt(app);
  ImGui::Spacing();
  today_draw_card(app, cache, view);
  ImGui::Spacing();
  const float bw = ui_is_narrow() ? ui_row_item_width(0, 2) : 0;
  // Both buttons write their label here, one after the other; the first has been drawn before the
  // second overwrites it.
  char buf[96];
  if (ui_secondary_button(icon_text(buf, Icon::focus, focus_running(app) ? "Focus timer" : "Focus"),
                          ImVec2(bw, ui_em(2.2f))))
    start_focus(app);
  ImGui::SameLine();
  if (ui_secondary_button(icon_text(buf, Icon::assistant, "Ask the AI"), ImVec2(bw, ui_em(2.2f))))
    app_open_screen(app, "assistant");
  today_draw_later(app, cache, view);
  today_draw_waiting(app, cache.waiting);
  ImGui::Spacing();
  ImGui::Spacing();
  today_draw_week(app);
  // EndTable must match the BeginTable above, so both hang on the same flag.
  if (centred) ImGui::EndTable();
}

void today_draw_header(App& app, int now) {
  const ThemeColors& theme = ui_theme();
  int y = 0, m = 1, d = 1;
  day_to_civil(app.today, y, m, d);
  const std::string date = tr_string(today_weekday_name(day_weekday(app.today))) + " " + std::to_string(d) + " " +
                           tr_string(today_month_name(m));
  const int goal = today_goal(app.settings.daily_goal);
  const bool lit = records_minutes_on_day(app.store, app.today) >= goal;
  const int streak = records_streak_days(app.store, app.today);
  char number[16];
  std::snprintf(number, sizeof number, "%d", streak);

  // The streak is measured before the date is drawn, in the font it will be drawn in later, since
  // its width decides where the date and greeting have to wrap.
  ui_push_font(1, 1.12f);
  const float flame = ImGui::GetFontSize() * 1.25f;
  const float block = flame + ImGui::GetStyle().ItemSpacing.x + ImGui::CalcTextSize(number).x;
  ui_pop_font();
  const float avail = ImGui::GetContentRegionAvail().x;
  const ImVec2 top = ImGui::GetCursorPos();

  // Both texts stop 1 em short of the streak, but keep at least 6 em so that a very narrow window
  // does not wrap them to nothing.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(ui_em(6), avail - block - ui_em(1)));
  ImGui::PushStyleColor(ImGuiCol_Text, ui_muted_color());
  ImGui::TextWrapped("%s", date.c_str());
  ImGui::PopStyleColor();
  const std::string greeting = tr_string(today_greeting_word(now)) +
                               today_greeting_name(app.settings.account_name, !tr_is_active());
  ui_push_font(2, 1.48f);
  ImGui::TextWrapped("%s", greeting.c_str());
  ui_pop_font();
  ImGui::PopTextWrapPos();
  const float bottom = ImGui::GetCursorPosY();

  // The streak, right-aligned on the date's line.
  ImGui::SetCursorPos(ImVec2(top.x + avail - block, top.y));
  ImGui::BeginGroup();
  ui_flame(flame, lit, theme.text_faint, false);
  ImGui::SameLine();
  ui_push_font(1, 1.12f);
  // Lowers the number by half the difference between flame and line height, so that it stands at
  // the flame's middle.
  ImGui::SetCursorPosY(top.y + (flame - ImGui::GetTextLineHeight()) * 0.5f);
  ImGui::PushStyleColor(ImGuiCol_Text, lit ? theme.flame : theme.text_faint);
  ImGui::TextUnformatted(number);
  ImGui::PopStyleColor();
  ui_pop_font();
  ImGui::EndGroup();
  // Tests the whole group, so the tip appears over the flame as well as over the number.
  if (ImGui::IsItemHovered()) {
    const std::string tip = tr_count(streak, "%d-day streak.", "%d-day streak.") + " " +
                            tr_string(lit ? "Today's study goal is done." : "Dedur for your daily goal today to light it up.");
    ImGui::SetTooltip("%s", tip.c_str());
  }
  // The streak was drawn from the top again, so the cursor is put below the lower of the two
  // blocks.
  ImGui::SetCursorPos(ImVec2(top.x, std::max(bottom, ImGui::GetCursorPosY())));
}

void today_draw_card(App& app, const TodayCache& cache, const TodayView& view) {
  // Points into the cached timeline, which stays as it is during the draw; view.item has to come
  // from that same timeline.
  const DayTimelineItem* item = view.item >= 0 ? &cache.timeline[view.item] : nullptr;
  // True only when the course is still in the store. The tag, the colour and the exam line depend
  // on it, and without it the card takes the accent colour.
  const bool course = item && !item->subject_id.empty() && store_get(app.store, "subjects", item->subject_id);
  const ImVec4 colour = course ? ui_subject_color(app.store, item->subject_id) : ui_accent_color();
  const int waiting = view.cards_waiting;
  const ImVec2 button(-1, ui_em(2.6f));
  // ui_panel_end is called on both paths, also when the panel has nothing to draw.
  if (!ui_panel_begin("now", colour)) {
    ui_panel_end();
    return;
  }
  if (item) {
    const std::string tag = course ? ui_subject_short_label(app.store, item->subject_id) : "";
    if (!tag.empty()) {
      ui_color_tag(tag.c_str(), colour, true);
      ImGui::SameLine();
    } else {
      // An empty item one line high stands in for the tag, so the time on the right has a line to
      // sit on.
      ImGui::Dummy(ImVec2(0, ImGui::GetTextLineHeight()));
      ImGui::SameLine();
    }
    const std::string when = view.item_is_now ? time_hhmm_from_minutes(item->end) : time_hhmm_from_minutes(item->start);
    char line[64];
    std::snprintf(line, sizeof line, view.item_is_now ? "Now, until %s" : "Next, at %s", when.c_str());
    ui_text_right(ui_theme().text, line);
    ui_push_font(2, 1.4f);
    ImGui::TextWrapped("%s", item->title.c_str());
    ui_pop_font();
    // For a review the live number of cards says more than the item's detail and replaces it; with
    // no cards waiting the detail is shown after all.
    if (item->kind == "review" && waiting > 0) {
      ui_text_wrapped_colored(ui_muted_color(), tr_count(waiting, "%d card waiting", "%d cards waiting").c_str());
    } else if (const std::string_view detail = today_item_detail(*item); !detail.empty()) {
      ui_text_wrapped_colored(ui_muted_color(), detail_text(*item, detail).c_str());
    }
    if (course) {
      if (const json* subject = store_get(app.store, "subjects", item->subject_id))
        exam_line(app, today_exam_of(*subject, app.today));
    }
    ImGui::Spacing();
    if (item->kind == "study") {
      const char* text = focus_running(app) ? "Open the focus timer" : "Start focusing";
      if (ui_color_button(icon_text(line, Icon::focus, text), colour, button)) start_focus(app);
    } else if (item->kind == "review") {
      if (waiting > 0) {
        if (ui_color_button(icon_text(line, Icon::study, "Start review"), colour, button)) start_review(app);
      } else {
        // With no cards left the button stays in place but cannot be pressed, so the card keeps
        // its shape.
        ImGui::BeginDisabled();
        ui_color_button(label_with(kCaughtUpIcon, "All caught up").c_str(), colour, button);
        ImGui::EndDisabled();
      }
    } else if (ui_color_button(icon_text(line, Icon::calendar, "Open the planner"), colour, button)) {
      app_open_screen(app, "planner");
    }
  } else {
    ui_push_font(2, 1.4f);
    if (waiting > 0)
      ImGui::TextWrapped("%s", tr_count(waiting, "%d card to review", "%d cards to review").c_str());
    else
      ImGui::TextWrapped("%s", tr_string("All caught up").c_str());
    ui_pop_font();
    if (waiting > 0) {
      const DueCounts queue = queue_due_counts(app.store, "", sched_clock_now(), -1);
      const int due = queue.learning + queue.review;
      // What is waiting beyond the learning and review cards counts as new: with 12 waiting, 3
      // learning and 5 in review it reads "8 due, 4 new". The two totals come from different
      // calls, so the difference is held at 0 or above.
      ui_textf_colored(ui_muted_color(), "%d due, %d new", due, std::max(0, waiting - due));
    } else {
      ui_text_wrapped_colored(ui_muted_color(), "Nothing planned right now.");
    }
    // Without an item there is no course to ask, so the nearest exam of all courses is shown.
    exam_line(app, cache.nearest_exam);
    ImGui::Spacing();
    char label[64];
    if (waiting > 0) {
      if (ui_color_button(icon_text(label, Icon::study, "Start review"), colour, button)) start_review(app);
    } else if (ui_color_button(
                   icon_text(label, Icon::focus, focus_running(app) ? "Open the focus timer" : "Start a focus session"),
                   colour, button)) {
      start_focus(app);
    }
  }
  ui_panel_end();
}

void today_draw_later(App& app, const TodayCache& cache, const TodayView& view) {
  // With no item on the card the id is empty, and today_later_rows then leaves nothing out on its
  // account.
  const std::string card_id = view.item >= 0 ? cache.timeline[view.item].id : std::string();
  const std::vector<TodayLaterRow> rows = today_later_rows(cache.timeline, view.now, card_id);
  const std::vector<json*> tasks = records_due_tasks(app.store, app.today);
  // Returns before the heading, so an empty rest of the day leaves no bare title.
  if (rows.empty() && tasks.empty()) return;
  const ThemeColors& theme = ui_theme();
  ImGui::Spacing();
  ImGui::Spacing();
  ui_heading("Later today");
  const float time_w = ImGui::CalcTextSize("00:00").x + ui_em(0.8f);
  for (const TodayLaterRow& row : rows) {
    const DayTimelineItem& it = cache.timeline[row.item];
    // A free row carries the index of the item after it, so the index alone would give two rows
    // the same ID. Item 3 gets 6 and the gap before it 7.
    ImGui::PushID(row.item * 2 + (row.free ? 1 : 0));
    if (row.free) {
      later_row(time_w, row.time, theme.border_strong, [&] {
        const std::string until = time_hhmm_from_minutes(it.start);
        ui_textf_colored(ui_muted_color(), "Free until %s", until.c_str());
      });
    } else {
      later_row(time_w, row.time, item_colour(app, it), [&] {
        ImGui::PushStyleColor(ImGuiCol_Text, it.kind == "busy" ? theme.text_muted : theme.text);
        ImGui::TextWrapped("%s", it.title.c_str());
        ImGui::PopStyleColor();
        if (const std::string_view detail = today_item_detail(it); !detail.empty()) {
          ImGui::SetWindowFontScale(0.82f);
          ui_text_wrapped_colored(ui_muted_color(), detail_text(it, detail).c_str());
          ImGui::SetWindowFontScale(1.0f);
        }
      });
    }
    ImGui::PopID();
  }
  for (json* task : tasks) {
    const std::string id = json_get_string(*task, "id");
    ImGui::PushID(id.c_str());
    bool ticked = false;
    if (ui_cell_checkbox("##done", &ticked)) records_set_task_done(app.store, id, true, app.today);
    ImGui::SetItemTooltip("%s", tr_string("Mark as done").c_str());
    ImGui::SameLine();
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(0);
    ImGui::TextWrapped("%s", json_get_string(*task, "title").c_str());
    bool overdue = false;
    const std::string detail = today_task_detail(app.store, *task, app.today, &overdue);
    if (!detail.empty()) {
      // Without the overdue mark the detail is just the course's name, which is the user's own
      // text and is not translated.
      const std::string shown = overdue ? tr_string(detail) : detail;
      ui_text_wrapped_colored(overdue ? ui_warning_color() : ui_muted_color(), shown.c_str());
    }
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    ImGui::PopID();
  }
}

void today_draw_waiting(App& app, const TodayWaiting& waiting) {
  if (waiting.quiz_due <= 0 && waiting.mistakes <= 0 && waiting.topics <= 0) return;
  ImGui::Spacing();
  ImGui::Spacing();
  ui_heading("Also waiting");
  // Draws one line of text with its button on the right and returns true when the button is
  // pressed. A count of 0 draws nothing and returns false, so the callers need no test of their
  // own.
  auto line = [&](int n, const char* one, const char* many, const char* button) {
    if (n <= 0) return false;
    const std::string text = tr_count(n, one, many);
    // The last argument leaves out what follows "##", which serves only as the button's ID and is
    // not drawn.
    const float bw = ImGui::CalcTextSize(button, nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x;
    const float avail = ImGui::GetContentRegionAvail().x;
    const ImVec2 at = ImGui::GetCursorPos();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(ui_em(4), avail - bw - ui_em(1)));
    ImGui::AlignTextToFramePadding();
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopTextWrapPos();
    const float below = ImGui::GetCursorPosY();
    ImGui::SetCursorPos(ImVec2(at.x + avail - bw, at.y));
    const bool pressed = ui_ghost_button(button);
    ImGui::SetCursorPos(ImVec2(at.x, std::max(below, ImGui::GetCursorPosY())));
    return pressed;
  };
  if (line(waiting.quiz_due, "%d quiz question to review", "%d quiz questions to review", "Review##q"))
    app_open_screen(app, "quizzes");
  if (line(waiting.mistakes, "%d mistake to fix", "%d mistakes to fix", "Practise##w"))
    app_open_screen(app, "quizzes");
  if (line(static_cast<int>(waiting.topics), "%d revision topic due", "%d revision topics due", "Revise##t")) {
    if (PlannerScreenState* st = planner_state_of(app)) {
      // The tab is asked for before the planner opens. When there is no planner state the screen
      // is still opened, just without a choice of tab.
      st->requested_tab = kPlannerTopics;
      st->switch_pending = true;
    }
    app_open_screen(app, "planner");
  }
}

void today_draw_week(App& app) {
  const ThemeColors& theme = ui_theme();
  const TodayWeek week = today_week(app.store, app.today, app.settings.week_start, app.settings.daily_goal);
  if (!ui_card_begin("week")) {
    ui_card_end();
    return;
  }
  ui_heading("This week");
  ImGui::SameLine();
  const std::string of = tr_string(today_minutes_text(week.total)) + (tr_is_active() ? " \xD9\x85\xD9\x86 " : " of ") +
                         tr_string(today_minutes_text(7LL * week.goal));
  ui_text_right(ui_muted_color(), of.c_str());

  // The bar of the week's total against seven days' goals.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float width = ImGui::GetContentRegionAvail().x;
  const float h = ui_em(0.4f);
  ImVec2 p = ImGui::GetCursorScreenPos();
  dl->AddRectFilled(p, ImVec2(p.x + width, p.y + h), ui_color_u32(theme.surface_alt), h * 0.5f);
  if (week.total > 0) {
    // With a goal of 30 minutes and 105 done this is 105 / 210 = 0.5. The goal is at least 1, so
    // the division holds, and a week beyond its goals stops at a full bar.
    const float f = std::min(1.0f, static_cast<float>(week.total) / (7.0f * week.goal));
    // Never narrower than it is high, so a few minutes still show as a round dot with the same
    // corner radius.
    dl->AddRectFilled(p, ImVec2(p.x + std::max(h, f * width), p.y + h), ui_color_u32(theme.accent), h * 0.5f);
  }
  // Drawing on the list takes up no space in the layout; this reserves the bar's area.
  ImGui::Dummy(ImVec2(width, h));
  ImGui::Spacing();

  // Seven columns, first day on the left; the right-to-left layer mirrors
  // the whole window, which puts it on the right in Arabic.
  const float col = width / 7;
  // Limited by the column as well as by the font, so the flames of neighbouring days do not touch
  // in a narrow window.
  const float flame = std::min(ui_em(1.9f), 0.62f * col);
  p = ImGui::GetCursorScreenPos();
  const float line = ImGui::GetTextLineHeight();
  const float small = line * 0.82f;
  // Adds up the parts placed in the loop: margin, flame, gap, weekday, the smaller minutes line
  // and margin. A change to the positions there has to be made here too, or today's background no
  // longer fits.
  const float height = ui_em(0.4f) + flame + ui_em(0.3f) + line + small + ui_em(0.4f);
  char buf[32];
  for (int i = 0; i < 7; ++i) {
    const TodayWeekDay& d = week.days[i];
    const bool is_today = i == week.today_index;
    const float x0 = p.x + i * col;
    if (is_today)
      dl->AddRectFilled(ImVec2(x0 + 2, p.y), ImVec2(x0 + col - 2, p.y + height), ui_color_u32(theme.surface_alt),
                        ui_em(0.6f));
    ImGui::SetCursorScreenPos(ImVec2(x0 + (col - flame) * 0.5f, p.y + ui_em(0.4f)));
    ui_flame(flame, d.lit, d.future ? theme.border_strong : theme.text_faint, d.future);
    // 0.7 em is the 0.4 em above the flame plus the 0.3 em below it.
    float y = p.y + ui_em(0.7f) + flame;
    const char* name = short_weekday(day_weekday(d.day));
    if (is_today) ui_push_font(1, 1.0f);
    centred_in_column(name, x0, col, y, 1.0f, is_today ? theme.accent : theme.text_muted);
    if (is_today) ui_pop_font();
    y += line;
    if (!d.future) {
      std::snprintf(buf, sizeof buf, "%lld min", static_cast<long long>(d.minutes));
      centred_in_column(buf, x0, col, y, 0.82f, theme.text_muted);
    }
  }
  // The loop left the cursor at the last text it placed, so it returns to the start and reserves
  // the whole block for the footer to follow.
  ImGui::SetCursorScreenPos(ImVec2(p.x, p.y));
  ImGui::Dummy(ImVec2(width, height));
  const int64_t today_min = week.days[week.today_index].minutes;
  std::string footer = tr_string("A lit flame means you reached your daily goal.") + " ";
  if (today_min >= week.goal)
    footer += tr_string("Today's goal is done.");
  else
    footer += tr_count(static_cast<int>(week.goal - today_min), "Today: %d minute to go.", "Today: %d minutes to go.");
  ui_text_wrapped_colored(ui_muted_color(), footer.c_str());
  ui_card_end();
}
