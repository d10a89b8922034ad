// The standard security handler, revision 4 with AES-128.
#include "pdf/security.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>

namespace {

constexpr size_t kPaddedLength = 32;
constexpr size_t kAesBlock = 16;
constexpr size_t kMaxKeyLength = 16;

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytes_of(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// Lowest byte first: 300 in 3 bytes gives 2C 01 00. Bytes beyond count are dropped.
std::string little_endian(uint32_t value, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

std::string xor_key(std::string_view key, int with) {
  std::string out(key);
  for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) ^ with);
  return out;
}

// RC4 with the key, then 19 passes with the key's bytes XORed with 1 to 19.
std::string rc4_twenty_passes(std::string_view key, std::string data) {
  data = pdfw_rc4(key, data);
  for (int i = 1; i <= 19; ++i) data = pdfw_rc4(xor_key(key, i), data);
  return data;
}

// False when the system's random source can't be read.
bool getrandom_fill(unsigned char* out, size_t n) {
  size_t got = 0;
  // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the loop
  // goes on from where it got to.
  while (got < n) {
    const ssize_t r = ::getrandom(out + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<size_t>(r);
  }
  return true;
}

}  // namespace

const std::string& pdfw_padding() {
  static const std::string padding = [] {
    static constexpr unsigned char bytes[kPaddedLength] = {
        0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
        0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }();
  return padding;
}

// Throws rather than return a short digest, for instance where OpenSSL refuses MD5 in FIPS mode;
// the keys built on it rely on 16 bytes.
std::string pdfw_md5(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr) != 1 || length != 16)
    throw std::runtime_error("MD5 is not available");
  return std::string(reinterpret_cast<const char*>(digest), length);
}

// Encrypts and decrypts alike, since the data is XORed with a stream made from the key alone. An
// empty key returns the data as it is, which also keeps the key index below from dividing by zero.
std::string pdfw_rc4(std::string_view key, std::string_view data) {
  std::string out(data);
  if (key.empty()) return out;
  unsigned char s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
  const unsigned char* k = bytes_of(key);
  unsigned j = 0;
  for (unsigned i = 0; i < 256; ++i) {
    j = (j + s[i] + k[i % key.size()]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  unsigned a = 0;
  j = 0;
  for (char& c : out) {
    a = (a + 1) & 0xFF;
    j = (j + s[a]) & 0xFF;
    std::swap(s[a], s[j]);
    c = static_cast<char>(static_cast<unsigned char>(c) ^ s[(s[a] + s[j]) & 0xFF]);
  }
  return out;
}

// A key or IV that isn't 16 bytes gives an empty string, while a failure inside OpenSSL throws.
// Real output has at least 32 bytes, so an empty result can only mean wrong sizes.
std::string pdfw_aes128_encrypt(std::string_view key, std::string_view iv, std::string_view data) {
  if (key.size() != 16 || iv.size() != kAesBlock) return std::string();
  using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, bytes_of(key), bytes_of(iv)) != 1)
    throw std::runtime_error("AES-128 is not available");
  // PKCS#7 always adds 1 to 16 bytes.
  std::string out(iv);
  // The IV plus the padded data: 20 bytes need two blocks, so 16 + 32 = 48. Exactly 16 bytes also
  // give 48, since a whole block of padding follows.
  out.resize(kAesBlock + (data.size() / kAesBlock + 1) * kAesBlock);
  size_t written = kAesBlock;
  // EVP takes int lengths: feed large data in pieces.
  constexpr size_t kPiece = size_t{1} << 20;
  for (size_t at = 0; at < data.size(); at += kPiece) {
    const size_t n = std::min(kPiece, data.size() - at);
    int len = 0;
    if (EVP_EncryptUpdate(ctx.get(), bytes_of(out) + written, &len, bytes_of(data) + at, static_cast<int>(n)) != 1)
      throw std::runtime_error("AES-128 encryption failed");
    // An unfinished block is held back, so len can be less than n; the final call writes it with
    // the padding.
    written += static_cast<size_t>(len);
  }
  int len = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), bytes_of(out) + written, &len) != 1)
    throw std::runtime_error("AES-128 encryption failed");
  written += static_cast<size_t>(len);
  if (written != out.size()) throw std::runtime_error("AES-128 encryption failed");
  return out;
}

