// Page 5: the question editor. The working question lives in
// QuizScreenState; the fields of its kind write straight into it, and the
// candidate built from it each frame is what is checked and saved.
#include "quiz/screens/question_editor.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "ai/material/questions.h"
#include "cards/tags.h"
#include "core/text.h"
#include "quiz/marking.h"
#include "ui/cards.h"
#include "ui/clipboard_menu.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

constexpr const char* kChooseQuiz = "Choose a quiz (or make one on the Quizzes page).";
constexpr const char* kDeleteConfirm = "del_q";

// The kinds whose right answers are positions in the option list, so dropping an option means
// renumbering them.
bool is_option_kind(const std::string& type) { return type == "mcq" || type == "multi" || type == "emq"; }

// A field's label above it, as ui_field_label draws it, for fields that
// size themselves.
void muted_label(const char* text) { ui_text_wrapped_colored(ui_theme().text_muted, text); }

float full_width() { return ImGui::GetContentRegionAvail().x; }

// Room left on a row for the gaps between its items: `em`, or the items'
// spacing when that is wider, so the row's last button stays on the line.
float row_gaps(float em, int gaps, float extra = 0) {
  // With three gaps of 8 px and an extra of 16 px the items need 40 px; an em share of 30 px gives
  // way to that, one of 50 px stands.
  return std::max(ui_em(em), gaps * ImGui::GetStyle().ItemSpacing.x + extra);
}

void multiline(const char* id, std::string& text, float height_em) {
  ui_input_string_multiline(id, text, ImVec2(-FLT_MIN, ui_em(height_em)));
}

// A disabled button reports no press, and callers lean on this for their limits, such as no "Up"
// on the first row and no removal below two rows.
bool tool(Icon i, const char* tooltip, bool disabled) {
  ImGui::BeginDisabled(disabled);
  const bool pressed = ui_tool_button(icon(i), tooltip);
  ImGui::EndDisabled();
  return pressed;
}

bool add_button(const char* text) { return ui_ghost_button(icon_label(Icon::add, text).c_str()); }

// A combo with its label through the field-label rule, 18 em wide.
bool begin_field_combo(const char* label, const char* preview) {
  // The label is placed before the combo and may change what the combo is given as its own. After
  // true the caller must call EndCombo, after false it must not.
  const char* shown = ui_field_label(label, 18);
  return ui_begin_combo(shown, preview, ImGuiComboFlags_HeightLarge);
}

void draw_kind(Question& q) {
  if (!begin_field_combo("Kind", question_kind_label(q.type))) return;
  for (const std::string& id : question_kind_ids()) {
    if (ImGui::Selectable(question_kind_label(id), id == q.type)) {
      q.type = id;
      // Called after the type is set, since the defaults are chosen from the question alone.
      question_apply_kind_defaults(q);
    }
  }
  ImGui::EndCombo();
}

// editor_case_mode is 0 for no case, 1 for a new one still being written and 2 for a stored one.
// What links a question to a stored case is case_id; the mode steers this combo and tells the save
// whether to make a record.
void draw_case(App& app, QuizScreenState& st) {
  Question& q = st.editor_question;
  auto of_bank = [&](const json& c) { return json_get_string(c, "bank_id") == q.bank_id; };
  // "Case" stays as the preview when the id is set but its record is gone or belongs to another
  // bank than the one now picked.
  std::string preview = !q.case_id.empty() ? "Case" : st.editor_case_mode == 1 ? "A new case" : "No case";
  const json* chosen = q.case_id.empty() ? nullptr : store_get(app.store, "cases", q.case_id);
  if (chosen && of_bank(*chosen)) preview = text_one_line(json_get_string(*chosen, "text"), 50);
  if (begin_field_combo("Case", preview.c_str())) {
    if (ImGui::Selectable("No case", st.editor_case_mode != 1 && q.case_id.empty())) {
      q.case_id.clear();
      st.editor_case_mode = 0;
    }
    if (ImGui::Selectable("A new case (vignette)", st.editor_case_mode == 1)) {
      // Must be emptied here: both the text field below and the making of the record on save ask
      // for mode 1 together with no case id.
      q.case_id.clear();
      st.editor_case_mode = 1;
    }
    // Listed only while open: the closed combo needs no scan of the cases.
    for (const json* c : store_list(app.store, "cases", of_bank)) {
      const std::string id = json_get_string(*c, "id");
      // ImGui hides what follows "##" but counts it in the item's identity, so two cases that
      // begin with the same words stay separate entries.
      const std::string item = text_one_line(json_get_string(*c, "text"), 60) + "##" + id;
      if (ImGui::Selectable(item.c_str(), id == q.case_id)) {
        q.case_id = id;
        st.editor_case_mode = 2;
      }
    }
    ImGui::EndCombo();
  }
  if (st.editor_case_mode == 1 && q.case_id.empty()) {
    muted_label("The case");
    multiline("##case", st.editor_case_text, 4);
  }
}

