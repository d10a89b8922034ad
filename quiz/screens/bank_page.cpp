// Page 1: one bank with its counts, actions, mock exam and recent scores.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/files.h"
#include "core/timeid.h"
#include "quiz/screens/bank_list.h"
#include "ui/cards.h"
#include "ui/focus.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

constexpr size_t kRecentScores = 5;

}  // namespace

// The ids must be equal, so attempts filed under a bank inside this one don't count here, although
// the Questions card is labelled "with sub-quizzes".
bool quizui_attempt_of_bank(const json& attempt, std::string_view bank_id) {
  return json_get_string(attempt, "bank_id") == bank_id;
}

int32_t quizui_attempt_pct(const json& attempt) {
  // A stored "pct" wins even when score and total are there too. Without one, 7 of 9 gives 700 / 9
  // = 77.8, so 78; a missing or zero total divides by 1 instead of 0.
  if (attempt.is_object() && attempt.contains("pct")) return quizui_round_whole(json_get_double(attempt, "pct", 0));
  const double total = std::max<double>(1, json_get_double(attempt, "total", 0));
  return quizui_round_whole(json_get_double(attempt, "score", 0) * 100 / total);
}

// The pointers refer to the store's own records, not copies, so a caller that keeps them must list
// again once the store changes.
std::vector<const json*> quizui_recent_attempts(Store& store, std::string_view bank_id, size_t n) {
  std::vector<const json*> list;
  for (const json* a : store_list(store, "attempts"))
    if (quizui_attempt_of_bank(*a, bank_id)) list.push_back(a);
  // Keeps the middle iterator inside the list when the bank has fewer than n attempts; with none,
  // keep is 0 and the result is empty.
  const size_t keep = std::min(n, list.size());
  // Only the first `keep` places are put in order: of 12 attempts with n = 5, the five newest come
  // first and the other seven are cut off unsorted. Attempts with an equal "at" may come in either
  // order.
  std::partial_sort(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(keep), list.end(),
                    [](const json* a, const json* b) { return json_get_int64(*a, "at", 0) > json_get_int64(*b, "at", 0); });
  list.resize(keep);
  return list;
}

int32_t quizui_exam_size(const ExamSettings& settings, int32_t bank_questions) {
  // With 100 set, a bank of 240 gives 100 and a bank of 60 gives 60; with 0 set, both give their
  // full count.
  return settings.exam_questions > 0 && bank_questions >= settings.exam_questions ? settings.exam_questions
                                                                                  : bank_questions;
}

const char* quizui_marking_words(const ExamSettings& settings) {
  // Certainty-based marking is tested first, so it is the one named when a negative mark is set as
  // well.
  if (settings.marking.cbm) return "certainty-based marking";
  if (settings.marking.negative > 0) return "negative marking";
  return "normal marking";
}

