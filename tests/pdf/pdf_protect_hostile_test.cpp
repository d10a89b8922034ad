// Hostile inputs for the object reader and the protected-copy writer: huge
// object numbers and generations, deep nesting, zlib bombs in object streams
// and inputs that would make the header scan quadratic. The same inputs, in
// small form, seed the fuzz target.
#include "pdf/protect.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/real_module.h"
#include "support/test_support.h"

namespace {

const std::string kPacked = "This PDF packs its objects in a way that can't be read here.";
const std::string kUnreadable = "This file doesn't look like a PDF that can be read.";

const std::vector<std::string> kPageObjects = {
    "<</Type /Catalog /Pages 2 0 R>>",
    "<</Type /Pages /Kids [3 0 R] /Count 1>>",
    "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]>>",
};

std::string deflated(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(),
                9) != Z_OK)
    return "";
  out.resize(size);
  return out;
}

// The text of an object stream object holding `body` (pairs, then values
// from `first`), deflated when asked.
std::string object_stream(int n, size_t first, const std::string& body, bool deflate) {
  const std::string data = deflate ? deflated(body) : body;
  return "<</Type /ObjStm /N " + std::to_string(n) + " /First " + std::to_string(first) +
         (deflate ? " /Filter /FlateDecode" : "") + " /Length " + std::to_string(data.size()) + ">>\nstream\n" + data +
         "\nendstream";
}

// The copy's cross-reference entries, after checking each is exactly 20
// bytes of the two formats; empty when the table is malformed.
std::vector<std::string> xref_entries(const std::string& copy) {
  const size_t at = copy.rfind("\nxref\n0 ");
  if (at == std::string::npos) return {};
  size_t pos = at + 8;
  const long count = std::atol(copy.c_str() + pos);
  pos = copy.find('\n', pos) + 1;
  std::vector<std::string> entries;
  for (long i = 0; i < count; ++i, pos += 20) {
    if (pos + 20 > copy.size()) return {};
    const std::string e = copy.substr(pos, 20);
    bool ok = e[10] == ' ' && e[16] == ' ' && (e[17] == 'n' || e[17] == 'f') && e[18] == '\r' && e[19] == '\n';
    for (int d = 0; d < 16; ++d)
      if (d != 10) ok = ok && e[d] >= '0' && e[d] <= '9';
    if (!ok) return {};
    entries.push_back(e);
  }
  if (copy.compare(pos, 8, "trailer\n") != 0) return {};
  return entries;
}

double seconds_to_read(const std::string& bytes, PdfFile* out = nullptr) {
  const auto start = std::chrono::steady_clock::now();
  PdfFile file = pdfw_read_pdf(bytes);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (out) *out = std::move(file);
  return s;
}

TEST(PdfProtectHostile, ObjectStreamNumbersOutsideTheBoundAreSkipped) {
  // 5 and 8,000,000 are taken; 8,000,001 and 2,147,483,000 are not, and the
  // pair numbered 0 ends the list.
  const std::string pairs = "5 0 8000000 5 8000001 10 2147483000 15 0 20 ";
  const std::string body = pairs + "(a) (b) (c) (d) (e)";
  std::vector<std::string> objects = kPageObjects;
  objects.push_back(object_stream(5, pairs.size(), body, false));
  PdfFile file = pdfw_read_pdf(pdf_from_objects(objects));
  ASSERT_EQ(file.error, "");
  EXPECT_EQ(file.objects.count(5), 1u);
  EXPECT_EQ(file.objects.count(8000000), 1u);
  EXPECT_EQ(file.objects.count(8000001), 0u);
  EXPECT_EQ(file.objects.count(2147483000), 0u);
  EXPECT_EQ(file.objects.count(4), 0u);  // the object stream itself

  // Without the 8,000,000 the copy's table stays small: 0 to 6.
  const std::string small_pairs = "5 0 2147483000 5 ";
  objects.back() = object_stream(2, small_pairs.size(), small_pairs + "(a) (b)", true);
  const PdfEditResult copy = pdfw_write_protected_copy(pdf_from_objects(objects), "user", "", PdfPermissions{});
  ASSERT_TRUE(copy.ok) << copy.error;
  EXPECT_EQ(xref_entries(copy.bytes).size(), 7u);
  EXPECT_LT(copy.bytes.size(), 4096u);
}

