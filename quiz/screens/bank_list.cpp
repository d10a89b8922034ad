/*
 * Draws the list of quizzes as an indented tree, with its header actions, row menus and the
 * dialogs that create, rename and delete a bank, in Dear ImGui's immediate mode. The page function
 * walks st.banks and hands a running index to the row function, which moves it past what it drew
 * or skipped. Nesting is read from names such as "Parent::Child", so a bank has to be followed
 * directly by the banks inside it. Buttons and menu items write to QuizScreenState: a page to go
 * to, or a flag or id that quizui_bank_dialogs picks up. Once st.page has left the list, the page
 * function stops drawing.
 */
#include "quiz/screens/bank_list.h"
#include "quiz/screens/quiz_run.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "core/text.h"
#include "quiz/banks.h"
#include "quiz/pick.h"
#include "quiz/session.h"
#include "ui/cards.h"
#include "ui/focus.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

constexpr const char* kNewQuizDialog = "New quiz";
constexpr const char* kRenameDialog = "Rename quiz";
// Shared key: the bank menu requests the confirmation under it and quizui_bank_dialogs draws the
// popup under it, so both must use the same string.
constexpr const char* kDeleteConfirm = "qz_del_bank";

// True when name lies below parent at whatever depth. "Medicine::Cardiology" is inside "Medicine",
// but "Medicine2" is not, since "::" must follow the prefix. A bank is not inside itself, and
// "Medicine::" with nothing after the colons does not count either.
bool inside(std::string_view name, std::string_view parent) {
  return name.size() > parent.size() + 2 && name.substr(0, parent.size()) == parent &&
         name.substr(parent.size(), 2) == "::";
}

// The index after banks[index], and after every bank inside it when folded.
size_t past_bank(const std::vector<json*>& banks, size_t index, const std::set<std::string>& collapsed) {
  size_t next = index + 1;
  // An unfolded bank hides nothing, so the walk goes on to its neighbour, which may be its first
  // sub-bank.
  if (!collapsed.count(json_get_string(*banks[index], "id"))) return next;
  // The scan stops at the first name that is not inside, which works because sub-banks sit right
  // after their parent. With A, A::B, A::B::C, D and A folded, index 0 gives 3.
  const std::string name = json_get_string(*banks[index], "name");
  while (next < banks.size() && inside(json_get_string(*banks[next], "name"), name)) ++next;
  return next;
}

// An empty filter lets every name through. Callers pass the full name, so a filter of "medicine"
// also keeps "Medicine::Cardiology".
bool shows(std::string_view name, std::string_view filter) {
  return filter.empty() || text_contains_nocase(name, filter);
}

