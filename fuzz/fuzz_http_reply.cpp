// The HTTP layer's handling of a reply, on arbitrary bytes read as a reply:
// a status line, header lines up to a blank line, and a body. The status and
// headers go through the layer's own steps (the redirect decision with its
// Location target and origin test, the result of a whole reply) for plain
// and guarded requests from http and https; a header value serves as a
// NO_PROXY list and as a secret to mask in the body.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/text.h"
#include "net/http.h"

namespace {

bool splits(const std::string& url) {
  std::string base, path;
  return http_split_url(url, base, path);
}

bool is_https(const std::string& url) { return text_lower(url.substr(0, 8)) == "https://"; }

// The first run of digits in the value, as the file size a range might follow on from.
uint64_t first_number(const std::string& value) {
  const size_t at = value.find_first_of("0123456789");
  if (at == std::string::npos) return 0;
  uint64_t n = 0;
  for (size_t i = at; i < value.size() && i < at + 19 && value[i] >= '0' && value[i] <= '9'; ++i)
    n = n * 10 + static_cast<uint64_t>(value[i] - '0');
  return n;
}

void check_range(const std::string& value, uint64_t length) {
  const uint64_t existing = first_number(value);
  if (http_range_follows_on(value, length, existing) && !http_range_follows_on(value, 0, existing)) std::abort();
  if (!http_range_follows_on(value, 0, existing)) return;
  if (http_range_follows_on(value, 0, existing + 1)) std::abort();
  if (existing > 0 && http_range_follows_on(value, 0, existing - 1)) std::abort();
  if (text_lower(text_trim(value)).rfind("bytes", 0) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // Head and body; the head's lines, CR LF or LF.
  size_t head_end = text.find("\r\n\r\n");
  size_t body_at = head_end == std::string::npos ? std::string::npos : head_end + 4;
  if (head_end == std::string::npos) {
    head_end = text.find("\n\n");
    body_at = head_end == std::string::npos ? text.size() : head_end + 2;
  }
  const std::string head = text.substr(0, head_end);
  std::string body = text.substr(body_at);
  std::vector<std::string> lines;
  for (size_t start = 0; start <= head.size();) {
    size_t end = head.find('\n', start);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }

  // "HTTP/1.1 307 Moved": the number after the first blank, as the library
  // hands it over.
  int status = 0;
  const size_t blank = lines[0].find(' ');
  if (blank != std::string::npos) status = text_to_int(lines[0].substr(blank + 1, 3), 0);
  std::vector<HttpHeader> headers;
  std::string location;
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t colon = lines[i].find(':');
    if (colon == std::string::npos) continue;
    HttpHeader h{lines[i].substr(0, colon), text_trim(lines[i].substr(colon + 1))};
    if (location.empty() && text_equal_nocase(h.name, "Location")) location = h.value;
    headers.push_back(std::move(h));
  }

  for (const char* url : {"http://a.example/x/y?q", "https://A.example:8443/p/", "http://[::1]:8080/s"}) {
    const std::string target = http_redirect_target(url, location);
    if (!target.empty()) {
      if (!splits(target)) std::abort();
      if (http_same_origin(url, target) != http_same_origin(target, url)) std::abort();
      if (!http_same_origin(target, target)) std::abort();
    }
    for (const char* method : {"GET", "POST"}) {
      for (const bool guarded : {false, true}) {
        const HttpRedirectStep step = http_redirect_step(url, method, guarded, status, location);
        if (step.kind != HttpRedirectStep::follow) continue;
        if (!splits(step.url)) std::abort();
        if (guarded && !http_same_origin(url, step.url)) std::abort();
        if (is_https(url) && !is_https(step.url)) std::abort();
        if (step.drop_body && (status != 303 || step.method != "GET")) std::abort();
      }
    }
  }

  const HttpResult result = http_reply_result(status, body, headers, true);
  if (result.error.empty() != (status >= 200 && status <= 299)) std::abort();
  if (result.headers.size() != headers.size()) std::abort();

  for (const HttpHeader& h : headers) {
    if (!http_no_proxy_match("*", "host") || http_no_proxy_match(h.value, "")) std::abort();
    (void)http_no_proxy_match(h.value, "sub.internal");
    (void)http_no_proxy_match(h.value, h.name);
    check_range(h.value, body.size());
    check_range(h.value, 0);
    const std::string masked = http_mask_secret(body, h.value);
    if (h.value.size() < 8 && masked != body) std::abort();
    if (masked.size() > body.size()) std::abort();
  }
  return 0;
}
