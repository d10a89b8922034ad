// Chapter detection on the largest book of the heavy student's library: 1,000
// pages of about 2,500 bytes, front matter with a two-page printed contents
// page, 40 chapters of sections with numbered headings and running heads, and
// an outline. Every source, run once per change of the reader dialog's choice
// on the UI thread, stays under 200 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ai/material/chapters.h"

namespace {

constexpr int kPages = 1000;
constexpr int kChapters = 40;
// Must equal the number of pages pushed ahead of the body loop in big_book: that loop stops at
// kPages - kFront, and the outline adds kFront to turn a body page into an index in d.pages.
constexpr int kFront = 6;  // title, copyright, contents (2), preface (2)

// The count of ten is written out as % 10 wherever a topic is picked, so a shorter list would be
// read past its end.
const char* kTopics[] = {"cell membrane", "blood pressure", "cardiac output", "renal filtration", "gas exchange",
                         "enzyme kinetics", "nerve conduction", "muscle contraction", "hormone signalling",
                         "immune response"};

// The text depends only on its arguments, so each run measures the same book: paragraph(20, 3) is
// about topic 23 % 10 = 3, "renal filtration", and cites Figure 4.4.
std::string paragraph(int page, int i) {
  const std::string topic = kTopics[(page + i) % 10];
  return "The " + topic + " depends on the conditions described in the previous section, and in clinical " +
         "practice a change in " + topic + " is often the first sign of disease. Students should be able to " +
         "explain how it is measured, which values are normal, and how the body responds when it fails (see " +
         "Figure " + std::to_string(page % 17 + 1) + "." + std::to_string(i + 1) + ").";
}

const Document& big_book(bool outline) {
  static const auto make = [](bool with_outline) {
    Document d;
    d.kind = "PDF";
    d.name = "Human Physiology.pdf";
    // Rounds down: 994 / 40 = 24 pages a chapter, which leaves 34 body pages over.
    const int per = (kPages - kFront) / kChapters;
    std::vector<std::string> titles;
    for (int c = 0; c < kChapters; ++c) titles.push_back(std::string(kTopics[c % 10]) + " and its control " + std::to_string(c / 10 + 1));
    d.pages.push_back({"", "HUMAN PHYSIOLOGY\nA textbook for medical students\nFourth edition"});
    d.pages.push_back({"", "Copyright 2026 by the authors. All rights reserved.\nPrinted in 2026."});
    for (int half = 0; half < 2; ++half) {
      std::string page = half == 0 ? "Contents\n" : "";
      for (int c = half * kChapters / 2; c < (half + 1) * kChapters / 2; ++c) {
        // Printed numbers count from the first body page, not from the cover: chapter 2 prints 25
        // but sits at index 30 of d.pages.
        const int printed = c * per + 1;
        page += "Chapter " + std::to_string(c + 1) + " " + titles[c] + " ........ " + std::to_string(printed) + "\n";
        for (int s = 1; s <= 4; ++s)
          page += std::to_string(c + 1) + "." + std::to_string(s) + " Section on " + kTopics[(c + s) % 10] +
                  " . . . . " + std::to_string(printed + s * 5) + "\n";
      }
      d.pages.push_back({"", page});
    }
    d.pages.push_back({"", "Preface\n" + paragraph(0, 0) + "\n" + paragraph(0, 1)});
    d.pages.push_back({"", paragraph(0, 2) + "\n" + paragraph(0, 3)});
    for (int p = 0; p + kFront < kPages; ++p) {
      // The clamp gives the 34 leftover pages to the last chapter, since p = 960 would otherwise
      // yield 40 and read past titles.
      const int c = std::min(p / per, kChapters - 1);
      std::string text;
      // The second test keeps p = 960 and p = 984, also multiples of 24, from opening a 41st and
      // 42nd chapter.
      if (p % per == 0 && p / per < kChapters) {
        text = "Chapter " + std::to_string(c + 1) + "\n" + titles[c] + "\n";
        if (with_outline) d.toc.push_back({1, "Chapter " + std::to_string(c + 1) + " " + titles[c], p + kFront, 0});
      } else {
        // A running head repeats the chapter's number and title on a page that starts nothing, so
        // counting such lines as headings would break the expected 40.
        text = "Chapter " + std::to_string(c + 1) + "   " + titles[c] + "   " + std::to_string(p + 1) + "\n";
        // These level 2 entries must not be counted as chapters: the outline holds 40 entries of
        // level 1 and 191 of level 2.
        if (with_outline && p % 5 == 0) d.toc.push_back({2, "Section on " + std::string(kTopics[p % 10]), p + kFront, 0});
      }
      for (int i = 0; i < 6; ++i) text += paragraph(p, i) + "\n";
      d.pages.push_back({"", text});
    }
    if (with_outline) d.info["bookmarks"] = static_cast<int>(d.toc.size());
    return d;
  };
  // Both books are built on the first call, whichever is asked for; run makes that call before its
  // timed loop.
  static const Document with = make(true);
  static const Document without = make(false);
  return outline ? with : without;
}

void run(benchmark::State& state, int32_t source, bool outline, size_t expected) {
  const Document& d = big_book(outline);
  size_t found = 0;
  for (auto _ : state) {
    const ChapterList r = chapters_detect(d, source, 20);
    found = r.chapters.size();
    benchmark::DoNotOptimize(found);
  }
  // Checked after the loop, on the last pass's count, so a fast but wrong detection is reported as
  // an error.
  if (found != expected) state.SkipWithError("wrong chapter count");
  state.counters["chapters"] = static_cast<double>(found);
}

void BM_Auto(benchmark::State& s) { run(s, kChaptersAuto, true, kChapters); }
// No bookmarks: Auto goes on to the contents page.
void BM_AutoNoOutline(benchmark::State& s) { run(s, kChaptersAuto, false, kChapters); }
void BM_Outline(benchmark::State& s) { run(s, kChaptersOutline, true, kChapters); }
void BM_Contents(benchmark::State& s) { run(s, kChaptersContents, true, kChapters); }
void BM_Headings(benchmark::State& s) { run(s, kChaptersHeadings, true, kChapters); }
// Blocks of 20 pages, the size run passes to chapters_detect, give 1000 / 20 = 50.
void BM_Pages(benchmark::State& s) { run(s, kChaptersPages, true, kPages / 20); }

// Auto on a book where all three methods fail: the longest path.
void BM_AutoNothing(benchmark::State& state) {
  // Static because the library may call this function several times while settling the iteration
  // count.
  static const Document d = [] {
    Document b;
    b.kind = "PDF";
    for (int p = 0; p < kPages; ++p) {
      std::string text;
      for (int i = 0; i < 7; ++i) text += paragraph(p, i) + "\n";
      b.pages.push_back({"", text});
    }
    return b;
  }();
  for (auto _ : state) benchmark::DoNotOptimize(chapters_detect(d, kChaptersAuto, 20));
}

BENCHMARK(BM_Auto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoNoOutline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoNothing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Outline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Contents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Headings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pages)->Unit(benchmark::kMillisecond);

}  // namespace
