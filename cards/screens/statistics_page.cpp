/*
 * Draws the statistics page of the Cards screen and keeps the figures behind it up to date. Each
 * frame the page handles the back button, the deck chooser and the period control, then calls
 * stats_refresh, which advances a resumable computation by one time budget and replaces the stored
 * DeckStats when it finishes. The drawing helpers only read those stored figures, so older ones
 * stay visible while a recomputation for the same query runs. stats_valid, stats_work and
 * stats_query in the screen state link the two halves: the query has to be set before the refresh,
 * and changing it has to clear stats_valid.
 */
#include "cards/screens/statistics_page.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cards/card_labels.h"
#include "cards/screens/card_widgets.h"
#include "core/text.h"
#include "core/timeid.h"
#include "ui/cards.h"
#include "ui/charts.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Limits how often edits cause a recomputation: a changed store is picked up only when more than
// this has passed since the last result was stored. Without it, every answer or edit would start
// the work again at once.
constexpr int64_t kRecomputeAfterMs = 2000;
constexpr const char* kGlyphClock = "\xEE\x82\x8B";   // U+E08B
constexpr const char* kGlyphFlame = "\xEE\x83\x97";   // U+E0D7
constexpr const char* kGlyphTarget = "\xEE\x8F\x8A";  // U+E3CA

int32_t answers_of(const StatsDay& d) { return d.learn + d.review + d.relearn + d.practice; }

// Whole percent, truncated, with 0 for an empty count so that nothing divides by zero. It serves
// comparisons and bar lengths; the shown text comes from stats_percent_text, which rounds. For 7
// of 8 this gives 87 while the text reads 88%.
int share_percent(const PassCount& pc) { return pc.count == 0 ? 0 : pc.passed * 100 / pc.count; }

// Fills one row of the three-column table opened by draw_counts_and_retention: label, percentage,
// then the raw counts. It has to be called between BeginTable and EndTable.
void stats_retention_row(const char* label, const PassCount& pc) {
  const ThemeColors& t = ui_theme();
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  // A narrow cell cuts its label with "…" and shows it whole as a tooltip.
  const std::string shown =
      ui_ellipsize(ImGui::GetFont(), ImGui::GetFontSize(), label, ImGui::GetContentRegionAvail().x);
  ImGui::PushStyleColor(ImGuiCol_Text, t.text_muted);
  ImGui::TextUnformatted(shown.c_str(), shown.c_str() + shown.size());
  ImGui::PopStyleColor();
  // The shortened text is compared with the translated label, since that is what an uncut cell
  // shows; comparing with the raw label would make every translated row look cut.
  if (shown != tr_string(label) && ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) ImGui::SetTooltip("%s", label);
  ImGui::TableNextColumn();
  ui_push_font(1, 1.0f);
  ui_text(stats_percent_text(pc).c_str());
  ui_pop_font();
  ImGui::TableNextColumn();
  ui_textf_colored(t.text_faint, "%d of %d", pc.passed, pc.count);
}

// A pair of cards side by side (stacked in the narrow layout), each opened
// under its section label: pair_begin, pair_next, pair_end.
void pair_begin(const char* columns_id, const char* card_id, const char* label) {
  ui_columns_begin(columns_id, 0.5f);
  ui_card_begin(card_id);
  ui_section_label(label);
}

// Closes the first card before changing column, because a card has to end in the column where it
// began. Needs a pair_begin before it and a pair_end after it.
void pair_next(const char* card_id, const char* label) {
  ui_card_end();
  ui_columns_next();
  ui_card_begin(card_id);
  ui_section_label(label);
}

// Closes in reverse order of opening: the second card first, then the columns around it.
void pair_end() {
  ui_card_end();
  ui_columns_end();
}