// Draws the option rows for the three option kinds and, for "emq", the stems that point into them.
// Edits go straight into the working question, blank rows included; quizui_editor_candidate leaves
// the blanks out of what is saved.
void draw_options(QuizScreenState& st) {
  Question& q = st.editor_question;
  const ThemeColors& t = ui_theme();
  const bool multi = q.type == "multi", mcq = q.type == "mcq", emq = q.type == "emq";
  ui_section_label(mcq ? "Options (pick the right one)" : multi ? "Options (tick every right one)" : "Options");
  const bool explain = st.editor_explain_options && !emq;
  // Only ever grown, before the loop, so that option_expl[i] exists for each row. An option added
  // below gets its entry on the next frame.
  if (explain && q.option_expl.size() < q.options.size()) q.option_expl.resize(q.options.size());
  for (size_t i = 0; i < q.options.size(); ++i) {
    const int32_t index = static_cast<int32_t>(i);
    ImGui::PushID(index);
    if (multi) {
      bool on = std::find(q.answers.begin(), q.answers.end(), index) != q.answers.end();
      if (ui_checkbox("##c", &on)) {
        if (on) {
          q.answers.push_back(index);
          // Kept in ascending order whatever the order of ticking: C and then A gives 0, 2.
          std::sort(q.answers.begin(), q.answers.end());
        } else {
          std::erase(q.answers, index);
        }
      }
      ImGui::SameLine();
    } else if (mcq) {
      if (ui_radio("##r", q.answer == index)) q.answer = index;
      ImGui::SameLine();
    }
    ImGui::AlignTextToFramePadding();
    ui_textf_colored(t.accent, "%s", quizui_option_letter(index).c_str());
    ImGui::SameLine();
    // What is left of the row after the remove button and the one gap before it.
    ImGui::SetNextItemWidth(full_width() - ImGui::GetFrameHeight() - row_gaps(0.5f, 1));
    ui_input_string("##o", nullptr, q.options[i]);
    ImGui::SameLine();
    // Two options always remain, as the button is disabled below three.
    if (tool(Icon::close, "Remove", q.options.size() < 3)) {
      quizui_editor_remove_option(q, i);
      // The break skips the PopID at the end of the loop, so it is done here. The rows after the
      // removed one have moved up and are drawn again next frame.
      ImGui::PopID();
      break;
    }
    if (explain) {
      ImGui::Indent(ui_em(3));
      ImGui::SetNextItemWidth(-FLT_MIN);
      ui_input_string("##ex", "Why it's right or wrong (optional)", q.option_expl[i]);
      ImGui::Unindent(ui_em(3));
    }
    ImGui::PopID();
  }
  // With 25 options one more can still be added; at 26 the button goes.
  const bool can_add = q.options.size() <= 25;
  if (can_add && add_button("Add an option")) q.options.emplace_back();
  if (!emq) {
    if (can_add) ImGui::SameLine();
    ui_checkbox("Explain each option", &st.editor_explain_options);
  }
  if (!emq) return;

  ImGui::Spacing();
  ui_section_label("Stems (each with its answer)");
  for (size_t i = 0; i < q.stems.size(); ++i) {
    QuestionStem& s = q.stems[i];
    // The option rows above push 0, 1, 2 and so on in the same scope. Starting at 1000 keeps the
    // stems' remove buttons from sharing an identity with the options' ones.
    ImGui::PushID(static_cast<int>(i) + 1000);
    ImGui::AlignTextToFramePadding();
    ui_textf("%d.", static_cast<int>(i) + 1);
    ImGui::SameLine();
    // The answer's combo as wide as its widest letter needs.
    const float answer_w = ui_combo_width("W");
    ImGui::SetNextItemWidth(full_width() - ImGui::GetFrameHeight() - answer_w - row_gaps(1, 2));
    ui_input_string("##st", "e.g. A 60-year-old smoker with crushing chest pain", s.text);
    ImGui::SameLine();
    ui_flow_wrap(answer_w);
    // An answer that points at no option shows as "?", for instance 5 among four options, or -1.
    const bool known = s.answer >= 0 && static_cast<size_t>(s.answer) < q.options.size();
    const std::string letter = known ? quizui_option_letter(s.answer) : "?";
    ImGui::SetNextItemWidth(answer_w);
    if (ui_begin_combo("##a", letter.c_str(), ImGuiComboFlags_HeightLarge)) {
      for (size_t o = 0; o < q.options.size(); ++o) {
        const int32_t oi = static_cast<int32_t>(o);
        // The letter in front also keeps entries apart when two options have the same text or
        // none.
        const std::string item = quizui_option_letter(oi) + "  " + text_one_line(q.options[o], 30);
        if (ImGui::Selectable(item.c_str(), s.answer == oi)) s.answer = oi;
      }
      ImGui::EndCombo();
    }
    ImGui::SameLine();
    if (tool(Icon::close, "Remove", false)) {
      // From here on s refers to an erased place, so the loop is left without touching it again.
      q.stems.erase(q.stems.begin() + static_cast<std::ptrdiff_t>(i));
      ImGui::PopID();
      break;
    }
    ImGui::PopID();
  }
  if (add_button("Add a stem")) q.stems.push_back(QuestionStem{});
}

