// Page 3: the running quiz, one question at a time, in practice or exam mode,
// with its clocks, the exam palette, the hand-in and the toolbar after a
// practice answer is checked.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "ai/material/questions.h"
#include "core/text.h"
#include "core/timeid.h"
#include "quiz/mistakes.h"
#include "quiz/screens/quiz_run.h"
#include "ui/cards.h"
#include "ui/focus.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/rtl_mirror.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

// Glyphs without a named icon.
constexpr const char* kUnflagGlyph = "\xee\x8a\x92";  // U+E292

// What the report popup keeps between openings, for the whole program.
std::string report_text;

// The arrow that points forward in the reading direction.
const char* next_arrow() { return icon_in(Icon::back_arrow, !rtl_is_mirroring()); }

// The result points into buf and lasts only until buf is written again, so each label must be
// drawn before the next is built. Text beyond 127 bytes is cut.
const char* glyph_text(char (&buf)[128], const char* glyph, const char* text) {
  std::snprintf(buf, sizeof buf, "%s  %s", glyph, text);
  return buf;
}

void toast(App& app, const std::string& text, bool error) { app_show_toast(app.toasts, text, error, app.app_time); }

// Where a run that stores nothing goes back to.
void leave_run(QuizScreenState& st, int32_t page) {
  // Drops the session with all its answers. quizui_run_page sees the empty item list and draws no
  // popups for the rest of the frame.
  st.run_session = QuizSession{};
  quizui_set_page(st, page);
}

int32_t bank_or_list(const QuizScreenState& st) { return st.bank_id.empty() ? kQuizBankList : kQuizBankPage; }

// Enter counts only when no text field has the keyboard and no popup is open, so an Enter in the
// report popup doesn't also move the quiz on.
bool enter_pressed() {
  return !ImGui::GetIO().WantTextInput && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup) &&
         (ui_page_key_pressed(ImGuiKey_Enter) || ui_page_key_pressed(ImGuiKey_KeypadEnter));
}

// Asks for the hand-in confirmation with the count of unanswered items.
void ask_hand_in(QuizScreenState& st) {
  // Kept first, so the question on show is counted as it stands now. With 10 items and 7 answered
  // the message says 3 unanswered.
  quizui_run_keep_answer(st);
  int32_t unanswered = 0;
  for (const QuizItem& item : st.run_session.items) unanswered += item.answer.answered ? 0 : 1;
  ui_confirm_request("qz_submit");
  // Cleared so that the popup is requested once, not again in every frame.
  st.run_hand_in = false;
  if (unanswered > 0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "Hand in with %d unanswered?", unanswered);
    st.run_message = buf;
  } else {
    st.run_message = "Hand in your answers?";
  }
}

// Next question, or the hand-in after the last.
void next_or_hand_in(App& app, QuizScreenState& st) {
  // With 5 items, index 3 moves on to index 4, and index 4 hands in.
  if (st.run_index + 1 < st.run_session.items.size()) quizui_run_go_to(st, st.run_index + 1);
  else quizui_hand_in(app, st);
}

