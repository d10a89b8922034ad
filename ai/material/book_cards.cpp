/*
 * Runs a queue of card requests for a book, with run.next as the position in it. Each tick first
 * takes a finished reply and then, unless the run is paused, stopped or waiting, sends the request
 * at run.next. bookcards_handle_reply decides whether that position moves: it stays for a retry, a
 * pause or a second try with fewer cards, and moves on once the reply is filed or given up. Drafts
 * go straight into the chapter's deck, or into a ChapterBatch that is added later by
 * bookcards_add_batch_cards.
 */
#include "ai/material/book_cards.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>

#include "ai/prompts.h"
#include "app/app.h"
#include "cards/decks.h"
#include "core/json_util.h"
#include "core/text.h"
#include "exchange/cards/ai_cards.h"

namespace {

// Waits double from kFirstWait up to kLongestWait: 20, 40, 80, 160, then 300 four times. The ninth
// busy failure in a row pauses the run.
constexpr int32_t kMaxBusyRetries = 8;
constexpr double kFirstWait = 20;
constexpr double kLongestWait = 300;

// Parts of error messages that count as temporary. The match is case-sensitive, hence both
// spellings of "timed out"; an error matching none of them pauses the run at once.
const char* const kBusyMarks[] = {"HTTP 429", "HTTP 500", "HTTP 502", "HTTP 503", "HTTP 504", "HTTP 529",
                                  "busy", "Too many", "limit", "overloaded", "timed out", "Timed out",
                                  "Couldn't reach", "connection", "room thinking", "empty answer"};

bool busy_error(std::string_view error) {
  for (const char* mark : kBusyMarks)
    if (error.find(mark) != std::string_view::npos) return true;
  return false;
}

// The AI's "nothing to ask": the whole reply (or the inside of its code
// fence) is an empty JSON list. A cut reply holding "[]" somewhere is not.
bool says_nothing_to_ask(std::string_view reply) {
  std::string_view text = text_trim_view(reply);
  const size_t fence = text.find("```");
  if (fence != std::string_view::npos) {
    const size_t line_end = text.find('\n', fence + 3);
    // A fence without a line end or a closing fence means a cut reply, which must not pass for an
    // empty list.
    if (line_end == std::string_view::npos) return false;
    const size_t close = text.find("```", line_end + 1);
    if (close == std::string_view::npos) return false;
    text = text_trim_view(text.substr(line_end + 1, close - line_end - 1));
  }
  if (text.empty() || text.front() != '[') return false;
  const json value = json_parse_safe(text, 200);
  return value.is_array() && value.empty();
}

std::string chapter_title(const BookCardsJob& job, int32_t chapter) {
  if (chapter < 0 || static_cast<size_t>(chapter) >= job.chapter_titles.size()) return std::string();
  return job.chapter_titles[static_cast<size_t>(chapter)];
}

std::string job_title(const ChapterRequest& request, const std::string& title) {
  std::string out = "Book: " + text_one_line(title, 40);
  if (request.parts >= 2)
    out += " (" + std::to_string(request.part + 1) + " of " + std::to_string(request.parts) + ")";
  return out;
}

// Adds drafts to the named deck with the book as the notes' source.
void add_to_deck(BookCardsRun& run, App& app, const std::string& deck_name, const std::string& book_title,
                 const std::vector<CardDraft>& drafts) {
  // Returning first keeps a chapter without cards from getting an empty deck.
  if (drafts.empty()) return;
  const std::string deck_id = deck_find_or_create(app.store, deck_name);
  const DeckImportResult result = cardimport_add_drafts(app.store, drafts, deck_id, kIfPresentSkip, app.today,
                                                        json{{"source", "book: " + book_title}});
  run.added += result.notes_added;
  run.already_there += result.duplicates_skipped;
}

// Moves past the current request and clears its retry state, so the next one starts with its full
// card count. Needs run.next to be in range.
void advance(BookCardsRun& run) {
  const int32_t chapter = run.requests[run.next].chapter;
  ++run.next;
  run.retries = 0;
  run.fewer_cards = false;
  // The chapter is finished when the next request belongs to another one, so a chapter's requests
  // must lie side by side in the queue.
  if (run.next < run.requests.size() && run.requests[run.next].chapter == chapter) return;
  for (ChapterBatch& batch : run.batches)
    if (batch.run == run.serial && batch.chapter == chapter) batch.finished = true;
}

// Finds this run's batch for the chapter or makes it. The serial is compared too, because batches
// kept from an earlier run can have the same chapter number. The reference holds only until
// run.batches grows or is replaced.
ChapterBatch& batch_of(BookCardsRun& run, int32_t chapter) {
  for (ChapterBatch& batch : run.batches)
    if (batch.run == run.serial && batch.chapter == chapter) return batch;
  ChapterBatch batch;
  batch.chapter = chapter;
  batch.run = run.serial;
  batch.title = chapter_title(run.job, chapter);
  batch.deck_name = bookcards_chapter_deck_name(run, chapter);
  batch.book_title = run.job.book_title;
  run.batches.push_back(std::move(batch));
  return run.batches.back();
}

}  // namespace

