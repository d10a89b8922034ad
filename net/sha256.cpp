/*
 * Hashes a byte string with SHA-256 through OpenSSL and spells the digest in lowercase hex.
 */
#include <openssl/evp.h>

#include "net/server.h"

std::string sha256_digest(const std::string& bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // On failure the digest is empty, and so is the hex built from it.
  if (EVP_Digest(bytes.data(), bytes.size(), out, &len, EVP_sha256(), nullptr) != 1) return std::string();
  return std::string(reinterpret_cast<const char*>(out), len);
}

std::string sha256_hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  const std::string digest = sha256_digest(bytes);
  std::string hex;
  hex.reserve(digest.size() * 2);
  for (unsigned char c : digest) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}
