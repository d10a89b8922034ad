// Page 11: one bank's exam settings, written to the bank record in the frame
// each change is made.
#include "quiz/screens/options_page.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "core/text.h"
#include "quiz/banks.h"
#include "quiz/screens/quiz_screen.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/widgets.h"

// Edits one bank's exam settings and converts between the stored values and what the fields show.
// The page loads the bank's settings into st.options_settings once, while options_loaded is false,
// so that flag must be false when another bank is opened. Both cards then edit this copy and
// report whether something changed, and the page writes the whole copy back in the same frame. The
// blueprint is also held as typed text, which is parsed when the user leaves the field.
QuizBlueprint quizui_blueprint_parse(std::string_view text) {
  QuizBlueprint out;
  for (const std::string& piece : text_split_trim(text, ',')) {
    // Split at the last blank, so a tag may hold blanks itself: "heart failure 30%" gives the tag
    // "heart failure" and the share 30. A piece without a blank, such as "pharm", has no share and
    // is skipped.
    const size_t blank = piece.rfind(' ');
    if (blank == std::string::npos) continue;
    std::string number = text_trim(std::string_view(piece).substr(blank + 1));
    if (!number.empty() && number.back() == '%') number.pop_back();
    const int value = text_to_int(number, 0);
    if (value <= 0) continue;
    // A tag given twice keeps its last share: "cardio 30, cardio 40" gives 40. A share above 100
    // is stored as 100.
    out[text_trim(std::string_view(piece).substr(0, blank))] = std::min(value, 100);
  }
  return out;
}

// Writes the form quizui_blueprint_parse reads, such as "cardio 30, renal 20"; an empty blueprint
// gives empty text.
std::string quizui_blueprint_text(const QuizBlueprint& blueprint) {
  std::string out;
  for (const auto& [tag, share] : blueprint) {
    if (!out.empty()) out += ", ";
    out += tag;
    out += ' ';
    out += std::to_string(share);
  }
  return out;
}

int64_t quizui_blueprint_sum(const QuizBlueprint& blueprint) {
  int64_t sum = 0;
  for (const auto& entry : blueprint) sum += entry.second;
  return sum;
}

int32_t quizui_marking_scheme(const MarkingOptions& marking) {
  // Certainty is tested first, so it wins even if a penalty is also set.
  if (marking.cbm) return kQuizSchemeCertainty;
  return marking.negative > 0 ? kQuizSchemeNegative : kQuizSchemeNormal;
}

void quizui_choose_marking_scheme(MarkingOptions& marking, int32_t scheme) {
  marking.cbm = scheme == kQuizSchemeCertainty;
  // A penalty above 0.25 is kept, and a lower one, such as the 0 left by another scheme, becomes
  // 0.25. The other schemes set it to 0, because a penalty above 0 is what quizui_marking_scheme
  // reads as negative marking.
  marking.negative = scheme == kQuizSchemeNegative ? std::max(marking.negative, 0.25) : 0.0;
}

int32_t quizui_penalty_percent(const MarkingOptions& marking) {
  // Rounded, not cut off: 0.29 * 100 comes out just under 29 in floating point and would show as
  // 28.
  return static_cast<int32_t>(std::lround(std::clamp(marking.negative, 0.0, 1.0) * 100));
}

void quizui_set_penalty_percent(MarkingOptions& marking, int32_t percent) {
  // At least 1, because a penalty of 0 would turn the scheme back to normal and make the field
  // vanish while it is being edited.
  marking.negative = std::clamp(percent, 1, 100) / 100.0;
}

