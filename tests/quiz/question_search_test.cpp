// The question browser's worker search: its source kept in step with the
// Store (built over several steps while the Store changes, patched from the
// journal, rebuilt when the journal can't be followed), snapshots that later
// changes leave alone, and results equal to the plain filter of the live
// Store after random changes.
#include "quiz/question_search.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/question_browse_reference.h"
#include "support/store_fixture.h"

namespace {

using Strings = std::vector<std::string>;
using Banks = std::set<std::string, std::less<>>;

const char* const kWords[] = {"Mitral", "valve", "VALVE", "aortic", "stenosis", "beta", "blocker", "renal", "x"};
const char* const kTags[] = {"cardio", "cardio::valves", "Cardio", "cardiology", "renal", "draft"};
const char* const kKinds[] = {"mcq", "tf", "tfr", "match", "order", "emq", "fill", "short", "numeric", "multi", "odd"};

struct Query {
  Banks banks;
  const char* search;
  const char* kind;
  const char* status;
  const char* topic;
};

const Query kQueries[] = {
    {{"a", "b"}, "", "", "", ""},
    {{"a", "b", "c"}, "mitral VALVE", "", "", ""},
    {{"a", "b", "c"}, "  aortic   x ", "", "", ""},
    {{"b"}, "", "tf", "", ""},
    {{"a", "c"}, "", "mcq", "", ""},  // an unknown kind reads as mcq
    {{"a", "b", "c"}, "", "", "new", ""},
    {{"a", "b", "c"}, "", "", "wrong", ""},
    {{"a", "b", "c"}, "", "", "right", ""},
    {{"a", "b", "c"}, "", "", "flagged", ""},
    {{"a", "b", "c"}, "", "", "reported", ""},
    {{"a", "b", "c"}, "", "", "", "cardio"},
    {{"a", "b", "c"}, "cardio true", "", "", ""},  // tags and the true/false options are searched
    {{"a", "b", "c"}, "valve", "order", "wrong", "cardio"},
    {{"gone"}, "", "", "", ""},
};

std::string words(std::mt19937& rng, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += std::string(i ? " " : "") + kWords[rng() % std::size(kWords)];
  return out;
}

json random_question(std::mt19937& rng) {
  const char* banks[] = {"a", "b", "c", "gone"};
  json q = {{"bank_id", banks[rng() % 4]},
            {"created_at", static_cast<int64_t>(rng() % 20)},  // ties ordered by id
            {"type", kKinds[rng() % std::size(kKinds)]},
            {"stem", words(rng, 3)},
            {"explanation", words(rng, 2)},
            {"options", {words(rng, 1), words(rng, 1)}},
            {"items", {words(rng, 2)}},  // not searched
            {"tags", json::array()}};
  for (int t = static_cast<int>(rng() % 3); t > 0; --t) q["tags"].push_back(kTags[rng() % std::size(kTags)]);
  if (rng() % 3 == 0) q["model"] = words(rng, 1);
  const char* reports[] = {"", " ", "Typo"};
  if (rng() % 4 == 0) q["report"] = reports[rng() % 3];
  if (rng() % 5 == 0) q["flagged"] = rng() % 2 == 0;
  if (rng() % 40 == 0) q["bank_id"] = 7;  // no text: in no bank
  return q;
}

// Random changes to the questions and their schedules, and now and then to
// something else, a purge of tombstones or a reload of the whole Store.
void random_change(Store& s, std::mt19937& rng, int& next_id) {
  char id[16];
  std::snprintf(id, sizeof id, "q%03d", static_cast<int>(rng() % static_cast<unsigned>(next_id + 1)));
  const int op = static_cast<int>(rng() % 100);
  if (op < 30) {
    std::snprintf(id, sizeof id, "q%03d", next_id++);
    put(s, "questions", id, random_question(rng));
  } else if (op < 50) {
    if (store_get(s, "questions", id)) put(s, "questions", id, random_question(rng));
  } else if (op < 60) {
    if (json* q = store_get(s, "questions", id)) {
      (*q)["flagged"] = !json_get_bool(*q, "flagged", false);
      store_touch(s, "questions", id);
    }
  } else if (op < 67) {
    store_remove(s, "questions", id);
  } else if (op < 70) {
    put(s, "questions", id, random_question(rng));  // a tombstone that keeps its fields, as a sync may bring
    (*store_get(s, "questions", id))["deleted"] = true;
    store_touch(s, "questions", id);
  } else if (op < 85) {
    put(s, "qstate", id, {{"seen", static_cast<int>(rng() % 3)}, {"last_ok", rng() % 2 == 0}, {"due", 5}});
  } else if (op < 90) {
    store_remove(s, "qstate", id);
  } else if (op < 96) {
    put(s, "cards", "c1", {{"front", words(rng, 1)}});
  } else if (op < 98) {
    s.dirty.clear();
    store_purge_tombstones(s, INT64_MAX);
  } else {
    Store copy = s;  // a new epoch: the journal can't be followed
    s = std::move(copy);
  }
}

void expect_results(QuestionSearchCache& cache, const QuestionSnapshot& snapshot, Store& s, const std::string& when) {
  for (const Query& q : kQueries) {
    QuestionSearchQuery query;
    query.banks = q.banks;
    query.kind = q.kind;
    query.status = q.status;
    query.topic = q.topic;
    if (!text_trim(q.search).empty()) query.words = text_split_trim(q.search, ' ');
    const Strings want =
        browse_reference(s, browse_reference_candidates(s, q.banks), q.search, q.kind, q.status, q.topic);
    EXPECT_EQ(question_search_run(cache, snapshot, query), want)
        << when << ": " << q.search << "|" << q.kind << "|" << q.status << "|" << q.topic;
  }
}

TEST(QuestionSearchTest, EqualsThePlainFilterAfterRandomChanges) {
  for (size_t chunk_items : {size_t{3}, size_t{256}}) {
    std::mt19937 rng(static_cast<unsigned>(chunk_items));
    Store s;
    int next_id = 0;
    for (int i = 0; i < 300; ++i) random_change(s, rng, next_id);
    QuestionSource src;
    src.chunk_items = chunk_items;
    src.step_items = 7;
    QuestionSearchCache cache;
    int checked = 0, partial = 0;
    for (int round = 0; round < 400; ++round) {
      // Each sync reads a little more while the source is built: changes
      // land before, inside and after what it has read.
      const bool complete = question_source_sync(src, s, 1.0);
      partial += complete ? 0 : 1;
      if (!complete) question_search_prepare(cache, question_source_snapshot(src));  // read ahead
      if (complete && round % 7 == 0) {
        expect_results(cache, question_source_snapshot(src), s, "round " + std::to_string(round));
        ++checked;
      }
      for (int k = static_cast<int>(rng() % 4); k > 0; --k) random_change(s, rng, next_id);
    }
    EXPECT_GT(checked, 20);
    EXPECT_GT(partial, 50);
    while (!question_source_sync(src, s, 1.0)) {
    }
    QuestionSearchCache fresh;
    expect_results(fresh, question_source_snapshot(src), s, "a new cache");
    // Chunks stay near their size.
    for (const auto& c : src.chunks) {
      EXPECT_FALSE(c->items.empty());
      EXPECT_LT(c->items.size(), 2 * chunk_items);
    }
  }
}

TEST(QuestionSearchTest, ASnapshotIsLeftAloneByLaterChanges) {
  Store s;
  for (int i = 0; i < 40; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "q%02d", i);
    put(s, "questions", id, {{"bank_id", "a"}, {"created_at", i}, {"stem", i % 2 ? "valve" : "heart"}});
  }
  QuestionSource src;
  src.chunk_items = 4;
  ASSERT_TRUE(question_source_sync(src, s, 1e9));
  const QuestionSnapshot before = question_source_snapshot(src);
  QuestionSearchQuery query;
  query.banks = {"a"};
  query.words = {"valve"};
  QuestionSearchCache cache;
  const Strings listed = question_search_run(cache, before, query);
  ASSERT_EQ(listed.size(), 20u);

  put(s, "questions", "q00", {{"bank_id", "a"}, {"created_at", 0}, {"stem", "valve"}});
  store_remove(s, "questions", "q01");
  put(s, "questions", "q015", {{"bank_id", "a"}, {"created_at", 1}, {"stem", "valve"}});
  put(s, "qstate", "q03", {{"seen", 1}, {"last_ok", true}});
  ASSERT_TRUE(question_source_sync(src, s, 1e9));
  QuestionSearchCache other;
  EXPECT_EQ(question_search_run(other, before, query), listed);
  const Strings now = question_search_run(cache, question_source_snapshot(src), query);
  EXPECT_EQ(now.size(), 21u);
  EXPECT_EQ(now[0], "q00");
  EXPECT_EQ(now[1], "q015");

  // A change elsewhere copies no chunk.
  const QuestionSnapshot again = question_source_snapshot(src);
  put(s, "cards", "c", {{"front", "f"}});
  const uint64_t version = src.version;
  question_source_sync(src, s, 1e9);
  EXPECT_EQ(src.version, version);
  ASSERT_EQ(src.chunks.size(), again.size());
  for (size_t c = 0; c < again.size(); ++c) EXPECT_EQ(src.chunks[c].get(), again[c].get()) << c;
}

}  // namespace