void draw_true_false(Question& q) {
  muted_label("The statement is");
  const char* labels[] = {"True", "False"};
  int answer = q.answer;
  // The answer is the position in labels: 0 for True, 1 for False.
  if (ui_segmented("tf", labels, 2, &answer)) q.answer = answer;
  if (q.type != "tfr") return;
  muted_label("The reason (model answer)");
  multiline("##model", q.model, 3.5f);
}

void draw_fill(QuizScreenState& st) {
  const int32_t blanks = question_count_blanks(st.editor_question.stem);
  // The rows follow the number of blanks in the stem each frame: a third ___ adds an empty row,
  // and deleting it again drops that row's text. Without a blank one row stays, for the one the
  // candidate will append.
  st.editor_blank_texts.resize(static_cast<size_t>(std::max(1, blanks)));
  ui_section_label("Accepted answers for each blank (separate alternatives with |)");
  if (blanks == 0) ui_muted_textf("%s", "No ___ in the question yet - one blank is added at the end when you save.");
  char hint[96];
  for (size_t i = 0; i < st.editor_blank_texts.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    std::snprintf(hint, sizeof hint, "Blank %d, e.g. mitral | bicuspid", static_cast<int>(i) + 1);
    ImGui::SetNextItemWidth(-FLT_MIN);
    ui_input_string("##b", hint, st.editor_blank_texts[i]);
    ImGui::PopID();
  }
}

// The key points stay one raw text while being typed; they are split at ";" only when the
// candidate is built.
void draw_short(QuizScreenState& st) {
  muted_label("Model answer");
  multiline("##model", st.editor_question.model, 4);
  muted_label("Key points that make it right (separate with ;  a|b = either; empty = you mark it yourself)");
  ImGui::SetNextItemWidth(-FLT_MIN);
  ui_input_string("##kw", nullptr, st.editor_keywords_text);
}

// Value and allowed error are edited as text, so a half-typed number such as "4." isn't rewritten
// under the cursor. The candidate turns them into numbers.
void draw_numeric(QuizScreenState& st) {
  auto field = [](const char* label, const char* hint, std::string& text) {
    const char* shown = ui_field_label(label, 10);
    ui_input_string(shown, hint, text);
  };
  field("The answer", "e.g. 4.5", st.editor_value_text);
  field("Allowed error", "0.1 or 5%", st.editor_tolerance_text);
  field("Unit", "optional, e.g. mmol/L", st.editor_question.unit);
}

