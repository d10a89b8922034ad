// Deck options (page 5 of the Cards screen): edits one options preset and
// which preset a deck uses, saving each change at once, and fits the preset's
// FSRS weights on a thread of its own. Main thread, inside the Cards screen's
// draw slot; only cards_fit_task runs on the fitting thread.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "cards/screens/cards_screen.h"
#include "cards/sched/fsrs_fit.h"
#include "cards/sched/presets.h"

void cards_draw_deck_options(App& app, CardsScreenState& st);

// Live decks whose "preset_id" (default "preset-default") is the preset's id.
int32_t cards_preset_usage(Store& s, const Preset& preset);
// The deck the page edits for: opened from the deck page or the review, and
// still live; else empty.
std::string cards_options_deck(App& app, const CardsScreenState& st);
// Steps 2 to 4 of a draw: the default preset made, a missing preset replaced
// by it, and the working copy loaded when opt_loaded is false.
void cards_options_load(App& app, CardsScreenState& st);
// "Deck options" or "Options: <leaf of the deck's name>".
std::string cards_options_title(App& app, const CardsScreenState& st);
// "\"Name\" is used by 2 decks. Changes are saved straight away."
std::string cards_options_subtitle(const Preset& preset, int32_t usage);

// Preset actions. Each makes the page load the preset it leaves chosen.
void cards_options_choose(App& app, CardsScreenState& st, const std::string& preset_id);
void cards_options_copy(App& app, CardsScreenState& st);
// New preset / rename from the trimmed opt_name_text; false, nothing done,
// when it is empty. Renaming changes the working copy only (the caller saves).
bool cards_options_create(App& app, CardsScreenState& st);
bool cards_options_rename(CardsScreenState& st);
void cards_options_delete(App& app, CardsScreenState& st);

// One integer control of the page: its label, steps and range, and for a
// percentage the double field it shows times 100.
struct CardsOptionInt {
  const char* label;
  int32_t Preset::*whole;  // null for a percentage
  double Preset::*percent;
  int step, step_fast;
  int lo, hi;
};
// The SM-2 controls in page order, then the maximum interval and the leech
// threshold.
const std::vector<CardsOptionInt>& cards_option_ints();
// The control's value as shown (a percentage rounded half away from zero).
int cards_option_shown(const Preset& p, const CardsOptionInt& row);
// Stores a typed value, clamped to the control's range.
void cards_option_store(Preset& p, const CardsOptionInt& row, int typed);

// The steps editor; changed is set when the steps took the parsed text.
void cards_steps_field(const char* label, std::string& text, std::vector<double>& steps, bool& changed, App& app);
// Applies a steps text once the field was left after an edit: the list takes
// it when every word is valid (changed set), else the error toast; the text
// is then rewritten from the list.
void cards_steps_apply(App& app, std::string& text, std::vector<double>& steps, bool& changed);
// A combo over keywords shown by their labels; true when the choice changed.
bool cards_order_combo(const char* label, std::string& field, const char* const* keywords,
                       const char* const* labels, int count);
// The index shown for a field: the last keyword equal to it, else 0.
int cards_order_shown(std::string_view field, const char* const* keywords, int count);

// The weight fitting.
// The fitting thread's body: the result, or what it threw, goes to the
// promise; nothing escapes.
void cards_fit_task(std::promise<FsrsFitResult>& promise, const FsrsHistory& history, const FsrsWeights& start,
                    const CardsFitFunction& fit);
// Starts a fitting for the decks using the loaded preset (fit empty:
// fsrs_fit_weights with 5 rounds): their history is read over the next
// frames (cards_options_fit_tick), then the fitting thread starts.
void cards_options_start_fit(App& app, CardsScreenState& st, CardsFitFunction fit = {});
// Once per draw of the FSRS settings: the next slice of the history (and a
// frame asked for), the thread started once it is read, and the result
// taken when it is ready.
void cards_options_fit_tick(App& app, CardsScreenState& st);// Takes a finished fitting without waiting: the result panel is shown when
// it belongs to the loaded preset. False while it still runs.
bool cards_options_take_fit(CardsScreenState& st);
// "Use the optimised settings": the fitted weights into the working copy.
// False when there is nothing to use for the loaded preset.
bool cards_options_use_fit(App& app, CardsScreenState& st);
