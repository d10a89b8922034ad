#include "net/address.h"

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `a` is lowered: the second argument must already be in lower case, as a capital in it never
// matches.
bool equal_lower(std::string_view a, std::string_view lower_b) {
  if (a.size() != lower_b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower_b[i]) return false;
  return true;
}

bool ends_with_lower(std::string_view a, std::string_view lower_suffix) {
  return a.size() >= lower_suffix.size() && equal_lower(a.substr(a.size() - lower_suffix.size()), lower_suffix);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// An IPv6 address without its brackets: loopback, unique local or link-local.
bool is_local_ipv6(std::string_view ip) {
  if (ip.empty()) return false;
  if (const size_t zone = ip.find('%'); zone != std::string_view::npos) ip = ip.substr(0, zone);
  // "::1", with any run of zeros written out ("0:0:0:0:0:0:0:1").
  bool only_zeros_then_one = !ip.empty() && ip.back() == '1';
  for (size_t i = 0; i + 1 < ip.size() && only_zeros_then_one; ++i) only_zeros_then_one = ip[i] == '0' || ip[i] == ':';
  if (only_zeros_then_one && ip.find("::") != std::string_view::npos) return true;
  // Without "::", the full form needs eight digits and seven colons, 15 characters; a shorter run
  // such as "0:1" isn't a whole address.
  if (only_zeros_then_one && ip.size() >= 15) return true;
  // The first group, when written in full before a ':'.
  const size_t colon = ip.find(':');
  if (colon == 0 || colon == std::string_view::npos || colon > 4) return false;
  int group = 0;
  for (size_t i = 0; i < colon; ++i) {
    const int d = hex_digit(ip[i]);
    if (d < 0) return false;
    group = group * 16 + d;
  }
  group <<= 4 * (4 - static_cast<int>(colon));  // "fd" is fd00
  // The first mask covers fc00 to fdff, the second fe80 to febf. For example, fd12 & fe00 is fc00,
  // so local; 2001 & fe00 is 2000, so not.
  return (group & 0xfe00) == 0xfc00 || (group & 0xffc0) == 0xfe80;
}

bool is_local_host(std::string_view host) {
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty()) return true;  // nothing typed yet
  if (host.front() == '[') {
    const size_t close = host.find(']');
    return is_local_ipv6(host.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  if (equal_lower(host, "localhost") || ends_with_lower(host, ".localhost") || ends_with_lower(host, ".local") ||
      ends_with_lower(host, ".home.arpa")) {
    return true;
  }
  int ip[4];
  if (address_parse_ipv4(host, ip)) {
    return ip[0] == 127 || ip[0] == 10 || (ip[0] == 172 && ip[1] >= 16 && ip[1] <= 31) ||
           (ip[0] == 192 && ip[1] == 168) || (ip[0] == 169 && ip[1] == 254);
  }
  // A single-label name such as "nas" counts as local; a dotted one that matched nothing above
  // doesn't.
  return host.find('.') == std::string_view::npos;
}

}  // namespace

bool address_parse_ipv4(std::string_view host, int out[4]) {
  for (int i = 0; i < 4; ++i) {
    size_t digits = 0;
    int value = 0;
    // Reads up to four digits so that a fourth is noticed and refused below, while `value` stays
    // at 9999 or less however long the input is.
    while (digits < host.size() && digits < 4 && host[digits] >= '0' && host[digits] <= '9') {
      value = value * 10 + (host[digits] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    out[i] = value;
    host.remove_prefix(digits);
    if (i < 3) {
      if (host.empty() || host[0] != '.') return false;
      host.remove_prefix(1);
    }
  }
  // Text left over, as in "1.2.3.4.5", means this isn't an IPv4 address. On false, `out` may
  // already hold the leading parts.
  return host.empty();
}

namespace {

// The host of an address typed with "http://" (any case): false for any
// other scheme. An IPv6 host keeps its brackets.
bool plain_http_host(std::string_view typed, std::string_view& host) {
  while (!typed.empty() && is_blank(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && is_blank(typed.back())) typed.remove_suffix(1);
  constexpr std::string_view kScheme = "http://";
  if (typed.size() < kScheme.size() || !equal_lower(typed.substr(0, kScheme.size()), kScheme)) return false;
  std::string_view rest = typed.substr(kScheme.size());
  rest = rest.substr(0, rest.find_first_of("/?#\\"));
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  host = rest;
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    if (close != std::string_view::npos) host = host.substr(0, close + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return true;
}

}  // namespace

bool address_is_plain_http_abroad(std::string_view typed) {
  std::string_view host;
  return plain_http_host(typed, host) && !is_local_host(host);
}

bool address_is_plain_http_off_machine(std::string_view typed) {
  std::string_view host;
  if (!plain_http_host(typed, host)) return false;
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty() || equal_lower(host, "localhost")) return false;
  int ip[4];
  if (address_parse_ipv4(host, ip)) return ip[0] != 127;
  if (host.front() == '[') {
    // The length leaves out both brackets, or just the opening one while the closing one isn't
    // typed yet: "[::1]" has 5 characters and gives the 3 of "::1".
    std::string_view ip6 = host.substr(1, host.size() - (host.back() == ']' ? 2 : 1));
    // "::1", with any run of zeros written out.
    bool zeros_then_one = !ip6.empty() && ip6.back() == '1' && ip6.find(':') != std::string_view::npos;
    for (size_t i = 0; i + 1 < ip6.size() && zeros_then_one; ++i) zeros_then_one = ip6[i] == '0' || ip6[i] == ':';
    return !zeros_then_one;
  }
  return true;
}

const char* address_plain_http_warning(std::string_view typed, bool key) {
  // nullptr means there is nothing to warn about; otherwise the result is a string literal, which
  // the caller must not free.
  if (!address_is_plain_http_abroad(typed)) return nullptr;
  return key ? "This address isn't encrypted: your key would cross the network readable."
             : "This address isn't encrypted: your password and token would cross the network readable.";
}