void draw_match(Question& q) {
  ui_section_label("Pairs (shown shuffled on the right)");
  // "Left" and "Right" are the pair's sides here, not a direction or a mark.
  const std::string left = tr_in_context("pair", "Left");
  const std::string right = tr_in_context("pair", "Right");
  for (size_t i = 0; i < q.pairs.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    const char* arrow = icon(Icon::pairs_with);
    // The row holds two equal fields, an arrow, a button and three gaps. In 500 px, with a 20 px
    // button and 40 px for gaps and arrow, each field gets (500 - 20 - 40) / 2 = 220 px.
    const float w = (full_width() - ImGui::GetFrameHeight() - row_gaps(2.5f, 3, ImGui::CalcTextSize(arrow).x)) / 2;
    ImGui::SetNextItemWidth(w);
    ui_input_string("##l", left.c_str(), q.pairs[i].first);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ui_text(arrow);
    ImGui::SameLine();
    ui_flow_wrap(w);
    ImGui::SetNextItemWidth(w);
    ui_input_string("##r", right.c_str(), q.pairs[i].second);
    ImGui::SameLine();
    // Two pairs always remain; as with the options, a removal ends the drawing of the list for
    // this frame.
    if (tool(Icon::close, "Remove", q.pairs.size() < 3)) {
      q.pairs.erase(q.pairs.begin() + static_cast<std::ptrdiff_t>(i));
      ImGui::PopID();
      break;
    }
    ImGui::PopID();
  }
  if (add_button("Add a pair")) q.pairs.emplace_back();
}

void draw_order(Question& q) {
  ui_section_label("Items in the RIGHT order (they're shuffled when asked)");
  const size_t n = q.items.size();
  for (size_t i = 0; i < n; ++i) {
    ImGui::PushID(static_cast<int>(i));
    ImGui::AlignTextToFramePadding();
    ui_textf("%d.", static_cast<int>(i) + 1);
    ImGui::SameLine();
    // Leaves room for the three square buttons and the gap before each.
    ImGui::SetNextItemWidth(full_width() - 3 * ImGui::GetFrameHeight() - row_gaps(1, 3));
    ui_input_string("##it", nullptr, q.items[i]);
    ImGui::SameLine();
    // One change per frame: once a row has moved, its remaining buttons are not even drawn, since
    // i no longer names the same item and n may be out of date.
    bool changed = false;
    if (tool(Icon::move_up, "Up", i == 0)) {
      std::swap(q.items[i], q.items[i - 1]);
      changed = true;
    }
    ImGui::SameLine();
    // Disabled on the last row, so items[i + 1] exists whenever it is pressed.
    if (!changed && tool(Icon::move_down, "Down", i + 1 == n)) {
      std::swap(q.items[i], q.items[i + 1]);
      changed = true;
    }
    ImGui::SameLine();
    if (!changed && tool(Icon::close, "Remove", n < 3)) {
      q.items.erase(q.items.begin() + static_cast<std::ptrdiff_t>(i));
      changed = true;
    }
    ImGui::PopID();
    if (changed) break;
  }
  if (add_button("Add an item")) q.items.emplace_back();
}

// Chooses the fields by the kind's id. A kind not named here gets no answer section, so a new one
// needs its branch.
void draw_answer_section(QuizScreenState& st) {
  const std::string& type = st.editor_question.type;
  if (is_option_kind(type)) draw_options(st);
  else if (type == "tf" || type == "tfr") draw_true_false(st.editor_question);
  else if (type == "fill") draw_fill(st);
  else if (type == "short") draw_short(st);
  else if (type == "numeric") draw_numeric(st);
  else if (type == "match") draw_match(st.editor_question);
  else if (type == "order") draw_order(st.editor_question);
}

void draw_main(App& app, QuizScreenState& st) {
  Question& q = st.editor_question;
  const char* quiz_label = ui_field_label("Quiz", 18);
  // Quiz and kind come first because what follows depends on them: the case list is filtered by
  // the picked bank, and the labels and answer fields by the kind.
  quizui_bank_picker(app, quiz_label, q.bank_id, false, "");
  draw_kind(q);
  draw_case(app, st);
  if (q.type == "emq") {
    const std::string theme = tr_in_context("emq", "Theme");  // the topic, not the colours
    const char* shown = ui_field_label(theme.c_str(), 18);
    ui_input_string(shown, "e.g. Causes of chest pain", q.theme);
  }
  muted_label(q.type == "fill" ? "Question (write ___ for each blank)" : q.type == "emq" ? "Instruction" : "Question");
  multiline("##stem", q.stem, 4.5f);
  // Has to follow the stem's field directly, as GetItemID names the item drawn last.
  ui_clipboard_menu(q.stem, ImGui::GetItemID(), false);
  ImGui::Spacing();
  draw_answer_section(st);
  ImGui::Spacing();
  muted_label("Explanation (shown after answering)");
  multiline("##expl", q.explanation, 3.5f);
}

