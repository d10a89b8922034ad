// Page 4: the outcome of a quiz (ordinary form) or the server's verdict on a
// handed-in exam (hand-in form), and the answer texts the review shares.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/text.h"
#include "docs/material_source.h"
#include "quiz/marking.h"
#include "quiz/mistakes.h"
#include "quiz/screens/bank_list.h"
#include "quiz/screens/make_questions.h"
#include "quiz/screens/quiz_run.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

const char* const kGlyphMinus = "\xEE\x84\xA0";  // U+E120

// An item that hasn't been marked is neither a mistake nor right, so it shows up in neither list
// of the page.
bool is_mistake(const QuizItem& item) { return item.marked && !item.mark.correct; }
bool is_right(const QuizItem& item) { return item.marked && item.mark.correct; }

// Rows and the summary rebuilt only when the run, the Store or the language
// changes: a quiz can hold every question of a large bank.
struct ResultsView {
  // These fields up to `language` are the key the cached rows were built under. The two pointers
  // are only compared, never followed, so a stale one does no harm here.
  const Store* store = nullptr;
  int64_t generation = -1;
  const QuizSession* session = nullptr;
  int64_t started_ms = 0;
  size_t items = 0;
  std::string attempt_id;
  std::string language;
  std::string summary;
  QuizResultRows rows;
};

// The returned reference points into the one cached view of the thread and holds until the next
// call that rebuilds it.
const ResultsView& results_view(App& app, QuizScreenState& st) {
  thread_local ResultsView v;
  const QuizSession& session = st.run_session;
  // Every run lives in the same st.run_session, so its address can't tell two runs apart;
  // started_ms, the item count and the attempt id do. The Store's generation brings in edited
  // questions and newly stored attempts, and the language is compared because the rows hold
  // translated words.
  if (v.store == &app.store && v.generation == app.store.generation && v.session == &session &&
      v.started_ms == session.started_ms && v.items == session.items.size() &&
      v.attempt_id == st.run_result.attempt_id && v.language == tr_language())
    return v;
  v.store = &app.store;
  v.generation = app.store.generation;
  v.session = &session;
  v.started_ms = session.started_ms;
  v.items = session.items.size();
  v.attempt_id = st.run_result.attempt_id;
  v.language = tr_language();
  v.summary = quizui_results_summary(app.store, session, st.run_result);
  v.rows = quizui_result_rows(app.store, session);
  return v;
}

void score_card(QuizScreenState& st, const std::string& summary) {
  const ThemeColors& t = ui_theme();
  const QuizResult& r = st.run_result;
  // The card is ended even when its begin returns false; the early return has to keep that pair.
  if (!ui_card_begin("score")) return ui_card_end();
  // The 80 is tested before the pass: 85 takes the success colour, 65 with a pass the warning
  // colour, and 40 without one the danger colour.
  const ImVec4 color = r.pct >= 80 ? t.success : r.passed ? t.warning : t.danger;
  // One text on one baseline, so that it reads the same way when mirrored.
  ui_push_font(2, 2.6f);
  ui_textf_colored(color, "%d of %d", r.correct, r.questions);
  ui_pop_font();
  quizui_wrapped_text(summary);
  if (r.passed) {
    ui_text_wrapped_colored(t.success, icon_label(Icon::done, "Pass").c_str());
  } else {
    ui_text_wrapped_colored(t.danger, icon_label(Icon::wrong, "Below the pass mark").c_str());
  }
  ImGui::SameLine();
  ui_textf_colored(t.text_muted, "(%d%%)", r.pass_mark);
  // Empty when the points would only repeat the "%d of %d" above, and then no line is drawn.
  const std::string points = quizui_points_line(r, st.run_session.options.marking);
  if (!points.empty()) ui_muted_textf("%s", points.c_str());
  if (r.right_to_wrong + r.wrong_to_right + r.wrong_to_wrong > 0) {
    ui_muted_textf("Changed answers: %d wrong to right, %d right to wrong, %d wrong to wrong.", r.wrong_to_right,
                   r.right_to_wrong, r.wrong_to_wrong);
    // Shown only when changing answers cost more than it gained: 2 right to wrong against 1 wrong
    // to right shows it, 2 against 2 doesn't.
    if (r.right_to_wrong > r.wrong_to_right)
      ui_text_wrapped_colored(t.warning, "Your first instinct was usually better.");
  }
  ui_card_end();
}

