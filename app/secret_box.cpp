/*
 * Seals texts with AES-256-GCM and opens them again, under a key kept in a file of its own.
 * secret_key finds or makes that file; its result is passed to secret_seal and secret_open, which
 * keep no state, so a caller with many values can read the key once. An empty key has the wrong
 * size and makes both fail at once.
 */
#include "app/secret_box.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "core/base64.h"
#include "core/files.h"

namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const char* env_nonempty(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}

enum class KeyRead { ok, missing, bad };

// Only a regular 32-byte file of this user, never through a link.
KeyRead read_key(const std::string& path, std::string& key) {
  // A link as the last part of the path makes the open fail, which reads as bad. O_NONBLOCK keeps
  // a pipe put there from stalling the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? KeyRead::missing : KeyRead::bad;
  struct stat st {};
  std::string bytes(kKeyBytes, '\0');
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            st.st_size == static_cast<off_t>(kKeyBytes) &&
            ::read(fd, bytes.data(), kKeyBytes) == static_cast<ssize_t>(kKeyBytes);
  ::close(fd);
  if (!ok) return KeyRead::bad;
  key = std::move(bytes);
  return KeyRead::ok;
}

// A fresh key beside the path, then moved into place: linked when nothing is
// there (another process may make one at the same time, then that one is
// kept), renamed over a damaged one.
bool write_key(const std::string& path, bool replace) {
  // mkstemp fills in the X's in place, so tmp then holds the real name.
  std::string tmp = path + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());  // owner-only
  if (fd < 0) return false;
  unsigned char bytes[kKeyBytes];
  // The sync comes before the file gets its final name, so that a crash can't leave that name on
  // unwritten bytes.
  bool ok = RAND_bytes(bytes, sizeof bytes) == 1 && ::fchmod(fd, 0600) == 0 &&
            ::write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes) && ::fsync(fd) == 0;
  OPENSSL_cleanse(bytes, sizeof bytes);
  ok = ::close(fd) == 0 && ok;
  // link doesn't replace an existing name: EEXIST means another key got there first, which counts
  // as success because secret_key reads the path again afterwards.
  if (ok) ok = replace ? ::rename(tmp.c_str(), path.c_str()) == 0 : (::link(tmp.c_str(), path.c_str()) == 0 || errno == EEXIST);
  ::unlink(tmp.c_str());
  return ok;
}

}  // namespace

std::string secret_key_path() {
  const char* xdg = env_nonempty("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return file_join(xdg, "vizivudader/secrets.key");
  if (const char* home = env_nonempty("HOME")) return file_join(home, ".config/vizivudader/secrets.key");
  return {};
}

std::string secret_key(bool make) {
  const std::string path = secret_key_path();
  if (path.empty()) return {};
  std::string key;
  const KeyRead found = read_key(path, key);
  if (found == KeyRead::ok || !make) return key;
  if (!file_make_dir(file_parent(path)) || !write_key(path, found == KeyRead::bad)) return {};
  // Read back instead of returning the bytes just written, since another process's key may have
  // won the place.
  read_key(path, key);
  return key;
}

bool secret_is_sealed(std::string_view text) { return text.starts_with(kSecretPrefix); }

std::string secret_seal(const std::string& key, std::string_view context, std::string_view plain) {
  if (key.size() != kKeyBytes) return {};
  // GCM adds no padding: 5 plain bytes give 12 + 5 + 16 = 33, which is 44 base64 characters, or 48
  // with the prefix.
  std::string box(kNonceBytes + plain.size() + kTagBytes, '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(box.data());
  auto* out = nonce + kNonceBytes;
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0;
  int tail = 0;
  // The order is fixed: the context goes in first, without an output buffer, then the text, and
  // the tag exists only after the final call. The nonce is drawn anew for each box, since
  // repeating one under the same key breaks GCM.
  const bool ok =
      ctx && RAND_bytes(nonce, kNonceBytes) == 1 &&
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                         nonce) == 1 &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(context.data()),
                        static_cast<int>(context.size())) == 1 &&
      EVP_EncryptUpdate(ctx.get(), out, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), out + len, &tail) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, out + plain.size()) == 1;
  if (!ok) return {};
  return kSecretPrefix + base64_encode(box);
}

bool secret_open(const std::string& key, std::string_view context, std::string_view text, std::string& plain) {
  if (key.size() != kKeyBytes || !secret_is_sealed(text)) return false;
  std::string box;
  // sizeof counts the terminating zero, so 5 - 1 skips the 4 prefix characters. A box of exactly
  // 28 bytes is a sealed empty text.
  if (!base64_decode(text.substr(sizeof kSecretPrefix - 1), box) || box.size() < kNonceBytes + kTagBytes) return false;
  const size_t n = box.size() - kNonceBytes - kTagBytes;
  auto* nonce = reinterpret_cast<unsigned char*>(box.data());
  auto* in = nonce + kNonceBytes;
  std::string out(n, '\0');
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0;
  int tail = 0;
  // The bytes in out count for nothing until the final call has checked the tag, so the tag is set
  // before it and plain assigned only afterwards.
  const bool ok =
      ctx &&
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                         nonce) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(context.data()),
                        static_cast<int>(context.size())) == 1 &&
      EVP_DecryptUpdate(ctx.get(), dst, &len, in, static_cast<int>(n)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, in + n) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), dst + len, &tail) == 1;
  if (!ok) return false;
  plain = std::move(out);
  return true;
}