BookCardsRun& bookcards_run(App& app) {
  if (!app.book_cards) app.book_cards = std::make_shared<BookCardsRun>();
  return *app.book_cards;
}

void bookcards_start(App& app, BookCardsJob job) {
  BookCardsRun& old = bookcards_run(app);
  bookcards_abandon_thread(old);
  // Cards still waiting for the check dialog stay; they carry their own deck.
  BookCardsRun fresh;
  fresh.batches = std::move(old.batches);
  // The old run's requests are dropped here, so its batches will get no more drafts.
  for (ChapterBatch& batch : fresh.batches) batch.finished = true;
  // Still points at the same batch, since the batches were moved over in their old order.
  fresh.under_review = old.under_review;
  fresh.serial = old.serial + 1;
  fresh.requests = std::move(job.requests);
  job.requests.clear();
  fresh.job = std::move(job);
  // Assigned in place, so references from bookcards_run stay good.
  old = std::move(fresh);
  char text[128];
  std::snprintf(text, sizeof text, "Making cards from the book in the background - %d requests.",
                static_cast<int>(old.requests.size()));
  app_show_toast(app.toasts, text, false, app.app_time);
}

void bookcards_tick(BookCardsRun& run, App& app) {
  if (run.in_flight.valid()) {
    // Returning until the reply is ready keeps get() from blocking the frame. A reply that arrives
    // while the run is paused is still handled.
    if (!ai_reply_ready(run.in_flight)) return;
    const AiReply reply = run.in_flight.get();
    run.in_flight = std::future<AiReply>();
    bookcards_handle_reply(run, app, reply);
  }
  if (run.paused || run.stopped || run.next >= run.requests.size() || app.app_time < run.not_before) return;
  // During retries the reason stays, so the busy message can be shown while waiting; it goes when
  // a fresh request is sent.
  if (run.retries == 0) run.reason.clear();
  bookcards_start_request(run, app);
}

// The reply is lost but run.next stays, so a later tick sends the same request again unless the
// run is paused or stopped.
void bookcards_abandon_thread(BookCardsRun& run) { run.in_flight = std::future<AiReply>(); }

bool bookcards_busy(const BookCardsRun& run) { return !run.stopped && run.next < run.requests.size(); }

std::string bookcards_chapter_deck_name(const BookCardsRun& run, int32_t chapter) {
  std::string title = "Part";
  if (chapter >= 0 && static_cast<size_t>(chapter) < run.job.chapter_titles.size())
    title = run.job.chapter_titles[static_cast<size_t>(chapter)];
  // "::" separates deck levels, so one inside a title would open a further sub-deck. Chapter 0
  // titled "A::B" in deck "Bio" gives "Bio::01 A - B".
  for (size_t at = title.find("::"); at != std::string::npos; at = title.find("::", at + 3))
    title.replace(at, 2, " - ");
  char number[16];
  std::snprintf(number, sizeof number, "%02d ", static_cast<int>(chapter) + 1);
  return run.job.deck_name + "::" + number + text_one_line(title, 60);
}