TEST(PdfProtectHostile, GenerationsBeyondFiveDigitsAreLeftOutOfTheCopy) {
  std::string pdf = pdf_from_objects(kPageObjects);
  // Objects nothing refers to, appended after the first revision.
  pdf += "4 99999 obj\n(four)\nendobj\n5 100000 obj\n(five)\nendobj\n6 4294967295 obj\n(six)\nendobj\n"
         "7 65535 obj\n(seven)\nendobj\n8 123456789012345678901234567890 obj\n(eight)\nendobj\n"
         "123456789012345678901 0 obj\n(too big)\nendobj\n";
  const PdfFile read = pdfw_read_pdf(pdf);
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.objects.size(), 8u);
  EXPECT_EQ(read.objects.at(4).generation, 99999);
  EXPECT_EQ(read.objects.at(6).generation, INT32_MAX);  // saturated
  EXPECT_EQ(read.objects.at(8).generation, INT32_MAX);

  const PdfEditResult copy = pdfw_write_protected_copy(pdf, "user-pw", "", PdfPermissions{});
  ASSERT_TRUE(copy.ok) << copy.error;
  const std::vector<std::string> entries = xref_entries(copy.bytes);
  ASSERT_EQ(entries.size(), 10u);  // 0 to 8 and the encryption object 9
  for (int n : {4, 5, 6, 8}) EXPECT_EQ(entries[n], "0000000000 00001 f\r\n") << n;
  EXPECT_EQ(entries[7].substr(10), " 65535 n\r\n");
  EXPECT_EQ(entries[9].substr(10), " 00000 n\r\n");
  const PdfFile again = pdfw_read_pdf(copy.bytes);
  ASSERT_EQ(again.error, "");
  for (int n : {4, 5, 6, 8}) EXPECT_EQ(again.objects.count(n), 0u) << n;
  ASSERT_EQ(again.objects.count(7), 1u);
  EXPECT_EQ(again.objects.at(7).generation, 65535);

  if (!have_program("qpdf")) GTEST_SKIP() << "qpdf isn't installed";
  TempDir dir;
  write_file_raw(dir.file("copy.pdf"), copy.bytes);
  std::string report;
  EXPECT_EQ(run_shell("qpdf --check --password=user-pw " + shell_quoted(dir.file("copy.pdf")) + " 2>&1", &report), 0)
      << report;
  EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
}

TEST(PdfProtectHostile, DeepNestingGivesNoValue) {
  const std::string open_arrays(10000, '[');
  const std::string closed = open_arrays + std::string(10000, ']');
  std::string dicts;
  for (int i = 0; i < 10000; ++i) dicts += "<</A ";
  const std::string mixed = [] {
    std::string s;
    for (int i = 0; i < 5000; ++i) s += "[<</K ";
    return s;
  }();
  for (const std::string* text : std::vector<const std::string*>{&open_arrays, &closed, &dicts, &mixed}) {
    PdfCursor cursor{*text, 0};
    EXPECT_EQ(pdfw_parse_object(cursor, 0), nullptr) << text->substr(0, 12);
    // As an object of a file: it isn't stored, the others are.
    std::vector<std::string> objects = kPageObjects;
    objects.push_back(*text);
    const PdfFile file = pdfw_read_pdf(pdf_from_objects(objects));
    EXPECT_EQ(file.error, "");
    EXPECT_EQ(file.objects.count(3), 1u);
    EXPECT_EQ(file.objects.count(4), 0u);
  }
  // 200 levels below the outermost still parse.
  const std::string deepest = std::string(201, '[') + std::string(201, ']');
  PdfCursor cursor{deepest, 0};
  EXPECT_NE(pdfw_parse_object(cursor, 0), nullptr);
}

TEST(PdfProtectHostile, ZlibBombsInObjectStreamsAreRefused) {
  // One pair and its value, then white space up to the size; the pair's
  // number is none of the streams' own.
  auto bomb_body = [](size_t size) {
    std::string body = "99 0 null";
    body.resize(size, ' ');
    return body;
  };
  {
    // One stream inflating past 64 MiB.
    std::vector<std::string> objects = kPageObjects;
    objects.push_back(object_stream(1, 5, bomb_body((64u << 20) + 1), true));
    const std::string pdf = pdf_from_objects(objects);
    EXPECT_LT(pdf.size(), 200000u);
    EXPECT_EQ(pdfw_read_pdf(pdf).error, kPacked);
    EXPECT_EQ(pdfw_write_protected_copy(pdf, "user", "", PdfPermissions{}).error, kPacked);
  }
  // Ten of 26 MiB each: each within its own bound, past 256 MiB together;
  // two of them read.
  const std::string stream = deflated(bomb_body(26u << 20));
  ASSERT_FALSE(stream.empty());
  auto with_streams = [&](int count) {
    std::vector<std::string> objects = kPageObjects;
    for (int i = 0; i < count; ++i)
      objects.push_back("<</Type /ObjStm /N 1 /First 5 /Filter /FlateDecode /Length " +
                        std::to_string(stream.size()) + ">>\nstream\n" + stream + "\nendstream");
    return pdf_from_objects(objects);
  };
  EXPECT_EQ(pdfw_read_pdf(with_streams(10)).error, kPacked);
  const PdfFile two = pdfw_read_pdf(with_streams(2));
  EXPECT_EQ(two.error, "");
  EXPECT_EQ(two.objects.count(99), 1u);
}

TEST(PdfProtectHostile, InputsThatWouldMakeTheScanQuadraticReadInUnderASecond) {
  const double budget = 1.0 * kTimeScale;
  auto repeated = [](const std::string& unit) {
    std::string s = "%PDF-1.7\n";
    while (s.size() < (1u << 20)) s += unit;
    return s;
  };
  const std::string cases[] = {
      repeated("1 0 obj ["),
      repeated("1 0 obj <</Length 5>>\nstream\nabcde\n"),
      repeated("1 0 obj <</Length 2 0 R>> stream\n"),
      repeated("1 0 obj (a\\"),
      repeated("1 0 obj <a"),
      repeated("trailer ["),
  };
  for (const std::string& pdf : cases) {
    PdfFile file;
    const double s = seconds_to_read(pdf, &file);
    EXPECT_LT(s, budget) << pdf.substr(9, 30);
    EXPECT_TRUE(file.error.empty() || file.error == kUnreadable) << file.error;
  }
}

}  // namespace
