#include "ai/material/book_cards.h"

#include <memory>

#include "app/app.h"

BookCardsRun& bookcards_run(App& app) {
  if (!app.book_cards) app.book_cards = std::make_shared<BookCardsRun>();
  return *app.book_cards;
}

// Scaffolding: the run itself is not built yet.
void bookcards_start(App&, BookCardsJob) {}
void bookcards_tick(BookCardsRun&, App&) {}
void bookcards_abandon_thread(BookCardsRun& run) { run.in_flight = std::future<AiReply>(); }
bool bookcards_busy(const BookCardsRun& run) { return !run.stopped && run.next < run.requests.size(); }
