// An overview's study text on a heavy student: under 25 ms for a course or all the mistakes, at most 1.5 plain passes.
// On the UI thread when "Make it" is pressed; the floor is one plain pass over the
// cards and questions. 20,000 cards in 50 decks of 10 courses (a third with
// lapses), 5,000 questions (600 answered wrongly), 500 notes, 200 topics.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "core/store.h"
#include "quiz/question.h"
#include "sound/listen/overview_material.h"

namespace {

std::string id_of(const char* prefix, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%06d", prefix, i);
  return buf;
}

void put(Store& s, const char* collection, const std::string& id, json fields) {
  fields["id"] = id;
  store_put(s, collection, fields);
}

struct Student {
  Store store;

  Student() {
    for (int c = 0; c < 10; ++c) {
      const std::string subject = id_of("s", c);
      put(store, "subjects", subject, {{"name", "Course " + std::to_string(c)}});
      // A top deck with the course and four units that follow it.
      put(store, "decks", id_of("d", c * 5), {{"name", "Course " + std::to_string(c)}, {"subject_id", subject}});
      for (int u = 1; u < 5; ++u) {
        put(store, "decks", id_of("d", c * 5 + u),
            {{"name", "Course " + std::to_string(c) + "::Unit " + std::to_string(u)}});
      }
    }
    for (int i = 0; i < 20000; ++i) {
      put(store, "cards", id_of("c", i),
          {{"deck_id", id_of("d", i % 50)}, {"note_id", id_of("n", i)},
           {"front", "<div>What does <b>term " + std::to_string(i) + "</b> mean in this unit?</div>"},
           {"back", "It means the thing it names, as the lecture on day " + std::to_string(i % 90) + " said.<br>"},
           {"lapses", i % 3 == 0 ? i % 17 : 0}, {"reps", 10}, {"ivl", 30}, {"due", 20500}, {"ease", 2.5},
           {"queue", 2}, {"type", 2}});
    }
    for (int i = 0; i < 5000; ++i) {
      Question q;
      q.id = id_of("q", i);
      q.bank_id = id_of("b", i % 30);
      q.stem = "Which of these best describes finding " + std::to_string(i) + "?";
      q.options = {"The first reading", "The second reading", "The third reading", "None of them"};
      q.answer = i % 4;
      q.explanation = i % 2 ? "Because the lecture said so." : "";
      question_save(store, q);
      if (i % 4 != 3) {
        const bool wrong = i % 25 < 3;  // 600 wrong
        put(store, "qstate", q.id, {{"seen", 1}, {"last_ok", !wrong}, {"due", 20500}, {"box", 2}});
      }
    }
    for (int i = 0; i < 500; ++i) {
      put(store, "notes", id_of("n", i),
          {{"title", "Lecture " + std::to_string(i)}, {"body", std::string(600, 'x')}, {"subject_id", id_of("s", i % 10)}});
    }
    for (int i = 0; i < 200; ++i) {
      put(store, "topics", id_of("t", i), {{"title", "Topic " + std::to_string(i)}, {"subject_id", id_of("s", i % 10)}});
    }
  }
};

Student& student() {
  static Student s;
  return s;
}

void gather(benchmark::State& state, const char* type, const std::string& id) {
  Store& s = student().store;
  size_t bytes = 0;
  for (auto _ : state) {
    MaterialSource m;
    m.type = type;
    m.id = id;
    std::string error;
    if (!overview_gather_material(s, "", m, &error)) state.SkipWithError(error.c_str());
    bytes = m.text.size();
    benchmark::DoNotOptimize(m.text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_GatherSubject(benchmark::State& state) { gather(state, "subject", id_of("s", 3)); }
void BM_GatherMistakes(benchmark::State& state) { gather(state, "mistakes", ""); }

// The floor: one pass reading each card's lapses and deck and each
// question's flag and its answer state.
void BM_PlainPass(benchmark::State& state) {
  Store& s = student().store;
  for (auto _ : state) {
    int64_t sum = 0;
    store_for_each_live(s, "cards", [&](const json& card) {
      sum += json_get_int64(card, "lapses", 0) + static_cast<int64_t>(json_get_string(card, "deck_id").size());
    });
    store_for_each_live(s, "questions", [&](const json& q) {
      sum += json_get_bool(q, "flagged", false);
      const json* st = store_get(s, "qstate", json_get_string(q, "id"));
      sum += st && !json_get_bool(*st, "last_ok", false);
    });
    benchmark::DoNotOptimize(sum);
  }
}

}  // namespace

BENCHMARK(BM_GatherSubject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GatherMistakes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);