// Clicks on Back and Next are collected while drawing and acted on at the end, since
// quizui_run_go_to changes the run_index that the rest of the row is drawn from.
void exam_buttons(QuizScreenState& st, bool enter) {
  const size_t n = st.run_session.items.size();
  const bool last = st.run_index + 1 >= n;
  const ImVec2 size(ui_em(8), ui_em(2.3f));
  char buf[128];
  // Disabling Back on the first question also keeps run_index - 1 below from wrapping round, as
  // the index is unsigned.
  ImGui::BeginDisabled(st.run_index == 0);
  const bool back = ui_secondary_button(glyph_text(buf, icon(Icon::back_arrow), "Back"), size);
  ImGui::EndDisabled();
  ImGui::SameLine();
  bool next;
  if (last) {
    next = ui_primary_button(glyph_text(buf, icon(Icon::flag), "Hand in"), size);
  } else {
    std::snprintf(buf, sizeof buf, "%s  %s", "Next", next_arrow());
    next = ui_primary_button(buf, size);
  }
  ui_focus_main_action();
  ImGui::SameLine();
  QuizItem& item = st.run_session.items[st.run_index];
  const char* flag = item.flagged ? glyph_text(buf, kUnflagGlyph, "Unflag") : glyph_text(buf, icon(Icon::flag), "Flag");
  // Changes the session's item only. The practice toolbar goes through quizui_run_toggle_flag,
  // which also writes the question's record.
  if (ui_secondary_button(flag, ImVec2(0, ui_em(2.3f)))) item.flagged = !item.flagged;
  if (!last) {
    ImGui::SameLine();
    if (ui_ghost_button("Hand in now")) st.run_hand_in = true;
  }
  // Back wins if Enter arrives in the same frame, so one key press can't move both ways.
  if (back) {
    quizui_run_go_to(st, st.run_index - 1);
  } else if (next || enter) {
    if (last) st.run_hand_in = true;
    else quizui_run_go_to(st, st.run_index + 1);
  }
  if (st.run_hand_in) ask_hand_in(st);
}

// Has two states: before the check it offers Check and Skip, afterwards Next and the tools.
// run_checked switches between them, and quizui_run_go_to resets it for the next question.
void practice_buttons(App& app, QuizScreenState& st, const Question& q, bool enter) {
  char buf[128];
  const bool last = st.run_index + 1 >= st.run_session.items.size();
  const float h = ui_em(2.6f);
  if (!st.run_checked) {
    const float w = ui_is_narrow() ? ImGui::GetContentRegionAvail().x - ui_em(5) : ui_em(11);
    ImGui::BeginDisabled(!st.run_answer.answered);
    const bool check = ui_primary_button(glyph_text(buf, icon(Icon::check), "Check answer"), ImVec2(w, h));
    ui_focus_main_action();
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ui_ghost_button("Skip", ImVec2(0, h))) {
      // Blanked before moving on, because the move keeps the working answer and would otherwise
      // store what was just skipped.
      st.run_answer = quizui_blank_answer(q, st.run_session.items[st.run_index]);
      return next_or_hand_in(app, st);
    }
    // Enter doesn't pass through the disabled button, so the answer is tested again here.
    if ((check || enter) && st.run_answer.answered) {
      // A conf of 0 means no level was picked. Under cbm marking it becomes 1, Guessing, before
      // the answer is kept and marked.
      if (st.run_session.options.marking.cbm && st.run_answer.conf == 0) st.run_answer.conf = 1;
      // The order matters: the answer is copied into the session, marked there, and only then is
      // run_checked set. Set earlier, it would make quizui_run_keep_answer overwrite the working
      // answer with the old kept one.
      quizui_run_keep_answer(st);
      quiz_mark_item(st.run_session, quizui_run_store(app, st), st.run_index);
      st.run_checked = true;
      ui_focus_request();  // on Next
    }
    return;
  }

  const QuizItem& item = st.run_session.items[st.run_index];
  // A negative self means the student hasn't marked this answer yet. Until then Next is disabled,
  // and Enter is held back separately below.
  const bool waiting = item.mark.needs_self_mark && item.answer.self < 0;
  ImGui::BeginDisabled(waiting);
  bool next;
  if (last) {
    next = ui_primary_button(glyph_text(buf, icon(Icon::flag), "Finish"), ImVec2(ui_em(9), h));
  } else {
    next = ui_primary_button(glyph_text(buf, next_arrow(), "Next"), ImVec2(ui_em(9), h));
  }
  ui_focus_main_action();
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ui_tool_button(icon(Icon::explain), "Explain with AI"))
    assistant_ask_and_show(app, aigen_explain_question_prompt(quizui_run_store(app, st), q, item, item.answer));
  ImGui::SameLine();
  if (ui_tool_button(icon(Icon::cards), "Make a flashcard of it")) quizui_run_make_card(app, st);
  ImGui::SameLine();
  if (ui_tool_button(icon(Icon::flag), "Flag it", item.flagged)) quizui_run_toggle_flag(st, quizui_run_store(app, st));
  ImGui::SameLine();
  if (ui_tool_button(icon(Icon::warning), "Report a problem with it")) ImGui::OpenPopup("report");
  if (next || (enter && !waiting)) next_or_hand_in(app, st);
}