void topics_card(const QuizResult& r) {
  // With fewer than two topics there is nothing to compare, so the card is left out.
  if (r.topics.size() < 2) return;
  const ThemeColors& t = ui_theme();
  if (ui_card_begin("topics")) {
    char buf[64];
    for (const QuizTopicRow& row : quizui_topic_rows(r)) {
      ui_text(row.tag.c_str());
      // The text is rounded to whole numbers, so a total of 2.5 reads "3", while the bar below
      // uses the exact average.
      std::snprintf(buf, sizeof buf, "%d of %d", quizui_round_whole(row.total), quizui_round_whole(row.count));
      ui_text_right(t.text_muted, buf);
      const float w = ImGui::GetContentRegionAvail().x;
      const float h = ui_em(0.35f);
      const ImVec2 p = ImGui::GetCursorScreenPos();
      ImDrawList* dl = ImGui::GetWindowDrawList();
      dl->AddRectFilled(p, ImVec2(p.x + w, p.y + h), ui_color_u32(t.border), h / 2);
      // An average of zero, or below it, leaves just the empty track.
      if (row.average > 0) {
        const ImVec4 fill = row.average >= 0.8 ? t.success : row.average >= 0.5 ? t.warning : t.danger;
        // At least as wide as the bar is high, so that the rounded ends keep their shape, and
        // never wider than the track. With w 200 and h 6, an average of 0.01 gives 2, raised to 6.
        const float fw = std::min(w, std::max(static_cast<float>(w * row.average), h));
        dl->AddRectFilled(p, ImVec2(p.x + fw, p.y + h), ui_color_u32(fill), h / 2);
      }
      // Drawing into the draw list doesn't move the layout cursor; this reserves the bar's space,
      // without which the next topic would be drawn over it.
      ImGui::Dummy(ImVec2(w, h + ui_em(0.3f)));
    }
  }
  ui_card_end();
}

// A row's question as a selectable on one line, cut with "…" to the row and
// whole as a tooltip when cut; true when clicked.
bool stem_selectable(const QuizResultRow& row, const char* id) {
  // The cut depends on the width left in the row, so it is worked out anew each frame and isn't
  // part of the cached rows.
  const std::string cut =
      ui_ellipsize(ImGui::GetFont(), ImGui::GetFontSize(), row.stem.c_str(), ImGui::GetContentRegionAvail().x);
  // The id begins with "###", so ImGui takes the widget's identity from that part alone and it
  // survives a change of the cut text. Rows share the same suffix, so the caller must push an id
  // of its own for each row.
  const std::string label = cut + id;
  const bool clicked = ImGui::Selectable(label.c_str());
  // The cut text is compared with the translation where there is one, else with the stem itself;
  // comparing a translated label with the untranslated stem would bring up the tooltip on rows
  // that aren't cut.
  const std::string* whole = tr_lookup(row.stem.data(), row.stem.data() + row.stem.size());
  if (cut != (whole ? *whole : row.stem) && ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
    ImGui::SetTooltip("%s", whole ? whole->c_str() : row.stem.c_str());
  return clicked;
}

void mistake_row(QuizScreenState& st, const QuizResultRow& row) {
  const ThemeColors& t = ui_theme();
  ImGui::PushID(static_cast<int>(row.item));
  ImGui::Separator();
  // The states come from quizui_result_rows: 0 not answered, 1 partly right, 2 wrong.
  if (row.state == 0) {
    ui_textf_colored(t.text_faint, "%s", kGlyphMinus);
  } else if (row.state == 1) {
    ui_textf_colored(t.warning, "%s", icon(Icon::error));
  } else {
    ui_textf_colored(t.danger, "%s", icon(Icon::close));
  }
  ImGui::SameLine();
  // The group keeps the answer line under the question instead of under the icon.
  ImGui::BeginGroup();
  // The click only stores the item's index in the session; ordinary_form opens the review from it
  // on the next frame.
  if (stem_selectable(row, "###q")) st.review_index = static_cast<int32_t>(row.item);
  // One line, so that every row has the same height for the clipper.
  const std::string cut =
      ui_ellipsize(ImGui::GetFont(), ImGui::GetFontSize(), row.line.c_str(), ImGui::GetContentRegionAvail().x);
  ImGui::PushStyleColor(ImGuiCol_Text, t.text_muted);
  ImGui::TextUnformatted(cut.c_str());
  ImGui::PopStyleColor();
  ImGui::EndGroup();
  ImGui::PopID();
}

void right_row(QuizScreenState& st, const QuizResultRow& row) {
  ImGui::PushID(static_cast<int>(1000 + row.item));
  ui_textf_colored(ui_theme().success, "%s", icon(Icon::check));
  ImGui::SameLine();
  if (stem_selectable(row, "###r")) st.review_index = static_cast<int32_t>(row.item);
  ImGui::PopID();
}

template <class Row>
void clipped_rows(QuizScreenState& st, const std::vector<QuizResultRow>& rows, Row draw) {
  // The clipper works out which rows are in view from one row height, so `draw` must give every
  // row of a list the same height. Only the rows in view are drawn, which keeps a run of thousands
  // of questions cheap.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(rows.size()));
  while (clipper.Step())
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) draw(st, rows[static_cast<size_t>(i)]);
}

