// Occurrences as a peer's fixture lists them ([summary index, day, start,
// end, end_day - day]) and their comparison with ours, summary by summary.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json_util.h"

namespace peer_occurrences {

struct Occurrence {
  std::string summary;
  int day = 0, start = -1, end = -1, end_day = 0;
  auto key() const { return std::tie(summary, day, start, end, end_day); }
  bool operator==(const Occurrence& o) const { return key() == o.key(); }
  bool operator<(const Occurrence& o) const { return key() < o.key(); }
};

inline std::string text_of(const std::vector<Occurrence>& list) {
  std::string out;
  for (const Occurrence& o : list)
    out += "  " + o.summary + " day " + std::to_string(o.day) + " " + std::to_string(o.start) + ".." +
           std::to_string(o.end) + " end_day " + std::to_string(o.end_day) + "\n";
  return out;
}

inline std::vector<Occurrence> only(const std::vector<Occurrence>& list, const std::string& summary) {
  std::vector<Occurrence> out;
  for (const Occurrence& o : list)
    if (o.summary == summary) out.push_back(o);
  return out;
}

// The rows of fixture["occurrences"][key], sorted.
inline std::vector<Occurrence> from_fixture(const json& fixture, const std::string& key) {
  const json& summaries = fixture["summaries"];
  std::vector<Occurrence> out;
  for (const json& row : fixture["occurrences"][key]) {
    const int day = row[1].get<int>();
    out.push_back({summaries[row[0].get<size_t>()].get<std::string>(), day, row[2].get<int>(), row[3].get<int>(),
                   day + row[4].get<int>()});
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Every summary of either list has the same occurrences in both, except a
// known one, which must still differ (so that a fix shows).
inline void expect_same(const std::vector<Occurrence>& ours, const std::vector<Occurrence>& peer,
                        const std::function<bool(const std::string&)>& known) {
  std::vector<std::string> summaries;
  for (const Occurrence& o : peer) summaries.push_back(o.summary);
  for (const Occurrence& o : ours) summaries.push_back(o.summary);
  std::sort(summaries.begin(), summaries.end());
  summaries.erase(std::unique(summaries.begin(), summaries.end()), summaries.end());
  for (const std::string& summary : summaries) {
    const std::vector<Occurrence> a = only(ours, summary), b = only(peer, summary);
    if (known(summary)) {
      EXPECT_FALSE(a == b) << summary << " now agrees with the peer: take it out of kKnown";
    } else {
      EXPECT_TRUE(a == b) << summary << "\nours:\n" << text_of(a) << "python-dateutil:\n" << text_of(b);
    }
  }
}

}  // namespace peer_occurrences