// Closing the popup without saving leaves the text in report_text, so it is there at the next
// opening. quizui_run_save_report clears it once it is stored.
void report_popup(App& app, QuizScreenState& st) {
  if (!ImGui::BeginPopup("report")) return;
  ImGui::TextUnformatted("What's wrong with it?");
  // Only in the frame the popup appears. Asked for in each frame, the focus could never leave the
  // field.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(ui_em(20));
  const bool enter = ui_input_string("##why", nullptr, report_text, ImGuiInputTextFlags_EnterReturnsTrue);
  const bool save = ui_primary_button("Save");
  // A report of nothing but blanks is not accepted, and the popup stays open.
  if ((enter || save) && !text_trim(report_text).empty()) {
    const std::vector<QuizItem>& items = st.run_session.items;
    if (st.run_index < items.size()) quizui_run_save_report(quizui_run_store(app, st), items[st.run_index].question_id, report_text);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// Steps 2 to 18 of the page; returns early where the frame ends.
void draw_run(App& app, QuizScreenState& st) {
  const ThemeColors& t = ui_theme();
  QuizSession& session = st.run_session;
  const QuizOptions& options = session.options;
  const size_t n = session.items.size();
  const bool exam = options.exam;
  // Needs at least one item, or n - 1 would wrap round. quizui_run_page turns empty sessions away
  // before calling this.
  st.run_index = std::min(st.run_index, n - 1);
  Store& store = quizui_run_store(app, st);
  const Question q = quiz_item_question(session, store, st.run_index);
  const int64_t now = time_now_ms();
  // First frame of a question: the working answer is taken from the kept one, or made blank, and
  // its clock starts. run_loaded stays false until the card is reached, so a return before that
  // loads it again next frame.
  if (!st.run_loaded) {
    const QuizItem& item = session.items[st.run_index];
    st.run_answer = item.answer.answered ? item.answer : quizui_blank_answer(q, item);
    st.run_shown_at = now;
  }

  // Stopping a practice run acts at once. Leaving an exam only requests the popup, which
  // quizui_run_page draws after this function.
  if (quizui_back_button(exam ? "Leave" : "Stop")) {
    if (exam) ui_confirm_request("qz_leave");
    else return quizui_run_stop(app, st);
  }

  ui_muted_textf("%s", st.run_title.c_str());
  const size_t answered = quizui_run_answered(st);

  ui_push_font(2, 1.18f);
  ui_textf("Question %d of %d", static_cast<int>(st.run_index + 1), static_cast<int>(n));
  ui_pop_font();
  const int32_t left = quiz_seconds_left(session, now);
  // A clock on show needs a frame as each of its seconds ends, and no more.
  auto next_second = [&](int64_t since_ms) {
    // If 12,300 ms have passed since since_ms, the next second ends in 700 ms, so a frame is asked
    // for in 0.705 s. The extra 5 ms puts it just past the change, so the new number is the one
    // drawn.
    app_frame_due(app, app.app_time + static_cast<double>(1000 - (now - since_ms) % 1000) / 1000.0 + 0.005);
  };
  if (left >= 0) next_second(session.started_ms);
  if (options.seconds_each > 0 && !st.run_checked) next_second(st.run_shown_at);
  // A negative value shows no clock and asks for no frames.
  if (left >= 0) {
    ImGui::SameLine(0, 0);
    // The colour changes once less than five minutes remain: 300 is still muted, 299 is a warning.
    ui_textf_colored(left <= 299 ? t.warning : t.text_muted, "   %s %s left", icon(Icon::focus),
                     quizui_time_text(left).c_str());
  }
  if (options.seconds_each > 0 && !st.run_checked) {
    const int32_t this_one = quizui_question_seconds_left(st, now);
    ImGui::SameLine(0, 0);
    ui_textf_colored(this_one <= 9 ? t.warning : t.text_muted, "   this one: %d s", std::max(this_one, 0));
    if (this_one < 1) {
      toast(app, "Too slow for that one - it counts as not answered.", true);
      // The blank replaces whatever was being entered, so the move to the next question doesn't
      // keep a late answer.
      st.run_answer = quizui_blank_answer(q, session.items[st.run_index]);
      return next_or_hand_in(app, st);
    }
  }
  if (exam) {
    ImGui::SameLine(0, 0);
    ui_textf_colored(t.text_muted, "   %d answered", static_cast<int>(answered));
  }
  // The question on show counts only once checked: on question 3 of 10 the bar stands at 2/10
  // before the check and 3/10 after it.
  const size_t done = st.run_checked ? st.run_index + 1 : st.run_index;
  ui_progress_bar(static_cast<float>(done) / static_cast<float>(n), nullptr, ui_em(0.35f), &t.accent);

  // The whole quiz's time: handed in once; a hand-in that couldn't go
  // leaves the answers and the buttons to the student.
  if (options.time_limit > 0 && left <= 0 && !st.run_time_up) {
    // Set before the hand-in, so a failed one isn't tried again in every following frame.
    st.run_time_up = true;
    toast(app, "Time's up - your answers are handed in.", false);
    return quizui_hand_in(app, st);
  }

  if (exam) {
    const int32_t go = quizui_run_palette(st, st.run_index);
    // The frame ends here because q still belongs to the question being left. The next frame loads
    // the chosen one.
    if (go >= 0) return quizui_run_go_to(st, static_cast<size_t>(go));
  }

  const float avail = ImGui::GetContentRegionAvail().x;
  const float w = std::min(ui_em(46), avail);
  // Centres a column of at most 46 em: with 60 em available it starts 7 em in, and a narrower
  // window is filled from its left edge.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - w) / 2));
  // From here to EndGroup nothing may return early, since the group, the item width and the wrap
  // position are closed at the bottom. The returns above all come before this line.
  ImGui::BeginGroup();
  ImGui::PushItemWidth(w);
  // The wrap position is measured in the window's own coordinates, so the column's start is added
  // to its width.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);

  const QuizItem& item = session.items[st.run_index];
  if (!q.case_id.empty()) {
    if (const json* c = store_get(store, "cases", q.case_id)) {
      if (ui_card_begin("case", ImVec2(w, 0))) {
        ui_section_label("Case");
        quizui_wrapped_text(json_get_string(*c, "text"));
      }
      ui_card_end();
    }
  }
  bool widgets_enter = false;
  if (ui_card_begin("question", ImVec2(w, 0))) {
    const std::string instruction = question_kind_instruction(q.type);
    if (!instruction.empty()) ui_section_label(instruction.c_str());
    if (q.type == "emq" && !q.theme.empty()) ui_muted_textf("Theme: %s", q.theme.c_str());
    ui_push_font(1, 1.15f);
    quizui_wrapped_text(q.stem);
    ui_pop_font();
    ImGui::Spacing();
    // The widgets edit st.run_answer, not the item. The session sees the change when
    // quizui_run_keep_answer copies it over.
    widgets_enter = quizui_answer_widgets(st, q, item, st.run_checked);
    st.run_loaded = true;
    if (st.run_checked) {
      ImGui::Spacing();
      ImGui::Separator();
      ImGui::Spacing();
      quizui_answer_feedback(app, st, store, q, item);
    }
  } else {
    // Set even when the card's content isn't drawn. Otherwise the next frame would load the answer
    // again and restart the question's clock.
    st.run_loaded = true;
  }
  ui_card_end();

  if (options.confidence && !st.run_checked) {
    ui_muted_textf("%s", options.marking.cbm ? "How sure? (guessing +1/0, unsure +2/-2, sure +3/-6)"
                                             : "How sure are you?");
    static const char* const kLevels[] = {"Guessing", "Unsure", "Sure"};
    // conf runs from 1 to 3 with 0 for none, while the control counts from 0. No choice becomes
    // -1, and picking Sure gives 2, stored as 3.
    int level = st.run_answer.conf - 1;
    if (ui_segmented("conf", kLevels, 3, &level)) st.run_answer.conf = level + 1;
  }

  // enter_pressed ignores Enter while a text field has the keyboard, so the widgets report theirs
  // separately.
  const bool enter = enter_pressed() || widgets_enter;
  // The buttons come last because they can change run_index or end the run, while q and item above
  // still describe the question drawn in this frame.
  ui_pinned_begin("buttons");
  if (exam) exam_buttons(st, enter);
  else practice_buttons(app, st, q, enter);
  ui_pinned_end();

  ImGui::PopTextWrapPos();
  ImGui::PopItemWidth();
  ImGui::EndGroup();
}

}  // namespace

// Chooses what to show: a session with no items or already finished goes to the bank list,
// self-marking has its own page, and otherwise the current question is drawn, followed by the
// popups it may have requested.
void quizui_run_page(App& app, QuizScreenState& st) {
  // Called ahead of the returns below, so it also runs while the self-marking page is on show.
  quizui_poll_ai_mark(app, st);
  if (st.run_session.items.empty() || st.run_session.finished) return quizui_set_page(st, kQuizBankList);
  if (st.run_self_marking) return quizui_self_marking_page(app, st);

  draw_run(app, st);
  // draw_run may have handed in or dropped the session, and the popups then have no run to act on.
  if (st.page != kQuizRun || st.run_session.items.empty()) return;

  // Drawn every frame; each opens only when asked for.
  const char* leave = st.run_server_exam ? "Leave without handing in? The clock keeps running on the server."
                                         : "Stop without handing in? Your answers won't be saved.";
  if (ui_confirm_popup("qz_leave", leave, "Leave")) return quizui_run_leave(app, st);
  // quizui_run_go_to clears run_message, so a plain question stands in when there is no count to
  // show.
  const char* submit = st.run_message.empty() ? "Hand in your answers?" : st.run_message.c_str();
  if (ui_confirm_popup("qz_submit", submit, "Hand in")) {
    st.run_message.clear();
    return quizui_hand_in(app, st);
  }
  report_popup(app, st);
}

// Adds the time spent and copies the working answer into the session. It must run before run_index
// changes or the answers are counted or sent, which is why moving, stopping and handing in all
// start with it.
void quizui_run_keep_answer(QuizScreenState& st) {
  std::vector<QuizItem>& items = st.run_session.items;
  // Right after a move run_answer still holds the previous question's answer. Until run_loaded is
  // set it must not be written to the new item.
  if (!st.run_loaded || st.run_index >= items.size()) return;
  const int64_t now = time_now_ms();
  QuizItem& item = items[st.run_index];
  // Restarting run_shown_at keeps repeated calls from counting time twice: shown at 1000, a call
  // at 4000 adds 3000 and one at 4500 adds only 500. The max ignores a clock that has stepped
  // back.
  item.ms += std::max<int64_t>(0, now - st.run_shown_at);
  st.run_shown_at = now;
  // Once checked the kept answer is the one that counts: a self-mark is
  // written there, and the working copy is locked.
  if (st.run_checked) {
    st.run_answer = item.answer;
    return;
  }
  // Blank over blank is skipped, but a blank does replace an answer kept earlier, so clearing an
  // answer takes effect.
  if (st.run_answer.answered || item.answer.answered) quiz_set_answer(st.run_session, st.run_index, st.run_answer);
}

// Keeps the answer under the old index first, then resets the state of the question. Clearing
// run_loaded makes draw_run load the new item's answer in the next frame. An index past the end is
// held to the last item.
void quizui_run_go_to(QuizScreenState& st, size_t index) {
  quizui_run_keep_answer(st);
  const size_t n = st.run_session.items.size();
  st.run_index = n == 0 ? 0 : std::min(index, n - 1);
  st.run_loaded = false;
  st.run_checked = false;
  st.run_message.clear();
}

// Returns the index of the clicked question, or -1 for none, and leaves the move to the caller.
int32_t quizui_run_palette(QuizScreenState& st, size_t current) {
  const std::vector<QuizItem>& items = st.run_session.items;
  if (items.empty()) return -1;
  const ThemeColors& t = ui_theme();
  const float fh = ImGui::GetFrameHeight();
  const float bw = 1.15f * fh;
  const float gap = ui_em(0.25f);
  const float avail = std::max(ImGui::GetContentRegionAvail().x, bw);
  // The last button in a row needs no gap after it, so one gap is added to the width: 400 wide
  // with buttons of 36 and gaps of 4 gives 404 / 40, or 10 per row. Rows are rounded up, so 95
  // items take 10.
  const size_t per_row = std::max<size_t>(1, static_cast<size_t>((avail + gap) / (bw + gap)));
  const size_t rows = (items.size() + per_row - 1) / per_row;

  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, ImGui::GetStyle().FramePadding.y));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(gap, gap));
  int32_t clicked = -1;
  // A long quiz has thousands of numbers: only the rows in view are drawn.
  ImGuiListClipper clipper;
  // The row height must match what is drawn, a button plus the vertical spacing pushed above, or
  // the clipper would pick the wrong rows.
  clipper.Begin(static_cast<int>(rows), fh + gap);
  while (clipper.Step()) {
    for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
      const size_t first = static_cast<size_t>(r) * per_row;
      for (size_t i = first; i < std::min(first + per_row, items.size()); ++i) {
        if (i > first) ImGui::SameLine(0, gap);
        // The current question is judged by its working answer, which the session may not have
        // yet, so its colour follows the student's input at once.
        const bool answered = i == st.run_index ? st.run_answer.answered : items[i].answer.answered;
        // A flag outranks an answer: a flagged question keeps the warning colour once answered.
        const ImVec4 c = items[i].flagged ? t.warning : answered ? t.success : t.text_faint;
        const bool shown = i == current;
        ImGui::PushStyleColor(ImGuiCol_Button, shown ? t.accent_tint : ui_with_alpha(c, 0.14f));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, shown ? t.accent_tint : ui_with_alpha(c, 0.24f));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, shown ? t.accent_tint : ui_with_alpha(c, 0.34f));
        ImGui::PushStyleColor(ImGuiCol_Border, shown ? t.accent : ui_with_alpha(c, 0.5f));
        ImGui::PushStyleColor(ImGuiCol_Text, shown ? t.accent : t.text);
        char label[24];
        std::snprintf(label, sizeof label, "%zu", i + 1);
        if (ImGui::Button(label, ImVec2(bw, fh)) && !shown) clicked = static_cast<int32_t>(i);
        ImGui::PopStyleColor(5);
      }
    }
  }
  clipper.End();
  ImGui::PopStyleVar(3);
  return clicked;
}

