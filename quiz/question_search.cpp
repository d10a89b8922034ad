/*
 * Turns the Store's question records into a sorted list of ids that pass a query, in two stages.
 * question_source_sync builds and patches id-ordered chunks of record texts, and
 * question_source_snapshot shares them, after which own() copies a chunk before it changes.
 * bring_up_to_date then walks a snapshot beside the cached chunks and parses just the texts that
 * differ, and question_search_run filters and sorts the outcome. Chunk lookup, the build's resume
 * point and the cache walk all rely on strict id order and on no chunk being empty.
 */
#include "quiz/question_search.h"

#include <algorithm>
#include <chrono>

#include "core/json_util.h"
#include "core/parallel.h"
#include "core/text.h"
#include "quiz/question.h"

namespace {

constexpr size_t kReadsPerThread = 2048;
constexpr size_t kReadThreads = 4;  // helpers and the worker; the rest of the cores left to the window

// A value that isn't an object counts as gone, like one with "deleted" set; a missing flag means
// live.
bool is_live(const json& rec) { return rec.is_object() && !json_get_bool(rec, "deleted", false); }

const StoreCollection* collection_of(const Store& s, std::string_view name) {
  auto c = s.collections.find(name);
  return c == s.collections.end() ? nullptr : &c->second;
}

// A slot filled around the store's operations has no text yet.
SharedText text_of(const StoreSlot& slot) { return slot.written ? slot.written : SharedText(json_dump(slot, -1)); }

// No collection and no record both give an empty text, which patch takes as purged. A record
// merely flagged as deleted still has a text and stays an item.
SharedText text_in(const StoreCollection* c, const std::string& id) {
  if (!c) return {};
  auto r = c->find(id);
  return r == c->end() ? SharedText() : text_of(r->second);
}

// The chunk that holds the id or would: the first whose last id is not
// below it, else the last. The source has a chunk.
size_t chunk_for(const QuestionSource& src, std::string_view id) {
  // With chunks ending at "c", "f" and "k", id "d" gives 1, while "z" gives 3, brought down to 2.
  // On an empty source size() - 1 would wrap round.
  auto it = std::partition_point(src.chunks.begin(), src.chunks.end(),
                                 [&](const auto& c) { return c->items.back().id < id; });
  return std::min(static_cast<size_t>(it - src.chunks.begin()), src.chunks.size() - 1);
}

// The copy's flag is cleared, so further changes before the next snapshot are made in place.
// References into the chunk taken before this call may point at the old one.
QuestionSourceChunk& own(QuestionSource& src, size_t c) {
  if (src.handed_out[c]) {
    src.chunks[c] = std::make_shared<QuestionSourceChunk>(*src.chunks[c]);
    src.handed_out[c] = 0;
  }
  return *src.chunks[c];
}

// chunks and handed_out are parallel lists and must grow at the same index. Only pointers shift,
// so a reference to another chunk stays good.
void add_chunk(QuestionSource& src, size_t at, std::vector<QuestionSourceItem> items) {
  auto chunk = std::make_shared<QuestionSourceChunk>();
  chunk->items = std::move(items);
  src.chunks.insert(src.chunks.begin() + static_cast<std::ptrdiff_t>(at), std::move(chunk));
  src.handed_out.insert(src.handed_out.begin() + static_cast<std::ptrdiff_t>(at), 0);
}

// Takes the record's texts again: its item replaced, added or dropped.
void patch(QuestionSource& src, Store& s, const std::string& id) {
  SharedText text = text_in(collection_of(s, "questions"), id);
  // chunk_for needs a chunk, so the first item makes its own.
  if (src.chunks.empty()) {
    if (!text) return;
    add_chunk(src, 0, {QuestionSourceItem{id, std::move(text), text_in(collection_of(s, "qstate"), id)}});
    ++src.version;
    return;
  }
  const size_t c = chunk_for(src, id);
  const std::vector<QuestionSourceItem>& items = src.chunks[c]->items;
  auto at = std::partition_point(items.begin(), items.end(), [&](const QuestionSourceItem& i) { return i.id < id; });
  // The item's index, or where it would go: in "a", "c", "e" the id "d" gives 2 and isn't found,
  // so it is inserted before "e".
  const size_t pos = static_cast<size_t>(at - items.begin());
  const bool found = at != items.end() && at->id == id;
  if (!text) {  // purged
    if (!found) return;
    QuestionSourceChunk& chunk = own(src, c);
    chunk.items.erase(chunk.items.begin() + static_cast<std::ptrdiff_t>(pos));
    // An emptied chunk has to go, since chunk_for and the cache walk call back() and front() on
    // its items.
    if (chunk.items.empty()) {
      src.chunks.erase(src.chunks.begin() + static_cast<std::ptrdiff_t>(c));
      src.handed_out.erase(src.handed_out.begin() + static_cast<std::ptrdiff_t>(c));
    }
    ++src.version;
    return;
  }
  QuestionSourceItem item{id, std::move(text), text_in(collection_of(s, "qstate"), id)};
  // Leaving here keeps the version still and spares copying a shared chunk.
  if (found && at->text.same_as(item.text) && at->state.same_as(item.state)) return;  // taken already
  // From here on pos is used, not `at` or `items`: own may have put a copy in the chunk's place.
  QuestionSourceChunk& chunk = own(src, c);
  if (found) {
    chunk.items[pos] = std::move(item);
  } else {
    chunk.items.insert(chunk.items.begin() + static_cast<std::ptrdiff_t>(pos), std::move(item));
    // At 256 a chunk that reaches 512 items splits into 256 and 256. The floor of 1 keeps a
    // chunk_items of 0 from leaving the lower half empty.
    const size_t half = std::max<size_t>(src.chunk_items, 1);
    if (chunk.items.size() >= 2 * half) {
      std::vector<QuestionSourceItem> upper(std::make_move_iterator(chunk.items.begin() + static_cast<std::ptrdiff_t>(half)),
                                            std::make_move_iterator(chunk.items.end()));
      chunk.items.resize(half);
      add_chunk(src, c + 1, std::move(upper));
    }
  }
  ++src.version;
}

// Takes the texts of the records from `resume` on, in id order, with their
// schedules' beside them, for about the budget.
void build_step(QuestionSource& src, Store& s, double budget_ms) {
  const auto t0 = std::chrono::steady_clock::now();
  const StoreCollection* questions = collection_of(s, "questions");
  // Without the collection the empty source is already complete; a question added later comes in
  // through patch.
  if (!questions) {
    src.complete = true;
    return;
  }
  const StoreCollection* states = collection_of(s, "qstate");
  StoreCollection::const_iterator state;
  // Both walks start at the first id not below `resume`, so a resume record purged between steps
  // does no harm: the walk begins at the next id.
  if (states) state = states->lower_bound(src.resume);
  auto it = questions->lower_bound(src.resume);
  for (size_t n = 1; it != questions->end(); ++it, ++n) {
    if (n > src.step_items && src.step_items > 0) break;
    // The clock is read at every 256th record, so even a tiny budget takes up to 255 records and
    // the build moves on.
    if (n % 256 == 0 &&
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() > budget_ms)
      break;
    if (src.chunks.empty() || src.chunks.back()->items.size() >= src.chunk_items) add_chunk(src, src.chunks.size(), {});
    // The last chunk may be in a snapshot handed out between two steps, hence own() before
    // appending.
    QuestionSourceItem& item = own(src, src.chunks.size() - 1).items.emplace_back();
    item.id = it->first;
    item.text = text_of(it->second);
    // Both collections are in id order, so the schedule iterator only moves forward; schedules
    // without a question are passed over.
    if (states) {
      while (state != states->end() && state->first < it->first) ++state;
      if (state != states->end() && state->first == it->first) item.state = text_of(state->second);
    }
  }
  ++src.version;
  if (it == questions->end()) {
    src.complete = true;
    src.resume.clear();
  } else {
    // Everything below this id is now in the source and is kept right by patch; the rest waits for
    // the next step.
    src.resume = it->first;
  }
}

// The tag is the topic or lies inside it ("cardio" takes "cardio::valves").
bool has_topic(const std::vector<std::string>& tags, std::string_view topic) {
  for (const std::string& tag : tags) {
    if (tag == topic) return true;
    // At least two characters must follow the topic, and they must be "::": "cardio" takes
    // "cardio::valves" but not "cardiology".
    if (tag.size() > topic.size() + 1 && tag.compare(0, topic.size(), topic) == 0 &&
        tag.compare(topic.size(), 2, "::") == 0)
      return true;
  }
  return false;
}

void append_joined(std::string& out, const std::vector<std::string>& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += ' ';
    out += list[i];
  }
}

