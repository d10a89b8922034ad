// The warning under a typed server or AI service address: plain http:// to a
// host beyond this machine and the local networks.
#include <gtest/gtest.h>

#include "net/address.h"

namespace {

TEST(Address, PlainHttpAbroad) {
  struct Case {
    const char* typed;
    bool warned;
  };
  const Case cases[] = {
      // Plain HTTP across the internet.
      {"http://sync.example.com", true},
      {"HTTP://Sync.Example.com:8080/api", true},
      {"  http://example.com/  ", true},
      {"http://user:pw@example.com", true},
      {"http://8.8.8.8", true},
      {"http://172.32.0.1", true},
      {"http://172.15.255.255", true},
      {"http://192.169.1.1", true},
      {"http://100.64.0.1", true},
      {"http://[2001:db8::1]:8080", true},
      {"http://[::ffff:8.8.8.8]", true},
      {"http://localhost.example.com", true},
      {"http://example.local.com", true},
      {"http://127.0.0.1.example.com", true},
      {"http://localhost@example.com", true},  // the host is after the "@"
      // This machine and the local networks.
      {"http://localhost", false},
      {"http://LOCALHOST:8080", false},
      {"http://app.localhost", false},
      {"http://127.0.0.1:5000/x", false},
      {"http://127.255.1.2", false},
      {"http://10.1.2.3", false},
      {"http://172.16.0.1", false},
      {"http://172.31.255.254", false},
      {"http://192.168.1.20:8080", false},
      {"http://169.254.10.1", false},
      {"http://[::1]:8080", false},
      {"http://[0:0:0:0:0:0:0:1]", false},
      {"http://[fd12:3456::1]", false},
      {"http://[fc00::1]", false},
      {"http://[fe80::1%25eth0]", false},
      {"http://nas.local", false},
      {"http://nas.local.", false},
      {"http://printer.home.arpa", false},
      {"http://myserver:8080", false},
      {"http://example.com@localhost", false},
      // Encrypted, or no scheme typed (it gets one when stored), or nothing yet.
      {"https://example.com", false},
      {"example.com", false},
      {"httpx://example.com", false},
      {"http://", false},
      {"", false},
      {"ftp://example.com", false},
  };
  for (const Case& c : cases) EXPECT_EQ(address_is_plain_http_abroad(c.typed), c.warned) << c.typed;
}

TEST(Address, WarningTexts) {
  EXPECT_EQ(address_plain_http_warning("https://example.com", false), nullptr);
  EXPECT_STREQ(address_plain_http_warning("http://example.com", false),
               "This address isn't encrypted: your password and token would cross the network readable.");
  EXPECT_STREQ(address_plain_http_warning("http://example.com", true),
               "This address isn't encrypted: your key would cross the network readable.");
}

}  // namespace
