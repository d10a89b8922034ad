// The security handler: P's bit table, padding, hex, AESV2's framing, RC4 and
// MD5 against their published vectors, object keys, and O, the file key, U and
// an object key checked against the files qpdf encrypts.
#include "pdf/security.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cctype>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

const std::string kFixtures = std::string(VD_TEST_DIR) + "/fixtures/";

// Decodes two digits at a time, so an odd last digit is dropped: "2b7e1" gives the two bytes 2B
// 7E. A pair that doesn't start with a hex digit makes std::stoi throw, which fails the test.
std::string unhex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// pdfw_hex writes capitals while the published vectors below are in small letters, so this brings
// our side to theirs. The cast matters because std::tolower is undefined for a negative char.
std::string lower_hex(std::string_view bytes) {
  std::string out = pdfw_hex(bytes);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The plain text of IV + AES-128-CBC data with PKCS#7 padding; false when it
// doesn't decrypt.
bool aes128_decrypt(std::string_view key, std::string_view data, std::string& plain) {
  // PKCS#7 adds at least one byte, so even empty data gives an IV and one block, 32 bytes. The
  // check also keeps the reads at in and in + 16 inside the data.
  if (key.size() != 16 || data.size() < 32 || data.size() % 16 != 0) return false;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  // The first 16 bytes of the data go in as the IV, and the cipher text starts right after them.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, in) != 1) return false;
  // Sized for the whole input, 16 bytes more than the cipher text: EVP_DecryptUpdate may need room
  // for one block beyond its input.
  plain.assign(data.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  int n = 0, last = 0;
  if (EVP_DecryptUpdate(ctx.get(), out, &n, in + 16, static_cast<int>(data.size() - 16)) != 1) return false;
  // The padding is checked here, so a wrong key usually shows up at this call and not at the
  // update before it. The last bytes go after the n already written.
  if (EVP_DecryptFinal_ex(ctx.get(), out + n, &last) != 1) return false;
  plain.resize(static_cast<size_t>(n + last));
  return true;
}

// Spelled out because a default PdfPermissions already allows some things: its value is -1036 in
// the table below, not the -3392 of none.
PdfPermissions no_permissions() { return PdfPermissions{false, false, false, false, false, false}; }

TEST(PdfSecurity, PermissionValue) {
  struct Row {
    const char* name;
    PdfPermissions permissions;
    int32_t p;
  };
  PdfPermissions print_only = no_permissions();
  print_only.print = true;
  // The values follow from the bits checked further down. Printing adds 4 + 2048, so -3392 + 2052
  // = -1340. The defaults add printing, copying (16), notes (32) and forms (256), so -3392 + 2356
  // = -1036.
  const Row rows[] = {
      {"all", PdfPermissions{true, true, true, true, true, true}, -4},
      {"none", no_permissions(), -3392},
      {"print alone", print_only, -1340},
      {"the dialog's defaults", PdfPermissions{}, -1036},
  };
  for (const Row& r : rows) EXPECT_EQ(pdfw_permission_value(r.permissions), r.p) << r.name;

  // Each flag alone adds exactly its bits to the value of none.
  struct Flag {
    const char* name;
    bool PdfPermissions::*flag;
    uint32_t bits;
  };
  const Flag flags[] = {
      {"print", &PdfPermissions::print, 4u | 2048u},       {"change", &PdfPermissions::change, 8u},
      {"copy_text", &PdfPermissions::copy_text, 16u},       {"add_notes", &PdfPermissions::add_notes, 32u},
      {"fill_forms", &PdfPermissions::fill_forms, 256u},    {"arrange_pages", &PdfPermissions::arrange_pages, 1024u},
  };
  const uint32_t none = static_cast<uint32_t>(pdfw_permission_value(no_permissions()));
  // Bits 64, 128 and 512 and everything from 4096 up stay set when nothing is allowed. The two
  // lowest bits stay clear even when everything is allowed, which is why "all" is -4 and not -1.
  EXPECT_EQ(none, 0xFFFFF000u | 64u | 128u | 512u);
  for (const Flag& f : flags) {
    PdfPermissions one = no_permissions();
    one.*f.flag = true;
    // The exclusive or leaves just the bits that differ from none, so a flag that also touched a
    // neighbour's bit or cleared a fixed one would fail too.
    EXPECT_EQ(static_cast<uint32_t>(pdfw_permission_value(one)) ^ none, f.bits) << f.name;
  }
}

TEST(PdfSecurity, Hex) {
  // The length has to be given: the literal starts with a NUL, and without the 3 the string would
  // be empty.
  EXPECT_EQ(pdfw_hex(std::string("\x00\xAB\xFF", 3)), "00ABFF");
  EXPECT_EQ(pdfw_hex(""), "");
  EXPECT_EQ(pdfw_hex("\x01\x23\x45\x67\x89\xAB\xCD\xEF"), "0123456789ABCDEF");
}

TEST(PdfSecurity, PaddedPasswords) {
  const std::string& pad = pdfw_padding();
  EXPECT_EQ(pdfw_hex(pad), "28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A");
  const std::string forty(40, 'x');
  const std::string utf8 = "\xD9\x83\xD9\x84\xD9\x85\xD8\xA9";  // four Arabic letters, 8 bytes
  struct Row {
    const char* name;
    std::string password;
    std::string padded;
  };
  // Each padded value is 32 bytes: the password's first bytes, then as much of the start of the
  // padding as is needed. "abc" takes 29 bytes of it, the 8-byte Arabic word 24, and a password of
  // 32 or more none.
  const Row rows[] = {
      {"empty", "", pad},
      {"short", "abc", "abc" + pad.substr(0, 29)},
      {"UTF-8 bytes as they are", utf8, utf8 + pad.substr(0, 24)},
      {"exactly 32", std::string(32, 'y'), std::string(32, 'y')},
      {"40 bytes count as their first 32", forty, forty.substr(0, 32)},
      {"NUL bytes are bytes", std::string("a\0b", 3), std::string("a\0b", 3) + pad.substr(0, 29)},
  };
  // Compared as hex so that a failure prints readable digits, with NUL and other unprintable bytes
  // visible.
  for (const Row& r : rows) EXPECT_EQ(pdfw_hex(pdfw_pad_password(r.password)), pdfw_hex(r.padded)) << r.name;
}

TEST(PdfSecurity, Aes128Framing) {
  const std::string key = unhex("2b7e151628aed2a6abf7158809cf4f3c");
  const std::string iv = unhex("000102030405060708090a0b0c0d0e0f");
  // SP 800-38A, F.2.1 (CBC-AES128), first block: the IV comes first, then the cipher text.
  const std::string block = pdfw_aes128_encrypt(key, iv, unhex("6bc1bee22e409f96e93d7e117393172a"));
  // 16 bytes of IV, 16 for the data's one block and 16 of padding: data that ends on a block
  // boundary still gets a whole block of padding.
  ASSERT_EQ(block.size(), 48u);
  EXPECT_EQ(block.substr(0, 16), iv);
  EXPECT_EQ(lower_hex(block.substr(16, 16)), "7649abac8119b246cee98e9b12e9197d");

  // 16 + 16 * (floor(length / 16) + 1) bytes, and back to the data.
  for (size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 1000u, (3u << 20) + 5u}) {
    std::string data(length, '\0');
    // 7 is odd, so the bytes repeat only after 256, and blocks that were lost, swapped or written
    // twice nearby would change the result.
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<char>(i * 7);
    const std::string out = pdfw_aes128_encrypt(key, iv, data);
    // The lengths sit on both sides of the block boundaries: 15 bytes give 32, while 16 give 48.
    // The last one, just over 3 MiB, covers data far larger than a block.
    EXPECT_EQ(out.size(), 16 + 16 * (length / 16 + 1)) << length;
    std::string plain;
    ASSERT_TRUE(aes128_decrypt(key, out, plain)) << length;
    // A plain true or false, because EXPECT_EQ would print both strings, megabytes of them, on a
    // failure.
    EXPECT_TRUE(plain == data) << length;
  }
  std::string plain;
  ASSERT_TRUE(aes128_decrypt(key, pdfw_aes128_encrypt(key, iv, ""), plain));
  EXPECT_EQ(plain, "");

  // A key or IV that isn't 16 bytes long gives an empty string. That can't be mistaken for a
  // result, as even empty data encrypts to 32 bytes.
  EXPECT_EQ(pdfw_aes128_encrypt(key.substr(0, 15), iv, "x"), "");
  EXPECT_EQ(pdfw_aes128_encrypt(key, iv + "x", "x"), "");
}

TEST(PdfSecurity, EncryptDataTakesANewIvEachTime) {
  const std::string key = pdfw_object_key(std::string(16, '\x11'), 7, 0);
  for (const std::string& data : {std::string(), std::string("Lecture 3"), std::string(16, 'z')}) {
    const std::string a = pdfw_encrypt_data(key, data);
    const std::string b = pdfw_encrypt_data(key, data);
    EXPECT_EQ(a.size(), 16 + 16 * (data.size() / 16 + 1));
    // Key and data are the same in both calls, so only the IV can make the results differ. The
    // next check looks at the IV itself, the first 16 bytes.
    EXPECT_NE(a, b) << data;
    EXPECT_NE(a.substr(0, 16), b.substr(0, 16));
    std::string pa, pb;
    ASSERT_TRUE(aes128_decrypt(key, a, pa));
    ASSERT_TRUE(aes128_decrypt(key, b, pb));
    EXPECT_EQ(pa, data);
    EXPECT_EQ(pb, data);
  }
}

TEST(PdfSecurity, RandomBytes) {
  const std::string a = pdfw_random16();
  const std::string b = pdfw_random16();
  EXPECT_EQ(a.size(), 16u);
  EXPECT_EQ(b.size(), 16u);
  // Two random draws of 16 bytes agree with a chance of 1 in 2^128, so a failure here means that
  // the source repeats itself.
  EXPECT_NE(a, b);
}

// RFC 6229: the key stream (RC4 of zeros) at offsets 0 and 16.
TEST(PdfSecurity, Rc4KeyStream) {
  struct Row {
    const char* key;
    const char* at0;
    const char* at16;
  };
  const Row rows[] = {
      {"0102030405", "b2396305f03dc027ccc3524a0a1118a8", "6982944f18fc82d589c403a47a0d0919"},
      {"0102030405060708090a0b0c0d0e0f10", "9ac7cc9a609d1ef7b2932899cde41b97", "5248c4959014126a6e8a84f11d1a9e1c"},
  };
  for (const Row& r : rows) {
    // RC4 XORs its key stream with the data, so 32 zero bytes come out as the first 32 bytes of
    // the stream itself.
    const std::string stream = pdfw_rc4(unhex(r.key), std::string(32, '\0'));
    EXPECT_EQ(lower_hex(stream.substr(0, 16)), r.at0) << r.key;
    EXPECT_EQ(lower_hex(stream.substr(16, 16)), r.at16) << r.key;
  }
  // An empty key is no error: the data comes back unchanged.
  EXPECT_EQ(pdfw_rc4("", "as it is"), "as it is");
  EXPECT_EQ(pdfw_rc4("key", ""), "");
}

// RFC 1321's test suite.
TEST(PdfSecurity, Md5) {
  // MD5 works on blocks of 64 bytes. The 62 letters and digits leave no room for the padding and
  // length in the first block, and the 80 digits are themselves longer than one, so both rows need
  // a second block.
  const std::pair<const char*, const char*> rows[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : rows) EXPECT_EQ(lower_hex(pdfw_md5(text)), digest) << '"' << text << '"';
}

TEST(PdfSecurity, ObjectKeys) {
  const std::string file_key = unhex("00112233445566778899aabbccddeeff");
  const std::string key = pdfw_object_key(file_key, 12, 0);
  EXPECT_EQ(key.size(), 16u);
  EXPECT_NE(pdfw_object_key(file_key, 12, 1), key) << "generation 1";
  EXPECT_NE(pdfw_object_key(file_key, 13, 0), key) << "another number";
  EXPECT_NE(pdfw_object_key(unhex("00112233445566778899aabbccddeefe"), 12, 0), key) << "another file key";
  // Only the number's three low bytes and the generation's two count.
  EXPECT_EQ(pdfw_object_key(file_key, 0x7F00000C, 0), key);
  // 0x10000 has its lowest set bit just above the two bytes that count, so it acts as generation
  // 0.
  EXPECT_EQ(pdfw_object_key(file_key, 12, 0x10000), key);
  // The counterpart of the two checks above: here the third byte changes from 0 to 1, and that one
  // still counts for an object number.
  EXPECT_NE(pdfw_object_key(file_key, 12 + 0x10000, 0), key);
}

TEST(PdfSecurity, OwnerEntryAndFileKeyShapes) {
  const std::string o = pdfw_owner_entry("owner", "user");
  EXPECT_EQ(o.size(), 32u);
  // With an owner password given, nothing random goes into O. The comparison with qpdf's O further
  // down depends on that.
  EXPECT_EQ(pdfw_owner_entry("owner", "user"), o);
  EXPECT_NE(pdfw_owner_entry("owner", "user2"), o);
  // Without an owner password one is made up: a new O each time.
  EXPECT_NE(pdfw_owner_entry("", "user"), pdfw_owner_entry("", "user"));
  EXPECT_EQ(pdfw_owner_entry("", "user").size(), 32u);

  const std::string id(16, '\x42');
  const std::string key = pdfw_file_key("user", o, -4, id, 16, 4);
  EXPECT_EQ(key.size(), 16u);
  EXPECT_NE(pdfw_file_key("user", o, -3392, id, 16, 4), key) << "P counts";
  EXPECT_NE(pdfw_file_key("user", o, -4, std::string(16, '\x43'), 16, 4), key) << "the identifier counts";
  // Key lengths of 0 and 17 are refused with an empty string: the file key is cut from a 16-byte
  // MD5 digest.
  EXPECT_EQ(pdfw_file_key("user", o, -4, id, 0, 4), "");
  EXPECT_EQ(pdfw_file_key("user", o, -4, id, 17, 4), "");
  EXPECT_EQ(pdfw_user_entry(key, id).size(), 16u);
}

// ---- qpdf as the peer -------------------------------------------------------

std::string shell_word(const std::string& s) {
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped quote
  // and opens it again: it's becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// qpdf's JSON marks its strings: "b:" is followed by hex digits and "u:" by text. So "b:00ff"
// gives two bytes and "u:abc" gives three; anything else is returned whole.
std::string json_bytes(const nlohmann::json& value) {
  const std::string s = value.get<std::string>();
  if (s.rfind("b:", 0) == 0) return unhex(s.substr(2));
  if (s.rfind("u:", 0) == 0) return s.substr(2);
  return s;
}

struct QpdfCopy {
  std::string o, u, first_id, key, path;
  int32_t p = 0;
  int contents = 0;  // the first page's content stream
};

// Encrypts the fixture with qpdf and reads its values back with qpdf.
void qpdf_encrypt(const TempDir& dir, const std::string& user, const std::string& owner,
                  const std::string& restrictions, QpdfCopy& copy) {
  copy.path = dir.file("copy.pdf");
  // The bytes mode makes qpdf take passwords exactly as given. Otherwise it may re-encode the ones
  // that aren't ASCII, and its O and key would no longer match ours.
  const std::string bytes = " --password-mode=bytes --password=" + shell_word(user) + " ";
  ASSERT_EQ(run_shell("qpdf --password-mode=bytes --encrypt " + shell_word(user) + " " + shell_word(owner) +
                      " 128 --use-aes=y " + restrictions + " -- " + shell_word(kFixtures + "book.pdf") + " " +
                      shell_word(copy.path)),
            0);

  std::string text;
  ASSERT_EQ(run_shell("qpdf" + bytes + "--json --json-key=qpdf --json-key=pages --json-object=trailer " +
                          shell_word(copy.path),
                      &text),
            0);
  const nlohmann::json all = nlohmann::json::parse(text);
  const nlohmann::json& trailer = all["qpdf"][1]["trailer"]["value"];
  const std::string encrypt_ref = trailer["/Encrypt"].get<std::string>();
  copy.first_id = json_bytes(trailer["/ID"][0]);
  // References look like "12 0 R"; std::stoi stops at the first space and returns the object
  // number, 12.
  copy.contents = std::stoi(all["pages"][0]["contents"][0].get<std::string>());

  // The number alone selects the object on the command line, but the whole reference is needed
  // below, where the JSON names it "obj:12 0 R".
  const int encrypt = std::stoi(encrypt_ref);
  ASSERT_EQ(run_shell("qpdf" + bytes + "--json --json-key=qpdf --json-object=" + std::to_string(encrypt) + " " +
                          shell_word(copy.path),
                      &text),
            0);
  // Copied, not bound to a reference as the trailer is: the parsed document is a temporary that is
  // gone after this statement.
  const nlohmann::json dict = nlohmann::json::parse(text)["qpdf"][1]["obj:" + encrypt_ref]["value"];
  copy.o = json_bytes(dict["/O"]);
  copy.u = json_bytes(dict["/U"]);
  copy.p = dict["/P"].get<int32_t>();

  ASSERT_EQ(run_shell("qpdf" + bytes + "--show-encryption --show-encryption-key " + shell_word(copy.path), &text), 0);
  const std::string label = "Encryption key = ";
  const size_t at = text.find(label);
  ASSERT_NE(at, std::string::npos) << text;
  // 32 hex digits are the 16 bytes of a 128-bit key.
  copy.key = unhex(text.substr(at + label.size(), 32));
}

// The raw (encrypted) data of uncompressed object `number` in the file, by
// qpdf's cross-reference offsets.
std::string stored_stream(const std::string& path, int number, const std::string& password) {
  std::string xref;
  if (run_shell("qpdf --password-mode=bytes --password=" + shell_word(password) + " --show-xref " + shell_word(path),
                &xref) != 0)
    return "";
  // The leading newline ties the number to the start of a line, so that object 5 isn't found
  // inside "15/0".
  const std::string label = "\n" + std::to_string(number) + "/0: uncompressed; offset = ";
  const size_t at = ("\n" + xref).find(label);
  if (at == std::string::npos) return "";
  // The position was found in a text with one newline put in front, so it is one too high for xref
  // itself.
  const size_t offset = std::stoul(xref.substr(at + label.size() - 1));
  const std::string file = read_file_raw(path);
  // Takes the first /Length after the object's offset as its own, and needs it to be written as a
  // direct number.
  const size_t length_at = file.find("/Length ", offset);
  size_t data = file.find("stream", offset);
  if (length_at == std::string::npos || data == std::string::npos) return "";
  const size_t length = std::stoul(file.substr(length_at + 8));
  data += 6;
  // The line end after the keyword isn't part of the data. Left in, it would shift the IV and
  // every block after it.
  if (file.compare(data, 2, "\r\n") == 0) data += 2;
  else if (file[data] == '\n') data += 1;
  return file.substr(data, length);
}

TEST(PdfSecurity, MatchesQpdfEncryption) {
  if (run_shell("command -v qpdf >/dev/null") != 0) GTEST_SKIP() << "qpdf isn't installed";
  struct Row {
    const char* name;
    std::string user, owner, restrictions;
  };
  // The last row has both passwords over 32 bytes, so qpdf must agree that the rest is ignored,
  // and its quote goes through shell_word's escaping.
  const Row rows[] = {
      {"every permission", "usr0", "own1", ""},
      {"nothing allowed", "open sesame", "The Owner", "--print=none --modify=none --extract=n"},
      {"empty user password", "", "owner only", "--print=low"},
      {"UTF-8 bytes", "\xD9\x83\xD9\x84\xD9\x85\xD8\xA9 p\xC3\xA4ss", "\xC3\xB6wn\xC3\xA9r", "--modify=annotate"},
      {"longer than 32 bytes", std::string(32, 'k') + "ignored tail", std::string(40, 'o') + "'quote", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    QpdfCopy copy;
    qpdf_encrypt(dir, r.user, r.owner, r.restrictions, copy);
    // A failed ASSERT in qpdf_encrypt only leaves that function. Without this check the test would
    // go on with a half-filled copy.
    if (HasFatalFailure()) return;
    ASSERT_EQ(copy.o.size(), 32u);
    ASSERT_EQ(copy.u.size(), 32u);
    ASSERT_EQ(copy.key.size(), 16u);

    EXPECT_EQ(pdfw_hex(pdfw_owner_entry(r.owner, r.user)), pdfw_hex(copy.o));
    // Uses the O and P read from the file, not our own O, so a mistake in pdfw_owner_entry fails
    // the check above without spoiling this one.
    const std::string key = pdfw_file_key(r.user, copy.o, copy.p, copy.first_id, 16, 4);
    EXPECT_EQ(pdfw_hex(key), pdfw_hex(copy.key));
    // Only the first 16 of U's 32 bytes are computed; the rest is arbitrary padding.
    EXPECT_EQ(pdfw_hex(pdfw_user_entry(key, copy.first_id)), pdfw_hex(copy.u.substr(0, 16)));

    // The first page's content stream decrypts under our object key to what qpdf reads.
    std::string raw;
    // Raw stream data is decrypted but still compressed, so it can be compared with our decrypted
    // bytes without inflating either.
    ASSERT_EQ(run_shell("qpdf --password-mode=bytes --password=" + shell_word(r.user) + " --show-object=" +
                            std::to_string(copy.contents) + " --raw-stream-data " + shell_word(copy.path),
                        &raw),
              0);
    const std::string stored = stored_stream(copy.path, copy.contents, r.user);
    std::string plain;
    // If the stream wasn't found, stored is empty and too short for aes128_decrypt, so the test
    // stops here.
    ASSERT_TRUE(aes128_decrypt(pdfw_object_key(key, copy.contents, 0), stored, plain));
    // Keeps two empty strings from passing as a match.
    EXPECT_FALSE(raw.empty());
    EXPECT_TRUE(plain == raw);
  }
}

}  // namespace
