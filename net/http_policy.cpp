// The HTTP layer's decisions that need no socket: the address split, where
// a redirect leads and whether it is followed, the result of a whole reply, whether a
// partial download's next part follows on, which hosts skip the proxy, and
// secrets hidden in texts. No httplib here, so the fuzz target
// reads replies through exactly this code.
#include <string_view>

#include "core/text.h"
#include "net/http.h"

namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The scheme of a base from http_split_url ("http" or "https").
std::string_view base_scheme(std::string_view base) { return base.substr(0, base.find("://")); }

// "scheme://host[:port]" with the host in lower case, the port's leading
// zeros dropped and the scheme's own port left out, so that two ways of
// writing one place compare equal; anything odd stays as written and
// compares unequal.
std::string origin_key(const std::string& base) {
  const size_t sep = base.find("://");
  const std::string scheme = base.substr(0, sep);
  std::string authority = text_lower(std::string_view(base).substr(sep + 3));
  size_t colon = std::string::npos;
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close != std::string::npos && close + 1 < authority.size() && authority[close + 1] == ':') colon = close + 1;
  } else {
    colon = authority.rfind(':');
  }
  if (colon != std::string::npos) {
    std::string_view port = std::string_view(authority).substr(colon + 1);
    bool digits = !port.empty();
    for (char c : port) digits = digits && is_ascii_digit(c);
    if (digits) {
      while (port.size() > 1 && port[0] == '0') port.remove_prefix(1);
      const bool default_port = (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
      authority = authority.substr(0, colon) + (default_port ? std::string() : ":" + std::string(port));
    }
  }
  return scheme + "://" + authority;
}

bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

bool http_split_url(const std::string& url, std::string& base, std::string& path, std::string* error) {
  std::string u = text_trim(url);
  while (!u.empty() && u.back() == '/') u.pop_back();
  size_t sep = u.find("://");
  std::string scheme = sep == std::string::npos ? std::string() : text_lower(u.substr(0, sep));
  if (scheme != "http" && scheme != "https") {
    if (error) *error = "URL must start with http:// or https://";
    return false;
  }
  size_t host_begin = sep + 3;
  size_t slash = u.find('/', host_begin);
  std::string host = u.substr(host_begin, slash == std::string::npos ? std::string::npos : slash - host_begin);
  if (host.empty()) {
    if (error) *error = "URL has no host.";
    return false;
  }
  base = scheme + "://" + host;
  path = slash == std::string::npos ? std::string() : u.substr(slash);
  return true;
}

bool http_header_is_credential(const HttpHeader& header) {
  if (header.secret) return true;
  for (const char* name : {"Authorization", "Proxy-Authorization", "Cookie", "X-Api-Key", "Api-Key"})
    if (text_equal_nocase(header.name, name)) return true;
  return false;
}

std::string http_redirect_target(const std::string& url, const std::string& location) {
  std::string base, path;
  if (!http_split_url(url, base, path)) return std::string();
  std::string loc = text_trim(location);
  for (char c : loc)
    if (static_cast<unsigned char>(c) < 0x21 || c == 0x7F) return std::string();
  loc = loc.substr(0, loc.find('#'));
  if (loc.empty()) return base + path;  // the same address again

  size_t i = 0;
  if (is_ascii_alpha(loc[0])) {
    while (i < loc.size() && (is_ascii_alpha(loc[i]) || is_ascii_digit(loc[i]) || loc[i] == '+' || loc[i] == '-' ||
                              loc[i] == '.'))
      ++i;
  }
  std::string target;
  if (i > 0 && i < loc.size() && loc[i] == ':') {
    const std::string scheme = text_lower(std::string_view(loc).substr(0, i));
    if ((scheme != "http" && scheme != "https") || loc.compare(i + 1, 2, "//") != 0) return std::string();
    target = scheme + loc.substr(i);
  } else if (loc.rfind("//", 0) == 0) {
    target = std::string(base_scheme(base)) + ":" + loc;
  } else if (loc[0] == '/') {
    target = base + loc;
  } else {
    target = base + "/" + loc;
  }
  std::string target_base, target_path;
  return http_split_url(target, target_base, target_path) ? target : std::string();
}

