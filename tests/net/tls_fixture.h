// A CA and a TLS server on 127.0.0.1 with a certificate it signed, made
// with OpenSSL for the tests of HTTPS (trust, proxies, redirects).
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <string>

#include "support/test_support.h"

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

// Builds one extension from OpenSSL's text syntax and appends it (-1 means at the end).
// X509_add_ext stores a copy, so the extension made here is freed here. The assertion leaves just
// this function: make_cert goes on, and the test is marked as failed.
inline void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // "hash" takes the subject's public key from this context and "keyid:always" the issuer's key
  // identifier, so the key must be set before and the CA must already carry its identifier.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  ASSERT_NE(ext, nullptr) << value;
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Signed by issuer/issuer_key, or self-signed when issuer is null.
inline CertPtr make_cert(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, const char* cn, long serial) {
  CertPtr cert(X509_new(), X509_free);
  X509* x = cert.get();
  // Versions count from zero: 2 is X.509 v3, the version that allows extensions.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400);
  X509_set_pubkey(x, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                             -1, -1, 0);
  X509_set_issuer_name(x, X509_get_subject_name(issuer ? issuer : x));
  X509* signer = issuer ? issuer : x;
  if (!issuer) {
    add_ext(x, signer, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(x, signer, NID_subject_key_identifier, "hash");
  } else {
    add_ext(x, signer, NID_basic_constraints, "critical,CA:FALSE");
    add_ext(x, signer, NID_key_usage, "critical,digitalSignature");
    add_ext(x, signer, NID_ext_key_usage, "serverAuth");
    add_ext(x, signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    add_ext(x, signer, NID_authority_key_identifier, "keyid:always");
  }
  // Signing comes last, because the signature covers all the fields and extensions set above.
  X509_sign(x, issuer ? issuer_key : key, EVP_sha256());
  return cert;
}

// A CA written to ca.pem and a TLS server on 127.0.0.1 with a certificate it signed.
struct TlsFixture {
  // Members are built in this order and each step uses earlier ones: folder, path, keys, CA,
  // server certificate, server.
  TempDir dir;
  std::string ca_file = dir.file("ca.pem");
  KeyPtr ca_key{EVP_EC_gen("P-256"), EVP_PKEY_free};
  KeyPtr server_key{EVP_EC_gen("P-256"), EVP_PKEY_free};
  CertPtr ca = make_cert(ca_key.get(), nullptr, nullptr, "Test CA", 1);
  CertPtr server_cert = make_cert(server_key.get(), ca.get(), ca_key.get(), "127.0.0.1", 2);
  httplib::SSLServer srv{server_cert.get(), server_key.get()};

  // Writes the CA certificate for clients to trust and adds one route. Binding and listening on
  // srv is left to the test.
  TlsFixture() {
    std::FILE* f = std::fopen(ca_file.c_str(), "wb");
    PEM_write_X509(f, ca.get());
    std::fclose(f);
    srv.Get("/hi", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
  }
};
