// The code view's frame cost: tokenizing 20,000 lines of C++ (the pages before
// a page deep in a large file, re-read every frame) under 5 ms; opening the
// same file as a Document (pages and outline) under 50 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "docs/code.h"
#include "docs/open.h"

namespace {

std::string make_source(int lines) {
  const char* block[] = {
      "// A helper that sums the values of a row.",
      "static int sum_row(const std::vector<int>& row, double scale) {",
      "  int total = 0x10;  /* start from an offset",
      "     so that empty rows aren't zero */",
      "  for (const int v : row) total += v * 2.5e1;",
      "  if (total > 1000) return -1;",
      "  const char* name = \"row \\\"sum\\\" // not a comment\";",
      "  return static_cast<int>(total * scale);",
      "}",
      "",
  };
  std::string s;
  for (int i = 0; i < lines; ++i) s += std::string(block[i % 10]) + "\n";
  return s;
}

void BM_TokenizeLines(benchmark::State& state) {
  const std::string text = make_source(20000);
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    lines.push_back(std::string_view(text).substr(at, end - at));
    at = end + 1;
  }
  for (auto _ : state) {
    bool in_block = false;
    size_t tokens = 0;
    for (const std::string_view line : lines) tokens += code_tokenize_line(line, "cpp", in_block).size();
    benchmark::DoNotOptimize(tokens);
  }
}
BENCHMARK(BM_TokenizeLines)->Unit(benchmark::kMillisecond);

void BM_OpenCodeFile(benchmark::State& state) {
  const std::string text = make_source(20000);
  for (auto _ : state) benchmark::DoNotOptimize(doc_open(text, "big.cpp", 80));
}
BENCHMARK(BM_OpenCodeFile)->Unit(benchmark::kMillisecond);

}  // namespace