// A server exam is only sent. A local exam is marked here, with a detour if answers need
// self-marking, and then finished. Practice goes straight to the finish.
void quizui_hand_in(App& app, QuizScreenState& st) {
  quizui_run_keep_answer(st);
  QuizSession& session = st.run_session;
  if (st.run_server_exam) {
    json responses = json::array();
    // Unanswered items are sent too, so there is one response for each item, in session order.
    for (const QuizItem& item : session.items)
      responses.push_back({{"q", item.question_id}, {"r", answer_to_json(item.answer)}});
    const json body = {{"code", st.run_exam_code}, {"responses", std::move(responses)}};
    // If the request doesn't go out, the page stays on the run with the answers still in the
    // session.
    if (quizui_server_request(app, st, "submit", "exams/submit", body)) {
      // Emptied so the results page doesn't start with the reply to an earlier exam.
      st.exam_reply = json();
      quizui_set_page(st, kQuizResults);
    }
    return;
  }
  // All answered items are marked before any is searched for, so the return below leaves none
  // unmarked. The first one waiting for a self-mark opens that page. A later call finds
  // run_self_marking set, skips this block and finishes.
  if (session.options.exam && !st.run_self_marking) {
    for (size_t i = 0; i < session.items.size(); ++i)
      if (session.items[i].answer.answered) quiz_mark_item(session, app.store, i);
    for (size_t i = 0; i < session.items.size(); ++i) {
      const QuizItem& item = session.items[i];
      if (item.answer.answered && item.mark.needs_self_mark && item.answer.self < 0) {
        st.run_self_marking = true;
        st.run_self_index = i;
        return;
      }
    }
  }
  st.run_self_marking = false;
  QuizResult result;
  quiz_finish(result, session, app.store, app.today);
  st.run_result = std::move(result);
  // Opens the results themselves, not an item left under review from an earlier quiz.
  st.review_index = -1;
  app_save_data(app);
  quizui_set_page(st, kQuizResults);
}

