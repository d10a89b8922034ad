// The protected-copy writer: the bytes it writes, its refusals, and strings
// and streams that decrypt to what was read.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

#include "pdf/protect.h"

namespace {

// Protects small PDFs held in string literals and checks the written bytes directly. The byte test
// slices the copy by offsets from its own cross-reference table, recomputes the keys from the /O
// and /ID values found there, and decrypts strings and streams with OpenSSL. The inputs carry no
// cross-reference table, so their objects have to be found by scanning, and several tests change
// the outcome by appending objects or another trailer to the same literal. That literal leaves
// numbers 3, 4 and 6 unused and keeps the length of stream 5 in object 7.
const char* kSmall =
    "%PDF-1.4\n"
    "1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
    "2 0 obj <</Type /Pages /Kids [] /Count 0 /Title () /Note (Hi)>> endobj\n"
    "5 0 obj <</Length 7 0 R>> stream\nq Q\nendstream endobj\n"
    "7 0 obj 3 endobj\n"
    "trailer <</Root 1 0 R /Info 2 0 R /Size 8>>\n";

// Takes two hex digits a byte; an odd last digit is dropped, and a pair such as "zz" makes
// std::stoi throw.
std::string unhex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// Expects a 16-byte IV followed by the ciphertext, so anything below 32 bytes can't hold even one
// block. Failures come back as texts in angle brackets, which no expected plaintext here equals,
// so a comparison fails with a readable reason.
std::string aes_decrypt(std::string_view key, std::string_view data) {
  if (data.size() < 32) return "<short>";
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                     reinterpret_cast<const unsigned char*>(data.data()));
  std::string out(data.size(), '\0');
  int len = 0, tail = 0;
  EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                    reinterpret_cast<const unsigned char*>(data.data() + 16), int(data.size() - 16));
  // The final call checks and strips the padding, which is where a wrong key usually shows. len
  // counts what the update wrote and tail what this call adds, so their sum is the plaintext's
  // length.
  int ok = EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &tail);
  EVP_CIPHER_CTX_free(ctx);
  if (ok != 1) return "<bad padding>";
  out.resize(len + tail);
  return out;
}

// The text between two markers after a start, or "" when missing.
std::string between(const std::string& s, const std::string& a, const std::string& b, size_t from = 0) {
  size_t i = s.find(a, from);
  if (i == std::string::npos) return "";
  i += a.size();
  size_t j = s.find(b, i);
  return j == std::string::npos ? "" : s.substr(i, j - i);
}

// The fixed default owner password makes /O reproducible. The default permissions come out as /P
// -1036, or 0xFFFFFBF4, where the bits worth 8 and 1024 are off besides the two lowest.
PdfEditResult protect(std::string_view pdf, std::string_view owner = "owner") {
  return pdfw_write_protected_copy(pdf, "user", owner, PdfPermissions{});
}

