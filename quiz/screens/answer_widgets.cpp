// The answer area of one question: option rows, text fields, combos and the
// reorderable list, drawn into run_answer, locked and coloured once checked.
#include "quiz/screens/quiz_run.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <numeric>

#include "core/text.h"
#include "ui/focus.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

constexpr const char* kArrowUp = "\xEE\x81\x8E";    // U+E04E
constexpr const char* kArrowDown = "\xEE\x81\x86";  // U+E046

// Digits, T and F pick answers only when nothing else takes the keyboard.
bool keys_free(bool locked) {
  // WantTextInput keeps a "t" typed into the reason field of a "tfr" question from picking True.
  // With AnyPopup the empty name is ignored, so any open combo list holds the keys back too.
  return !locked && !ImGui::GetIO().WantTextInput && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup);
}

bool pressed(ImGuiKey key) { return ui_page_key_pressed(key); }

// The position among `order` that holds `index`; -1 when none does.
int32_t position_of(const std::vector<int32_t>& order, int32_t index) {
  for (size_t p = 0; p < order.size(); ++p) {
    if (order[p] == index) return static_cast<int32_t>(p);
  }
  return -1;
}

// Letters belong to shown positions, not to the question's own indexes: with order {2, 0, 1},
// index 0 gets the letter of position 1. An index the order doesn't hold gives "?".
std::string letter_in(const std::vector<int32_t>& order, int32_t index) {
  const int32_t p = position_of(order, index);
  return p < 0 ? std::string("?") : quizui_option_letter(p);
}

// Indexes kept in the item or the answer may no longer fit the question, so they are checked
// before use.
bool in_range(int32_t i, size_t n) { return i >= 0 && static_cast<size_t>(i) < n; }

// Above 0 is a right answer, below 0 a wrong pick, and 0 no verdict, which takes the accent
// colour.
ImVec4 mark_color(int32_t mark) {
  return mark > 0 ? ui_success_color() : mark < 0 ? ui_danger_color() : ui_accent_color();
}

// A combo over texts[order[p]] for each shown position p, listed as "letter)
// text"; `current` is the chosen index (below 0 none), the preview in the
// revealed colour when one is given. Returns the index picked, -1 none.
int32_t shown_combo(const char* id, const std::vector<int32_t>& order, const std::vector<const std::string*>& texts,
                    int32_t current, const ImVec4* color) {
  std::string preview = "Choose...";
  if (current >= 0) {
    // An index past the texts still shows its letter, or "?", with nothing after it.
    preview = letter_in(order, current) + ") " + (in_range(current, texts.size()) ? *texts[current] : "");
  }
  // The colour covers the closed box only and is popped before the early return, so the list's
  // entries keep the normal text colour.
  if (color) ImGui::PushStyleColor(ImGuiCol_Text, *color);
  const bool open = ui_begin_combo(id, preview.c_str());
  if (color) ImGui::PopStyleColor();
  if (!open) return -1;
  int32_t picked = -1;
  for (size_t p = 0; p < order.size(); ++p) {
    const int32_t k = order[p];
    // A skipped entry still uses up its position, so the remaining letters agree with those shown
    // elsewhere.
    if (!in_range(k, texts.size())) continue;
    ImGui::PushID(static_cast<int>(p));
    const std::string label = quizui_option_letter(static_cast<int32_t>(p)) + ") " + *texts[k];
    // Gives the question's own index k, not the position, so answers don't depend on the shuffle.
    if (ImGui::Selectable(label.c_str(), current == k)) picked = k;
    ImGui::PopID();
  }
  ImGui::EndCombo();
  return picked;
}

// A multi-line box over the full width, height_em high.
void text_box(const char* id, std::string& text, float height_em) {
  ui_input_string_multiline(id, text, ImVec2(-1, ui_em(height_em)));
}