bool http_same_origin(const std::string& a, const std::string& b) {
  std::string base_a, base_b, path;
  if (!http_split_url(a, base_a, path) || !http_split_url(b, base_b, path)) return false;
  return origin_key(base_a) == origin_key(base_b);
}

HttpRedirectStep http_redirect_step(const std::string& url, const std::string& method, bool guarded, int status,
                                    const std::string& location) {
  HttpRedirectStep step;
  if (!is_redirect_status(status) || location.empty()) return step;
  step.kind = HttpRedirectStep::refuse;
  const std::string target = http_redirect_target(url, location);
  std::string base, path, target_base, target_path;
  if (target.empty() || !http_split_url(url, base, path) || !http_split_url(target, target_base, target_path))
    return step;
  const bool same = origin_key(base) == origin_key(target_base);
  if (!same && (guarded || (base_scheme(base) == "https" && base_scheme(target_base) == "http"))) return step;
  step.kind = HttpRedirectStep::follow;
  // On the same origin the base stays as the caller wrote it.
  step.url = same ? base + target_path : target;
  step.method = method;
  if (status == 303 && method != "GET" && method != "HEAD") {
    step.method = "GET";
    step.drop_body = true;
  }
  return step;
}

HttpResult http_reply_result(int status, std::string body, std::vector<HttpHeader> headers, bool keep_headers) {
  HttpResult out;
  out.status = status;
  out.body = std::move(body);
  if (status < 200 || status > 299) out.error = "HTTP " + std::to_string(status);
  if (keep_headers) out.headers = std::move(headers);
  return out;
}

bool http_no_proxy_match(const std::string& list, const std::string& host) {
  auto bare = [](std::string name) {
    if (!name.empty() && name[0] == '[') {
      const size_t close = name.find(']');
      name = name.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else if (name.find(':') == name.rfind(':')) {
      name = name.substr(0, name.find(':'));  // one ':' is a port; more are an IPv6 address
    }
    while (!name.empty() && name.back() == '.') name.pop_back();
    return text_lower(name);
  };
  const std::string h = bare(host);
  if (h.empty()) return false;
  for (const std::string& entry : text_split_trim(list, ',')) {
    if (entry == "*") return true;
    std::string e = bare(entry);
    if (e.rfind("*.", 0) == 0) e.erase(0, 1);
    while (!e.empty() && e[0] == '.') e.erase(0, 1);
    if (e.empty()) continue;
    if (h == e) return true;
    if (h.size() > e.size() && h.compare(h.size() - e.size(), e.size(), e) == 0 && h[h.size() - e.size() - 1] == '.')
      return true;
  }
  return false;
}

std::string http_mask_secret(std::string text, const std::string& secret) {
  if (secret.size() < 8) return text;
  // Each replacement shortens the text, so this ends.
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
    text.replace(at, secret.size(), "***");
  }
  return text;
}

namespace {

// A run of 1 to 19 ASCII digits at the start of `s` (so no overflow), taken
// off it; false when there is none.
bool take_number(std::string_view& s, uint64_t& value) {
  size_t n = 0;
  value = 0;
  while (n < s.size() && is_ascii_digit(s[n])) {
    if (++n > 19) return false;
    value = value * 10 + static_cast<uint64_t>(s[n - 1] - '0');
  }
  s.remove_prefix(n);
  return n > 0;
}

}  // namespace

bool http_range_follows_on(const std::string& content_range, uint64_t content_length, uint64_t existing) {
  const std::string trimmed = text_trim(content_range);
  std::string_view s = trimmed;
  if (s.size() < 6 || text_lower(s.substr(0, 5)) != "bytes" || (s[5] != ' ' && s[5] != '\t')) return false;
  s.remove_prefix(6);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  uint64_t first = 0, last = 0, length = 0;
  if (!take_number(s, first) || s.empty() || s.front() != '-') return false;
  s.remove_prefix(1);
  if (!take_number(s, last) || s.empty() || s.front() != '/') return false;
  s.remove_prefix(1);
  if (s == "*") {
    length = UINT64_MAX;
  } else if (!take_number(s, length) || !s.empty()) {
    return false;
  }
  if (first != existing || last < first || last >= length) return false;
  return content_length == 0 || content_length == last - first + 1;
}