TEST(PdfProtect, WritesTheCopyByteForByte) {
  PdfEditResult r = protect(kSmall);
  ASSERT_TRUE(r.ok) << r.error;
  const std::string& out = r.bytes;
  EXPECT_EQ(out.substr(0, 15), "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  EXPECT_EQ(out.substr(15, 8), "1 0 obj\n");

  // The table: E is 8, one past the largest number.
  size_t xref = out.find("xref\n0 9\n");
  ASSERT_NE(xref, std::string::npos);
  EXPECT_EQ(std::to_string(xref), between(out, "startxref\n", "\n%%EOF\n"));
  std::string table = out.substr(xref + 9, 9 * 20);
  auto entry = [&](int n) { return table.substr(n * 20, 20); };
  EXPECT_EQ(entry(0), "0000000000 65535 f\r\n");
  // Unused numbers still need a free entry, because an entry is found by its position: n * 20
  // bytes into the table.
  for (int n : {3, 4, 6}) EXPECT_EQ(entry(n), "0000000000 00001 f\r\n") << n;
  for (int n : {1, 2, 5, 7, 8}) {
    size_t offset = std::stoul(entry(n).substr(0, 10));
    EXPECT_EQ(entry(n).substr(10), " 00000 n\r\n");
    // The 7 added to the number's length covers " 0 obj\n".
    EXPECT_EQ(out.substr(offset, std::to_string(n).size() + 7), std::to_string(n) + " 0 obj\n") << n;
  }

  // The encryption dictionary and the trailer, with the values they carry.
  const std::string o_hex = between(out, "/O <", ">");
  const std::string u_hex = between(out, "/U <", ">");
  const std::string id_hex = between(out, "/ID [<", ">");
  ASSERT_EQ(o_hex.size(), 64u);
  ASSERT_EQ(u_hex.size(), 64u);
  ASSERT_EQ(id_hex.size(), 32u);
  const std::string tail = out.substr(out.find("8 0 obj\n"), xref - out.find("8 0 obj\n"));
  EXPECT_EQ(tail,
            "8 0 obj\n<</Filter /Standard /V 4 /R 4 /Length 128 /CF <</StdCF <</AuthEvent /DocOpen /CFM /AESV2 "
            "/Length 16>>>> /StmF /StdCF /StrF /StdCF /P -1036 /O <" +
                o_hex + "> /U <" + u_hex + ">>>\nendobj\n");
  EXPECT_EQ(out.substr(xref + 9 + 9 * 20),
            "trailer\n<</Size 9 /Root 1 0 R /Info 2 0 R /Encrypt 8 0 R /ID [<" + id_hex + "> <" + id_hex +
                ">]>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");

  const std::string o = unhex(o_hex), id = unhex(id_hex);
  EXPECT_EQ(o, pdfw_owner_entry("owner", "user"));
  // The key depends on /O, /P and the first identifier, so it has to be built from this copy's own
  // values; the identifier is made anew on each run.
  const std::string key = pdfw_file_key("user", o, -1036, id, 16, 4);
  // Only the first 16 bytes of /U come from the key; the rest is filler and isn't compared.
  EXPECT_EQ(unhex(u_hex).substr(0, 16), pdfw_user_entry(key, id));

  // Strings and streams decrypt under their object's key; an empty string is
  // an IV and one block; the indirect length became direct.
  const std::string k2 = pdfw_object_key(key, 2, 0);
  const std::string title = between(out, "/Title <", ">");
  EXPECT_EQ(title.size(), 64u);
  EXPECT_EQ(aes_decrypt(k2, unhex(title)), "");
  EXPECT_EQ(aes_decrypt(k2, unhex(between(out, "/Note <", ">"))), "Hi");
  const size_t five = std::stoul(entry(5).substr(0, 10));
  // The 3 bytes "q Q" pad to 16 and the IV adds 16, hence 32. Searching from object 5's own offset
  // keeps the match off earlier objects.
  EXPECT_EQ(between(out, "5 0 obj\n", "\nstream\n", five), "<</Length 32 >>");
  const std::string data = between(out, "\nstream\n", "\nendstream", five);
  EXPECT_EQ(aes_decrypt(pdfw_object_key(key, 5, 0), data), "q Q");
  EXPECT_NE(out.find("7 0 obj\n3\nendobj\n"), std::string::npos);  // the old length is still written
}

// The x's place the % at an exact offset: at 1024 the header still counts, at 1025 it doesn't. An
// /Encrypt key refuses the file even when its value is null, and a refusal must leave no bytes
// behind.
TEST(PdfProtect, RefusesWhatIsNoPlainPdf) {
  const std::string body = std::string(kSmall).substr(1);  // "PDF-1.4 ..." without "%"
  struct Case {
    std::string pdf;
    std::string error;  // empty: a copy is made
  } cases[] = {
      {std::string(1000, 'x') + "%" + body, ""},
      {std::string(1024, 'x') + "%" + body, ""},
      {std::string(1025, 'x') + "%" + body, "That isn't a PDF."},
      {"%PDX-1.4", "That isn't a PDF."},
      {"", "That isn't a PDF."},
      {"%PDF-1.4\n1 0 obj (x) endobj\n", "This file doesn't look like a PDF that can be read."},
      {std::string(kSmall) + "trailer <</Encrypt 9 0 R>>\n", "This PDF already has a password - take it off first."},
      {std::string(kSmall) + "trailer <</Encrypt null>>\n", "This PDF already has a password - take it off first."},
  };
  for (const Case& c : cases) {
    PdfEditResult r = protect(c.pdf);
    EXPECT_EQ(r.ok, c.error.empty()) << c.pdf.size();
    EXPECT_EQ(r.error, c.error) << c.pdf.size();
    if (!r.ok) EXPECT_TRUE(r.bytes.empty());
  }
}

TEST(PdfProtect, IdentifiersAndTheMadeUpOwnerPasswordDifferEachRun) {
  PdfEditResult a = protect(kSmall, ""), b = protect(kSmall, "");
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_NE(between(a.bytes, "/ID [<", ">"), between(b.bytes, "/ID [<", ">"));
  // /O is computed from the two passwords alone, so two different values for one user password
  // mean two different made-up owner passwords.
  EXPECT_NE(between(a.bytes, "/O <", ">"), between(b.bytes, "/O <", ">"));

  // A file's own identifiers are kept; a second one that is no string is the
  // first again.
  std::string with_id = std::string(kSmall) + "trailer <</ID [<0102> <0304>]>>\n";
  // The appended trailer has no /Root, yet a copy is made: the keys of several trailers are
  // combined.
  EXPECT_NE(protect(with_id).bytes.find("/ID [<0102> <0304>]"), std::string::npos);
  with_id = std::string(kSmall) + "trailer <</ID [(ab) 7]>>\n";
  EXPECT_NE(protect(with_id).bytes.find("/ID [<6162> <6162>]"), std::string::npos);
}

// 99999 fits the table's five digits but is past 65535, so the limit isn't the column's width.
// Objects 11 to 13 become free entries yet still count towards the largest number: the encryption
// object is 14 and the table has 15 entries.
TEST(PdfProtect, GenerationsOutsideTheTableAreLeftOut) {
  std::string pdf = std::string(kSmall) +
                    "10 65535 obj (kept) endobj\n11 99999 obj (a) endobj\n12 100000 obj (b) endobj\n"
                    "13 4294967295 obj (c) endobj\n";
  PdfEditResult r = protect(pdf);
  ASSERT_TRUE(r.ok);
  const size_t xref = r.bytes.find("xref\n0 15\n");
  ASSERT_NE(xref, std::string::npos);
  const std::string table = r.bytes.substr(xref + 10, 15 * 20);
  EXPECT_EQ(table.substr(10 * 20 + 10, 10), " 65535 n\r\n");
  for (int n : {11, 12, 13}) EXPECT_EQ(table.substr(n * 20, 20), "0000000000 00001 f\r\n");
  EXPECT_EQ(r.bytes.substr(xref + 10 + 15 * 20, 8), "trailer\n");
}

// With an empty third argument strings come out as the hex of their own bytes, (x) as <78>. A
// dictionary puts a space after each value, even before its closing brackets.
TEST(PdfProtect, WritesValuesAsPdfText) {
  PdfCursor c{"<</A [1 /B (x) 3 0 R null [] <<>>] /C <</D true>>>>", 0};
  PdfValuePtr v = pdfw_parse_object(c, 0);
  std::string out;
  pdfw_write_object(out, v, {});
  EXPECT_EQ(out, "<</A [1 /B <78> 3 0 R null [] <<>>] /C <</D true >> >>");
  out.clear();
  pdfw_write_object(out, nullptr, {});
  EXPECT_EQ(out, "null");
}

}  // namespace
