#include "core/base64.h"

#include <gtest/gtest.h>

#include <string>

// The test vectors of RFC 4648, section 10, both ways.
TEST(Base64, RfcVectors) {
  const std::pair<const char*, const char*> rows[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, coded] : rows) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(base64_encode(plain), coded);
    std::string out = "left over";
    EXPECT_TRUE(base64_decode(coded, out));
    EXPECT_EQ(out, plain);
  }
}

TEST(Base64, AllByteValuesRoundTrip) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += char(i);
  const std::string coded = base64_encode(bytes);
  EXPECT_EQ(coded.substr(coded.size() - 8), "/P3+/w==");
  std::string out;
  ASSERT_TRUE(base64_decode(coded, out));
  EXPECT_EQ(out, bytes);
}

TEST(Base64, DecodeRules) {
  struct Row {
    const char* text;
    bool ok;
    std::string bytes;  // checked when ok
  };
  const Row rows[] = {
      {"Zm9v\r\nYm Fy\t", true, "foobar"},   // blanks and line breaks anywhere
      {"Zg==", true, "f"},                    // two characters and two "=": one byte
      {"Zg", true, "f"},                      // padding may be left out
      {"Zg===", false, ""},                   // three "="
      {"Zg==Zg==", false, ""},                // a data character after "="
      {"Zm9v!", false, ""},                   // not of either alphabet
      {"-_-_", true, std::string("\xfb\xff\xbf", 3)},  // URL-safe alphabet
      {"+/+/", true, std::string("\xfb\xff\xbf", 3)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    std::string out;
    EXPECT_EQ(base64_decode(r.text, out), r.ok);
    if (r.ok) {
      EXPECT_EQ(out, r.bytes);
    }
  }
}