// Stem, explanation, options, model answer and tags; the other parts of a
// question are not searched.
std::string searched_text(const Question& q) {
  // The spaces keep a word from matching across two parts: "heart" then "rate" doesn't hold
  // "heartrate".
  std::string text = q.stem;
  text += ' ';
  text += q.explanation;
  text += ' ';
  append_joined(text, q.options);
  text += ' ';
  text += q.model;
  text += ' ';
  append_joined(text, q.tags);
  return text;
}

QuestionSearchEntry read_entry(const QuestionSourceItem& item) {
  const json rec = json_parse_safe(item.text.view());
  QuestionSearchEntry e;
  e.live = is_live(rec);
  if (!e.live) return e;
  Question q = question_from_json(rec);
  // Must come before the moves below, as searched_text reads the tags.
  e.text = text_lower(searched_text(q));
  e.bank_id = std::move(q.bank_id);
  e.created_at = q.created_at;
  e.type = std::move(q.type);
  e.tags = std::move(q.tags);
  e.flagged = q.flagged;
  e.reported = !q.report.empty();
  return e;
}

// As question_status reads the "qstate" record.
QuestionLast read_last(const QuestionSourceItem& item) {
  if (item.state.empty()) return QuestionLast::none;
  const json st = json_parse_safe(item.state.view());
  // A deleted or never seen schedule counts as none, so the question's status is "new" unless it
  // is flagged.
  if (!is_live(st) || json_get_int64(st, "seen", 0) == 0) return QuestionLast::none;
  return json_get_bool(st, "last_ok", false) ? QuestionLast::right : QuestionLast::wrong;
}

