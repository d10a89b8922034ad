// Page 6: the questions of a bank tree (or of every bank) in a table,
// narrowed by search words, kind, status and topic, with bulk edits of the
// ticked rows.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "core/json_util.h"
#include "core/text.h"
#include "quiz/banks.h"
#include "quiz/exam_settings.h"
#include "quiz/question.h"
#include "quiz/screens/question_browser.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

constexpr const char* kDeleteConfirm = "bulk_del";
constexpr size_t kStemBytes = 140;
constexpr double kSearchingMarkAfter = 0.1;  // seconds a newer list is awaited before the mark shows
constexpr std::string_view kBrowseOpened = "\x01";  // the openers' key: no list of this opening yet

// Width of a filter control: its own in the wide layout, the row in the narrow.
void filter_width(float em) { ImGui::SetNextItemWidth(ui_is_narrow() ? -1.0f : ui_em(em)); }

void filter_row(App& app, QuizScreenState& st, bool searching) {
  const std::vector<std::string>& kinds = question_kind_ids();
  const std::string hint = std::string(icon(Icon::find_card)) + "  " + "Search the questions";
  filter_width(18);
  ui_input_string("##q", hint.c_str(), st.browse_search);
  if (searching) ui_searching_mark();

  ui_same_line_wide();
  filter_width(11);
  const bool any_kind = st.browse_kind < 1 || static_cast<size_t>(st.browse_kind) > kinds.size();
  const char* kind_preview = any_kind ? "Every kind" : question_kind_label(kinds[st.browse_kind - 1]);
  if (ui_begin_combo("##type", kind_preview)) {
    if (ImGui::Selectable("Every kind", st.browse_kind == 0)) st.browse_kind = 0;
    for (size_t n = 1; n <= kinds.size(); ++n) {
      const int32_t k = static_cast<int32_t>(n);
      if (ImGui::Selectable(question_kind_label(kinds[n - 1]), st.browse_kind == k)) st.browse_kind = k;
    }
    ImGui::EndCombo();
  }

  ui_same_line_wide();
  filter_width(10);
  if (ui_begin_combo("##st", quizui_browse_status_label(st.browse_status))) {
    for (int32_t i = 0; i < kBrowseStatusCount; ++i)
      if (ImGui::Selectable(quizui_browse_status_label(i), st.browse_status == i)) st.browse_status = i;
    ImGui::EndCombo();
  }

  ui_same_line_wide();
  filter_width(10);
  // The tags are read from the Store only while the list is open.
  if (ui_begin_combo("##tag", st.browse_topic.empty() ? "Any topic" : st.browse_topic.c_str())) {
    if (ImGui::Selectable("Any topic", st.browse_topic.empty())) st.browse_topic.clear();
    int i = 0;
    for (const std::string& tag : quiz_bank_tags(app.store, st.bank_id)) {
      ImGui::PushID(i++);
      if (ImGui::Selectable(tag.c_str(), tag == st.browse_topic)) st.browse_topic = tag;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
}

void move_popup(App& app, QuizScreenState& st) {
  if (!ImGui::BeginPopup("bulk_move")) return;
  ui_text("Move to");
  filter_width(16);
  quizui_bank_picker(app, "##b", st.browse_move_target, false, nullptr);
  ImGui::BeginDisabled(!quizui_bank_is_live(app, st.browse_move_target));
  if (ui_primary_button("Move")) {
    // Through the bank model, so that each question keeps its case text.
    quiz_questions_move(app.store, quizui_browse_live(app.store, st.browse_selected), st.browse_move_target);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndDisabled();
  ImGui::EndPopup();
}

void tag_popup(App& app, QuizScreenState& st) {
  if (!ImGui::BeginPopup("bulk_tag")) return;
  ui_text("Tags to add (- in front removes one)");
  filter_width(16);
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  const bool enter = ui_input_string("##t", nullptr, st.browse_tag_text, ImGuiInputTextFlags_EnterReturnsTrue);
  if (ui_primary_button("Apply") || enter) {
    quizui_browse_tag(app.store, quizui_browse_live(app.store, st.browse_selected), st.browse_tag_text);
    st.browse_tag_text.clear();
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void bulk_bar(App& app, QuizScreenState& st) {
  char buf[256];
  if (ui_card_begin("bulk")) {
    ImGui::AlignTextToFramePadding();
    ui_textf("%d selected", static_cast<int>(st.browse_selected.size()));
    ImGui::SameLine();
    if (ui_ghost_button("Clear")) st.browse_selected.clear();
    ImGui::SameLine();
    if (ui_secondary_button(icon_text(buf, Icon::move_cards, "Move"))) ImGui::OpenPopup("bulk_move");
    ImGui::SameLine();
    if (ui_secondary_button(icon_text(buf, Icon::tags, "Tag"))) ImGui::OpenPopup("bulk_tag");
    ImGui::SameLine();
    if (ui_secondary_button(icon_text(buf, Icon::flag, "Flag")))
      quizui_browse_flag(app.store, quizui_browse_live(app.store, st.browse_selected));
    if (!ui_is_narrow()) ImGui::SameLine();
    if (ui_secondary_button(icon_text(buf, Icon::cards, "Flashcards"))) {
      const int32_t n = quizui_browse_cards(app.store, quizui_browse_live(app.store, st.browse_selected), app.today);
      std::snprintf(buf, sizeof buf, "%d flashcards in the deck \"Quiz mistakes\".", n);
      app_show_toast(app.toasts, buf, false, app.app_time);
    }
    ImGui::SameLine();
    if (ui_secondary_button(icon_text(buf, Icon::export_file, "Export"))) {
      quizui_open_export(st, st.bank_id, quizui_browse_live(app.store, st.browse_selected), kQuizBrowser);
    }
    ImGui::SameLine();
    if (ui_danger_button(icon_text(buf, Icon::delete_item, "Delete"))) ui_confirm_request(kDeleteConfirm);
    move_popup(app, st);
    tag_popup(app, st);
  }
  ui_card_end();
}

void empty_card(App& app, QuizScreenState& st) {
  if (ui_card_begin("none")) {
    const char* message = st.browse_search.empty() ? "Add a question, import a file or let the AI write some."
                                                   : "Nothing matches.";
    const char* action = st.bank_id.empty() ? nullptr : "Add a question";
    if (ui_empty_state(icon(Icon::questions), "No questions", message, action))
      quizui_open_editor(app, st, "", st.bank_id, kQuizBrowser);
  }
  ui_card_end();
}

ImVec4 status_color(const std::string& status) {
  const ThemeColors& t = ui_theme();
  if (status == "wrong") return t.danger;
  if (status == "right") return t.success;
  if (status == "flagged") return t.warning;
  return t.text_faint;
}

// A cell's text on one line, cut with "…" to the cell and whole as a
// tooltip when cut. The cut texts of a column are kept until its width, the
// text size or the language changes, so a still list measures nothing again.
struct CellFit {
  struct Shown {
    std::string text;  // as drawn
    bool cut = false;
  };
  float width = -1;
  float font = 0;
  std::string language;
  std::unordered_map<std::string, Shown> shown;  // by the text
};

void cell_text(CellFit& fit, const std::string& text, const ImVec4& color) {
  const float width = ImGui::GetContentRegionAvail().x;
  const float font = ImGui::GetFontSize();
  if (fit.width != width || fit.font != font || fit.language != tr_language() || fit.shown.size() > 4096) {
    fit.width = width;
    fit.font = font;
    fit.language = tr_language();
    fit.shown.clear();
  }
  auto [at, added] = fit.shown.try_emplace(text);
  CellFit::Shown& s = at->second;
  if (added) {
    s.text = ui_ellipsize(ImGui::GetFont(), font, text.c_str(), width);
    const std::string* whole = tr_lookup(text.data(), text.data() + text.size());
    s.cut = s.text != (whole ? *whole : text);
  }
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  ImGui::TextUnformatted(s.text.c_str(), s.text.c_str() + s.text.size());
  ImGui::PopStyleColor();
  if (s.cut && ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) {
    const std::string* whole = tr_lookup(text.data(), text.data() + text.size());
    ImGui::SetTooltip("%s", whole ? whole->c_str() : text.c_str());
  }
}

// One per column that can be cut: question, kind, topics.
CellFit g_stem_fit, g_kind_fit, g_tags_fit;

// One row; false when it opened the editor.
bool question_row(App& app, QuizScreenState& st, const std::string& id, bool narrow) {
  // Every listed id takes its row, also one whose record has just gone (left
  // empty until the list is rebuilt): the list clipper counts on one row each.
  ImGui::TableNextRow(ImGuiTableRowFlags_None, narrow ? ImGui::GetFrameHeight() + ui_em(0.4f) : 0.0f);
  const json* q = store_get(app.store, "questions", id);
  if (!q) return true;
  const ThemeColors& t = ui_theme();
  ImGui::PushID(id.c_str());

  // The row's selectable goes first so that the checkbox drawn over it
  // takes its own clicks.
  ImGui::TableSetColumnIndex(1);
  ImGui::AlignTextToFramePadding();
  bool opened = false;
  const ImVec2 at = ImGui::GetCursorPos();
  if (ImGui::Selectable("##open", false, ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowOverlap,
                        ImVec2(0, ImGui::GetFrameHeight())))
    opened = true;
  ImGui::SetCursorPos(at);
  ImGui::AlignTextToFramePadding();
  const std::string report = json_get_string(*q, "report");
  if (!report.empty()) {
    ui_textf_colored(t.warning, "%s", icon(Icon::warning));
    ImGui::SameLine();
  }
  const std::string stem = text_one_line(json_get_string(*q, "stem"), kStemBytes);
  cell_text(g_stem_fit, stem, ImGui::GetStyle().Colors[ImGuiCol_Text]);

  ImGui::TableSetColumnIndex(0);
  bool ticked = st.browse_selected.count(id) > 0;
  if (ui_cell_checkbox("##s", &ticked)) {
    if (ticked) st.browse_selected.insert(id);
    else st.browse_selected.erase(id);
  }

  int column = 2;
  if (!narrow) {
    ImGui::TableSetColumnIndex(column++);
    ImGui::AlignTextToFramePadding();
    cell_text(g_kind_fit, question_kind_label(json_get_string(*q, "type", "mcq")), t.text_muted);
  }
  ImGui::TableSetColumnIndex(column++);
  ImGui::AlignTextToFramePadding();
  const std::string status = question_status(app.store, id);
  ui_textf_colored(status_color(status), "%s", status.c_str());
  if (!narrow) {
    ImGui::TableSetColumnIndex(column);
    ImGui::AlignTextToFramePadding();
    const std::string tags = quizui_join(json_get_string_list(*q, "tags"), " ");
    cell_text(g_tags_fit, tags, t.text_muted);
  }
  ImGui::PopID();
  if (opened) quizui_open_editor(app, st, id, json_get_string(*q, "bank_id"), kQuizBrowser);
  return !opened;
}

void question_table(App& app, QuizScreenState& st, bool to_top) {
  const bool narrow = ui_is_narrow();
  const float height = std::max(ImGui::GetContentRegionAvail().y - ui_em(0.3f), ui_em(16));
  const ImGuiTableFlags flags =
      ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_Resizable;
  if (!ImGui::BeginTable("qs", narrow ? 3 : 5, flags, ImVec2(0, height))) return;
  if (to_top) ImGui::SetScrollY(0);  // a new filter starts at the top
  ImGui::TableSetupScrollFreeze(0, 1);
  ImGui::TableSetupColumn("##sel", ImGuiTableColumnFlags_WidthFixed, ImGui::GetFrameHeight());
  ImGui::TableSetupColumn("Question", ImGuiTableColumnFlags_WidthStretch, 3.0f);
  if (narrow) {
    ImGui::TableSetupColumn("Status", ImGuiTableColumnFlags_WidthFixed, ui_em(5));
  } else {
    ImGui::TableSetupColumn("Kind", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn("Status", ImGuiTableColumnFlags_WidthFixed, ui_em(6.5f));
    ImGui::TableSetupColumn("Topics", ImGuiTableColumnFlags_WidthStretch, 1.0f);
  }
  // The headers by hand: the tick column's has no text to translate.
  ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
  for (int c = 0; c < ImGui::TableGetColumnCount(); ++c) {
    ImGui::TableSetColumnIndex(c);
    ImGui::PushID(c);
    ImGui::TableHeader(c == 0 ? "" : ImGui::TableGetColumnName(c));
    ImGui::PopID();
  }
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(st.browse_ids.size()));
  bool go_on = true;
  while (go_on && clipper.Step())
    for (int i = clipper.DisplayStart; go_on && i < clipper.DisplayEnd; ++i)
      go_on = question_row(app, st, st.browse_ids[static_cast<size_t>(i)], narrow);
  if (!go_on) clipper.End();
  ImGui::EndTable();
}

}  // namespace

void quizui_question_browser(App& app, QuizScreenState& st) {
  // 1. Back.
  if (quizui_back_button("Back")) return quizui_set_page(st, st.browse_return_page);

  // 2. Header; the count is of the list on show.
  const std::string shown_key = st.browse_key;
  quizui_browse_refresh(app.store, st, 0);  // the source is read on below
  const std::string bank = quizui_bank_name(app, st.bank_id);
  char subtitle[512];
  std::snprintf(subtitle, sizeof subtitle, "%d in %s", static_cast<int>(st.browse_ids.size()), bank.c_str());
  ui_page_header(icon(Icon::find_card), "Questions", subtitle);

  // 3-4. Filters, then a new list asked for when they or the Store changed;
  // the last one stays on show until it lands, the search field marked when
  // that takes a while.
  bool busy = quizui_browse_busy(st);
  if (!busy) st.browse_busy_since = -1;
  else if (st.browse_busy_since < 0) st.browse_busy_since = app.app_time;
  filter_row(app, st, busy && app.app_time - st.browse_busy_since >= kSearchingMarkAfter);
  quizui_browse_refresh(app.store, st);
  busy = quizui_browse_busy(st);
  if (busy) app_frame_due(app, app.app_time);  // frames keep coming to take the list
  const bool new_filter = st.browse_key != shown_key;

  // 5. Bulk bar.
  if (!st.browse_selected.empty()) bulk_bar(app, st);
  if (st.page != kQuizBrowser) return;
  if (ui_confirm_popup(kDeleteConfirm, "Delete the selected questions? (also on your other devices)", "Delete")) {
    quizui_browse_delete(app.store, quizui_browse_live(app.store, st.browse_selected));
    st.browse_selected.clear();
  }

  // 6-7. The empty card or the table; nothing yet while the first list of
  // this opening is made.
  if (!st.browse_ids.empty()) question_table(app, st, new_filter);
  else if (!busy || st.browse_key != kBrowseOpened) empty_card(app, st);
}