// Rows of cards, each opening the browser on the card.
void card_lines(CardsScreenState& st, Store& store, const std::vector<std::string>& ids, size_t limit,
                size_t cut, int first_id, bool with_lapses) {
  size_t shown = 0;
  for (size_t i = 0; i < ids.size() && shown < limit; ++i) {
    const json* card = store_get(store, "cards", ids[i]);
    // An id whose card is no longer in the store is skipped and doesn't use up the limit, so later
    // ids move up to fill the list.
    if (!card) continue;
    ++shown;
    std::string line = text_one_line(cards_plain_line(json_get_string(*card, "front")), cut);
    if (with_lapses) line += "  (" + std::to_string(json_get_int64(*card, "lapses", 0)) + "x)";
    // The id comes from the position in the list, so two cards with the same front text stay
    // separate items. Lists drawn in the same window need first_id values far enough apart: the
    // callers here use 0 and 100.
    ImGui::PushID(first_id + static_cast<int>(i));
    if (ImGui::Selectable(line.c_str())) cards_browse(st, "cid:" + ids[i]);
    ImGui::PopID();
  }
}

// The texts are held in named locals because the row takes them through c_str(); they have to stay
// alive until ui_stat_card_row returns.
void draw_stat_cards(const DeckStats& s) {
  const ThemeColors& t = ui_theme();
  const std::string today = tr_count(s.today_answers, "%d answers", "%d answers");
  const std::string today_note = stats_duration_text(s.today_ms);
  const std::string streak = tr_count(s.streak, "%d day", "%d days");
  char longest[64];
  std::snprintf(longest, sizeof longest, "longest %d", s.longest_streak);
  const std::string retention = stats_percent_text(s.review_retention);
  const std::string cards = std::to_string(s.total_cards);
  const std::string notes = tr_count(s.total_notes, "%d notes", "%d notes");
  const UiStatCard row[] = {
      {"s1", "Today", today.c_str(), today_note.c_str(), kGlyphClock, &t.accent},
      {"s2", "Streak", streak.c_str(), longest, kGlyphFlame, &t.warning},
      {"s3", "Retention", retention.c_str(), "reviews remembered", kGlyphTarget, &t.success},
      {"s4", "Cards", cards.c_str(), notes.c_str(), icon(Icon::cards), &t.danger},
  };
  ui_stat_card_row(row, 4, ui_is_narrow() ? 2 : 4);
}

void draw_forecast_and_history(const CardsScreenState& st) {
  const DeckStats& s = st.stats;
  const ThemeColors& t = ui_theme();
  pair_begin("st1", "forecast", "Coming up (next 31 days)");
  // One value per day, starting with today at index 0. The labels below are written up to index
  // 28, so the forecast needs at least 29 entries.
  std::vector<float> values(s.forecast.begin(), s.forecast.end());
  std::vector<std::string> labels(values.size());
  labels[0] = "today";
  // Labels one bar a week, +7, +14, +21 and +28, and leaves the others empty.
  for (int i = 7; i < 31; i += 7) labels[static_cast<size_t>(i)] = "+" + std::to_string(i);
  ui_minutes_chart("fc", values, labels, ui_em(7), t.accent, 0);
  if (s.overdue > 0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d overdue (counted in today).", s.overdue);
    ui_text_wrapped_colored(t.warning, buf);
  }
  char title[64] = "Answers";
  // A period of 0 days means all time, so the plain title stays.
  if (st.stats_query.days > 0) std::snprintf(title, sizeof title, "Answers in the last %d days", st.stats_query.days);
  pair_next("history", title);
  // The chart shows at most the last 60 days, however long the history is.
  const size_t n = std::min<size_t>(s.history.size(), 60);
  std::vector<float> days(n);
  std::vector<std::string> day_labels(n);
  // History runs from oldest to newest with today last, so this reads its tail. With 90 entries
  // and n = 60, i = 0 reads entry 30 and i = 59 reads entry 89.
  for (size_t i = 0; i < n; ++i) days[i] = static_cast<float>(answers_of(s.history[s.history.size() - n + i]));
  if (n > 0) day_labels[n - 1] = "today";
  // Passes the index of today's bar; with no history this becomes -1, the same value the hours
  // chart passes when it has no best hour.
  ui_minutes_chart("hist", days, day_labels, ui_em(7), t.success, static_cast<int>(n) - 1);
  const std::string spent = stats_duration_text(s.period_ms);
  ui_muted_textf("%d answers, %s, %.1f s each. Studied on %d day%s.", s.period_answers, spent.c_str(),
                 s.seconds_per_answer, s.days_studied, s.days_studied == 1 ? "" : "s");
  pair_end();
}