// Brings the cache to the snapshot: a chunk it read before is kept whole; in
// a new chunk each question whose text it read before keeps its entry.
void bring_up_to_date(QuestionSearchCache& cache, const QuestionSnapshot& snapshot) {
  using Chunk = QuestionSearchCache::Chunk;
  // Refers to the cache's own list, which is read throughout, so cache.chunks is replaced only at
  // the end.
  const std::vector<std::shared_ptr<const Chunk>>& old = cache.chunks;
  std::vector<std::shared_ptr<const Chunk>> now(snapshot.size());
  std::vector<std::shared_ptr<Chunk>> fresh(snapshot.size());
  struct ToRead {
    Chunk* chunk;
    size_t item;
    bool entry;  // else the schedule only
  };
  std::vector<ToRead> to_read;
  // Old and new items are both in id order, so this position never moves back and the whole
  // comparison is one pass.
  size_t oc = 0, oi = 0;  // where the walk stands in the old chunks
  for (size_t c = 0; c < snapshot.size(); ++c) {
    const std::vector<QuestionSourceItem>& items = snapshot[c]->items;
    while (oc < old.size() && old[oc]->source->items.back().id < items.front().id) {
      ++oc;
      oi = 0;
    }
    // The same pointer means the same content, since a shared chunk is copied before a change; its
    // entries and lasts both hold.
    if (oc < old.size() && old[oc]->source == snapshot[c]) {
      now[c] = old[oc++];
      oi = 0;
      continue;
    }
    fresh[c] = std::make_shared<Chunk>();
    Chunk& chunk = *fresh[c];
    chunk.source = snapshot[c];
    chunk.entries.resize(items.size());
    chunk.lasts.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      const QuestionSourceItem& item = items[i];
      // Stops at the first old item not below this id: with old chunks {a, c} and {e, g}, "f"
      // stops at "g", finds no match and is read in full.
      while (oc < old.size() && old[oc]->source->items[oi].id < item.id) {
        if (++oi == old[oc]->source->items.size()) {
          ++oc;
          oi = 0;
        }
      }
      if (oc < old.size()) {
        const QuestionSourceItem& was = old[oc]->source->items[oi];
        // An unchanged question keeps its parsed entry; if just its schedule changed, as after an
        // answer, only that is parsed again.
        if (was.id == item.id && was.text.same_as(item.text)) {
          chunk.entries[i] = old[oc]->entries[oi];
          if (was.state.same_as(item.state)) {
            chunk.lasts[i] = old[oc]->lasts[oi];
            continue;
          }
          to_read.push_back({&chunk, i, false});
          continue;
        }
      }
      to_read.push_back({&chunk, i, true});
    }
  }
  // Each row names its own slot in vectors already at full size, so the parts write side by side
  // without a lock.
  parallel_parts(to_read.size(), kReadsPerThread, kReadThreads, [&](size_t, size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      Chunk& chunk = *to_read[k].chunk;
      const QuestionSourceItem& item = chunk.source->items[to_read[k].item];
      if (to_read[k].entry) chunk.entries[to_read[k].item] = read_entry(item);
      chunk.lasts[to_read[k].item] = read_last(item);
    }
  });
  for (size_t c = 0; c < snapshot.size(); ++c)
    if (fresh[c]) now[c] = std::move(fresh[c]);
  cache.chunks = std::move(now);
}

