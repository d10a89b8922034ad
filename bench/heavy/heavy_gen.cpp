// Writes a heavy collection as "data.json":
//   heavy_gen [--student] [--questions N] [--banks N] [--attempts N]
//             [--events N] [--repeating N] CARDS OUT_PATH
// --student adds 50,000 questions in 30 banks, 2,000 attempts and 2,000
// events (200 repeating); the other flags set one figure each.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/heavy/heavy_collection.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: heavy_gen [--student] [--questions N] [--banks N] [--attempts N] [--events N] "
               "[--repeating N] CARDS OUT_PATH\n");
  return 2;
}

// The whole text must be a number from 0 to 10,000,000: an empty text fails, "12x" leaves a rest,
// and a number too long for a long comes back clamped and so falls outside the limit. The limit
// also keeps the cast to int exact. On failure `out` is untouched.
bool count_of(const char* text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end || v < 0 || v > 10000000) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  HeavyCollection spec;
  std::vector<const char*> plain;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    int* field = arg == "--questions"  ? &spec.questions
                 : arg == "--banks"    ? &spec.banks
                 : arg == "--attempts" ? &spec.attempts
                 : arg == "--events"   ? &spec.events
                 : arg == "--repeating" ? &spec.repeating_events
                                        : nullptr;
    if (arg == "--student") {
      // Only the figures beside the cards are taken; the card count comes from CARDS. They
      // overwrite what was set before, so order counts: "--student --events 50" gives 50 events,
      // "--events 50 --student" the student's number.
      const HeavyCollection student = heavy_student(spec.cards);
      spec.questions = student.questions;
      spec.banks = student.banks;
      spec.attempts = student.attempts;
      spec.events = student.events;
      spec.repeating_events = student.repeating_events;
    } else if (field) {
      if (i + 1 >= argc || !count_of(argv[++i], *field)) return usage();
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" doesn't end up here; it counts as a plain argument.
      return usage();
    } else {
      plain.push_back(argv[i]);
    }
  }
  // count_of lets 0 through, so cards and banks need their own check.
  if (plain.size() != 2 || !count_of(plain[0], spec.cards) || spec.cards <= 0 || spec.banks <= 0) return usage();
  if (spec.repeating_events > spec.events) spec.repeating_events = spec.events;
  std::error_code ec;
  // Copied, not moved, so the cached file stays for the next run.
  std::filesystem::copy_file(heavy_data_file(spec), plain[1], std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    std::fprintf(stderr, "heavy_gen: %s\n", ec.message().c_str());
    return 1;
  }
  return 0;
}
