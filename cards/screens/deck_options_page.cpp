/*
 * Draws the page where a preset of deck options is chosen, edited and saved, and runs the fitting
 * of its scheduling weights. The page edits a working copy, st.opt_preset; the draw helpers raise
 * a shared changed flag, and cards_draw_deck_options writes the copy to the store at the end of a
 * frame in which the flag was raised. Switching presets only marks the copy as not loaded, and
 * cards_options_load refills it on the next draw. A fit first collects review history in slices on
 * the drawing thread, then computes on a detached thread, and its result comes back through a
 * future polled each time the fit controls are drawn.
 */
#include "cards/screens/deck_options_page.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "core/files.h"
#include "core/text.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/touch.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Ties the Delete button's ui_confirm_request to the ui_confirm_popup that answers it, so both
// must use this same key.
constexpr const char* kDeletePreset = "del_preset";
constexpr const char* kOptimiseGlyph = "\xee\x8d\x9b";  // U+E35B
constexpr int kFitRounds = 5;
// Review log records read per frame while a fitting collects its history.
constexpr size_t kCollectPerFrame = 8000;

// The SM-2 rows come first, in page order; the last two stand elsewhere.
constexpr size_t kSm2Rows = 8;
// These two are positions in cards_option_ints(), so moving or inserting a row there means
// changing them and kSm2Rows as well.
constexpr size_t kMaxIntervalRow = 8;
constexpr size_t kLeechRow = 9;

// Each keys array runs parallel to its labels array: the key at an index is what the preset
// stores, the label at that index is what the user sees. The first entry is also what is shown for
// a stored value that matches no key.
constexpr const char* kNewOrderKeys[] = {"added", "random"};
constexpr const char* kNewOrderLabels[] = {"In the order added", "Random"};
constexpr const char* kReviewOrderKeys[] = {"due", "retrievability", "difficulty", "random"};
constexpr const char* kReviewOrderLabels[] = {"Oldest due first", "Most likely forgotten first", "Hardest first",
                                              "Random"};
constexpr const char* kMixKeys[] = {"mixed", "first", "last"};
constexpr const char* kMixLabels[] = {"Mixed with reviews", "Before reviews", "After reviews"};

// A deck without a preset_id counts as using the default preset, so usage counts, fitting and
// deletion treat it the same way as one that names the default.
std::string deck_preset_id(const json& deck) { return json_get_string(deck, "preset_id", kDefaultPresetId); }

// With a deck context, the deck takes the preset.
void assign_to_deck(App& app, const std::string& deck_id, const std::string& preset_id) {
  if (deck_id.empty()) return;
  json* deck = store_get(app.store, "decks", deck_id);
  // A deck that already uses the preset is left alone, so it is not touched for nothing.
  if (!deck || deck_preset_id(*deck) == preset_id) return;
  (*deck)["preset_id"] = preset_id;
  // The deck was changed in place through the pointer, so the store has to be told about it
  // separately.
  store_touch(app.store, "decks", deck_id);
}

// Only records which preset is wanted. Until cards_options_load runs, st.opt_preset still holds
// the previous preset, so code that edits or saves the copy must check opt_loaded first.
void load_preset(CardsScreenState& st, const std::string& preset_id) {
  st.opt_preset_id = preset_id;
  st.opt_loaded = false;
}

// "<icon>  text" into a buffer of the caller's.
template <size_t N>
const char* icon_text(char (&out)[N], const char* glyph, const char* text) {
  std::snprintf(out, N, "%s  %s", glyph, text);
  return out;
}

