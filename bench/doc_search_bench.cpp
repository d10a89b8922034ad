// The document search over 1,000 pages of about 3 KB: building the index
// under 1 s, a words query under 50 ms, a regular expression under 200 ms.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "docs/search.h"

namespace {

// Generated prose: a fixed vocabulary of English and Arabic words, some of
// them common to every page, with line breaks between sentences.
Document make_book() {
  // "the", "and", "of" and "a" stand in the list twice, so each is drawn for 2 of 40 picks, one
  // word in twenty, against one in forty for the rest.
  const std::vector<std::string> words = {
      "heart", "valve", "blood", "pressure", "cardiac", "output", "rate", "stroke", "volume", "failure",
      "the", "and", "of", "in", "is", "a", "to", "with", "patient", "dose", "kidney", "liver", "nerve",
      "artery", "vein", "chamber", "rhythm", "digoxin", "beta", "blocker", "القلب", "الدم", "الضغط",
      "مُدَرِّس", "الأَسْئِلَة", "سهلة", "the", "and", "of", "a"};
  // The seed is fixed so that runs of the same build search the same text.
  std::mt19937 rng(7);
  std::uniform_int_distribution<size_t> pick(0, words.size() - 1);
  Document doc;
  for (int p = 0; p < 1000; ++p) {
    DocPage page;
    int in_sentence = 0;
    // The size is in bytes and is checked before a word goes in, so a page ends a little over
    // 3,000; Arabic letters take two bytes each.
    while (page.text.size() < 3000) {
      page.text += words[pick(rng)];
      // Words 4, 8 and 12 of a sentence are followed by a token from w0 to w4999.
      if (in_sentence % 4 == 3) page.text += " w" + std::to_string(rng() % 5000);  // rare words
      if (++in_sentence == 12) {
        page.text += ".\n";
        in_sentence = 0;
      } else {
        page.text += ' ';
      }
    }
    doc.pages.push_back(std::move(page));
  }
  return doc;
}

const Document& book() {
  static const Document doc = make_book();
  return doc;
}

WordIndex& built() {
  // Built on the first call; the query benchmarks call this before their loop, which keeps the
  // build out of their times.
  static WordIndex index = [] {
    WordIndex ix;
    search_index_add_document(ix, "book", book());
    return ix;
  }();
  return index;
}

void BM_IndexBuild(benchmark::State& state) {
  for (auto _ : state) {
    // A new index each pass, so pages are never added to a filled one; freeing it is timed too.
    WordIndex index;
    search_index_add_document(index, "book", book());
    benchmark::DoNotOptimize(index.pages.size());
  }
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond);

void BM_WordsQuery(benchmark::State& state) {
  WordIndex& index = built();
  std::string message;
  for (auto _ : state) {
    auto hits = search_documents(index, "heart rate", SEARCH_WORDS, 2000, message);
    benchmark::DoNotOptimize(hits.data());
  }
}
BENCHMARK(BM_WordsQuery)->Unit(benchmark::kMillisecond);

void BM_TypoQuery(benchmark::State& state) {
  WordIndex& index = built();
  std::string message;
  for (auto _ : state) {
    // Each word is one letter short of a vocabulary word, "heart" and "rate".
    auto hits = search_documents(index, "hart rat", SEARCH_TYPO, 2000, message);
    benchmark::DoNotOptimize(hits.data());
  }
}
BENCHMARK(BM_TypoQuery)->Unit(benchmark::kMillisecond);

void BM_RegexQuery(benchmark::State& state) {
  WordIndex& index = built();
  std::string message;
  for (auto _ : state) {
    // Matches only where the two words are neighbours: a rare token or a sentence end between them
    // breaks the match.
    auto hits = search_documents(index, "hea?rt (rate|valve)", SEARCH_REGEX, 2000, message);
    benchmark::DoNotOptimize(hits.data());
  }
}
BENCHMARK(BM_RegexQuery)->Unit(benchmark::kMillisecond);

}  // namespace
