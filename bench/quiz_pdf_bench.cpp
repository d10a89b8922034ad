// Budget: the heavy student's 5,000 questions as a PDF under 1 s, beside qpdf rewriting the same file.
// 5,000 questions of mixed kinds printed with the answer key and the
// explanations through quizprint_pdf, in the TrueType font the machine has
// (Helvetica without one); then `qpdf in.pdf out.pdf` on the produced file as
// its own benchmark, so the two figures sit side by side.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files.h"
#include "exchange/print/print.h"

namespace {

constexpr int kQuestions = 5000;

json make_question(int i) {
  const std::string n = std::to_string(i);
  json q = {{"bank_id", "bank-print"},
            {"stem", "Which statement about topic " + n + " and its clinical relevance (case " + n +
                         ") holds in most textbooks?"},
            {"explanation", "Because of reason r" + n + ", see the lecture notes."}};
  switch (i % 6) {
    case 0:
    case 1:
      q["type"] = "mcq";
      q["options"] = {"Option a" + n, "Option b" + n, "Option c" + n, "None of the above"};
      q["answer"] = i % 3;
      break;
    case 2:
      q["type"] = "multi";
      q["options"] = {"First " + n, "Second " + n, "Third " + n};
      q["answers"] = {0, 2};
      break;
    case 3:
      q["type"] = "tf";
      q["answer"] = i % 2;
      break;
    case 4:
      q["type"] = "short";
      q["model"] = "A model answer of a few words for " + n;
      break;
    default:
      q["type"] = "match";
      q["pairs"] = {{"left a" + n, "right a"}, {"left b" + n, "right b"}, {"left c" + n, "right c"}};
      break;
  }
  return q;
}

struct Fixture {
  Store store;
  std::vector<std::string> ids;
  std::string in_path, out_path;
  Fixture() {
    for (int i = 0; i < kQuestions; ++i) {
      json q = make_question(i);
      ids.push_back(store_put(store, "questions", q)["id"].get<std::string>());
    }
    const auto dir = std::filesystem::temp_directory_path();
    in_path = (dir / "vd-quiz-pdf-bench-in.pdf").string();
    out_path = (dir / "vd-quiz-pdf-bench-out.pdf").string();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_QuizPdf(benchmark::State& state) {
  Fixture& f = fixture();
  PrintOptions options;
  options.title = "Heavy student's paper";
  std::string file, warning;
  for (auto _ : state) {
    file = quizprint_pdf(f.store, f.ids, options, &warning);
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["MB"] = static_cast<double>(file.size()) / 1e6;
  state.SetLabel(warning.empty() ? "embedded TrueType" : warning.substr(0, 40));
  file_write_atomic(f.in_path, file);
}
BENCHMARK(BM_QuizPdf)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_QpdfRewrite(benchmark::State& state) {
  Fixture& f = fixture();
  if (std::system("command -v qpdf >/dev/null 2>&1") != 0) {
    state.SkipWithError("qpdf is not installed");
    return;
  }
  if (!std::filesystem::exists(f.in_path)) {
    PrintOptions options;
    file_write_atomic(f.in_path, quizprint_pdf(f.store, f.ids, options, nullptr));
  }
  const std::string command = "qpdf '" + f.in_path + "' '" + f.out_path + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("qpdf failed");
      break;
    }
  }
  std::filesystem::remove(f.out_path);
}
BENCHMARK(BM_QpdfRewrite)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