bool passes(const QuestionSearchEntry& e, QuestionLast last, const QuestionSearchQuery& q,
            const std::vector<std::string>& words) {
  if (!q.kind.empty() && e.type != q.kind) return false;
  if (!q.topic.empty() && !has_topic(e.tags, q.topic)) return false;
  // question_search_status never gives "reported", so it is tested apart; a reported question is
  // also found under its other status.
  if (q.status == "reported") {
    if (!e.reported) return false;
  } else if (!q.status.empty() && q.status != question_search_status(e, last)) {
    return false;
  }
  // Words match as substrings, so "card" finds "cardio"; with no words everything passes.
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return e.text.find(w) != std::string::npos; });
}

}  // namespace

bool question_source_sync(QuestionSource& src, Store& s, double budget_ms) {
  std::vector<std::string> changed;
  const bool followed = store_follow(s, src.cursor, [&](const std::string& collection, std::string_view id) {
    // A schedule has its question's id, so both kinds of change go into one list and patch takes
    // both texts again.
    if (collection == "questions" || collection == "qstate") changed.emplace_back(id);
  });
  // Starts over from an empty source but keeps the two sizes and moves the version on, so an older
  // version number isn't met again. The cursor is taken before the build, so changes made during
  // it are followed.
  if (!followed || !src.started) {
    const uint64_t version = src.version;
    QuestionSource fresh;
    fresh.cursor = store_cursor(s);
    fresh.started = true;
    fresh.version = version + 1;
    fresh.chunk_items = src.chunk_items;
    fresh.step_items = src.step_items;
    src = std::move(fresh);
  } else if (!changed.empty()) {
    // A question changed five times is patched once, as patch takes its current text.
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    // Questions the build has yet to reach are read when it does.
    for (const std::string& id : changed)
      if (src.complete || id < src.resume) patch(src, s, id);
  }
  if (!src.complete && budget_ms > 0) build_step(src, s, budget_ms);
  return src.complete;
}

QuestionSnapshot question_source_snapshot(QuestionSource& src) {
  QuestionSnapshot snapshot(src.chunks.begin(), src.chunks.end());
  // The flags stay set after the snapshot is gone; that costs one copy at the next change.
  std::fill(src.handed_out.begin(), src.handed_out.end(), 1);
  return snapshot;
}

std::vector<std::string> question_search_run(QuestionSearchCache& cache, const QuestionSnapshot& snapshot,
                                             const QuestionSearchQuery& query) {
  bring_up_to_date(cache, snapshot);
  std::vector<std::string> words;
  for (const std::string& w : query.words) words.push_back(text_lower(w));
  struct Hit {
    int64_t at;
    // Points into a chunk the cache holds, so the cache must not change until the ids are copied
    // out.
    const std::string* id;
  };
  std::vector<Hit> hits;
  for (const auto& chunk : cache.chunks) {
    const std::vector<QuestionSourceItem>& items = chunk->source->items;
    for (size_t i = 0; i < items.size(); ++i) {
      const QuestionSearchEntry& e = chunk->entries[i];
      // Unlike an empty kind, status or topic, an empty set of banks lets nothing through.
      if (!e.live || !query.banks.count(e.bank_id) || !passes(e, chunk->lasts[i], query, words)) continue;
      hits.push_back({e.created_at, &items[i].id});
    }
  }
  // The id settles equal times, so the order is the same on every run though std::sort isn't
  // stable.
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.at != b.at ? a.at < b.at : *a.id < *b.id; });
  std::vector<std::string> ids;
  ids.reserve(hits.size());
  for (const Hit& h : hits) ids.push_back(*h.id);
  return ids;
}

void question_search_prepare(QuestionSearchCache& cache, const QuestionSnapshot& snapshot) {
  bring_up_to_date(cache, snapshot);
}

const char* question_search_status(const QuestionSearchEntry& e, QuestionLast last) {
  // The flag hides the last result: a flagged question answered wrong is found under "flagged",
  // not under "wrong".
  if (e.flagged) return "flagged";
  if (last == QuestionLast::none) return "new";
  return last == QuestionLast::right ? "right" : "wrong";
}
