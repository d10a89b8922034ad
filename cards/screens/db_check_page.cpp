/*
 * Shows the database check and runs it on a worker. A click only sets check_requested;
 * cards_start_db_check queues a lambda that repairs the Store, builds the report and takes the
 * saver's snapshot. The finish callback it leaves behind then clears data_checking, hands over the
 * snapshot and report, and saves.
 */
#include "cards/screens/db_check_page.h"

#include <exception>
#include <memory>
#include <utility>

#include "cards/db_check.h"
#include "core/store_saver.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/widgets.h"

void cards_start_db_check(App& app, CardsScreenState& st) {
  if (app.data_loading) return;
  app.data_checking = true;
  st.check_report.clear();
  // Read before the work is queued, so the worker gets a plain bool and does not touch
  // app.settings.
  const bool clear_markers = app.settings.server_url.empty();
  // The Store and st are captured by address, so both must outlive the work and its finish
  // callback.
  auto work = [&store = app.store, today = app.today, clear_markers, state = &st](std::atomic<float>& progress) {
    auto done = std::make_unique<AppDataLoad>();
    std::vector<std::string> lines;
    try {
      const CheckDatabaseResult result = deck_check_database(
          store, today, clear_markers, [&progress](float f) { progress.store(f, std::memory_order_relaxed); });
      lines = deck_check_report(result);
      // The saver's start, so that the window's thread never walks the store.
      done->saver_snapshot = store_saver_snapshot(store);
      // Set last, so ok means that the check, the report and the snapshot are all complete.
      done->ok = true;
    } catch (const std::exception&) {
      // Out of memory part way: what was repaired stays, and is saved.
      done->ok = false;
    }
    done->finish = [state, lines = std::move(lines)](App& app, AppDataLoad& result) {
      app.data_checking = false;
      if (result.ok) {
        store_saver_adopt(app.saver, std::move(result.saver_snapshot), app.store);
        state->check_report = lines;
      } else {
        app_show_toast(app.toasts, "The database check couldn't finish - there wasn't enough memory.", true,
                       app.app_time);
      }
      app_save_data(app);
    };
    return done;
  };
  app_run_store_work(app, std::move(work));
}

void cards_draw_db_check(App& app, CardsScreenState& st) {
  if (cards_back_button(st, "Back")) {
    st.page = cards_deck_or_list(app, st.deck_id);
    return;
  }
  ui_page_header(icon(Icon::check_database), "Check the database",
                 "Finds and repairs problems in your cards: left-overs of deleted decks and notes, duplicate or "
                 "missing cards, cards without a deck and impossible schedule values.");
  ui_card_begin("db_check");
  if (ui_primary_button("Check now")) st.check_requested = true;
  for (const std::string& line : st.check_report) ui_text(line.c_str());
  ui_card_end();
}