void draw_counts_and_retention(const DeckStats& s) {
  const ThemeColors& t = ui_theme();
  pair_begin("st2", "counts", "Cards");
  auto bar = [](const char* label, int32_t n, const ImVec4& color) {
    return ChartBar{label, static_cast<float>(n), -1, color, std::to_string(n)};
  };
  ui_bar_chart("cb",
               {bar("New", s.new_cards, t.accent), bar("Learning", s.learning_cards, t.danger),
                bar("Young", s.young_cards, t.warning), bar("Mature (21d+)", s.mature_cards, t.success),
                bar("Suspended", s.suspended_cards, t.text_faint), bar("Buried", s.buried_cards, t.text_faint),
                bar("Leeches", s.leech_notes, t.danger)},
               ui_em(7));
  pair_next("ret", "True retention");
  if (ImGui::BeginTable("rt", 3, ImGuiTableFlags_SizingStretchProp)) {
    // Set weights: the first frame has no widths to take them from.
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthStretch, 2.0f);
    ImGui::TableSetupColumn("pct", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn("count", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    stats_retention_row("Young cards", s.young_retention);
    stats_retention_row("Mature cards", s.mature_retention);
    stats_retention_row("All reviews", s.review_retention);
    stats_retention_row("Learning steps", s.learning_retention);
    ImGui::EndTable();
  }
  ui_muted_textf("%s", "Reviews answered with anything but Again.");
  // Zero means there is no recall estimate to show, so both lines are left out. The average is a
  // fraction: 0.874 is shown as 87%.
  if (s.average_recall > 0) {
    ImGui::Spacing();
    ui_textf("Average chance of recall now: %d%%", static_cast<int>(std::lround(s.average_recall * 100)));
    ui_muted_textf("If asked everything now, you'd get about %d cards right.",
                   static_cast<int>(std::lround(s.expected_recalled)));
  }
  pair_end();
}

void draw_buttons_and_hours(const DeckStats& s) {
  const ThemeColors& t = ui_theme();
  pair_begin("st3", "buttons", "Answer buttons");
  if (s.period_answers == 0) ui_muted_textf("%s", "No answers in this period yet.");
  constexpr const char* kGroups[3] = {"Learning", "Young", "Mature"};
  constexpr const char* kGrades[4] = {"Again", "Hard", "Good", "Easy"};
  const ImVec4 colors[4] = {t.danger, t.warning, t.success, t.accent};
  for (int g = 0; g < 3; ++g) {
    int32_t total = 0;
    for (int32_t n : s.buttons[g]) total += n;
    // Skips a group without answers, which also keeps the percentage below from dividing by zero.
    if (total <= 0) continue;
    ui_muted_textf("%s", kGroups[g]);
    std::vector<ChartBar> bars;
    for (int b = 0; b < 4; ++b) {
      const int32_t n = s.buttons[g][b];
      // Widened to 64 bits so that the multiplication by 100 can't overflow. The shares are
      // truncated, so they may add up to less than 100: three buttons with one answer each show
      // 33% apiece.
      bars.push_back({kGrades[b], static_cast<float>(n), -1, colors[b],
                      std::to_string(n) + "  (" + std::to_string(static_cast<int64_t>(n) * 100 / total) + "%)"});
    }
    ui_bar_chart(kGroups[g], bars, ui_em(4));
  }
  pair_next("hours", "By hour of the day");
  // Stays -1 when no hour qualifies; then no bar is picked out and the sentence under the chart is
  // left out.
  int best = -1;
  int best_share = -1;
  for (int h = 0; h < 24; ++h) {
    // An hour with fewer than 10 answers can't become the best one, or a single lucky answer at
    // 3:00 would win with 100%.
    if (s.hours[h].count < 10) continue;
    const int share = share_percent(s.hours[h]);
    // Strictly greater, so the earliest hour wins a tie. Shares are compared as truncated
    // percents.
    if (share > best_share) {
      best = h;
      best_share = share;
    }
  }
  if (s.period_answers > 0) {
    std::vector<float> values(24);
    std::vector<std::string> labels(24);
    for (int h = 0; h < 24; ++h) values[h] = static_cast<float>(s.hours[h].count);
    for (int h = 0; h < 24; h += 6) labels[h] = std::to_string(h);
    ui_minutes_chart("hrs", values, labels, ui_em(7), t.accent, best);
  } else {
    ui_muted_textf("%s", "Shows when you study and how well, once you've answered some cards.");
  }
  if (best >= 0) {
    // Worked out again in floating point so that the shown figure is rounded: 21 of 24 competes as
    // 87 but is shown as 88%. The count is at least 10 here, so the division is defined.
    const double share = s.hours[best].passed * 100.0 / s.hours[best].count;
    ui_muted_textf("You remember best around %d:00 (%d%% right).", best, static_cast<int>(std::lround(share)));
  }
  pair_end();
}

void draw_recall_and_intervals(const DeckStats& s) {
  const ThemeColors& t = ui_theme();
  pair_begin("st4", "recall", "Chance of recalling each card now");
  // Recall and difficulty are both shown only once there is a young or mature card; until then
  // each section has a placeholder.
  const bool graduated = s.young_cards + s.mature_cards > 0;
  if (graduated) {
    std::vector<float> values(s.recall_buckets.begin(), s.recall_buckets.end());
    std::vector<std::string> labels(10);
    // Ten buckets of ten percent, labelled by their lower edge at every second bar: 0%, 20%, up to
    // 80%.
    for (int i = 0; i < 10; i += 2) labels[i] = std::to_string(i * 10) + "%";
    ui_minutes_chart("rc", values, labels, ui_em(7), t.success);
  } else {
    ui_muted_textf("%s", "Appears once cards have graduated from learning.");
  }
  ImGui::Spacing();
  ui_section_label("Difficulty (FSRS)");
  if (graduated) {
    std::vector<float> values(s.difficulty_buckets.begin(), s.difficulty_buckets.end());
    std::vector<std::string> labels(10);
    for (int i = 0; i < 10; ++i) labels[i] = std::to_string(i + 1);
    ui_minutes_chart("df", values, labels, ui_em(7), t.warning);
  } else {
    ui_muted_textf("%s", "-");
  }
  pair_next("ivl", "Intervals");
  auto rows = [](const std::vector<StatsBucket>& buckets, const ImVec4& color) {
    std::vector<ChartBar> bars;
    for (const StatsBucket& b : buckets) {
      bars.push_back({b.label, static_cast<float>(b.count), -1, color, std::to_string(b.count)});
    }
    return bars;
  };
  ui_bar_chart("ib", rows(s.interval_buckets, ImVec4(0, 0, 0, 0)), ui_em(6));
  if (!s.stability_buckets.empty()) {
    ImGui::Spacing();
    ui_section_label("Memory stability");
    ui_bar_chart("sb", rows(s.stability_buckets, t.success), ui_em(6));
  }
  pair_end();
}

void draw_confidence_and_weak_spots(App& app, CardsScreenState& st) {
  const DeckStats& s = st.stats;
  const ThemeColors& t = ui_theme();
  pair_begin("st5", "conf", "How sure you were");
  constexpr const char* kConfidence[3] = {"Guessing", "Unsure", "Sure"};
  // With no confidence answers at all, the card explains how to switch the question on instead of
  // listing three empty rows.
  if (s.confidence[0].count + s.confidence[1].count + s.confidence[2].count > 0) {
    for (int c = 0; c < 3; ++c) {
      const std::string pct = stats_percent_text(s.confidence[c]);
      ui_textf("%-9s  %s right  (%d)", kConfidence[c], pct.c_str(), s.confidence[c].count);
    }
    if (!s.sure_but_forgot.empty()) {
      ImGui::Spacing();
      char buf[96];
      // Gives the full number of such cards, while the list under it stops at five.
      std::snprintf(buf, sizeof buf, "%d cards you were sure of but forgot:",
                    static_cast<int>(s.sure_but_forgot.size()));
      ui_text_wrapped_colored(t.warning, buf);
      card_lines(st, app.store, s.sure_but_forgot, 5, 60, 0, false);
    }
  } else {
    ui_muted_textf("%s", "Switch on \"Ask how sure I am\" in a deck's options to see whether you know what you know.");
  }
  pair_next("weak", "Weak spots");
  if (s.weak_tags.empty() && s.most_lapsed.empty()) ui_muted_textf("%s", "Nothing stands out yet.");
  if (!s.weak_tags.empty()) {
    std::vector<ChartBar> bars;
    for (size_t i = 0; i < s.weak_tags.size() && i < 6; ++i) {
      const TagStats& tag = s.weak_tags[i];
      // PassCount takes passed first, then count; swapping them would turn the share upside down.
      const PassCount pc{tag.passed, tag.count};
      bars.push_back({tag.tag, static_cast<float>(share_percent(pc)), -1, t.danger, stats_percent_text(pc)});
    }
    ui_bar_chart("wt", bars, ui_em(8));
  }
  if (!s.most_lapsed.empty()) {
    ImGui::Spacing();
    ui_muted_textf("%s", "Forgotten most often");
    // Ids start at 100 to stay clear of the sure-but-forgot list, which starts at 0.
    card_lines(st, app.store, s.most_lapsed, 6, 52, 100, true);
    if (ui_ghost_button("See all leeches")) cards_browse(st, "is:leech");
  }
  pair_end();
}

}  // namespace

