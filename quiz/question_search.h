// The question browser's search off the main thread. The main thread keeps a
// QuestionSource: per question record its id and the texts the Store last
// wrote for it and for its schedule ("qstate"), in id order, in chunks shared
// with workers (copied before a change once shared), kept in step with the
// Store's journal; it reads no record, only takes the texts. A snapshot is
// the list of chunks; a worker reads each text of it once into its
// QuestionSearchCache and filters the cache. Source and snapshot calls: main
// thread. question_search_run and _prepare: one thread at a time per cache,
// over a snapshot it owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/latest_job.h"
#include "core/shared_text.h"
#include "core/store.h"

// The question's "qstate" record: none or never seen, right or wrong last time.
enum class QuestionLast : uint8_t { none, right, wrong };

struct QuestionSourceItem {
  std::string id;
  SharedText text;   // the "questions" record as the Store last wrote it (a tombstone too)
  SharedText state;  // the "qstate" record of the same id; empty when there is none
};

// Items in id order; a chunk handed out is never changed again.
struct QuestionSourceChunk {
  std::vector<QuestionSourceItem> items;
};

using QuestionSnapshot = std::vector<std::shared_ptr<const QuestionSourceChunk>>;

struct QuestionSource {
  std::vector<std::shared_ptr<QuestionSourceChunk>> chunks;  // none empty, in id order
  std::vector<char> handed_out;  // by chunk: in a snapshot, so copied before a change
  StoreCursor cursor;
  bool started = false;
  bool complete = false;   // every question read; else `resume` is the next id to read
  std::string resume;
  uint64_t version = 0;    // moves on at every change of the content
  size_t chunk_items = 256;  // items a chunk is made with; one past twice this is split
  size_t step_items = 0;     // records a build step takes at most; 0 as many as the budget allows
};

// Follows the Store's changes, then reads more questions while the source is
// being built (after the first call, or when the journal no longer reaches
// back), for about `budget_ms` (none when 0); true when the source holds
// every question.
bool question_source_sync(QuestionSource& src, Store& s, double budget_ms);
// The source as it stands (complete or not): cheap, a pointer per chunk.
QuestionSnapshot question_source_snapshot(QuestionSource& src);

// What a search asks: the questions of these banks, of a kind (empty: any),
// a status ("" any, "new", "wrong", "right", "flagged" or "reported"), a
// topic (a tag or a tag above it; empty any), holding every word (ASCII
// letter case ignored) in the searched text.
struct QuestionSearchQuery {
  std::set<std::string, std::less<>> banks;
  std::string kind;
  std::string status;
  std::string topic;
  std::vector<std::string> words;
};

// What the browser reads of one question, from its record's text.
struct QuestionSearchEntry {
  bool live = false;  // an object, not deleted
  std::string bank_id;
  int64_t created_at = 0;
  std::string type;
  std::vector<std::string> tags;
  std::string text;  // stem, explanation, options, model and tags, lower-cased
  bool flagged = false;
  bool reported = false;  // a report that isn't empty
};

// A worker's read of the chunks of the last snapshot it searched.
struct QuestionSearchCache {
  struct Chunk {
    std::shared_ptr<const QuestionSourceChunk> source;
    std::vector<QuestionSearchEntry> entries;  // by item
    std::vector<QuestionLast> lasts;           // by item
  };
  std::vector<std::shared_ptr<const Chunk>> chunks;
};

// The ids of the snapshot's questions that pass the query, oldest first
// ("created_at", then id); the cache is brought to the snapshot first, each
// question read only when its text is new to it.
std::vector<std::string> question_search_run(QuestionSearchCache& cache, const QuestionSnapshot& snapshot,
                                             const QuestionSearchQuery& query);
// Only brings the cache to the snapshot: reading ahead while the source is built.
void question_search_prepare(QuestionSearchCache& cache, const QuestionSnapshot& snapshot);

// The status word of question_status from a read question.
const char* question_search_status(const QuestionSearchEntry& e, QuestionLast last);

// A list made by a search, for the filter key and Store generation it was
// asked for; `by_id` orders the ids' indexes by id, for lookups.
struct QuestionSearchResult {
  std::vector<std::string> ids;
  std::vector<uint32_t> by_id;
  std::string key;
  int64_t generation = -1;
  bool read_ahead = false;  // of question_search_prepare: no list
};

// The question browser's search work, kept by its screen between visits.
struct QuestionSearchWork {
  QuestionSource source;
  std::shared_ptr<QuestionSearchCache> cache = std::make_shared<QuestionSearchCache>();  // the worker's
  LatestJob<QuestionSearchResult> job;
  uint64_t asks = 0;
  uint64_t taken = 0;  // the ask whose list was put on show last
  // The newest ask: its filter key, source version and banks.
  std::string key;
  uint64_t version = 0;
  std::set<std::string, std::less<>> banks;
  bool asked = false;
  // The banks of `banks_for` (a bank tree, or all for ""), read at `banks_generation`.
  std::string banks_for;
  int64_t banks_generation = -1;
  std::set<std::string, std::less<>> bank_set;
};