// Shared by the New and Rename popups, told apart by id. Creating saves the new preset itself,
// while renaming only alters the working copy and so has to raise changed to get saved. When the
// trimmed name is empty the action returns false and the popup stays open.
void draw_name_popup(App& app, CardsScreenState& st, const char* id, const char* prompt, const char* button,
                     bool& changed) {
  if (!ImGui::BeginPopup(id)) return;
  ui_text(prompt);
  // Focus goes to the next widget, the name field. Asking for it on each frame instead of just the
  // first would keep pulling the focus back from the button.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(ui_em(16));
  const bool enter = ui_input_string("##pn", nullptr, st.opt_name_text, ImGuiInputTextFlags_EnterReturnsTrue);
  // The button call stands first because it also draws the button; with enter in front, pressing
  // Enter would skip drawing it for that frame.
  if (ui_primary_button(button) || enter) {
    const bool is_new = std::string_view(id) == "new_preset";
    const bool done = is_new ? cards_options_create(app, st) : cards_options_rename(st);
    if (done && !is_new) changed = true;
    if (done) ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void draw_presets(App& app, CardsScreenState& st, const std::string& deck, bool& changed) {
  const char* label = ui_field_label("Preset", 16);
  if (ui_begin_combo(label, st.opt_preset.name.c_str())) {
    std::string chosen;
    for (const Preset& p : sched_list_presets(app.store)) {
      char row[512];
      // ImGui hides what follows "##" but uses it in the widget's identity, so two presets with
      // the same name and usage count remain separate rows.
      std::snprintf(row, sizeof row, "%s (%d)##%s", p.name.c_str(), cards_preset_usage(app.store, p), p.id.c_str());
      if (ImGui::Selectable(row, p.id == st.opt_preset.id)) chosen = p.id;
    }
    ImGui::EndCombo();
    // Acts after the combo is closed, so decks and the loaded preset do not change while the rows
    // are still being drawn.
    if (!chosen.empty()) cards_options_choose(app, st, chosen);
  }
  if (!deck.empty()) ui_muted_textf("%s", "Choosing a preset here makes this deck use it.");

  // One buffer serves all the buttons below; each label is used up by its button call before the
  // next one overwrites it.
  char buf[128];
  if (ui_ghost_button(icon_text(buf, icon(Icon::add), "New preset"))) {
    st.opt_name_text.clear();
    ImGui::OpenPopup("new_preset");
  }
  ImGui::SameLine();
  if (ui_ghost_button(icon_text(buf, icon(Icon::copy), "Copy"))) cards_options_copy(app, st);
  ImGui::SameLine();
  if (ui_ghost_button(icon_text(buf, icon(Icon::edit), "Rename"))) {
    st.opt_name_text = st.opt_preset.name;
    ImGui::OpenPopup("rename_preset");
  }
  // The default preset has no Delete button, since decks of a deleted preset fall back to it.
  // cards_options_delete refuses it as well.
  if (st.opt_preset.id != kDefaultPresetId) {
    ImGui::SameLine();
    if (ui_ghost_button(icon_text(buf, icon(Icon::delete_item), "Delete"))) ui_confirm_request(kDeletePreset);
  }
  if (ui_confirm_popup(kDeletePreset, "Delete this preset? Its decks go back to the Default options.", "Delete"))
    cards_options_delete(app, st);
  // Both popups are drawn at the same ImGui ID level as the OpenPopup calls above; moving either
  // side into another window or ID scope would stop them from matching.
  draw_name_popup(app, st, "new_preset", "Name of the new preset", "Create", changed);
  draw_name_popup(app, st, "rename_preset", "New name", "Save", changed);
}

// Draws one table row and returns true when its number was edited. The edit goes through
// cards_option_store, which limits it to the row's range.
bool option_int(Preset& p, const CardsOptionInt& row) {
  const char* label = ui_field_label(row.label, 8);
  int value = cards_option_shown(p, row);
  if (!ImGui::InputInt(label, &value, row.step, row.step_fast)) return false;
  cards_option_store(p, row, value);
  return true;
}

void draw_fit(App& app, CardsScreenState& st, bool& changed) {
  Preset& p = st.opt_preset;
  char buf[128];
  // The future is valid from the start of a fit until its result is taken, which covers both the
  // collecting and the computing. The button stays disabled for that whole time.
  const bool running = st.opt_fit_future.valid();
  ImGui::BeginDisabled(running);
  const char* fit_label = running ? "Learning from your reviews..." : "Optimise for my reviews";
  if (ui_secondary_button(icon_text(buf, kOptimiseGlyph, fit_label))) cards_options_start_fit(app, st);
  ImGui::EndDisabled();
  if (!p.weights.empty()) {
    ImGui::SameLine();
    if (ui_ghost_button("Use the standard settings")) {
      // Empty weights mean the standard settings; draw_limits picks its status text by the same
      // test.
      p.weights.clear();
      changed = true;
    }
  }
  // Runs before the check below, so a result that has just arrived is shown in this same frame.
  cards_options_fit_tick(app, st);
  if (!st.opt_fit_shown) return;
  ImGui::Spacing();
  ui_text_wrapped_colored(st.opt_fit_ok ? ui_success_color() : ui_muted_color(), st.opt_fit_message.c_str());
  if (!st.opt_fit_ok) return;
  ui_muted_textf("Prediction error %.4f -> %.4f (lower is better), from %d reviews.", st.opt_fit_result.loss_before,
                 st.opt_fit_result.loss_after, st.opt_fit_result.reviews);
  // cards_options_use_fit only fills the working copy; its true result raises changed, which gets
  // the weights saved.
  if (ui_primary_button("Use the optimised settings")) changed = cards_options_use_fit(app, st) || changed;
  ImGui::SameLine();
  if (ui_ghost_button("Not now")) st.opt_fit_shown = false;
}

void draw_limits(App& app, CardsScreenState& st, bool& changed) {
  Preset& p = st.opt_preset;
  ui_section_label("Daily limits");
  const char* label = ui_field_label("New cards per day", 8);
  if (ImGui::InputInt(label, &p.new_per_day, 1, 5)) changed = true;
  label = ui_field_label("Maximum reviews per day", 8);
  if (ImGui::InputInt(label, &p.reviews_per_day, 10, 50)) changed = true;
  // The limits are applied on every draw, not just after an edit, so a step below zero never
  // reaches the save: at 0 the minus button gives -1, which is back to 0 here.
  p.new_per_day = std::clamp(p.new_per_day, 0, 9999);
  p.reviews_per_day = std::clamp(p.reviews_per_day, 0, 99999);

  ImGui::Spacing();
  ui_section_label("Scheduler");
  const char* algorithms[] = {"FSRS (recommended)", "SM-2 (classic Anki)"};
  // Any stored name other than "fsrs" is shown as SM-2. The same local variable then decides which
  // settings follow, so a switch takes effect within the frame.
  int algorithm = p.algorithm == "fsrs" ? 0 : 1;
  if (ui_segmented("algo", algorithms, 2, &algorithm)) {
    p.algorithm = algorithm == 0 ? "fsrs" : "sm2";
    changed = true;
  }
  ImGui::Spacing();

  if (algorithm == 1) {
    const auto& rows = cards_option_ints();
    // option_int must stay on the left of the ||. The other way round, one edited row would
    // short-circuit the calls after it and those rows would vanish for a frame. The same order is
    // kept wherever changed is combined with a widget call.
    for (size_t i = 0; i < kSm2Rows; ++i) changed = option_int(p, rows[i]) || changed;
    return;
  }
  const char* retention = ui_field_label("Desired retention", 14);
  // The preset keeps a fraction and the slider works in whole percent: 0.9 is shown as 90, and
  // choosing 85 stores 0.85.
  int percent = static_cast<int>(std::lround(p.desired_retention * 100));
  if (ui_slider_int(retention, &percent, 70, 99, "%d%%")) {
    p.desired_retention = std::clamp(percent, 70, 99) / 100.0;
    changed = true;
  }
  ui_muted_textf("%s", "How likely you want to be to remember a card when it comes back. Higher = more reviews.");
  ImGui::Spacing();
  ui_text(p.weights.empty() ? "Using the standard FSRS settings." : "Optimised for your reviews.");
  draw_fit(app, st, changed);
}

void draw_steps(App& app, CardsScreenState& st, bool& changed) {
  Preset& p = st.opt_preset;
  ui_section_label("Learning");
  cards_steps_field("Learning steps", st.opt_learn_text, p.learn_steps, changed, app);
  cards_steps_field("Relearning steps", st.opt_relearn_text, p.relearn_steps, changed, app);
  ui_muted_textf("%s", "Times like 1m 10m 1h, seen again before a card graduates.");
  const auto& rows = cards_option_ints();
  changed = option_int(p, rows[kMaxIntervalRow]) || changed;

  ImGui::Spacing();
  ui_section_label("Order");
  // The count has to equal the length of both arrays, because the combo indexes keys and labels
  // with it and cannot check.
  auto order = [&](const char* label, std::string& field, const char* const* keys, const char* const* labels,
                   int count) {
    const char* shown = ui_field_label(label, 14);
    changed = cards_order_combo(shown, field, keys, labels, count) || changed;
  };
  order("New cards", p.new_order, kNewOrderKeys, kNewOrderLabels, 2);
  order("Reviews", p.review_order, kReviewOrderKeys, kReviewOrderLabels, 4);
  order("New cards are shown", p.mix, kMixKeys, kMixLabels, 3);

  ImGui::Spacing();
  ui_section_label("Forgotten often (leeches)");
  changed = option_int(p, rows[kLeechRow]) || changed;
  changed = ui_checkbox("Also suspend leeches", &p.leech_suspend) || changed;

  ImGui::Spacing();
  ui_section_label("Other");
  changed = ui_checkbox("New card and its reverse not on the same day", &p.bury_new_siblings) || changed;
  changed = ui_checkbox("Reviews of the same note not on the same day", &p.bury_review_siblings) || changed;
  changed = ui_checkbox("Spread intervals a little (so cards don't bunch up)", &p.fuzz) || changed;
  changed = ui_checkbox("Ask how sure I am before the answer", &p.ask_confidence) || changed;
}

}  // namespace

int32_t cards_preset_usage(Store& s, const Preset& preset) {
  return static_cast<int32_t>(
      store_count(s, "decks", [&](const json& deck) { return deck_preset_id(deck) == preset.id; }));
}

// Returns the deck the page was opened for, or an empty string when it was reached from anywhere
// but the deck page or a review, or when that deck is no longer in the store. Callers take the
// empty string to mean that presets are edited without assigning them to a deck.
std::string cards_options_deck(App& app, const CardsScreenState& st) {
  if (st.opt_return_page != kCardsDeckPage && st.opt_return_page != kCardsReview) return {};
  if (st.deck_id.empty() || !store_get(app.store, "decks", st.deck_id)) return {};
  return st.deck_id;
}

// Called on every draw but reads the preset only after load_preset has cleared opt_loaded, so
// edits in progress are not overwritten. If the wanted preset has gone from the store, the default
// takes its place; that one is ensured first so that there is something to fall back on.
void cards_options_load(App& app, CardsScreenState& st) {
  sched_ensure_default_preset(app.store, app.settings.new_per_day);
  if (!store_get(app.store, "presets", st.opt_preset_id)) load_preset(st, kDefaultPresetId);
  if (st.opt_loaded) return;
  st.opt_preset = sched_preset_by_id(app.store, st.opt_preset_id);
  st.opt_learn_text = sched_format_steps(st.opt_preset.learn_steps);
  st.opt_relearn_text = sched_format_steps(st.opt_preset.relearn_steps);
  st.opt_loaded = true;
  // A fit result on display belongs to the preset that was loaded before.
  st.opt_fit_shown = false;
}

std::string cards_options_title(App& app, const CardsScreenState& st) {
  const std::string deck = cards_options_deck(app, st);
  if (deck.empty()) return "Deck options";
  // The lookup can be dereferenced because cards_options_deck returns a non-empty id only for a
  // deck it has just found in the store.
  return "Options: " + text_path_leaf(json_get_string(*store_get(app.store, "decks", deck), "name"));
}

std::string cards_options_subtitle(const Preset& preset, int32_t usage) {
  const std::string decks = tr_count(usage, "%d deck", "%d decks");
  char buf[640];
  std::snprintf(buf, sizeof buf, "\"%s\" is used by %s. Changes are saved straight away.", preset.name.c_str(),
                decks.c_str());
  return buf;
}

// Always switches the page to the preset. The deck is changed, and the toast shown, only when
// there is a deck context and the deck used a different preset.
void cards_options_choose(App& app, CardsScreenState& st, const std::string& preset_id) {
  load_preset(st, preset_id);
  const std::string deck_id = cards_options_deck(app, st);
  json* deck = deck_id.empty() ? nullptr : store_get(app.store, "decks", deck_id);
  if (!deck || deck_preset_id(*deck) == preset_id) return;
  assign_to_deck(app, deck_id, preset_id);
  const Preset chosen = sched_preset_by_id(app.store, preset_id);
  app_show_toast(app.toasts, "This deck now uses \"" + chosen.name + "\"", false, app.app_time);
}

void cards_options_copy(App& app, CardsScreenState& st) {
  Preset copy = st.opt_preset;
  // The copy is saved with an empty id, and the id to load is read from the record that the save
  // returns. Keeping the old id would make the copy pass for the original.
  copy.id.clear();
  copy.name += " (copy)";
  const std::string id = json_get_string(sched_save_preset(app.store, copy), "id");
  load_preset(st, id);
  assign_to_deck(app, cards_options_deck(app, st), id);
}

bool cards_options_create(App& app, CardsScreenState& st) {
  Preset fresh = sched_preset_init();
  fresh.name = text_trim(st.opt_name_text);
  if (fresh.name.empty()) return false;
  const std::string id = json_get_string(sched_save_preset(app.store, fresh), "id");
  load_preset(st, id);
  assign_to_deck(app, cards_options_deck(app, st), id);
  return true;
}

// Changes only the working copy; the caller must raise changed for the new name to be saved.
bool cards_options_rename(CardsScreenState& st) {
  std::string name = text_trim(st.opt_name_text);
  if (name.empty()) return false;
  st.opt_preset.name = std::move(name);
  return true;
}

void cards_options_delete(App& app, CardsScreenState& st) {
  const std::string id = st.opt_preset.id;
  if (id.empty() || id == kDefaultPresetId) return;
  // The decks are moved to the default before the preset is removed, so none is left naming a
  // preset that does not exist.
  for (json* deck : store_list(app.store, "decks")) {
    if (deck_preset_id(*deck) != id) continue;
    (*deck)["preset_id"] = kDefaultPresetId;
    store_touch(app.store, "decks", json_get_string(*deck, "id"));
  }
  store_remove(app.store, "presets", id);
  load_preset(st, kDefaultPresetId);
}

// Each row points to exactly one preset field: a whole number, or a fraction that is shown as a
// percentage. The last four numbers are the small step, the fast step and the lowest and highest
// value allowed. For percentage rows these are in percent, so 130 to 500 is stored as 1.3 to 5.0.
const std::vector<CardsOptionInt>& cards_option_ints() {
  static const std::vector<CardsOptionInt> rows = {
      {"Graduating interval (days)", &Preset::graduating_interval, nullptr, 1, 5, 1, 365},
      {"Easy interval (days)", &Preset::easy_interval, nullptr, 1, 5, 1, 365},
      {"Starting ease %", nullptr, &Preset::starting_ease, 5, 10, 130, 500},
      {"Easy bonus %", nullptr, &Preset::easy_bonus, 5, 10, 100, 300},
      {"Hard interval %", nullptr, &Preset::hard_factor, 5, 10, 100, 200},
      {"Interval modifier %", nullptr, &Preset::interval_modifier, 5, 10, 50, 200},
      {"New interval after forgetting %", nullptr, &Preset::lapse_factor, 5, 10, 0, 100},
      {"Minimum interval after forgetting", &Preset::min_lapse_interval, nullptr, 1, 5, 1, 365},
      {"Maximum interval (days)", &Preset::max_interval, nullptr, 30, 365, 1, 36500},
      {"Leech after forgetting", &Preset::leech_threshold, nullptr, 1, 2, 1, 99},
  };
  return rows;
}

int cards_option_shown(const Preset& p, const CardsOptionInt& row) {
  if (row.whole) return p.*row.whole;
  // Rounds rather than truncates: 1.15 * 100 comes out just under 115 in floating point, and a
  // plain cast would show 114.
  return static_cast<int>(std::lround(p.*row.percent * 100));
}

// Limits the typed number in the units shown, then converts it. Typing 600 for the starting ease
// gives 500 and stores 5.0.
void cards_option_store(Preset& p, const CardsOptionInt& row, int typed) {
  const int value = std::clamp(typed, row.lo, row.hi);
  if (row.whole) {
    p.*row.whole = value;
  } else {
    p.*row.percent = value / 100.0;
  }
}

void cards_steps_field(const char* label, std::string& text, std::vector<double>& steps, bool& changed, App& app) {
  const char* shown = ui_field_label(label, 10);
  ui_input_string(shown, nullptr, text);
  // The text is parsed once the field is left after an edit, not at each keystroke, so half-typed
  // steps are not rejected.
  if (ImGui::IsItemDeactivatedAfterEdit()) cards_steps_apply(app, text, steps, changed);
}

void cards_steps_apply(App& app, std::string& text, std::vector<double>& steps, bool& changed) {
  bool ok = true;
  std::vector<double> parsed = sched_parse_steps_text(text, &ok);
  if (ok) {
    steps = std::move(parsed);
    changed = true;
  } else {
    app_show_toast(app.toasts, "Steps are times like 1m 10m 1h 1d (separated by spaces).", true, app.app_time);
  }
  // Rewrites the field from the steps in force. Accepted text takes the standard form, and
  // rejected text is replaced by the previous steps, which were left unchanged.
  text = sched_format_steps(steps);
}

// Finds the index of the stored keyword, so "difficulty" among the review orders gives 2. An
// unknown or empty value gives 0, the first choice, without changing what is stored.
int cards_order_shown(std::string_view field, const char* const* keywords, int count) {
  int shown = 0;
  for (int i = 0; i < count; ++i)
    if (field == keywords[i]) shown = i;
  return shown;
}

bool cards_order_combo(const char* label, std::string& field, const char* const* keywords,
                       const char* const* labels, int count) {
  const int shown = cards_order_shown(field, keywords, count);
  bool chosen = false;
  if (ui_begin_combo(label, labels[shown])) {
    for (int i = 0; i < count; ++i) {
      if (ImGui::Selectable(labels[i], i == shown)) {
        field = keywords[i];
        chosen = true;
      }
    }
    ImGui::EndCombo();
  }
  return chosen;
}

// Fulfils the promise with the result of the given fitting function, or of fsrs_fit_weights when
// none was given. An exception is passed on through the promise, and the page meets it when it
// takes the result.
void cards_fit_task(std::promise<FsrsFitResult>& promise, const FsrsHistory& history, const FsrsWeights& start,
                    const CardsFitFunction& fit) {
  try {
    promise.set_value(fit ? fit(history, start, kFitRounds) : fsrs_fit_weights(history, start, kFitRounds));
  } catch (...) {
    // Out of memory or a fault of the fitting: the page says it failed.
    promise.set_exception(std::current_exception());
  }
}

namespace {

// Starts the fitting thread on what was collected; it owns what it works on
// and the page keeps only the future.
void launch_fit(App& app, CardsScreenState& st) {
  st.opt_fit_collecting = false;
  // Held by pointer because the lambda's own captures are const: the thread can still move the
  // collector's contents out through it.
  auto collector = std::make_shared<FsrsHistoryCollector>(std::move(st.opt_fit_collector));
  st.opt_fit_collector = FsrsHistoryCollector{};
  auto promise = std::move(st.opt_fit_promise);
  // The promise is captured by copying the shared pointer, so the handler below can still use it
  // after run has been moved away. The wake function is copied too, which leaves the detached
  // thread with no reference to app or st.
  auto run = [promise, collector, start = st.opt_fit_start, fit = std::move(st.opt_fit_function),
              wake = app.platform.wake] {
    try {
      const FsrsHistory history = fsrs_collect_finish(std::move(*collector));
      cards_fit_task(*promise, history, start, fit);
    } catch (...) {
      // Covers fsrs_collect_finish, which runs outside the handler in cards_fit_task. Without it
      // an exception there would leave the thread and end the program.
      promise->set_exception(std::current_exception());
    }
    if (wake) wake();  // the page takes the result on the next frame
  };
  try {
    std::thread(std::move(run)).detach();
  } catch (const std::system_error&) {
    // The failure goes the same way as a failed fit: the future becomes ready and the page shows
    // its failure message instead of waiting for good.
    promise->set_exception(std::current_exception());  // no thread to be had
  }
}

}  // namespace

// Sets up a fit for the loaded preset and returns at once; cards_options_fit_tick carries it
// forward. Does nothing while an earlier fit's future is still outstanding, so there is one fit at
// a time.
void cards_options_start_fit(App& app, CardsScreenState& st, CardsFitFunction fit) {
  if (st.opt_fit_future.valid()) return;
  std::vector<std::string> decks;
  for (const json* deck : store_list(app.store, "decks"))
    if (deck_preset_id(*deck) == st.opt_preset.id) decks.push_back(json_get_string(*deck, "id"));
  st.opt_fit_collector = fsrs_collect_begin(decks);
  st.opt_fit_promise = std::make_shared<std::promise<FsrsFitResult>>();
  st.opt_fit_future = st.opt_fit_promise->get_future();
  // Remembered because the user may load another preset while the fit runs; the result is checked
  // against this id before it is shown and again before it is used.
  st.opt_fit_preset_id = st.opt_preset.id;
  st.opt_fit_start = fsrs_load_weights(st.opt_preset.weights);
  st.opt_fit_function = std::move(fit);
  // No deck uses the preset: it has no history (an empty deck list would
  // read every deck's).
  st.opt_fit_collecting = !decks.empty();
  if (!st.opt_fit_collecting) launch_fit(app, st);
}

void cards_options_fit_tick(App& app, CardsScreenState& st) {
  if (st.opt_fit_collecting) {
    if (fsrs_collect_step(st.opt_fit_collector, app.store, kCollectPerFrame)) {
      launch_fit(app, st);
    } else {
      app_frame_due(app, app.app_time);  // the next slice on the next frame
    }
    // The thread starts only when collecting is complete, so there cannot be a result to take yet.
    return;
  }
  cards_options_take_fit(st);
}

// Polls without blocking. True means a finished fit was taken, even if it failed or was dropped
// because another preset is loaded; false means there was none to take.
bool cards_options_take_fit(CardsScreenState& st) {
  if (!st.opt_fit_future.valid() ||
      st.opt_fit_future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return false;
  FsrsFitResult result;
  bool failed = false;
  try {
    // Rethrows whatever the thread stored and leaves the future invalid, which is what allows the
    // next fit to start.
    result = st.opt_fit_future.get();
  } catch (...) {
    failed = true;
  }
  // A result fitted for another preset than the one loaded now is dropped.
  if (st.opt_fit_preset_id != st.opt_preset.id) return true;
  st.opt_fit_result = failed ? FsrsFitResult{} : result;
  st.opt_fit_message = failed ? std::string("Optimising failed.") : result.message;
  // A fit that finished without changing the weights still shows its message, but the page offers
  // no button to apply it.
  st.opt_fit_ok = !failed && result.changed;
  st.opt_fit_shown = true;
  return true;
}

bool cards_options_use_fit(App& app, CardsScreenState& st) {
  if (!st.opt_fit_shown || !st.opt_fit_ok || st.opt_fit_preset_id != st.opt_preset.id) return false;
  st.opt_preset.weights.assign(st.opt_fit_result.weights.begin(), st.opt_fit_result.weights.end());
  st.opt_fit_shown = false;
  app_show_toast(app.toasts, "Saved. Intervals now follow how you actually remember.", false, app.app_time);
  return true;
}

void cards_draw_deck_options(App& app, CardsScreenState& st) {
  if (cards_back_button(st, "Back")) {
    // A return page that is this page itself would make Back do nothing, so the deck list is used
    // instead.
    st.page = st.opt_return_page == kCardsDeckOptions ? kCardsDeckList : st.opt_return_page;
    return;
  }
  cards_options_load(app, st);
  const std::string deck = cards_options_deck(app, st);
  const std::string title = cards_options_title(app, st);
  const std::string subtitle = cards_options_subtitle(st.opt_preset, cards_preset_usage(app.store, st.opt_preset));
  ui_page_header(icon(Icon::options), title.c_str(), subtitle.c_str());

  bool changed = false;
  if (ui_card_begin("presets")) draw_presets(app, st, deck, changed);
  ui_card_end();
  // draw_presets may just have switched presets, and the copy then still holds the old one. The
  // other cards are left out for this frame and nothing is saved; the next draw loads the new
  // preset first.
  if (st.opt_loaded) {
    ui_columns_begin("opt_split", 0.5f);
    if (ui_card_begin("limits")) draw_limits(app, st, changed);
    ui_card_end();
    ui_columns_next();
    if (ui_card_begin("steps")) draw_steps(app, st, changed);
    ui_card_end();
    ui_columns_end();
  }
  if (changed && st.opt_loaded) sched_save_preset(app.store, st.opt_preset);
}