void bookcards_add_chapter_cards(BookCardsRun& run, App& app, int32_t chapter, const std::vector<CardDraft>& drafts) {
  if (drafts.empty()) return;
  add_to_deck(run, app, bookcards_chapter_deck_name(run, chapter), run.job.book_title, drafts);
}

int32_t bookcards_add_batch_cards(BookCardsRun& run, App& app, const ChapterBatch& batch,
                                  const std::vector<CardDraft>& drafts) {
  const int32_t before = run.added;
  // Uses the deck and book stored in the batch, as run.job may by now describe another book.
  add_to_deck(run, app, batch.deck_name, batch.book_title, drafts);
  return run.added - before;
}

void bookcards_start_request(BookCardsRun& run, App& app) {
  if (run.next >= run.requests.size()) return;
  // A copy, so that halving the cards leaves the queued request as planned: 25 becomes 12 for this
  // sending only.
  ChapterRequest request = run.requests[run.next];
  const std::string title = chapter_title(run.job, request.chapter);
  if (run.fewer_cards) request.cards = std::max(1, request.cards / 2);
  const std::string prompt =
      chapters_card_prompt(request, run.job.book_title, title, run.job.options, run.job.focus_subject);
  AiConfig config = ai_config_from_settings(app.settings);
  config.title = job_title(request, title);
  // A worker that can't be started gives a ready failure, handled next frame.
  run.in_flight = ai_job_start_detached(std::move(config), ai_prompt_study_material_system(),
                                        {AiMessage{"user", prompt, {}}}, run.job.limits.reply_tokens);
}

void bookcards_handle_reply(BookCardsRun& run, App& app, const AiReply& reply) {
  if (run.next >= run.requests.size()) return;
  if (!reply.ok) {
    if (reply.error == "Stopped.") {
      // run.next is not moved, so the same request is sent again once the pause is lifted.
      run.paused = true;
      run.reason = "Stopped from the AI activity list.";
    } else if (busy_error(reply.error) && run.retries < kMaxBusyRetries) {
      // retries is at most 7 here, so the shift stays small; the cap applies from the fifth wait
      // on (20 * 16 = 320, cut to 300).
      run.not_before = app.app_time + std::min(kFirstWait * static_cast<double>(1 << run.retries), kLongestWait);
      ++run.retries;
      run.reason = reply.error;
    } else {
      run.paused = true;
      run.reason = reply.error;
    }
    return;
  }
  std::vector<CardDraft> drafts = cardimport_from_ai_reply(reply.text, nullptr);
  // No drafts has three outcomes: an empty list counts as a valid answer, a first unreadable reply
  // is tried again with half the cards, and a second one is counted and skipped.
  if (drafts.empty()) {
    if (says_nothing_to_ask(reply.text)) {
      advance(run);
    } else if (!run.fewer_cards) {
      run.fewer_cards = true;
    } else {
      ++run.unreadable;
      advance(run);
    }
    return;
  }
  run.made += static_cast<int32_t>(drafts.size());
  const int32_t chapter = run.requests[run.next].chapter;
  if (run.job.check_first) {
    ChapterBatch& batch = batch_of(run, chapter);
    for (CardDraft& draft : drafts) {
      batch.drafts.push_back(std::move(draft));
      // keep runs parallel to drafts, so both must grow together.
      batch.keep.push_back(1);
    }
  } else {
    bookcards_add_chapter_cards(run, app, chapter, drafts);
  }
  // Comes after the filing, because the chapter's last request marks its batch finished and the
  // batch must exist by then.
  advance(run);
}