void true_false(QuizScreenState& st, const Question& q, bool locked, bool revealed) {
  StoredAnswer& a = st.run_answer;
  static const char* const kIds[2] = {"##tfTrue", "##tfFalse"};
  static const std::string kTexts[2] = {"True", "False"};
  static const std::string kLetters[2] = {"T", "F"};
  // 0 stands for True and 1 for False, in both a.choice and q.answer.
  for (int32_t v = 0; v < 2; ++v) {
    const bool selected = a.choice == v;
    // With True right and False picked, True gets 1 and False -1. With True picked, False stays at
    // 0, since a wrong row is marked only when it was chosen.
    const int32_t mark = !revealed ? 0 : v == q.answer ? 1 : selected ? -1 : 0;
    if (quizui_option_row(kIds[v], kTexts[v], kLetters[v], selected, mark, locked) && !locked) a.choice = v;
  }
  if (keys_free(locked)) {
    if (pressed(ImGuiKey_T)) a.choice = 0;
    if (pressed(ImGuiKey_F)) a.choice = 1;
  }
  if (q.type != "tfr") return;
  ImGui::PushStyleColor(ImGuiCol_Text, ui_muted_color());
  ui_text("Why?");
  ImGui::PopStyleColor();
  // The field below edits a.texts[0] in place, so that entry has to exist.
  if (a.texts.empty()) a.texts.emplace_back();
  ImGui::BeginDisabled(locked);
  text_box("##why", a.texts[0], 3.5f);
  ImGui::EndDisabled();
}

void choices(QuizScreenState& st, const Question& q, const QuizItem& item, bool locked, bool revealed) {
  StoredAnswer& a = st.run_answer;
  const bool multi = q.type == "multi";
  // Ticks, answers and picks all use the question's own option indexes; the shown position serves
  // just the letters, ids and keys.
  const auto ticked = [&](int32_t o) { return std::find(a.choices.begin(), a.choices.end(), o) != a.choices.end(); };
  const auto right = [&](int32_t o) {
    return multi ? std::find(q.answers.begin(), q.answers.end(), o) != q.answers.end() : o == q.answer;
  };
  const auto pick = [&](int32_t o) {
    if (!multi) {
      a.choice = o;
      return;
    }
    // A second pick unticks the option. Sorting makes the list independent of the order of
    // ticking: 3 then 1 gives {1, 3}, as does 1 then 3.
    auto at = std::find(a.choices.begin(), a.choices.end(), o);
    if (at != a.choices.end()) {
      a.choices.erase(at);
    } else {
      a.choices.push_back(o);
      std::sort(a.choices.begin(), a.choices.end());
    }
  };
  const bool keys = keys_free(locked);
  for (size_t p = 0; p < item.option_order.size(); ++p) {
    const int32_t o = item.option_order[p];
    if (!in_range(o, q.options.size())) continue;
    const bool selected = multi ? ticked(o) : a.choice == o;
    int32_t mark = 0;
    // A right option is marked even when it was missed: with answers {0, 2} and ticks {0, 1},
    // options 0, 1 and 2 get 1, -1 and 1.
    if (revealed) mark = right(o) ? 1 : selected ? -1 : 0;
    char id[24];
    std::snprintf(id, sizeof id, "##o%zu", p);
    bool hit = quizui_option_row(id, q.options[o], quizui_option_letter(static_cast<int32_t>(p)), selected, mark,
                                 locked);
    // The keys 1 to 9 pick by shown position, on the top row or the keypad; a tenth option can't
    // be reached by digit.
    if (keys && p < 9) {
      const int k = static_cast<int>(p);
      hit = hit || pressed(static_cast<ImGuiKey>(ImGuiKey_1 + k)) || pressed(static_cast<ImGuiKey>(ImGuiKey_Keypad1 + k));
    }
    if (hit && !locked) pick(o);
  }
}

// "fill", "short" and "numeric"; true when Enter was pressed in a one-line field.
bool typed(QuizScreenState& st, const Question& q, bool locked) {
  StoredAnswer& a = st.run_answer;
  // A "fill" question without blanks still gets one field.
  const size_t n = q.type == "fill" ? std::max<size_t>(q.blanks.size(), 1) : 1;
  // Grows the list but never shortens it, so text already typed is kept.
  if (a.texts.size() < n) a.texts.resize(n);
  bool enter = false;
  ImGui::BeginDisabled(locked);
  for (size_t i = 0; i < n; ++i) {
    ImGui::PushID(static_cast<int>(i));
    // Enter starts a new line in this box, so a "short" answer never reports it to the caller.
    if (q.type == "short") {
      text_box("##t", a.texts[i], 5);
      ImGui::PopID();
      continue;
    }
    char hint[160];
    if (q.type == "numeric") {
      if (q.unit.empty()) {
        std::snprintf(hint, sizeof hint, "A number");
      } else {
        std::snprintf(hint, sizeof hint, "A number (in %s)", q.unit.c_str());
      }
    } else if (n == 1) {
      std::snprintf(hint, sizeof hint, "Your answer");
    } else {
      std::snprintf(hint, sizeof hint, "Blank %zu", i + 1);
    }
    ImGui::SetNextItemWidth(ui_is_narrow() ? -1.0f : ui_em(20));
    if (i == 0 && !locked) ui_focus_text_field(!st.run_loaded);
    // With |= the field is drawn whatever `enter` holds; a short-circuiting || would leave out the
    // fields after the one where Enter was pressed.
    enter |= ui_input_string("##t", hint, a.texts[i], ImGuiInputTextFlags_EnterReturnsTrue);
    if (q.type == "numeric" && !q.unit.empty()) {
      ImGui::SameLine();
      ImGui::PushStyleColor(ImGuiCol_Text, ui_muted_color());
      ui_text(q.unit.c_str());
      ImGui::PopStyleColor();
    }
    ImGui::PopID();
  }
  ImGui::EndDisabled();
  return enter;
}