// The right column; stops drawing once the page has been left.
void draw_details(App& app, QuizScreenState& st) {
  Question& q = st.editor_question;
  const ThemeColors& t = ui_theme();
  const bool existing = !q.id.empty();
  ui_section_label("Details");
  muted_label("Tags (topics)");
  ImGui::SetNextItemWidth(-FLT_MIN);
  ui_input_string("##tags", "e.g. cardio::valves exam", st.editor_tags_text);
  muted_label("Difficulty");
  const char* levels[] = {"Not set", "Easy", "Medium", "Hard"};
  // The value indexes levels, so it is held to 0..3 first, and the held value is what a later save
  // stores: 7 becomes 3, "Hard".
  q.difficulty = std::clamp(q.difficulty, 0, 3);
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ui_begin_combo("##diff", levels[q.difficulty])) {
    for (int32_t i = 0; i < 4; ++i)
      if (ImGui::Selectable(levels[i], q.difficulty == i)) q.difficulty = i;
    ImGui::EndCombo();
  }
  muted_label("Source");
  ImGui::SetNextItemWidth(-FLT_MIN);
  ui_input_string("##src", "e.g. Lecture 3, slide 12", q.source);
  muted_label("My notes");
  multiline("##notes", q.notes, 3);
  if (!q.report.empty()) {
    ui_text_wrapped_colored(t.warning, ("Reported: " + q.report).c_str());
    if (ui_ghost_button("Clear the report")) q.report.clear();
  }
  ui_checkbox("Flagged", &q.flagged);
  ImGui::Spacing();

  // Built after the fields of both cards have been drawn, so the message and the save see this
  // frame's typing.
  const Question candidate = quizui_editor_candidate(st);
  // An empty message is the one condition for saving; the tips are advice and don't hold it back.
  const std::string message = quizui_editor_message(candidate);
  if (!message.empty()) {
    ui_text_wrapped_colored(t.warning, message.c_str());
  } else {
    for (const std::string& tip : aigen_question_tips(candidate))
      ui_text_wrapped_colored(t.text_muted, ("Tip: " + tip).c_str());
  }

  const std::string save_label = existing ? icon_label(Icon::save, "Save")
                                          : icon_label(Icon::add, "Add");
  ImGui::BeginDisabled(!message.empty());
  bool save = ui_primary_button(save_label.c_str(), ImVec2(full_width(), ui_em(2.4f)));
  ImGui::EndDisabled();
  const ImGuiIO& io = ImGui::GetIO();
  // The false arguments turn off key repeat, so holding the keys doesn't save again and again. An
  // open popup, such as a combo or the delete question, keeps the shortcut from acting behind it.
  save |= io.KeyCtrl && (ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false)) &&
          !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup);
  // Checked again because the shortcut doesn't go through the disabled button.
  if (save && message.empty()) {
    quizui_editor_save(app, st, candidate);
    // Saving an existing question leaves the page, so nothing more of it is drawn. Adding one sets
    // up the next question in the editor instead.
    if (st.page != kQuizEditor) return;
  }

  if (existing) {
    if (ui_danger_button(icon_label(Icon::delete_item, "Delete question").c_str(),
                         ImVec2(full_width(), 0)))
      ui_confirm_request(kDeleteConfirm);
    // Asked every frame, not just on the press, since the confirmation stays open over many
    // frames.
    if (ui_confirm_popup(kDeleteConfirm, "Delete this question? (also on your other devices)", "Delete")) {
      quizui_editor_delete(app, st);
      return;
    }
  }
  if (!ui_is_touch()) ui_muted_textf("%s", "Ctrl+Enter saves.");
}

}  // namespace

