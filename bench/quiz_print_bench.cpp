// Printing: the heavy student's 5,000 questions as an HTML page under 100 ms,
// with the answer key and explanations, shuffled (case studies kept
// together), and the layout alone beside it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "exchange/print/print.h"
#include "quiz/banks.h"
#include "quiz/question.h"

namespace {

constexpr int kQuestions = 5000;

// The kinds in turn; every tenth question belongs to one of 100 case studies.
Question make_question(int i, const std::string& bank, const std::vector<std::string>& cases) {
  Question q;
  q.bank_id = bank;
  const std::string n = std::to_string(i);
  const std::vector<std::string>& kinds = question_kind_ids();
  // The kind follows from the number alone, so a given number makes the same question on every
  // run.
  q.type = kinds[i % kinds.size()];
  q.stem = "Which of these findings best explains the patient's symptoms in case " + n + "?";
  q.explanation = "Because the mechanism of reason " + n + " applies here.";
  // Question 990 goes to case 99 and question 1000 back to case 0, so each case gets five
  // questions lying 1,000 apart in the list.
  if (i % 10 == 0) q.case_id = cases[(i / 10) % cases.size()];
  const std::string& t = q.type;
  if (t == "mcq" || t == "multi" || t == "emq") {
    q.options = {"Option a" + n, "Option b" + n, "Option c" + n, "Option d" + n, "None of the above"};
    // Runs from 0 to 3, so the fifth option, "None of the above", is never the one picked here.
    q.answer = i % 4;
    q.answers = {0, 2};
    q.theme = t == "emq" ? "Theme " + n : "";
    q.stems = {{"Stem one " + n, 1}, {"Stem two " + n, 3}};
  } else if (t == "tf" || t == "tfr") {
    q.answer = i % 2;
    q.model = "the reason " + n;
  } else if (t == "fill") {
    // Replaces the common stem with one of two gaps, matching the two entries in blanks.
    q.stem = "___ causes ___ in case " + n;
    q.blanks = {{"first" + n, "alt"}, {"second" + n}};
  } else if (t == "short") {
    q.model = "A model answer for " + n;
    q.keywords = {"key", "point"};
  } else if (t == "numeric") {
    q.value = i * 0.5;
    q.unit = "mg";
  } else if (t == "match") {
    q.pairs = {{"Left a" + n, "Right a"}, {"Left b" + n, "Right b"}, {"Left c" + n, "Right c"}, {"Left d", "Right d"}};
  } else if (t == "order") {
    q.items = {"First " + n, "Second", "Third", "Fourth", "Fifth"};
  }
  return q;
}

// The order of the build matters: the bank's id goes into every case and question, and the case
// list must be filled before make_question takes a remainder by its size.
struct Fixture {
  Store store;
  std::vector<std::string> ids;

  Fixture() {
    const std::string bank = quiz_bank_find_or_create(store, "Medicine");
    std::vector<std::string> cases;
    for (int c = 0; c < 100; ++c) {
      // The text holds <, > and &, which have a meaning of their own in HTML.
      json rec = {{"bank_id", bank},
                  {"title", "Case " + std::to_string(c)},
                  {"text", "A patient of " + std::to_string(20 + c) + " comes with chest pain and <fever> & cough."}};
      cases.push_back(store_put(store, "cases", rec)["id"].get<std::string>());
    }
    for (int i = 0; i < kQuestions; ++i) {
      ids.push_back(question_save(store, make_question(i, bank, cases))["id"].get<std::string>());
    }
  }
};

Fixture& fixture() {
  // Built on the first call and shared by both benchmarks; they call it before their loops, so
  // filling the store is not timed.
  static Fixture f;
  return f;
}

PrintOptions options() {
  PrintOptions o;
  // BM_PrintLayout relies on this line being set: it reads the question count from the third line
  // of the layout.
  o.subtitle = "Time: 60 minutes";
  o.shuffle = true;  // a fresh seed each run, as the export page passes
  return o;
}

void BM_PrintHtml(benchmark::State& state) {
  Fixture& f = fixture();
  size_t bytes = 0;
  for (auto _ : state) bytes = quizprint_html(f.store, f.ids, options()).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PrintHtml)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrintLayout(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<PrintLine> lines;
  // From the second round on, the time includes freeing the lines of the round before.
  for (auto _ : state) lines = quizprint_layout(f.store, f.ids, options());
  state.counters["lines"] = static_cast<double>(lines.size());
  // stod stops at the space, so "5000 questions" gives 5000; a layout of fewer than three lines
  // makes at() throw.
  state.counters["questions"] = std::stod(lines.at(2).text);  // "5000 questions" after the subtitle
}
BENCHMARK(BM_PrintLayout)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