void matching(QuizScreenState& st, const Question& q, const QuizItem& item, bool locked, bool revealed) {
  StoredAnswer& a = st.run_answer;
  const size_t n = q.pairs.size();
  // matches[r] is the pair whose right side was chosen for row r, or -1. A list of another length
  // doesn't fit the question and is started afresh.
  if (a.matches.size() != n) a.matches.assign(n, -1);
  std::vector<const std::string*> rights;
  // Pointers into q.pairs, so the texts aren't copied every frame; q must stay unchanged while the
  // table is drawn.
  for (const auto& pair : q.pairs) rights.push_back(&pair.second);
  ImGui::BeginDisabled(locked);
  if (ImGui::BeginTable("match", 2)) {
    ImGui::TableSetupColumn("##left", ImGuiTableColumnFlags_WidthStretch, 1);
    ImGui::TableSetupColumn("##right", ImGuiTableColumnFlags_WidthStretch, 1);
    for (size_t r = 0; r < n; ++r) {
      ImGui::PushID(static_cast<int>(r));
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      ui_textf_wrapped("%zu. %s", r + 1, q.pairs[r].first.c_str());
      ImGui::TableNextColumn();
      const int32_t m = a.matches[r];
      // Row r is right when it holds its own index: in row 1 a match of 1 is green, while 0, or -1
      // for nothing chosen, is red.
      const ImVec4 color = m == static_cast<int32_t>(r) ? ui_success_color() : ui_danger_color();
      ImGui::SetNextItemWidth(-1);
      const int32_t picked = shown_combo("##m", item.pair_order, rights, m, revealed ? &color : nullptr);
      // -1 means nothing was picked in this frame, so the earlier match stays.
      if (picked >= 0) a.matches[r] = picked;
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::EndDisabled();
}

void extended(QuizScreenState& st, const Question& q, const QuizItem& item, bool locked, bool revealed) {
  StoredAnswer& a = st.run_answer;
  // The options are listed once on top, in the same order the combos use, so a letter means the
  // same option in both.
  for (size_t p = 0; p < item.option_order.size(); ++p) {
    const int32_t o = item.option_order[p];
    if (!in_range(o, q.options.size())) continue;
    ui_textf_wrapped("%s)  %s", quizui_option_letter(static_cast<int32_t>(p)).c_str(), q.options[o].c_str());
  }
  ImGui::Spacing();
  const size_t n = q.stems.size();
  // For this type choices holds one option index for each stem, -1 when open, and not a list of
  // ticks as in "multi".
  if (a.choices.size() != n) a.choices.assign(n, -1);
  std::vector<const std::string*> options;
  for (const std::string& o : q.options) options.push_back(&o);
  ImGui::BeginDisabled(locked);
  for (size_t s = 0; s < n; ++s) {
    ImGui::PushID(static_cast<int>(s));
    ui_textf_wrapped("%zu. %s", s + 1, q.stems[s].text.c_str());
    const int32_t c = a.choices[s];
    const ImVec4 color = c == q.stems[s].answer ? ui_success_color() : ui_danger_color();
    ImGui::SetNextItemWidth(ui_is_narrow() ? -1.0f : ui_em(22));
    const int32_t picked = shown_combo("##e", item.option_order, options, c, revealed ? &color : nullptr);
    if (picked >= 0) a.choices[s] = picked;
    ImGui::PopID();
  }
  ImGui::EndDisabled();
}

void ordering(QuizScreenState& st, const Question& q, const QuizItem& item, bool locked, bool revealed) {
  StoredAnswer& a = st.run_answer;
  const size_t n = q.items.size();
  if (a.choices.size() != n) {
    // choices holds the item indexes in the order shown, beginning with the order the quiz item
    // was given.
    a.choices = item.item_order;
    if (a.choices.size() != n) {  // the question changed since the quiz began
      a.choices.resize(n);
      std::iota(a.choices.begin(), a.choices.end(), 0);
    }
  }
  // i is the number shown, so this row is choices[i - 1]. Disabling Up on the first row and Down
  // on the last keeps the swaps inside the list. Up on row 2 of {2, 0, 1} gives {0, 2, 1}.
  for (size_t i = 1; i <= n; ++i) {
    ImGui::PushID(static_cast<int>(i));
    ImGui::BeginDisabled(locked || i == 1);
    if (ui_tool_button(kArrowUp, "Up") && !locked) {
      std::swap(a.choices[i - 1], a.choices[i - 2]);
      // The list is full from the start, so only a move, or the button below, makes it an answer.
      a.answered = true;
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(locked || i == n);
    if (ui_tool_button(kArrowDown, "Down") && !locked) {
      std::swap(a.choices[i - 1], a.choices[i]);
      a.answered = true;
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    const int32_t o = a.choices[i - 1];
    const char* text = in_range(o, n) ? q.items[o].c_str() : "?";
    ImVec4 color = ui_theme().text;
    // An item is in its right place when its index in the question equals its position.
    if (revealed) color = o == static_cast<int32_t>(i - 1) ? ui_success_color() : ui_danger_color();
    ui_textf_colored(color, "%zu.  %s", i, text);
    ImGui::PopID();
  }
  // For a student who agrees with the order as first shown and so has nothing to move.
  if (!locked && !a.answered) {
    char label[96];
    std::snprintf(label, sizeof label, "%s  This order is my answer", icon(Icon::check));
    if (ui_ghost_button(label)) a.answered = true;
  }
}

}  // namespace

bool quizui_option_row(const char* id, const std::string& text, const std::string& letter, bool selected,
                       int32_t mark, bool disabled) {
  const ThemeColors& theme = ui_theme();
  const bool light = theme.light != 0;
  const float u = ui_em(1);
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // The text starts 3.5 u from the left and wraps at the width less 4.4 u, which leaves 0.9 u on
  // the right. The floor of 1 matters because ImGui doesn't wrap at a width of 0 or less.
  const float wrap = std::max(width - 2.7f * u - 1.7f * u, 1.0f);
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  const ImVec2 text_size = ImGui::CalcTextSize(text.c_str(), nullptr, false, wrap);
  // A short text gets the least height of 3.4 u; one 4 u high gives 5.44 u. It is measured with
  // the same wrap it is drawn with, or it could run out of the row.
  const float height = std::max(3.4f * u, 1.44f * u + text_size.y);

  // Read before the button, which moves the cursor on; all the drawing below is placed from this
  // corner.
  const ImVec2 p0 = ImGui::GetCursorScreenPos();
  ImGui::BeginDisabled(disabled);
  // The button takes the clicks and draws nothing itself; the row is painted over its area
  // afterwards. EnableNav lets keyboard navigation reach it.
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(width, height), ImGuiButtonFlags_EnableNav);
  ui_focus_choice();
  const bool hovered = ImGui::IsItemHovered() && !disabled;
  ImGui::EndDisabled();

  const ImVec2 p1(p0.x + width, p0.y + height);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec4 tone = mark_color(mark);
  ImVec4 background = hovered ? theme.surface_alt : theme.surface;
  if (mark != 0) background = ui_mix(theme.surface, tone, light ? 0.10f : 0.18f);
  dl->AddRectFilled(p0, p1, ui_color_u32(background), 0.8f * u);
  // Before the reveal a selected row gets the thick accent frame; after it, the frame and circle
  // take the verdict's colour, even on a right row that wasn't selected.
  if (mark == 0 && !selected) {
    dl->AddRect(p0, p1, ui_color_u32(theme.border), 0.8f * u, 0, 1.0f);
  } else {
    dl->AddRect(p0, p1, ui_color_u32(tone), 0.8f * u, 0, 2.0f);
  }

  // The circle has a radius of 0.85 u and so spans 0.9 u to 2.6 u, leaving 0.9 u before the text.
  const ImVec2 centre(p0.x + 0.9f * u + 0.85f * u, p0.y + height / 2);
  ImVec4 letter_color = theme.text_muted;
  if (mark == 0 && !selected) {
    dl->AddCircle(centre, 0.85f * u - 0.5f, ui_color_u32(theme.border_strong), 0, 1.5f);
  } else {
    dl->AddCircleFilled(centre, 0.85f * u, ui_color_u32(tone));
    // The letter now sits on a filled circle, so it needs a colour that contrasts with the fill,
    // not the muted one.
    letter_color = mark != 0 ? (light ? ImVec4(1, 1, 1, 1) : ImVec4(0, 0, 0, 1)) : theme.on_accent;
  }
  ImFont* semibold = ui_font(1);
  const ImVec2 letter_size = semibold->CalcTextSizeA(size, FLT_MAX, 0.0f, letter.c_str());
  dl->AddText(semibold, size, ImVec2(centre.x - letter_size.x / 2, centre.y - letter_size.y / 2),
              ui_color_u32(letter_color), letter.c_str());
  dl->AddText(font, size, ImVec2(p0.x + 1.8f * u + 1.7f * u, p0.y + (height - text_size.y) / 2),
              ui_color_u32(theme.text), text.c_str(), nullptr, wrap);
  return clicked;
}

std::string quizui_option_letter_at(const QuizItem& item, int32_t option) { return quiz_shown_letter(item, option); }

std::string question_kind_instruction(std::string_view kind) {
  // A kind with no line here, "mcq" among them, gives an empty string.
  static const std::pair<const char*, const char*> kLines[] = {
      {"tf", "True or false?"},
      {"tfr", "True or false - and why?"},
      {"fill", "Fill in the blanks"},
      {"multi", "Select all that apply"},
      {"match", "Match each item on the left to one on the right"},
      {"order", "Put these in the right order"},
      {"short", "Write a short answer"},
      {"numeric", "Give a number"},
      {"emq", "For each one, choose the best option"},
  };
  for (const auto& [id, line] : kLines) {
    if (kind == id) return line;
  }
  return {};
}

bool quizui_answer_given(const Question& q, const StoredAnswer& a) {
  const std::string& t = q.type;
  // For "tfr" the choice alone counts; the reason may be left empty.
  if (t == "tf" || t == "tfr" || t == "mcq") return a.choice >= 0;
  if (t == "multi") return !a.choices.empty();
  if (t == "emq") return std::any_of(a.choices.begin(), a.choices.end(), [](int32_t c) { return c >= 0; });
  if (t == "match") return std::any_of(a.matches.begin(), a.matches.end(), [](int32_t m) { return m >= 0; });
  // choices is filled before the student does anything, so it can't tell; the flag set by
  // ordering() does.
  if (t == "order") return a.answered;
  // The typed kinds: one field with more than white space is enough, so a "fill" question with one
  // of three blanks filled counts as answered.
  return std::any_of(a.texts.begin(), a.texts.end(), [](const std::string& s) { return !text_trim(s).empty(); });
}

// Gives the lists the lengths the widgets expect, with -1 for nothing chosen. An "order" answer
// starts with the item's order but isn't flagged as answered.
StoredAnswer quizui_blank_answer(const Question& q, const QuizItem& item) {
  StoredAnswer a;
  const std::string& t = q.type;
  if (t == "fill") a.texts.assign(q.blanks.size(), std::string());
  if (t == "numeric" || t == "short" || t == "tfr") a.texts.assign(1, std::string());
  if (t == "match") a.matches.assign(q.pairs.size(), -1);
  if (t == "emq") a.choices.assign(q.stems.size(), -1);
  if (t == "order") a.choices = item.item_order;
  return a;
}

bool quizui_answer_widgets(QuizScreenState& st, const Question& q, const QuizItem& item, bool locked) {
  // An answer locked without being checked shows no verdict colours.
  const bool revealed = locked && st.run_checked;
  const std::string& t = q.type;
  bool enter = false;
  if (t == "tf" || t == "tfr") {
    true_false(st, q, locked, revealed);
  } else if (t == "mcq" || t == "multi") {
    choices(st, q, item, locked, revealed);
  } else if (t == "fill" || t == "short" || t == "numeric") {
    enter = typed(st, q, locked);
  } else if (t == "match") {
    matching(st, q, item, locked, revealed);
  } else if (t == "emq") {
    extended(st, q, item, locked, revealed);
  } else if (t == "order") {
    ordering(st, q, item, locked, revealed);
  }
  // Worked out afresh on each call, so unticking the last option makes the question unanswered
  // again. For "order" the flag is handed back as it was.
  st.run_answer.answered = quizui_answer_given(q, st.run_answer);
  return enter;
}