// Works on a copy and leaves the screen state alone, so empty rows and half-typed texts stay in
// the fields while the copy is cleaned for checking and saving. The texts kept beside the question
// (tags, key points, numbers, blanks) are parsed into it here.
Question quizui_editor_candidate(const QuizScreenState& st) {
  Question c = st.editor_question;
  c.tags = tag_parse_list(st.editor_tags_text);
  if (c.type == "short") c.keywords = text_split_trim(st.editor_keywords_text, ';');
  if (c.type == "numeric") {
    double v = 0;
    if (answer_parse_number(st.editor_value_text, &v)) c.value = v;
    // Both are cleared first so that at most one is set.
    c.tolerance = 0;
    c.tolerance_pct = 0;
    const std::string tol = text_trim(st.editor_tolerance_text);
    std::string rest;
    // The last character picks the field: "5%" sets tolerance_pct to 5, "0.1" sets tolerance to
    // 0.1. A minus sign is dropped, so "-0.1" also gives 0.1.
    if (!tol.empty() && answer_parse_number(tol, &v, &rest)) (tol.back() == '%' ? c.tolerance_pct : c.tolerance) = std::fabs(v);
  }
  if (c.type == "fill") {
    // "The valve is" becomes "The valve is ___". An empty stem is left empty, or the added blank
    // would hide that no question was written.
    if (question_count_blanks(c.stem) == 0 && !text_trim(c.stem).empty()) c.stem += " ___";
    c.blanks.clear();
    for (const std::string& text : st.editor_blank_texts) c.blanks.push_back(text_split_trim(text, '|'));
    // Counted again after the line above may have added a blank, so there is one list of answers
    // per blank; "mitral | bicuspid" gives a list of two.
    c.blanks.resize(static_cast<size_t>(std::max(1, question_count_blanks(c.stem))));
  }
  // Dropped from the copy alone: unticking the box and ticking it again before saving brings the
  // explanations back.
  if (!((c.type == "mcq" || c.type == "multi") && st.editor_explain_options)) c.option_expl.clear();
  if (is_option_kind(c.type)) {
    const size_t n = c.options.size();
    // Maps each old option position to its new one, -1 for a blank option that is left out.
    // Options "A", "", "C" give 0, -1, 1, so a right answer of 2 becomes 1 and one of 1 becomes
    // -1.
    std::vector<int32_t> moved(n, -1);
    std::vector<std::string> kept;
    std::vector<std::string> kept_expl;
    for (size_t i = 0; i < n; ++i) {
      std::string text = text_trim(c.options[i]);
      if (text.empty()) continue;
      moved[i] = static_cast<int32_t>(kept.size());
      kept.push_back(std::move(text));
      // Taken in the same pass as the option's text so that the two lists stay in step;
      // option_expl may be shorter than the options.
      if (i < c.option_expl.size()) kept_expl.push_back(c.option_expl[i]);
    }
    // A position outside the old list gives -1 as well, so a stale answer never points at some
    // other option.
    auto move = [&](int32_t old) { return old >= 0 && static_cast<size_t>(old) < n ? moved[static_cast<size_t>(old)] : -1; };
    c.options = std::move(kept);
    c.answer = move(c.answer);
    std::vector<int32_t> answers;
    // Ticks on blank options disappear, and since the new positions rise with the old ones, the
    // order is kept.
    for (int32_t a : c.answers)
      if (move(a) >= 0) answers.push_back(move(a));
    c.answers = std::move(answers);
    if (!kept_expl.empty()) c.option_expl = std::move(kept_expl);
    for (QuestionStem& s : c.stems) s.answer = move(s.answer);
    std::erase_if(c.stems, [](const QuestionStem& s) { return text_trim(s.text).empty(); });
  }
  std::erase_if(c.items, [](const std::string& item) { return text_trim(item).empty(); });
  // A pair needs both sides; one with a single side filled in is left out of the copy but stays on
  // screen.
  std::erase_if(c.pairs, [](const std::pair<std::string, std::string>& p) {
    return text_trim(p.first).empty() || text_trim(p.second).empty();
  });
  return c;
}

// The missing quiz and the empty stem are reported before the checks of the kind, so a fresh form
// asks for the basics first. Empty means the candidate may be saved.
std::string quizui_editor_message(const Question& candidate) {
  if (candidate.bank_id.empty()) return kChooseQuiz;
  if (text_trim(candidate.stem).empty()) return "Write the question first.";
  return question_validate(candidate);
}

