// Question files at the heavy student's size: 5,000 questions read from GIFT,
// CSV and QTI into a bank that already holds 5,000 (50,000 questions in all),
// under 1 s each, with the reader alone beside the whole import; and 5,000
// questions written in each format, under 300 ms each, beside parsing the
// same own file with nlohmann json as the floor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/questions/formats.h"
#include "exchange/questions/quiz_file.h"
#include "quiz/banks.h"

namespace {

constexpr int kQuestions = 5000;
constexpr int kOtherQuestions = 40000;

// Stems read like a course's: about ten words drawn from a 4,000-word
// vocabulary with a few common words much more frequent than the rest
// (roughly Zipf's law), plus one word of the question's own.
std::string make_stem(int i) {
  uint64_t x = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(i + 1);
  const auto next = [&x] {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    return (x * 0x2545F4914F6CDD1Dull) >> 11;
  };
  std::string stem = "Which";
  const int words = 8 + static_cast<int>(next() % 5);
  for (int w = 0; w < words; ++w) {
    const double u = static_cast<double>(next() % 1000000) / 1000000.0;
    stem += " term" + std::to_string(static_cast<int>(std::pow(4000.0, u)));
  }
  return stem + " case" + std::to_string(i) + "?";
}

Question make_question(int i, const std::string& bank) {
  Question q;
  q.bank_id = bank;
  const std::string n = std::to_string(i);
  q.stem = make_stem(i);
  q.options = {"Option a" + n, "Option b" + n, "Option c" + n, "None of the above"};
  q.answer = i % 3;
  q.explanation = "Because of reason r" + n + ".";
  q.tags = {"topic" + std::to_string(i % 40)};
  q.difficulty = 1 + i % 3;
  return q;
}

struct Fixture {
  Store store;  // the target bank with kQuestions, other banks with the rest
  std::string target;
  std::vector<std::string> file_ids;  // kQuestions others to write out
  std::string gift, csv, qti, own;

  Fixture() {
    target = quiz_bank_find_or_create(store, "Physiology");
    for (int i = 0; i < kQuestions; ++i) question_save(store, make_question(i, target));
    const std::string other = quiz_bank_find_or_create(store, "Other");
    for (int i = 0; i < kOtherQuestions; ++i) question_save(store, make_question(100000 + i, other));
    Store source;
    const std::string from = quiz_bank_find_or_create(source, "New");
    for (int i = 0; i < kQuestions; ++i) question_save(source, make_question(kQuestions + i, from));
    file_ids = quizfile_select_questions(source, from);
    gift = gift_export(source, file_ids, nullptr);
    csv = quizfile_export_csv(source, file_ids);
    qti = qti_export(source, file_ids, "New", nullptr);
    own = quizfile_export_json(source, file_ids);
    // The writers' own runs use the target bank's questions.
    file_ids = quizfile_select_questions(store, target);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void import_bench(benchmark::State& state, const std::string& bytes, const char* path) {
  Fixture& f = fixture();
  QuizImportResult r;
  for (auto _ : state) {
    state.PauseTiming();
    Store s = f.store;
    state.ResumeTiming();
    r = quizfile_import(s, bytes, path, f.target, "Imported");
    state.PauseTiming();
    s = Store();
    state.ResumeTiming();
  }
  state.counters["added"] = r.added;
  state.counters["already_there"] = r.already_there;
}

void BM_ImportGift(benchmark::State& state) { import_bench(state, fixture().gift, "quiz.gift"); }
void BM_ImportCsv(benchmark::State& state) { import_bench(state, fixture().csv, "quiz.csv"); }
void BM_ImportQti(benchmark::State& state) { import_bench(state, fixture().qti, "quiz.zip"); }
BENCHMARK(BM_ImportGift)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImportQti)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The readers alone: what the import costs beyond them is the dispatch.
template <typename Read>
void read_bench(benchmark::State& state, Read read) {
  size_t n = 0;
  for (auto _ : state) n = read().size();
  state.counters["questions"] = static_cast<double>(n);
}
void BM_ReadGift(benchmark::State& state) { read_bench(state, [] { return gift_import(fixture().gift, nullptr); }); }
void BM_ReadCsv(benchmark::State& state) {
  read_bench(state, [] { return quizfile_import_csv(fixture().csv, nullptr); });
}
void BM_ReadQti(benchmark::State& state) { read_bench(state, [] { return qti_import(fixture().qti, nullptr); }); }
BENCHMARK(BM_ReadGift)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadQti)->Unit(benchmark::kMillisecond)->UseRealTime();

template <typename Write>
void write_bench(benchmark::State& state, Write write) {
  size_t bytes = 0;
  for (auto _ : state) bytes = write(fixture().store, fixture().file_ids).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
void BM_ExportOwn(benchmark::State& state) { write_bench(state, quizfile_export_json); }
void BM_ExportCsv(benchmark::State& state) { write_bench(state, quizfile_export_csv); }
void BM_ExportMarkdown(benchmark::State& state) { write_bench(state, quizfile_export_markdown); }
void BM_ExportAiken(benchmark::State& state) {
  write_bench(state, [](Store& s, const std::vector<std::string>& ids) { return aiken_export(s, ids, nullptr); });
}
void BM_ExportGift(benchmark::State& state) {
  write_bench(state, [](Store& s, const std::vector<std::string>& ids) { return gift_export(s, ids, nullptr); });
}
void BM_ExportQti(benchmark::State& state) {
  write_bench(state, [](Store& s, const std::vector<std::string>& ids) { return qti_export(s, ids, "Physiology", nullptr); });
}
BENCHMARK(BM_ExportOwn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportMarkdown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportAiken)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportGift)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportQti)->Unit(benchmark::kMillisecond)->UseRealTime();

// Floor: nlohmann json parsing the own file of the same 5,000 questions.
void BM_ParseOwnFileFloor(benchmark::State& state) {
  size_t n = 0;
  for (auto _ : state) n = json::parse(fixture().own).at("questions").size();
  state.counters["questions"] = static_cast<double>(n);
}
BENCHMARK(BM_ParseOwnFileFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
