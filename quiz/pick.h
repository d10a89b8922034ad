// Quiz options and picking a quiz's questions, reproducibly from a seed, with
// the random draws every quiz shares. Picking reads the Store: main thread.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"
#include "quiz/answer.h"

struct QuizOptions {
  std::vector<std::string> bank_ids;      // each with the banks inside it; empty (or "") every bank
  std::vector<std::string> question_ids;  // when set: exactly these, in this order
  std::vector<std::string> tags;          // wanted topics; empty all
  std::vector<std::string> kinds;         // wanted kind ids; empty all
  int32_t difficulty = 0;                 // 1..3; 0 any
  std::string mode;  // "", "due", "flagged", "reported", "wrong" or a status word
  int32_t count = 0;  // 0 or less: every question that qualifies
  std::map<std::string, int32_t> blueprint;  // topic tag -> weight; only with count > 0
  bool shuffle = true;
  bool shuffle_options = true;
  bool exam = false;           // answers marked at the end
  int32_t time_limit = 0;      // seconds for the whole quiz; 0 untimed
  int32_t seconds_each = 0;    // seconds per question; 0 none
  bool confidence = false;     // ask how sure the student is
  MarkingOptions marking;
  std::string title;           // the attempt's "title"
  std::string kind = "practice";  // the attempt's "mode"
  bool full = false;           // a complete test of its bank
  uint32_t seed = 0;           // 0: quiz_start draws one
};

void quiz_options_copy(QuizOptions& to, const QuizOptions& from);

// The quiz's question ids in order; empty when nothing qualifies.
std::vector<std::string> quiz_pick_questions(Store& s, const QuizOptions& options, int today);
// Equal ignoring ASCII case, or the question tag lies under the wanted one.
bool quiz_tag_matches(std::string_view question_tag, std::string_view wanted);

// Random draws. The generator is std::mt19937 seeded with the quiz's seed.
// One 32-bit value from the operating system's random source.
uint32_t quiz_random_seed();
// Uniform in 0..m: keeps the low bit-length(m) bits of each draw until <= m.
uint32_t quiz_random_upto(std::mt19937& rng, uint32_t m);
// For k = 0..n-2: j = draw in 0..n-1-k; swap k and k+j when j != 0.
template <typename T>
void quiz_shuffle(std::mt19937& rng, std::vector<T>& list) {
  const size_t n = list.size();
  if (n < 2) return;
  for (size_t k = 0; k + 1 < n; ++k) {
    const uint32_t j = quiz_random_upto(rng, static_cast<uint32_t>(n - 1 - k));
    if (j != 0) std::swap(list[k], list[k + j]);
  }
}