// Takes out an option together with its explanation and renumbers what points at the options, so
// that the answers keep naming the same texts.
void quizui_editor_remove_option(Question& q, size_t i) {
  if (i >= q.options.size()) return;
  const auto at = static_cast<std::ptrdiff_t>(i);
  const int32_t index = static_cast<int32_t>(i);
  q.options.erase(q.options.begin() + at);
  if (i < q.option_expl.size()) q.option_expl.erase(q.option_expl.begin() + at);
  // With answer 2, removing option 0 gives 1 and removing option 3 leaves 2. Removing the right
  // option itself passes the mark to the one before it, or for option 0 to the one that takes its
  // place.
  if (q.answer >= index && q.answer > 0) --q.answer;
  // Before the renumbering: from 0, 2, 3, removing 2 must give 0, 2. Done afterwards, the old 3
  // would have become 2 and been erased.
  std::erase(q.answers, index);
  for (int32_t& a : q.answers)
    if (a > index) --a;
  // Stems follow the same rule as the single answer above.
  for (QuestionStem& s : q.stems)
    if (s.answer >= index && s.answer > 0) --s.answer;
}

// Expects a candidate whose message is empty; it isn't checked again here. It is taken by value
// because it gets a case id and must outlive the editor's being set up anew below.
void quizui_editor_save(App& app, QuizScreenState& st, Question candidate) {
  // A new case becomes a record only now, before the question, which needs its id. Blank case text
  // makes no record and the question is saved without a case.
  if (st.editor_case_mode == 1 && candidate.case_id.empty()) {
    const std::string text = text_trim(st.editor_case_text);
    if (!text.empty()) {
      json record = {{"bank_id", candidate.bank_id}, {"title", text_one_line(text, 40)}, {"text", text}};
      candidate.case_id = json_get_string(store_put(app.store, "cases", record), "id");
    }
  }
  question_save(app.store, candidate);
  // A candidate with an id was an edit, and the page is left. Without one it was an addition, and
  // the editor goes on with an empty question.
  if (!candidate.id.empty()) {
    app_show_toast(app.toasts, tr_in_context("toast", "Saved"), false, app.app_time);
    quizui_set_page(st, st.editor_return_page);
    return;
  }
  app_show_toast(app.toasts, "Question added", false, app.app_time);
  // Copied before quizui_open_editor prepares the state for the next question.
  const std::string tags = st.editor_tags_text;
  quizui_open_editor(app, st, "", candidate.bank_id, st.editor_return_page);
  Question& fresh = st.editor_question;
  // Kind, case and tags carry over, so a series on one topic or vignette needs no setting up for
  // each question.
  fresh.type = candidate.type;
  fresh.case_id = candidate.case_id;
  // Mode 2 with the stored id makes the next question share the case just written instead of
  // creating it a second time.
  st.editor_case_mode = fresh.case_id.empty() ? 0 : 2;
  st.editor_tags_text = tags;
  question_apply_kind_defaults(fresh);
}

void quizui_editor_delete(App& app, QuizScreenState& st) {
  question_delete(app.store, st.editor_question.id);
  quizui_set_page(st, st.editor_return_page);
}

void quizui_question_editor(App& app, QuizScreenState& st) {
  Question& q = st.editor_question;
  st.editor_just_opened = false;
  const bool existing = !q.id.empty();
  if (quizui_back_button(existing ? "Back" : "Done")) return quizui_set_page(st, st.editor_return_page);
  // The record can go while its editor is open, for instance through a deletion elsewhere; the
  // page then closes before any field is drawn.
  if (existing && !store_get(app.store, "questions", q.id)) {
    app_show_toast(app.toasts, "That question was deleted.", false, app.app_time);
    return quizui_set_page(st, st.editor_return_page);
  }
  ui_page_header(icon(existing ? Icon::edit : Icon::add), existing ? "Edit question" : "New question",
                 question_kind_label(q.type));
  ui_columns_begin("qed", 0.62f);
  // Drawn before the details, whose candidate reads what the fields here have just written.
  if (ui_card_begin("main")) draw_main(app, st);
  ui_card_end();
  ui_columns_next();
  if (ui_card_begin("details")) draw_details(app, st);
  // Card and columns are closed even when draw_details has left the page, so that each begin keeps
  // its end.
  ui_card_end();
  ui_columns_end();
}