// The New quiz and Rename quiz modals: opened while their flag is set,
// 26 em wide at the most, fitted to their content.
bool name_modal_begin(const char* name, bool& open) {
  // The flag stays set for as long as the modal is up, so OpenPopup is called only when the popup
  // is not open yet; otherwise it would be reopened each frame.
  if (open && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
  // On a small viewport the width gives way, leaving 1.5 em of the work area free.
  const float width = std::min(ui_em(26), ImGui::GetMainViewport()->WorkSize.x - ui_em(1.5f));
  // A height of 0 leaves that axis to the content.
  ImGui::SetNextWindowSize(ImVec2(width, 0));
  return ui_begin_modal(name, &open, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize);
}

// The full-width name field, focused when the modal appears; true on Enter.
bool name_field(const char* id, const char* hint, std::string& text) {
  // Focus is requested on the modal's first frame only; asking each frame would keep pulling it
  // away from the buttons. The call targets the next widget, so it must stay ahead of the input.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(-1);
  return ui_input_string(id, hint, text, ImGuiInputTextFlags_EnterReturnsTrue);
}

// Cancel beside the confirm button; closes the modal when done or cancelled.
void name_modal_end(bool done, bool& open) {
  ImGui::SameLine();
  const bool cancel = ui_secondary_button("Cancel");
  if (cancel) open = false;
  if (done || cancel) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Only records the request; the modal itself is opened by quizui_bank_dialogs. That keeps the
// popup out of the ID scope of the row or menu that asked for it. An empty parent means a
// top-level quiz.
void open_new_quiz(QuizScreenState& st, std::string parent) {
  st.new_quiz_open = true;
  st.new_quiz_parent = std::move(parent);
  st.new_quiz_name.clear();
}

// return_page is stored for the browser as the page it was opened from: the list for the header
// menu, the current page for a bank's menu.
void open_browser(QuizScreenState& st, std::string_view bank_id, int32_t return_page) {
  st.bank_id = std::string(bank_id);
  st.browse_return_page = return_page;
  st.browse_key.assign(1, '\x01');
  quizui_set_page(st, kQuizBrowser);
}

void open_groups(QuizScreenState& st, std::string_view share_bank_id) {
  // The string is built before it is assigned, so the list menu can pass st.share_bank_id itself
  // and keep the last shared bank.
  st.share_bank_id = std::string(share_bank_id);
  st.groups_requested = false;
  quizui_set_page(st, kQuizGroups);
}

// "Review due" and "Mistakes" over every bank; the run page takes over.
void start_all_banks(App& app, QuizScreenState& st, const char* mode, const char* kind, const char* title) {
  QuizOptions options;
  // One empty id, not an empty list: the same blank id that quizui_counts_of takes for the totals
  // on this page.
  options.bank_ids = {std::string()};
  options.mode = mode;
  options.kind = kind;
  options.title = title;
  // The selected bank is dropped only if the run started; after a failed start the state stays as
  // it was.
  if (quizui_start_run(app, st, options)) st.bank_id.clear();
}

// Step 5: the list's More menu.
void draw_list_menu(QuizScreenState& st, bool narrow) {
  // Must be called at the same ID level as the OpenPopup("banks_more") in the page function, or
  // the popup is not found.
  if (!ImGui::BeginPopup("banks_more")) return;
  char buf[256];
  // A narrow header has no room for these three as tool buttons, so they move into the menu; a
  // wide one shows them beside the title.
  if (narrow) {
    if (ImGui::MenuItem(icon_text(buf, Icon::explain, "Questions with AI")))
      quizui_open_make_questions(st, "", kQuizBankList);
    if (ImGui::MenuItem(icon_text(buf, Icon::import_file, "Import"))) quizui_open_import(st, "", kQuizBankList);
    if (ImGui::MenuItem(icon_text(buf, Icon::stats, "Statistics"))) quizui_open_statistics(st, "");
  }
  if (ImGui::MenuItem(icon_text(buf, Icon::find_card, "Browse all questions"))) {
    st.browse_search.clear();
    open_browser(st, "", kQuizBankList);
  }
  if (ImGui::MenuItem(icon_text(buf, Icon::export_file, "Export or print"))) quizui_open_export(st, "", {}, kQuizBankList);
  ImGui::Separator();
  if (ImGui::MenuItem(icon_text(buf, Icon::study_groups, "Dedur groups"))) open_groups(st, st.share_bank_id);
  if (ImGui::MenuItem(icon_text(buf, Icon::set_exam, "Exams (take one by code, ones I set)")))
    quizui_set_page(st, kQuizExams);
  ImGui::EndPopup();
}

// Fills the exam form from the bank's own settings and goes to the exams page with the form open.
// Attempts, answers and closing time start from fixed values instead of the settings.
void set_exam_for_others(App& app, QuizScreenState& st, const std::string& id, const json& bank) {
  st.bank_id = id;
  const ExamSettings settings = exam_settings_read(bank);
  // The count covers the questions of the ids returned for this bank's tree, not just those stored
  // under the bank's own id.
  const std::vector<std::string> tree = quiz_bank_tree_ids(app.store, id);
  const int32_t found = static_cast<int32_t>(store_count(app.store, "questions", [&](const json& q) {
    return std::find(tree.begin(), tree.end(), json_get_string(q, "bank_id")) != tree.end();
  }));
  // The configured number is used only when it is above 0 and below what was found. With 30 found,
  // a setting of 20 gives 20, while 0 or 50 gives 30.
  st.exam_count = settings.exam_questions > 0 && settings.exam_questions < found ? settings.exam_questions : found;
  st.exam_minutes = settings.exam_minutes;
  st.exam_attempts = 1;
  st.exam_show_answers = 0;
  st.exam_close_days = 0;
  st.exam_title = json_get_string(bank, "name");
  st.exam_code.clear();
  st.exam_form_open = true;
  quizui_set_page(st, kQuizExams);
}

}  // namespace

// Returns the indices of the rows the tree would draw, by the same fold and filter rules as
// quizui_bank_row; a change to one must be made in the other. The filter does not unfold anything:
// a match inside a folded bank stays out.
std::vector<size_t> quizui_visible_banks(const std::vector<json*>& banks, const std::set<std::string>& collapsed,
                                         std::string_view filter) {
  std::vector<size_t> rows;
  for (size_t i = 0; i < banks.size(); i = past_bank(banks, i, collapsed))
    if (shows(json_get_string(*banks[i], "name"), filter)) rows.push_back(i);
  return rows;
}

// Looking at the next entry is enough, as sub-banks follow their parent directly. The last bank
// has no next entry and so no children.
bool quizui_bank_has_children(const std::vector<json*>& banks, size_t index) {
  return index + 1 < banks.size() &&
         inside(json_get_string(*banks[index + 1], "name"), json_get_string(*banks[index], "name"));
}

// Returns false for a blank name, which keeps the dialog open; otherwise it closes the dialog, and
// opens the bank if an id came back. A parent of "Medicine" and the name "Cardiology" give
// "Medicine::Cardiology".
bool quizui_create_bank(App& app, QuizScreenState& st) {
  const std::string name = text_trim(st.new_quiz_name);
  // Needed although the Create button is disabled on a blank name, because Enter in the field gets
  // here too.
  if (name.empty()) return false;
  const std::string full = st.new_quiz_parent.empty() ? name : st.new_quiz_parent + "::" + name;
  const std::string id = quiz_bank_find_or_create(app.store, full);
  st.new_quiz_open = false;
  if (!id.empty()) quizui_open_bank(st, id);
  return true;
}

// The name is the full path, so changing "Cardiology" to "Medicine::Cardiology" moves the bank as
// well. A blank name returns false and keeps the dialog open; a refused one shows a toast, yet
// still counts as done and closes it.
bool quizui_rename_bank(App& app, QuizScreenState& st) {
  const std::string name = text_trim(st.rename_name);
  if (name.empty()) return false;
  if (!quiz_bank_rename(app.store, st.rename_bank_id, name))
    app_show_toast(app.toasts, "Can't use that name.", true, app.app_time);
  st.rename_open = false;
  return true;
}

void quizui_delete_bank(App& app, QuizScreenState& st) {
  // The id is copied first because the pending field is cleared before the deletion; a second call
  // then finds it empty and does nothing.
  const std::string id = st.delete_bank_id;
  st.delete_bank_id.clear();
  if (id.empty()) return;
  quiz_bank_delete(app.store, id);
  // If the deleted bank is the selected one, its page would have nothing to show, so the list
  // takes over.
  if (st.bank_id == id) quizui_set_page(st, kQuizBankList);
  app_show_toast(app.toasts, "Quiz deleted", false, app.app_time);
}

// Draws the page from top to bottom each frame. A click can change st.page in the middle of it, so
// the page is checked again after the header, after the Today card and before each row.
void quizui_bank_list_page(App& app, QuizScreenState& st) {
  const ThemeColors& t = ui_theme();
  const ImGuiStyle& style = ImGui::GetStyle();
  const bool narrow = ui_is_narrow();
  const QuizBankCounts all = quizui_counts_of(st, "");
  char buf[256];

  // 1. Header.
  char subtitle[128];
  if (all.due > 0) std::snprintf(subtitle, sizeof subtitle, "%d questions due for review", all.due);
  else std::snprintf(subtitle, sizeof subtitle, "%s", "Practise, sit mock exams and learn from your mistakes");
  ui_page_header(icon(Icon::quizzes), "Quizzes", subtitle);

  // 2-5. The actions, beside the title when they fit.
  char take[128], add[128];
  std::snprintf(take, sizeof take, "%s  %s", icon(Icon::study), "Take a quiz");
  std::snprintf(add, sizeof add, "%s  %s", icon(Icon::add), "New quiz");
  // CalcTextSize measures with the current font, so the labels are measured with font 1 pushed.
  ui_push_font(1, 1.0f);
  // Two buttons with padding on both sides make four paddings.
  const float buttons_w = ImGui::CalcTextSize(take).x + ImGui::CalcTextSize(add).x + 4 * style.FramePadding.x;
  ui_pop_font();
  // The narrow header has just More; the wide one has AI, import, statistics and More. Adding a
  // tool button means raising this number, or the width asked for below is too small.
  const int tools = narrow ? 1 : 4;
  const bool beside =
      ui_header_actions_begin(buttons_w + tools * (ImGui::GetFrameHeight() + style.ItemSpacing.x) + style.ItemSpacing.x);
  // Disabled only when the counts are in and show no questions. Until then a zero may just mean
  // not counted yet, so the button stays usable.
  ImGui::BeginDisabled(st.counts.built && all.questions == 0);
  const bool take_quiz = ui_primary_button(take);
  ui_focus_main_action();
  if (take_quiz) {
    st.start_bank.clear();
    quizui_set_page(st, kQuizStart);
  }
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ui_secondary_button(add)) open_new_quiz(st, "");
  if (!narrow) {
    ImGui::SameLine();
    // The part after "##" is not displayed but goes into the ImGui ID, which gives an icon-only
    // button a readable, distinct one.
    std::snprintf(buf, sizeof buf, "%s##ai", icon(Icon::explain));
    if (ui_tool_button(buf, "Make questions with AI")) quizui_open_make_questions(st, "", kQuizBankList);
    ImGui::SameLine();
    std::snprintf(buf, sizeof buf, "%s##im", icon(Icon::import_file));
    if (ui_tool_button(buf, "Import questions")) quizui_open_import(st, "", kQuizBankList);
    ImGui::SameLine();
    std::snprintf(buf, sizeof buf, "%s##st", icon(Icon::stats));
    if (ui_tool_button(buf, "Statistics and exam readiness")) quizui_open_statistics(st, "");
  }
  ImGui::SameLine();
  std::snprintf(buf, sizeof buf, "%s##more", icon(Icon::more));
  if (ui_tool_button(buf, "More")) ImGui::OpenPopup("banks_more");
  draw_list_menu(st, narrow);
  if (beside) ui_header_actions_end();
  else ImGui::Spacing();
  // A header button or menu item may have switched pages; the rest of the list would otherwise
  // still be drawn and could react to clicks.
  if (st.page != kQuizBankList) return;

  // 6. No bank at all.
  const std::vector<json*>& banks = st.banks;
  if (banks.empty()) {
    if (ui_card_begin("empty")) {
      if (ui_empty_state(icon(Icon::quizzes), "No quizzes yet",
                         "Make a quiz and write questions, import a file (CSV, Aiken, GIFT, Moodle / Canvas QTI...), "
                         "or let the AI write questions from your notes or slides.",
                         "Create a quiz")) {
        open_new_quiz(st, "");
      }
    }
    // Called whether or not ui_card_begin returned true, as with the other cards on this page.
    ui_card_end();
    return;
  }

  // 7. Today's review and mistakes.
  if (all.due > 0 || all.wrong > 0) {
    if (ui_card_begin("today")) {
      ImGui::AlignTextToFramePadding();
      ui_text(icon_text(buf, Icon::review_due, "Today"));
      ImGui::SameLine();
      std::snprintf(buf, sizeof buf, "Review due (%d)", all.due);
      // The card appears when either count is above zero, so the other button can have nothing to
      // start and is greyed out.
      ImGui::BeginDisabled(all.due == 0);
      const bool review = ui_secondary_button(buf);
      ImGui::EndDisabled();
      ImGui::SameLine();
      std::snprintf(buf, sizeof buf, "Mistakes (%d)", all.wrong);
      ImGui::BeginDisabled(all.wrong == 0);
      const bool mistakes = ui_secondary_button(buf);
      ImGui::EndDisabled();
      // The clicks were stored above and are acted on here, after both buttons are drawn and each
      // BeginDisabled has its EndDisabled.
      if (review) start_all_banks(app, st, "due", "review", "Review");
      if (mistakes) start_all_banks(app, st, "wrong", "mistakes", "Mistakes");
    }
    ui_card_end();
    if (st.page != kQuizBankList) return;
  }

  // 8. The filter, from the seventh bank on; with fewer a filter left from
  // before would hide banks with no field to clear it.
  if (banks.size() >= kQuizBankFilterFrom) {
    const std::string hint = std::string(icon(Icon::find_card)) + "  " + "Find a quiz";
    ImGui::SetNextItemWidth(narrow ? -1.0f : ui_em(16));
    ui_input_string("##filter", hint.c_str(), st.bank_filter);
  } else {
    st.bank_filter.clear();
  }

  // 9-10. The tree.
  if (ui_card_begin("tree")) {
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_PadOuterX;
    // Narrow has the name and the actions, wide adds three count columns. The number must match
    // the TableSetupColumn calls below.
    if (ImGui::BeginTable("banks", narrow ? 2 : 5, flags)) {
      ImGui::TableSetupColumn("Quiz", ImGuiTableColumnFlags_WidthStretch);
      if (!narrow) {
        // The counts take their heading's width, so the names keep the rest.
        for (const char* title : {"Questions", "Due", "Best"}) {
          // The translated heading is measured, since it may be longer than the English one; 2.5
          // em is the least, so short headings still leave room for figures.
          const float heading = ImGui::CalcTextSize(tr_string(title).c_str()).x;
          ImGui::TableSetupColumn(title, ImGuiTableColumnFlags_WidthFixed, std::max(heading, ui_em(2.5f)));
        }
      }
      // Start and More, measured.
      const ImGuiStyle& style = ImGui::GetStyle();
      // Start's text with padding on both sides, a gap, a More button as wide as a frame is high,
      // and half an em to spare.
      const float actions = ImGui::CalcTextSize(tr_string("Start").c_str()).x + 2 * style.FramePadding.x +
                            style.ItemSpacing.x + ImGui::GetFrameHeight() + ui_em(0.5f);
      ImGui::TableSetupColumn("##actions", ImGuiTableColumnFlags_WidthFixed, actions);
      if (!narrow) {
        // The headings are written cell by cell instead of with TableHeadersRow, so they can take
        // the muted colour and have no header interaction.
        ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
        const char* titles[4] = {"Quiz", "Questions", "Due", "Best"};
        for (int c = 0; c < 4; ++c) {
          ImGui::TableSetColumnIndex(c);
          ui_textf_colored(t.text_muted, "%s", titles[c]);
        }
        ImGui::TableSetColumnIndex(4);
        ImGui::Dummy(ImVec2(0, 0));
      }
      // quizui_bank_row moves this on by at least one on each call, even for a filtered row, which
      // is what ends the loop.
      size_t index = 0;
      while (index < banks.size() && st.page == kQuizBankList) quizui_bank_row(app, st, banks, index);
      ImGui::EndTable();
    }
  }
  ui_card_end();
}