// The kernel is asked first, then OpenSSL. With neither it throws, since predictable bytes would
// weaken the IVs and the random owner password made from them.
std::string pdfw_random16() {
  std::string out(16, '\0');
  if (getrandom_fill(bytes_of(out), out.size())) return out;
  if (RAND_bytes(bytes_of(out), static_cast<int>(out.size())) == 1) return out;
  throw std::runtime_error("No random bytes are available");
}

std::string pdfw_hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 0x0F]);
  }
  return out;
}

// "abc" keeps its 3 bytes and takes the first 29 of the padding; an empty password becomes the
// whole padding, and bytes after the 32nd have no effect.
std::string pdfw_pad_password(std::string_view password) {
  std::string out(password.substr(0, std::min(password.size(), kPaddedLength)));
  out.append(pdfw_padding(), 0, kPaddedLength - out.size());
  return out;
}

// The default permissions add 2052 for print, then 16, 32 and 256 to the fixed bits, which gives
// 0xFFFFFBF4, or -1036 as a signed number.
int32_t pdfw_permission_value(const PdfPermissions& permissions) {
  // Bits 7, 8, 10 and 13 to 32 are always set; 1 and 2 never.
  uint32_t bits = 0xFFFFF000u | 64u | 128u | 512u;
  if (permissions.print) bits |= 4u | 2048u;
  if (permissions.change) bits |= 8u;
  if (permissions.copy_text) bits |= 16u;
  if (permissions.add_notes) bits |= 32u;
  if (permissions.fill_forms) bits |= 256u;
  if (permissions.arrange_pages) bits |= 1024u;
  return static_cast<int32_t>(bits);
}

// The result is the padded user password encrypted under a key made from the owner password, so a
// reader given the owner password can turn it back into the user's. Call this first: pdfw_file_key
// takes the result in.
std::string pdfw_owner_entry(std::string_view owner_password, std::string_view user_password) {
  // Without an owner password a random one is made and dropped at once.
  const std::string owner = owner_password.empty() ? pdfw_hex(pdfw_random16()) : std::string(owner_password);
  std::string digest = pdfw_md5(pdfw_pad_password(owner));
  for (int i = 0; i < 50; ++i) digest = pdfw_md5(std::string_view(digest).substr(0, 16));
  const std::string key = digest.substr(0, 16);
  return rc4_twenty_passes(key, pdfw_pad_password(user_password));
}

// Order and exact bytes matter: a reader repeats this with the values stored in the file, so the
// owner entry, p and ID passed here must be the ones written there. A key_length outside 1 to 16
// gives an empty key.
std::string pdfw_file_key(std::string_view user_password, std::string_view owner_entry, int32_t p,
                          std::string_view first_id, int32_t key_length, int32_t revision) {
  if (key_length < 1 || key_length > static_cast<int32_t>(kMaxKeyLength)) return std::string();
  const size_t n = static_cast<size_t>(key_length);
  std::string input = pdfw_pad_password(user_password);
  input.append(owner_entry);
  input += little_endian(static_cast<uint32_t>(p), 4);
  input.append(first_id);
  std::string digest = pdfw_md5(input);
  // From revision 3 on the digest is hashed 50 more times, each time over its first n bytes only.
  if (revision > 2)
    for (int i = 0; i < 50; ++i) digest = pdfw_md5(std::string_view(digest).substr(0, n));
  return digest.substr(0, n);
}

// Lets a reader test a password: it derives the file key, repeats this and compares.
std::string pdfw_user_entry(std::string_view file_key, std::string_view first_id) {
  std::string input = pdfw_padding();
  input.append(first_id);
  return rc4_twenty_passes(file_key, pdfw_md5(input));
}

// Number and generation give each object its own key: object 12, generation 0 adds 0C 00 00 00 00.
// The key is 5 bytes longer than the file key, up to 16, so 5 bytes give 10 and 16 stay 16.
std::string pdfw_object_key(std::string_view file_key, int32_t number, int32_t generation) {
  std::string input(file_key);
  input += little_endian(static_cast<uint32_t>(number), 3);
  input += little_endian(static_cast<uint32_t>(generation), 2);
  input += "sAlT";
  return pdfw_md5(input).substr(0, std::min(file_key.size() + 5, kMaxKeyLength));
}

// The fresh IV makes equal strings come out different. The object key must have 16 bytes, which a
// file key of 11 or more gives; other sizes end in an empty string.
std::string pdfw_encrypt_data(std::string_view object_key, std::string_view data) {
  return pdfw_aes128_encrypt(object_key, pdfw_random16(), data);
}
