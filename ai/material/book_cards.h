// Cards from a whole book, chapter by chapter in the background: the App's
// one run sends the planned requests to the AI one at a time, files each
// chapter's cards into a sub-deck of its own (or keeps them for the check
// dialog), waits and retries while the AI is busy, and pauses on other
// errors. Main thread only, driven by bookcards_tick once per frame; only
// the AI request runs on a detached worker, polled without waiting.
#pragma once

#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "ai/client.h"
#include "ai/material/chapters.h"
#include "ai/prompts.h"
#include "exchange/cards/import_sink.h"

struct App;

// What the reader's book dialog hands over.
struct BookCardsJob {
  std::string book_title;
  std::string deck_name;  // full name of the deck receiving the chapter sub-decks
  std::vector<std::string> chapter_titles;  // by chapter number
  std::vector<ChapterRequest> requests;     // in sending order
  CardPromptOptions options;
  std::string focus_subject;  // empty for none
  bool check_first = false;
  ChapterRequestLimits limits;
};

// One chapter's cards waiting for the check dialog. A batch carries where its
// cards go, so that it outlives the run that made it.
struct ChapterBatch {
  int32_t chapter = 0;
  std::vector<CardDraft> drafts;
  std::vector<uint8_t> keep;  // 1 keep, 0 left out; new drafts get 1
  bool finished = false;      // no more requests of this chapter will come
  uint64_t run = 0;           // the run that made it
  std::string title;          // the chapter's title
  std::string deck_name;      // the chapter's sub-deck
  std::string book_title;
};

struct BookCardsRun {
  BookCardsJob job;  // its requests moved into `requests`
  std::vector<ChapterRequest> requests;
  uint64_t next = 0;  // finished when it reaches requests.size()
  std::future<AiReply> in_flight;
  int32_t retries = 0;
  bool fewer_cards = false;
  double not_before = 0;  // app time
  bool paused = false;
  bool stopped = false;
  std::string reason;
  int32_t made = 0;
  int32_t added = 0;
  int32_t already_there = 0;
  int32_t unreadable = 0;
  std::vector<ChapterBatch> batches;
  int32_t under_review = -1;  // index into batches
  uint64_t serial = 0;        // counts the runs started
};

// The App's run, made on first use.
BookCardsRun& bookcards_run(App& app);
// Replaces the run; batches still waiting for the check dialog are kept.
void bookcards_start(App& app, BookCardsJob job);
void bookcards_tick(BookCardsRun& run, App& app);
// Lets go of the request in flight without waiting for it.
void bookcards_abandon_thread(BookCardsRun& run);
// Requests left to send and not stopped (a paused run is still busy).
bool bookcards_busy(const BookCardsRun& run);
// "<deck>::01 <title>" for chapter 0.
std::string bookcards_chapter_deck_name(const BookCardsRun& run, int32_t chapter);
void bookcards_add_chapter_cards(BookCardsRun& run, App& app, int32_t chapter, const std::vector<CardDraft>& drafts);
// Adds a batch's kept drafts to its own sub-deck; gives the notes added.
int32_t bookcards_add_batch_cards(BookCardsRun& run, App& app, const ChapterBatch& batch,
                                  const std::vector<CardDraft>& drafts);
void bookcards_start_request(BookCardsRun& run, App& app);
void bookcards_handle_reply(BookCardsRun& run, App& app, const AiReply& reply);