// Draws one bank's row and advances index, past the whole subtree when the bank is folded.
// Everything needed from banks[index] is read before that step. Must run inside the "banks" table,
// whose column count follows the same narrow test.
void quizui_bank_row(App& app, QuizScreenState& st, const std::vector<json*>& banks, size_t& index) {
  const ThemeColors& t = ui_theme();
  const bool narrow = ui_is_narrow();
  const json& bank = *banks[index];
  const std::string id = json_get_string(bank, "id");
  const std::string name = json_get_string(bank, "name");
  const int32_t depth = quizui_name_depth(name);
  const bool children = quizui_bank_has_children(banks, index);
  const bool folded = st.collapsed_banks.count(id) > 0;

  // 3-4. Past the bank (and its sub-banks when folded); the filter.
  index = past_bank(banks, index, st.collapsed_banks);
  // Comes after the step forward, so a hidden row still moves the walk on. Sub-banks of a hidden
  // but unfolded bank are tested on their own and can appear without it.
  if (!shows(name, st.bank_filter)) return;
  const QuizBankCounts c = quizui_counts_of(st, id);
  // Before the first counts land (a large store's are read on a worker) the
  // figures are not known yet, rather than nought.
  const bool known = st.counts.built;
  char buf[256];

  // 6. Fold button and name.
  ImGui::PushID(id.c_str());
  ImGui::TableNextRow(ImGuiTableRowFlags_None, ImGui::GetFrameHeight() + ui_em(narrow ? 0.9f : 0.4f));
  ImGui::TableSetColumnIndex(0);
  ImGui::AlignTextToFramePadding();
  // Each level shifts the row by 1.3 em, so a depth of 2 starts 2.6 em in.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ui_em(1.3f) * static_cast<float>(depth));
  if (children) {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ui_em(0.2f), ImGui::GetStyle().FramePadding.y));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    std::snprintf(buf, sizeof buf, "%s##fold", icon(folded ? Icon::forward : Icon::unfolded));
    // The walk has already passed this bank with the old fold state, so a click shows its effect
    // on the next frame.
    if (ImGui::SmallButton(buf)) {
      if (folded) st.collapsed_banks.erase(id);
      else st.collapsed_banks.insert(id);
    }
    ImGui::PopStyleColor();
    // Takes back both style variables pushed above; the count must follow if one is added.
    ImGui::PopStyleVar(2);
  } else {
    // Banks without children get a blank of about the fold button's size, so names on one level
    // line up.
    ImGui::Dummy(ImVec2(ui_em(1.2f), ImGui::GetFrameHeight()));
  }
  ImGui::SameLine(0, ui_em(0.2f));
  const std::string leaf = quizui_leaf_name(name);
  if (depth == 0) ui_push_font(1, 1.0f);
  // Cut with "…" to its cell (whole as a tooltip); the id stays the name.
  const std::string cut =
      ui_ellipsize(ImGui::GetFont(), ImGui::GetFontSize(), leaf.c_str(), ImGui::GetContentRegionAvail().x);
  const bool open = ImGui::Selectable((cut + "###" + leaf).c_str(), false, ImGuiSelectableFlags_AllowOverlap);
  if (depth == 0) ui_pop_font();
  // The cut text is compared with the translation where there is one. Comparing with the
  // untranslated leaf would show a tooltip on a translated name that was not shortened.
  const std::string* whole = tr_lookup(leaf.data(), leaf.data() + leaf.size());
  if (cut != (whole ? *whole : leaf) && ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
    ImGui::SetTooltip("%s", whole ? whole->c_str() : leaf.c_str());
  // IsItemClicked refers to the last item, the name, so no other widget may come between them.
  if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("ctx");

  // 7-8. The counts.
  if (narrow) {
    // With two columns the figures go under the name in the same cell, as badges; the blank
    // indents them.
    ImGui::Dummy(ImVec2(ui_em(1.4f), 0));
    ImGui::SameLine();
    if (known) std::snprintf(buf, sizeof buf, "%d q", c.questions);
    else std::snprintf(buf, sizeof buf, "%s", "…");
    ui_badge(buf, t.text_muted, false);
    if (c.due > 0) {
      ImGui::SameLine();
      ui_badge(tr_count(c.due, "%d due", "%d due").c_str(), t.accent, false);
    }
    // A negative best_pct means there is no score to show: no badge here, a "-" in the wide table.
    // From 80 % on, the score takes the success colour in both layouts.
    if (c.best_pct >= 0) {
      ImGui::SameLine();
      std::snprintf(buf, sizeof buf, "best %d%%", c.best_pct);
      ui_badge(buf, c.best_pct >= 80 ? t.success : t.text_muted, false);
    }
  } else {
    ImGui::TableSetColumnIndex(1);
    ImGui::AlignTextToFramePadding();
    if (known) ui_textf("%d", c.questions);
    else ui_textf_colored(t.text_faint, "%s", "…");
    ImGui::TableSetColumnIndex(2);
    ImGui::AlignTextToFramePadding();
    if (known) ui_textf_colored(c.due > 0 ? t.accent : t.text_faint, "%d", c.due);
    else ui_textf_colored(t.text_faint, "%s", "…");
    ImGui::TableSetColumnIndex(3);
    ImGui::AlignTextToFramePadding();
    if (c.best_pct < 0) ui_textf_colored(t.text_faint, "-");
    else ui_textf_colored(c.best_pct >= 80 ? t.success : t.text, "%d%%", c.best_pct);
  }

  // 9. Start and More.
  ImGui::TableSetColumnIndex(narrow ? 1 : 4);
  // As with the header button, an unknown count does not disable Start; only a known zero does.
  ImGui::BeginDisabled(known && c.questions == 0);
  const bool start = ui_secondary_button("Start");
  ImGui::EndDisabled();
  ImGui::SameLine();
  std::snprintf(buf, sizeof buf, "%s##more", icon(Icon::more_vertical));
  if (ui_tool_button(buf, "More")) ImGui::OpenPopup("row_more");
  // Right-click opens "ctx" and the More button opens "row_more", both with the same menu. They
  // were opened under this row's ID, so they must be drawn before PopID.
  for (const char* popup : {"ctx", "row_more"}) {
    if (ImGui::BeginPopup(popup)) {
      quizui_bank_menu(app, st, id);
      ImGui::EndPopup();
    }
  }
  ImGui::PopID();

  // Acted on after PopID, when the row is complete and the ID stack is balanced. Start is tested
  // first, so at most one of the two takes effect.
  if (start) {
    st.start_bank = id;
    quizui_set_page(st, kQuizStart);
  } else if (open) {
    quizui_open_bank(st, id);
  }
}