void quizui_bank_page(App& app, QuizScreenState& st) {
  const ThemeColors& t = ui_theme();
  const ImGuiStyle& style = ImGui::GetStyle();
  const bool narrow = ui_is_narrow();
  // Looked up again each frame, since the bank can be deleted while its page is open. A null bank
  // also skips the back button below, as the || stops there.
  const json* bank = st.bank_id.empty() ? nullptr : store_get(app.store, "banks", st.bank_id);
  // 1. A bank gone, or back to the list.
  if (!bank || quizui_back_button("All quizzes")) {
    quizui_set_page(st, kQuizBankList);
    return;
  }
  // A copy, because the menu further down gets st and may change st.bank_id; the check after the
  // menu compares the two.
  const std::string id = st.bank_id;
  const std::string name = json_get_string(*bank, "name");
  const ExamSettings settings = exam_settings_read(*bank);
  const QuizBankCounts c = quizui_counts_of(st, id);
  char buf[256];

  // 2. Header.
  const std::string parent = text_path_parent(name);
  // A nested bank shows where it lies in place of its description; with neither, the header gets
  // no subtitle.
  const std::string subtitle = parent.empty() ? json_get_string(*bank, "description") : "in " + parent;
  ui_page_header(icon(Icon::quizzes), quizui_leaf_name(name).c_str(), subtitle.empty() ? nullptr : subtitle.c_str());

  // 3. The four statistic cards.
  char values[4][32];
  // The Best card's note points into this buffer, as the cards' values do into the one above, so
  // both must live until the row is drawn.
  char pass[32];
  std::snprintf(values[0], sizeof values[0], "%d", c.questions);
  std::snprintf(values[1], sizeof values[1], "%d", c.due);
  std::snprintf(values[2], sizeof values[2], "%d", c.wrong);
  // A negative best_pct means no score yet and shows "-"; a real 0 still shows "0%".
  if (c.best_pct >= 0) std::snprintf(values[3], sizeof values[3], "%d%%", c.best_pct);
  else std::snprintf(values[3], sizeof values[3], "-");
  std::snprintf(pass, sizeof pass, "pass %d%%", settings.pass_mark);
  struct Stat {
    const char* id;
    const char* label;
    const char* note;
    Icon icon;
    ImVec4 color;
  };
  const Stat stats[4] = {{"q1", "Questions", "with sub-quizzes", Icon::questions, t.text_muted},
                         {"q2", "Due", "for review", Icon::review_due, t.accent},
                         {"q3", "Mistakes", "to fix", Icon::wrong, t.danger},
                         {"q4", "Best", pass, Icon::best_score, t.success}};
  UiStatCard row[4];
  // Each card holds the address of its colour in `stats`, so `stats` must not go out of scope
  // before the call below.
  for (int i = 0; i < 4; ++i)
    row[i] = {stats[i].id, stats[i].label, values[i], stats[i].note, icon(stats[i].icon), &stats[i].color};
  ui_stat_card_row(row, 4, narrow ? 2 : 4);

  // 4. The actions.
  ImGui::Spacing();
  const float h = ui_em(2.4f);
  ui_pinned_begin("take");
  ImGui::BeginDisabled(c.questions == 0);
  const bool take =
      ui_primary_button(icon_text(buf, Icon::study, "Take a quiz"), ImVec2(narrow ? ImGui::GetContentRegionAvail().x : 0, h));
  ui_focus_main_action();
  ImGui::EndDisabled();
  ui_pinned_end();
  // Acted on only after the disabled and pinned blocks are closed, so that returning here leaves
  // no begin without its end.
  if (take) {
    st.start_bank = id;
    return quizui_set_page(st, kQuizStart);
  }
  // Two buttons share a narrow row: 408 wide with a spacing of 8 gives 200 each. Elsewhere 0
  // leaves the width to the button.
  const float half = narrow ? (ImGui::GetContentRegionAvail().x - style.ItemSpacing.x) / 2 : 0.0f;
  ui_same_line_wide();
  if (ui_secondary_button(icon_text(buf, Icon::add, "Add a question"), ImVec2(half, h)))
    return quizui_open_editor(app, st, "", id, kQuizBankPage);
  ImGui::SameLine();
  if (ui_secondary_button(icon_text(buf, Icon::find_card, "Browse"), ImVec2(half, h))) {
    st.browse_return_page = kQuizBankPage;
    st.browse_key.assign(1, '\x01');  // equals no real key: the browser lists again
    return quizui_set_page(st, kQuizBrowser);
  }
  ui_same_line_wide();
  if (ui_secondary_button(icon_text(buf, Icon::explain, "With AI"), ImVec2(half, h)))
    return quizui_open_make_questions(st, id, kQuizBankPage);
  ImGui::SameLine();
  // Opened and begun at the same ID level; inside another ID scope the name would stand for a
  // different popup.
  if (ui_secondary_button(icon_text(buf, Icon::more, "More"), ImVec2(half, h))) ImGui::OpenPopup("bank_more");
  if (ImGui::BeginPopup("bank_more")) {
    quizui_bank_menu(app, st, id);
    ImGui::EndPopup();
  }
  // The menu may have changed the page, the open bank or the store. Stopping here keeps the rest
  // from drawing a bank that is gone, and no column or card is open yet.
  if (st.page != kQuizBankPage || st.bank_id != id || !store_get(app.store, "banks", id)) return;

  // 5-8. Mock exam and recent scores.
  ImGui::Spacing();
  ui_columns_begin("bank_split", 0.5f);
  if (ui_card_begin("exam")) {
    ui_section_label("Mock exam");
    const int32_t size = quizui_exam_size(settings, c.questions);
    if (settings.exam_minutes > 0) ui_textf_wrapped("%d questions, %d minutes", size, settings.exam_minutes);
    else ui_textf_wrapped("%d questions, untimed", size);
    ui_muted_textf("Pass mark %d%%, %s%s.", settings.pass_mark, quizui_marking_words(settings),
                   settings.blueprint.empty() ? "" : ", by the blueprint");
    // No return after this click, unlike the buttons above: the card and the columns are open and
    // must still be ended, so the page is drawn to its end this frame.
    if (ui_ghost_button(icon_text(buf, Icon::options, "Options"))) {
      st.options_loaded = false;
      quizui_set_page(st, kQuizOptions);
    }
  }
  // Called whatever ui_card_begin returned, so it stays outside the if.
  ui_card_end();
  ui_columns_next();
  if (ui_card_begin("recent")) {
    ui_section_label("Recent scores");
    // The attempts are listed again only for another bank or another store generation. This saves
    // a scan and sort each frame and keeps the stored pointers from outliving the generation they
    // were taken in.
    if (st.recent_bank != id || st.recent_generation != app.store.generation) {
      st.recent_bank = id;
      st.recent_generation = app.store.generation;
      st.recent_attempts = quizui_recent_attempts(app.store, id, kRecentScores);
    }
    const std::vector<const json*>& recent = st.recent_attempts;
    if (recent.empty()) ui_muted_textf("%s", "No quizzes taken yet.");
    for (const json* a : recent) {
      const int32_t pct = quizui_attempt_pct(*a);
      // A score equal to the pass mark passes: with a mark of 50, 50 is green and 49 is red.
      ui_textf_colored(pct < settings.pass_mark ? t.danger : t.success, "%3d%%", pct);
      ImGui::SameLine();
      int y = 0, m = 0, d = 0;
      day_to_civil(json_get_int(*a, "day", 0), y, m, d);
      char date[32];
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", y, m, d);
      const std::string mode = json_get_string(*a, "mode", "quiz");
      ui_textf_colored(t.text_muted, "%s  -  %s", date, mode.c_str());
    }
  }
  ui_card_end();
  ui_columns_end();
}