namespace {

// Indexed by the kQuizScheme values, and the index picked is passed back as the scheme, so the
// order must match them.
constexpr const char* kSchemes[3] = {"Normal: 1 mark each", "Negative marking", "Certainty-based"};

// The bank tree's tags as the "Topics" line, kept per Store generation (unique
// across stores): they come from a walk over every question.
struct TopicsCache {
  int64_t generation = -1;
  std::string bank = "\x01";
  std::string topics;  // joined and shortened; empty when the tree has no tags
};

// One entry for the whole program: the returned reference changes its text when another bank or
// generation is asked for.
const std::string& topics_text(Store& store, const std::string& bank_id) {
  static TopicsCache cache;
  if (cache.generation != store.generation || cache.bank != bank_id) {
    cache.generation = store.generation;
    cache.bank = bank_id;
    cache.topics = text_one_line(quizui_join(quiz_bank_tags(store, bank_id), ", "), 300);
  }
  return cache.topics;
}

// An integer field, its label above it, held to lo..hi after it is drawn;
// true when it changed.
bool int_field(const char* label, int32_t& value, int step, int fast, int32_t lo, int32_t hi) {
  const char* shown = ui_field_label(label, 8);
  int v = value;
  const bool changed = ImGui::InputInt(shown, &v, step, fast);
  // Clamped even without an edit, so a stored value out of range is corrected in the copy, though
  // that alone doesn't report a change. Typing 150 for the pass mark gives 100 and true.
  value = std::clamp<int32_t>(v, lo, hi);
  return changed;
}

void load(QuizScreenState& st, const json& bank) {
  st.options_settings = exam_settings_read(bank);
  st.blueprint_text = quizui_blueprint_text(st.options_settings.blueprint);
  st.options_loaded = true;
}

// The left card: the mock exam's numbers and the blueprint.
bool draw_exam_card(App& app, QuizScreenState& st) {
  ExamSettings& s = st.options_settings;
  bool changed = false;
  if (ui_card_begin("exam")) {
    ui_section_label("Mock exam");
    // |= and not ||, which would stop calling int_field after the first change and leave the later
    // fields undrawn for that frame.
    changed |= int_field("Pass mark %", s.pass_mark, 5, 10, 1, 100);
    changed |= int_field("Questions (0 = all)", s.exam_questions, 5, 20, 0, 10000);
    changed |= int_field("Minutes (0 = untimed)", s.exam_minutes, 5, 30, 0, 1440);

    ImGui::Spacing();
    ui_section_label("Blueprint");
    ui_muted_textf("%s", "How much of the real exam each topic (tag) is, e.g.  cardio 30, renal 20, pharm 50");
    ImGui::SetNextItemWidth(-FLT_MIN);
    ui_input_string("##bp", "empty = no blueprint", st.blueprint_text);
    // Waits until the field is left, so a half-typed "cardio 3" isn't saved on the way to 30. It
    // asks about the last item, so it must directly follow the input.
    if (ImGui::IsItemDeactivatedAfterEdit()) {
      s.blueprint = quizui_blueprint_parse(st.blueprint_text);
      changed = true;
    }
    const int64_t sum = quizui_blueprint_sum(s.blueprint);
    // A sum of 0 means no blueprint and needs no warning; 30 and 20 add up to 50 and do.
    if (sum != 0 && sum != 100) {
      char buf[128];
      std::snprintf(buf, sizeof buf, "They add up to %lld%% - shares are scaled to fit.", static_cast<long long>(sum));
      ui_text_wrapped_colored(ui_theme().warning, buf);
    }
    const std::string& topics = topics_text(app.store, st.bank_id);
    if (!topics.empty()) ui_muted_textf("Topics in this quiz: %s", topics.c_str());
  }
  ui_card_end();
  return changed;
}

// The right card: the marking scheme and the planner course.
bool draw_marking_card(App& app, QuizScreenState& st) {
  ExamSettings& s = st.options_settings;
  bool changed = false;
  if (ui_card_begin("marking")) {
    ui_section_label("Marking");
    // Taken before the combo, so the fields below follow the old scheme for the rest of the frame
    // in which another is picked. The penalty is written just on an edit, so that frame doesn't
    // undo the choice.
    const int32_t shown = quizui_marking_scheme(s.marking);
    const char* scheme_label = ui_field_label("Scheme", 14);
    if (ui_begin_combo(scheme_label, kSchemes[shown])) {
      for (int32_t i = 0; i < 3; ++i) {
        if (ImGui::Selectable(kSchemes[i], i == shown)) {
          quizui_choose_marking_scheme(s.marking, i);
          changed = true;
        }
      }
      ImGui::EndCombo();
    }
    if (shown == kQuizSchemeNegative) {
      int32_t percent = quizui_penalty_percent(s.marking);
      const char* penalty_label = ui_field_label("Marks off a wrong answer %", 8);
      if (ImGui::InputInt(penalty_label, &percent, 5, 25)) {
        quizui_set_penalty_percent(s.marking, percent);
        changed = true;
      }
    } else if (shown == kQuizSchemeCertainty) {
      ui_muted_textf("%s", "Say how sure you are: sure and right +3, sure and wrong -6; unsure +2 / -2; guessing +1 / 0.");
    }
    // The box shows the opposite of the stored flag, hence the negation both ways.
    bool all_or_nothing = !s.marking.partial;
    if (ui_checkbox("All or nothing (no part marks for multi-part questions)", &all_or_nothing)) {
      s.marking.partial = !all_or_nothing;
      changed = true;
    }

    ImGui::Spacing();
    ui_section_label("The exam it's for");
    const char* course_label = ui_field_label("Planner course", 14);
    changed |= ui_record_picker(app.store, course_label, "subjects", &s.subject_id, "None");
    ui_muted_textf("%s", "Its exam date gives the readiness countdown in the statistics.");
  }
  ui_card_end();
  return changed;
}

}  // namespace

void quizui_options_page(App& app, QuizScreenState& st) {
  const json* bank = st.bank_id.empty() ? nullptr : store_get(app.store, "banks", st.bank_id);
  // A missing bank skips the button and leads to the bank list, as there is no bank page to return
  // to.
  if (!bank || quizui_back_button("Back")) {
    quizui_set_page(st, bank ? kQuizBankPage : kQuizBankList);
    return;
  }
  if (!st.options_loaded) load(st, *bank);
  const std::string title = "Options: " + quizui_leaf_name(json_get_string(*bank, "name"));
  ui_page_header(icon(Icon::options), title.c_str(), "Saved as you change them");

  ui_columns_begin("qopt", 0.5f);
  bool changed = draw_exam_card(app, st);
  ui_columns_next();
  changed |= draw_marking_card(app, st);
  ui_columns_end();
  // Last, since it changes the Store that `bank` points into; nothing reads that pointer
  // afterwards.
  if (changed) exam_settings_write(app.store, st.bank_id, st.options_settings);
}