// Turns the index of the period control into days, in the same order as the labels in kPeriods; 0
// stands for all time. An index out of range is clamped, so -1 gives 7 days and 9 gives all time.
int32_t stats_period_days(int32_t period) {
  constexpr int32_t kDays[5] = {7, 30, 90, 365, 0};
  return kDays[std::clamp(period, 0, 4)];
}

std::string stats_duration_text(int64_t ms) {
  const int64_t minutes = (ms + 30000) / 60000;
  char buf[64];
  // The limit is 59.5 minutes, where rounding reaches 60. So 3569999 ms reads "59 min" and 3570000
  // ms reads "1 h 0 min", never "60 min".
  if (ms < 3570000) {
    std::snprintf(buf, sizeof buf, "%lld min", static_cast<long long>(minutes));
  } else {
    std::snprintf(buf, sizeof buf, "%lld h %lld min", static_cast<long long>(minutes / 60),
                  static_cast<long long>(minutes % 60));
  }
  return buf;
}

std::string stats_percent_text(const PassCount& pc) {
  // Keeps "no data" apart from a real 0%, and avoids dividing by zero.
  if (pc.count == 0) return "--";
  return std::to_string(std::lround(pc.passed * 100.0 / pc.count)) + "%";
}

// Returns true while work remains, so the caller should draw another frame and call again. The
// query is compared only with a running job: after changing stats_query the caller has to clear
// stats_valid, or finished figures for the old query would count as current.
bool stats_refresh(App& app, CardsScreenState& st, int64_t now_ms, int64_t budget_ms) {
  if (st.stats_work) {
    const StatsQuery& q = sched_statistics_query(*st.stats_work);
    // A job started for another deck or period is dropped, since its result would be stored as if
    // it belonged to the current query.
    if (q.deck_id != st.stats_query.deck_id || q.days != st.stats_query.days) st.stats_work.reset();
  }
  if (!st.stats_work) {
    const bool changed =
        app.store.generation != st.stats_generation && now_ms - st.stats_computed_ms > kRecomputeAfterMs;
    // Valid figures are kept while the store is unchanged or the last result is too recent. With
    // stats_valid cleared, the work starts without waiting.
    if (st.stats_valid && !changed) return false;
    st.stats_work = sched_statistics_start(app.store, st.stats_query, sched_clock_now());
  }
  // Until the job is done st.stats isn't touched, so the page can go on showing the previous
  // figures.
  if (!sched_statistics_step(*st.stats_work, app.store, budget_ms)) return true;
  // The result has to be taken before the job is destroyed on the next line.
  st.stats = sched_statistics_take(*st.stats_work);
  st.stats_work.reset();
  st.stats_generation = app.store.generation;
  st.stats_computed_ms = now_ms;
  st.stats_valid = true;
  return false;
}