// Draws the items for one bank into a popup the caller has already begun. An empty or unknown id
// draws nothing, for instance when the bank has gone from the store.
void quizui_bank_menu(App& app, QuizScreenState& st, std::string_view bank_id) {
  const json* bank = bank_id.empty() ? nullptr : store_get(app.store, "banks", bank_id);
  if (!bank) return;
  // Copied because bank_id is only a view; the items below overwrite fields of st that a caller's
  // view might point into.
  const std::string id(bank_id);
  const std::string name = json_get_string(*bank, "name");
  // Passed on as the page to return to, so the tools opened here lead back to wherever the menu
  // was used.
  const int32_t page = st.page;
  char buf[256];
  if (ImGui::MenuItem(icon_text(buf, Icon::study, "Take a quiz"))) {
    st.start_bank = id;
    return quizui_set_page(st, kQuizStart);
  }
  if (ImGui::MenuItem(icon_text(buf, Icon::add, "Add a question"))) return quizui_open_editor(app, st, "", id, page);
  if (ImGui::MenuItem(icon_text(buf, Icon::find_card, "Browse questions"))) return open_browser(st, id, page);
  if (ImGui::MenuItem(icon_text(buf, Icon::explain, "Questions with AI")))
    return quizui_open_make_questions(st, id, page);
  if (ImGui::MenuItem(icon_text(buf, Icon::import_file, "Import into it"))) return quizui_open_import(st, id, page);
  if (ImGui::MenuItem(icon_text(buf, Icon::export_file, "Export or print"))) return quizui_open_export(st, id, {}, page);
  if (ImGui::MenuItem(icon_text(buf, Icon::stats, "Statistics"))) return quizui_open_statistics(st, id);
  if (ImGui::MenuItem(icon_text(buf, Icon::options, "Options"))) {
    st.bank_id = id;
    st.options_loaded = false;
    return quizui_set_page(st, kQuizOptions);
  }
  ImGui::Separator();
  if (ImGui::MenuItem(icon_text(buf, Icon::study_groups, "Share with a study group"))) return open_groups(st, id);
  if (ImGui::MenuItem(icon_text(buf, Icon::set_exam, "Set it as an exam for others")))
    return set_exam_for_others(app, st, id, *bank);
  ImGui::Separator();
  // The full name is passed on, not the leaf, so a sub-quiz of "A::B" named "C" becomes "A::B::C".
  if (ImGui::MenuItem(icon_text(buf, Icon::add, "Add a sub-quiz"))) return open_new_quiz(st, name);
  if (ImGui::MenuItem(icon_text(buf, Icon::edit, "Rename or move"))) {
    st.rename_open = true;
    st.rename_bank_id = id;
    // Prefilled with the full path, so editing the part before the last "::" moves the bank.
    st.rename_name = name;
    return;
  }
  if (ImGui::MenuItem(icon_text(buf, Icon::delete_item, "Delete"))) {
    // The id waits here while the confirmation is open; quizui_delete_bank reads and clears it
    // once the user agrees.
    st.delete_bank_id = id;
    ui_confirm_request(kDeleteConfirm);
  }
}