void questions_card(QuizScreenState& st, const QuizResultRows& rows) {
  const size_t n = st.run_result.mistakes.size();
  if (ui_card_begin("qs")) {
    ui_push_font(2, 1.18f);
    if (n > 0) {
      const int count = static_cast<int>(n);
      const std::string heading = tr_count(count, "%d to go over", "%d to go over");
      ui_text(heading.c_str());
    } else {
      ui_text("All right - nothing to go over");
    }
    ui_pop_font();
    clipped_rows(st, rows.mistakes, mistake_row);
    // Once every item is a mistake there is nothing to list as right, so the fold is left out.
    if (n < st.run_session.items.size()) {
      ImGui::Separator();
      if (ImGui::TreeNodeEx("The ones you got right", 0)) {
        clipped_rows(st, rows.right, right_row);
        ImGui::TreePop();
      }
    }
  }
  ui_card_end();
}

void action_buttons(App& app, QuizScreenState& st) {
  const QuizResult& r = st.run_result;
  const float w = ImGui::GetContentRegionAvail().x;
  if (!r.mistakes.empty()) {
    const int n = static_cast<int>(r.mistakes.size());
    const std::string retry = tr_count(n, "Retry the %d I missed", "Retry the %d I missed");
    if (ui_primary_button(retry.c_str(), ImVec2(w, ui_em(2.6f)))) {
      // The retry keeps the run's other options, such as its marking, but the missed ids replace
      // its choice of questions; the old blueprint, count and seed don't carry over.
      QuizOptions o = quiz_options_copy_construct(st.run_session.options);
      o.question_ids = r.mistakes;
      o.kind = "retry";
      o.full = false;
      o.blueprint.clear();
      o.count = 0;
      o.seed = 0;
      quizui_start_run(app, st, o);
      // `r` refers to st.run_result, which belongs to the state just handed to the new run, so
      // nothing more of the old result is drawn in this frame. The same goes for "Take it again"
      // below.
      return;
    }
    if (ui_secondary_button(icon_label(Icon::cards, "Make cards of these").c_str(), ImVec2(w, 0))) {
      app_show_toast(app.toasts, quizui_cards_of_mistakes(app.store, r.mistakes, app.today), false, app.app_time);
    }
    if (ui_secondary_button(icon_label(Icon::listen, "Listen to my mistakes").c_str(), ImVec2(w, 0))) {
      MaterialSource source;
      source.type = "mistakes";
      source.ids = r.mistakes;
      // The first missed question gives the subject for the whole overview, even if the others
      // belong elsewhere. When its record is gone the subject stays unset.
      if (const json* q = store_get(app.store, "questions", r.mistakes.front()))
        source.subject_id = json_get_string(*q, "subject_id");
      // The handoff is checked before the call because it may not be set; the click then has no
      // effect.
      if (app.handoffs.listen_new_overview) app.handoffs.listen_new_overview(app, source);
      return;
    }
    quizui_followup_button(app, st, w);
  }
  // Outside the block above, so the poll runs in each frame that gets here, also when there are no
  // mistakes and no button for it.
  quizui_followup_poll(app, st);
  if (ui_secondary_button(icon_label(Icon::learning, "Take it again").c_str(), ImVec2(w, 0))) {
    QuizOptions o = quiz_options_copy_construct(st.run_session.options);
    // Only the seed is reset. Taking a retry again therefore asks for the same missed questions,
    // since their ids and the "retry" kind stay in the options.
    o.seed = 0;
    quizui_start_run(app, st, o);
    return;
  }
  if (settings_is_connected(app.settings) &&
      ui_ghost_button(icon_label(Icon::study_groups, "Share my score with a study group").c_str())) {
    // The score waits in pending_share while the page changes, so it has to be built here, from
    // the run still in the state.
    st.pending_share = quizui_share_payload(st.run_session, r);
    st.groups_requested = false;
    quizui_set_page(st, kQuizGroups);
  }
}