int32_t quizui_question_seconds_left(const QuizScreenState& st, int64_t now_ms) {
  const std::vector<QuizItem>& items = st.run_session.items;
  const int64_t spent = st.run_index < items.size() ? items[st.run_index].ms : 0;
  // Time from earlier visits counts too: with 30 seconds each, 12,000 ms kept and 5,500 ms on
  // show, 17 whole seconds are gone and 13 remain. Past the limit the result turns negative, and
  // the clamp keeps the narrowing cast in range.
  const int64_t left = st.run_session.options.seconds_each - (now_ms - st.run_shown_at + spent) / 1000;
  return static_cast<int32_t>(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
}

// A server exam has its own store. Looking up or changing the questions of a run must go through
// here, or the wrong store is used.
Store& quizui_run_store(App& app, QuizScreenState& st) { return st.run_server_exam ? st.run_store : app.store; }

size_t quizui_run_answered(const QuizScreenState& st) {
  const std::vector<QuizItem>& items = st.run_session.items;
  size_t n = 0;
  // The question on show is counted from the working answer, which may be newer than the
  // session's.
  for (size_t i = 0; i < items.size(); ++i) n += (i == st.run_index ? st.run_answer : items[i].answer).answered;
  return n;
}

// One answered item is enough to hand the run in and get results. With none, the session is
// dropped and nothing is stored.
void quizui_run_stop(App& app, QuizScreenState& st) {
  quizui_run_keep_answer(st);
  for (const QuizItem& item : st.run_session.items)
    if (item.answer.answered) return quizui_hand_in(app, st);
  leave_run(st, bank_or_list(st));
}

// Drops the answers without handing in, whatever was answered, then returns to the exams page or
// to the bank the run came from.
void quizui_run_leave(App&, QuizScreenState& st) {
  leave_run(st, st.run_server_exam ? kQuizExams : bank_or_list(st));
}

void quizui_run_make_card(App& app, QuizScreenState& st) {
  if (st.run_index >= st.run_session.items.size()) return;
  const std::string& id = st.run_session.items[st.run_index].question_id;
  // The toast appears only if the call reports something, so a click that adds no card stays
  // silent.
  if (!quiz_mistakes_to_cards(app.store, id, app.today, "").empty())
    toast(app, "Added to the deck \"Quiz mistakes\".", false);
}

// The session's flag flips even if the question is no longer in the store. Otherwise the record
// gets the same value, so the two agree afterwards.
void quizui_run_toggle_flag(QuizScreenState& st, Store& store) {
  if (st.run_index >= st.run_session.items.size()) return;
  QuizItem& item = st.run_session.items[st.run_index];
  item.flagged = !item.flagged;
  if (json* record = store_get(store, "questions", item.question_id)) {
    (*record)["flagged"] = item.flagged;
    store_touch(store, "questions", item.question_id);
  }
}

// Returns false for blank text or a question not in the store, and leaves text as it was, so the
// wording isn't lost. Only a stored report clears it.
bool quizui_run_save_report(Store& store, std::string_view question_id, std::string& text) {
  const std::string trimmed = text_trim(text);
  json* record = trimmed.empty() ? nullptr : store_get(store, "questions", question_id);
  if (!record) return false;
  (*record)["report"] = trimmed;
  store_touch(store, "questions", question_id);
  text.clear();
  return true;
}