// Draws whichever dialog the state asks for and needs to run each frame, outside the rows and
// menus, since those only set flags and ids. Each name dialog closes when its action returns true
// or on Cancel.
void quizui_bank_dialogs(App& app, QuizScreenState& st) {
  const ThemeColors& t = ui_theme();

  // New quiz.
  if (name_modal_begin(kNewQuizDialog, st.new_quiz_open)) {
    if (!st.new_quiz_parent.empty()) ui_textf_colored(t.text_muted, "Inside %s", st.new_quiz_parent.c_str());
    const bool enter = name_field("##n", "Name, e.g. Cardiology", st.new_quiz_name);
    if (st.new_quiz_parent.empty())
      ui_text_wrapped_colored(t.text_muted, "Tip: Medicine::Cardiology makes Cardiology inside Medicine.");
    ImGui::Spacing();
    // Disables the button alone; Enter in the field is still reported and is checked in
    // quizui_create_bank.
    ImGui::BeginDisabled(text_trim(st.new_quiz_name).empty());
    const bool create = ui_primary_button("Create");
    ImGui::EndDisabled();
    // The && runs the creation only on a click or Enter. A false result, from a blank name, leaves
    // the modal open with the text in place.
    name_modal_end((create || enter) && quizui_create_bank(app, st), st.new_quiz_open);
  }

  // Rename quiz.
  if (name_modal_begin(kRenameDialog, st.rename_open)) {
    ui_text_wrapped_colored(t.text, "The full name says where it sits: Parent::Child.");
    const bool enter = name_field("##rn", nullptr, st.rename_name);
    // Not disabled on a blank name: quizui_rename_bank returns false then, and the modal stays
    // open.
    const bool save = ui_primary_button("Save");
    name_modal_end((save || enter) && quizui_rename_bank(app, st), st.rename_open);
  }

  // Delete.
  if (ui_confirm_popup(kDeleteConfirm,
                       "Delete this quiz, its sub-quizzes, questions and scores? (also on your other devices)",
                       "Delete")) {
    quizui_delete_bank(app, st);
  }
}