void ordinary_form(App& app, QuizScreenState& st) {
  // -1 means no review is open. An index past the end of the items also falls through to the
  // results instead of reading outside the list.
  if (st.review_index >= 0 && static_cast<size_t>(st.review_index) < st.run_session.items.size())
    return quizui_review_page(app, st, static_cast<size_t>(st.review_index));
  if (quizui_back_button("Done")) {
    // The bank may have been deleted since the run began, or the run may have had none; the list
    // is the fallback.
    quizui_set_page(st, quizui_bank_is_live(app, st.bank_id) ? kQuizBankPage : kQuizBankList);
    return;
  }
  ui_page_header(icon(Icon::session_complete), st.run_title.c_str(), nullptr);
  const ResultsView& view = results_view(app, st);
  score_card(st, view.summary);
  topics_card(st.run_result);
  questions_card(st, view.rows);
  // A click in questions_card has just picked an item. The buttons are skipped for the rest of
  // this frame and the review takes over in the next.
  if (st.review_index >= 0) return;
  ImGui::Spacing();
  action_buttons(app, st);
}

void hand_in_form(App& app, QuizScreenState& st) {
  const ThemeColors& t = ui_theme();
  ServerReply reply;
  // The page is shown while the hand-in is still under way and polls for its reply each frame. A
  // failed one returns to the run page; a good one fills exam_reply, which is null until then and
  // shows as "Handing in...".
  if (quizui_server_poll(app, st, "submit", reply)) {
    if (!reply.ok) return quizui_set_page(st, kQuizRun);
    st.exam_reply = reply.data;
  }
  if (quizui_back_button("Exams")) return quizui_set_page(st, kQuizExams);
  const std::string title = "Handed in: " + st.run_title;
  ui_page_header(icon(Icon::set_exam), title.c_str(), nullptr);
  if (ui_card_begin("exam_res")) {
    const json& x = st.exam_reply;
    if (x.is_null()) {
      ui_muted_textf("%s", "Handing in...");
    } else {
      ui_push_font(2, 1.6f);
      ui_textf("%d%%", quizui_round_whole(json_get_double(x, "pct", 0)));
      ui_pop_font();
      ui_textf("%d of %d right", json_get_int(x, "correct", 0), json_get_int(x, "total", 0));
      if (json_get_bool(x, "late", false)) ui_text_wrapped_colored(t.warning, "Handed in late");
    }
    // The type and the key are checked before the const lookup, which must not be made for a
    // missing key. An empty array still counts as items, so it draws no rows and no note about
    // withheld answers.
    const json* items = x.is_object() && x.contains("items") && x["items"].is_array() ? &x["items"] : nullptr;
    if (items) {
      ImGui::Spacing();
      int n = 0;
      for (const json& e : *items) {
        ++n;
        const bool right = json_get_bool(e, "correct", false);
        ui_textf_colored(right ? t.success : t.danger, "%s", icon(right ? Icon::check : Icon::close));
        ImGui::SameLine();
        // A server exam's questions are in run_store, not in the app's own Store, so the stem has
        // to be looked up there.
        const std::string stem = quizui_handed_in_stem(st.run_store, json_get_string(e, "q"));
        ui_textf_wrapped("%d. %s", n, stem.c_str());
        ImGui::Indent(ui_em(1.6f));
        ImGui::PushStyleColor(ImGuiCol_Text, t.text_muted);
        const std::string answer = json_get_string(e, "answer");
        ui_textf_wrapped("Answer: %s", answer.c_str());
        const std::string explanation = json_get_string(e, "explanation");
        if (!explanation.empty()) quizui_wrapped_text(explanation);
        ImGui::PopStyleColor();
        ImGui::Unindent(ui_em(1.6f));
      }
    } else if (!x.is_null()) {
      ui_muted_textf("%s", "The answers will be shown when the exam's setter allows it.");
    }
  }
  ui_card_end();
}

}  // namespace

