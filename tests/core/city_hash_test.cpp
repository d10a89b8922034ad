// CityHash64 against the published function's own outputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "core/city_hash.h"
#include "support/test_support.h"

namespace {

std::string from_hex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Each line of the fixture: the input as hex, a tab, the hash as 16 hex digits.
TEST(CityHash, AgreesWithVersion103OnEveryReferenceInput) {
  const auto path = std::filesystem::path(VD_TEST_DIR) / "fixtures" / "cityhash64-v1.0.3.tsv";
  std::istringstream lines(read_file_raw(path.string()));
  size_t checked = 0, longer_than_64 = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string input = from_hex(line.substr(0, tab));
    const uint64_t want = std::stoull(line.substr(tab + 1), nullptr, 16);
    EXPECT_EQ(city_hash64(input), want) << "length " << input.size();
    ++checked;
    if (input.size() > 64) ++longer_than_64;
  }
  EXPECT_EQ(checked, 310u);
  EXPECT_GT(longer_than_64, 200u);
}

}  // namespace