void cards_draw_statistics(App& app, CardsScreenState& st) {
  if (cards_back_button(st, "Back")) {
    const std::string& deck = st.stats_query.deck_id;
    cards_set_page(st, cards_deck_or_list(app, deck));
    // An empty id means all decks, and then the deck selected elsewhere in the screen is left as
    // it was.
    if (!deck.empty()) st.deck_id = deck;
    return;
  }
  ui_page_header(icon(Icon::stats), "Statistics", "How your memory is doing, and what's coming");

  ImGui::SetNextItemWidth(ui_is_narrow() ? -1.0f : ui_em(16));
  // A copy, not a reference: the chooser edits the id in place, and the old value is needed to
  // notice the change.
  const std::string before = st.stats_query.deck_id;
  cards_deck_chooser(app.store, "##deck", st.stats_query.deck_id, true, "All decks");
  ui_same_line_wide();
  constexpr const char* kPeriods[5] = {"7 days", "30 days", "90 days", "A year", "All time"};
  int period = std::clamp(st.stats_period, 0, 4);
  // The control has to stay on the left of the ||. With the deck test first, a deck change would
  // short-circuit and the control wouldn't be drawn that frame.
  if (ui_segmented("period", kPeriods, 5, &period) || st.stats_query.deck_id != before) st.stats_valid = false;
  st.stats_period = period;
  // Set before the refresh, so that a new period is computed from this frame on.
  st.stats_query.days = stats_period_days(period);

  const bool working = stats_refresh(app, st, time_now_ms());
  // Asks for the next frame right away; otherwise the computation would wait for the next input to
  // move on.
  if (working) app_frame_due(app, app.app_time);

  ImGui::Spacing();
  // Only figures marked invalid are hidden. When the store merely changed, the old ones stay on
  // screen during the work, so the page doesn't flicker after each edit.
  if (working && !st.stats_valid) {
    // The figures shown belong to another deck or period until this ends.
    ui_muted_textf("Working... %d%%", static_cast<int>(sched_statistics_progress(*st.stats_work) * 100));
    return;
  }
  const DeckStats& s = st.stats;
  if (s.total_cards == 0) {
    ui_card_begin("none");
    ui_empty_state(icon(Icon::stats), "No cards yet", "Statistics appear once you have cards and study them.",
                   nullptr);
    ui_card_end();
    return;
  }
  draw_stat_cards(s);
  ImGui::Spacing();
  draw_forecast_and_history(st);
  draw_counts_and_retention(s);
  draw_buttons_and_hours(s);
  draw_recall_and_intervals(s);
  ui_card_begin("heat");
  ui_section_label("Every day you studied");
  // A year of weeks, or as many as the card has room for.
  const int weeks =
      std::clamp(ui_heatmap_weeks_that_fit(ImGui::GetContentRegionAvail().x), 1, ui_is_narrow() ? 16 : 52);
  ui_heatmap("hm", s.heat, app.today, weeks, ui_theme().success, "answers");
  ui_card_end();
  draw_confidence_and_weak_spots(app, st);
}