void quizui_results_page(App& app, QuizScreenState& st) {
  if (st.run_server_exam) return hand_in_form(app, st);
  ordinary_form(app, st);
}

std::string quizui_option_label(const Question& q, const QuizItem& item, int32_t option) {
  return quiz_shown_option(q, item, option);
}

// Drops a capital letter, ")" and space at the start of the text or right after "; ", so "A)
// Paris; C) Rome" becomes "Paris; Rome". A letter elsewhere stays, and so does a prefix with
// nothing after it.
std::string quizui_strip_option_letters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const bool at_start = i == 0 || (i >= 2 && text[i - 2] == ';' && text[i - 1] == ' ');
    if (at_start && i + 3 < text.size() && text[i] >= 'A' && text[i] <= 'Z' && text[i + 1] == ')' &&
        text[i + 2] == ' ') {
      // Two here and one from the loop's own step pass over the three characters of the prefix.
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string quizui_answer_text(const Question& q, const QuizItem& item, const StoredAnswer& a) {
  return quiz_shown_answer(q, item, a);
}

// At most two decimals without trailing zeros: 2.50 gives "2.5" and 3.00 gives "3". The two
// decimals are always printed first, so the trimming of zeros stops at the point and 100 stays
// "100".
std::string quizui_points_text(double points) {
  if (!std::isfinite(points)) return "0";
  char buf[64];
  // The clamp bounds the number of digits, so the text always fits the buffer.
  std::snprintf(buf, sizeof buf, "%.2f", std::clamp(points, -1e15, 1e15));
  std::string out = buf;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  // A tiny negative such as -0.001 prints as "-0.00" and is trimmed to "-0".
  return out == "-0" ? "0" : out;
}

// The percentage of the latest other attempt at the same bank that isn't later than this one, or
// -1 when there is none. A run over several banks, or one without a stored attempt, has nothing to
// compare with.
int32_t quizui_previous_attempt_pct(Store& s, const QuizSession& session, const QuizResult& r) {
  if (session.options.bank_ids.size() != 1 || r.attempt_id.empty()) return -1;
  const json* self = store_get(s, "attempts", r.attempt_id);
  if (!self) return -1;
  const std::string bank = json_get_string(*self, "bank_id");
  if (bank.empty()) return -1;
  const int64_t at = json_get_int64(*self, "at", 0);
  const json* prior = nullptr;
  int64_t prior_at = 0;
  store_for_each_live(s, "attempts", [&](const json& a) {
    if (&a == self || json_get_string(a, "bank_id") != bank) return;
    const int64_t when = json_get_int64(a, "at", 0);
    // With this attempt at 100 and others at 40, 90 and 120, the 120 is passed over and 90 wins
    // over 40 in whichever order they come. Of two at the same time, the one visited last is kept.
    if (when > at || (prior && when < prior_at)) return;
    prior = &a;
    prior_at = when;
  });
  return prior ? quizui_attempt_pct(*prior) : -1;
}

std::string quizui_minutes_text(int64_t ms) {
  // Rounded to the nearest minute on whole seconds: 29 s gives 0, 30 s gives 1, 89 s gives 1 and
  // 90 s gives 2. A negative time counts as 0.
  const int64_t minutes = (std::max<int64_t>(ms, 0) / 1000 + 30) / 60;
  if (minutes <= 0) return tr_string("Under a minute.");
  return tr_count(static_cast<int>(std::min<int64_t>(minutes, 1000000000)), "%d minute.", "%d minutes.");
}

std::string quizui_results_summary(Store& s, const QuizSession& session, const QuizResult& r) {
  const int32_t p = quizui_round_whole(r.pct);
  const int32_t last = quizui_previous_attempt_pct(s, session, r);
  char buf[128];
  if (last < 0) {
    std::snprintf(buf, sizeof buf, "%d%%.", p);
  } else {
    // The comparison uses the rounded score that is printed, so 79.6 after 80 reads as the same
    // and not as a drop.
    const char* format = p > last   ? "%d%%, up from %d%% last time."
                         : p < last ? "%d%%, down from %d%% last time."
                                    : "%d%%, the same as %d%% last time.";
    std::snprintf(buf, sizeof buf, format, p, last);
  }
  return tr_string(buf) + " " + quizui_minutes_text(r.ms);
}

// The two marking schemes show the points even when they equal the count of right answers; under
// plain marking they show only when part marks make a difference. 7 right with 7.5 points of 10
// gives "7.5 of 10 points (part marks)".
std::string quizui_points_line(const QuizResult& r, const MarkingOptions& marking) {
  const char* suffix = nullptr;
  if (marking.negative > 0) {
    suffix = marking.cbm ? " (certainty-based)" : " (negative marking)";
  } else if (marking.cbm) {
    // The small tolerance keeps rounding errors in summed fractions from passing for part marks.
    suffix = " (certainty-based)";
  } else if (std::fabs(r.points - r.correct) > 1e-9) {
    suffix = " (part marks)";
  }
  if (!suffix) return {};
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s of %s points%s", quizui_points_text(r.points).c_str(),
                quizui_points_text(r.max).c_str(), suffix);
  return buf;
}

std::vector<QuizTopicRow> quizui_topic_rows(const QuizResult& r) {
  std::vector<QuizTopicRow> rows;
  rows.reserve(r.topics.size());
  for (const auto& [tag, total] : r.topics)
    rows.push_back({tag, total.count > 0 ? total.total / total.count : 0.0, total.total, total.count});
  // Weakest topic first; the stable sort leaves topics with equal averages in the order of the
  // result. A topic with a count of 0 has the average 0, which avoids a division by zero.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const QuizTopicRow& a, const QuizTopicRow& b) { return a.average < b.average; });
  return rows;
}

// Builds both lists in the order of the run. It makes a Question for each marked item, which is
// why results_view keeps the outcome between frames.
QuizResultRows quizui_result_rows(Store& s, const QuizSession& session) {
  QuizResultRows rows;
  const std::string you = tr_string("You:");
  const std::string answer_label = tr_string("Answer:");
  const std::string no_answer = tr_string("no answer");
  for (size_t i = 0; i < session.items.size(); ++i) {
    const QuizItem& item = session.items[i];
    if (!is_mistake(item) && !is_right(item)) continue;
    const Question q = quiz_item_question(session, s, i);
    QuizResultRow row;
    // The place in the session, not in the list: the rows skip items, and the review opens by this
    // index.
    row.item = i;
    row.stem = text_one_line(q.stem, 110);
    if (is_right(item)) {
      rows.right.push_back(std::move(row));
      continue;
    }
    // An unanswered item is 0 whatever its mark; an answered one is 1 with any credit and 2 with
    // none.
    row.state = !item.answer.answered ? 0 : item.mark.fraction > 0 ? 1 : 2;
    std::string given = no_answer;
    if (item.answer.answered)
      given = text_one_line(quizui_strip_option_letters(quizui_answer_text(q, item, item.answer)), 80);
    const std::string right = text_one_line(quizui_strip_option_letters(quiz_shown_right_answer(q, item)), 80);
    // Reads like "You: Paris. Answer: Rome"; the option letters were taken off both texts above.
    row.line = you + " " + given + ". " + answer_label + " " + right;
    rows.mistakes.push_back(std::move(row));
  }
  return rows;
}

// Counts only the questions for which quiz_mistakes_to_cards returned something, so the number in
// the toast can be lower than the number of mistakes.
std::string quizui_cards_of_mistakes(Store& s, const std::vector<std::string>& question_ids, int day) {
  int made = 0;
  for (const std::string& id : question_ids)
    if (!quiz_mistakes_to_cards(s, id, day, "").empty()) ++made;
  return std::to_string(made) + " flashcards in the deck \"Quiz mistakes\".";
}

// Carries the totals of the run but no questions or answers. The bank is empty unless the run drew
// on exactly one.
json quizui_share_payload(const QuizSession& session, const QuizResult& r) {
  const std::vector<std::string>& banks = session.options.bank_ids;
  return json{{"bank", banks.size() == 1 ? banks.front() : std::string()},
              {"correct", r.correct},
              {"pct", r.pct},
              {"questions", r.questions}};
}

// A question that isn't in the exam's store, or has an empty stem, shows as "Question", so that
// its numbered row still has a text.
std::string quizui_handed_in_stem(Store& exam_store, std::string_view question_id) {
  const json* rec = store_get(exam_store, "questions", question_id);
  const std::string stem = rec ? text_one_line(json_get_string(*rec, "stem"), 300) : std::string();
  return stem.empty() ? "Question" : stem;
}
