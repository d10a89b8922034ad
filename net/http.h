// The one road to HTTP and HTTPS: blocking calls over cpp-httplib with
// OpenSSL, each with a fresh client and connection. Callers run them on
// worker threads; nothing here touches the Store or the UI, and nothing
// throws: every failure comes back as a result with a text for the student.
// The decisions that need no socket (redirects, NO_PROXY, the result of a
// reply, secrets in texts) are plain functions that any thread may call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct HttpHeader {
  std::string name;
  std::string value;
  // A credential of the caller's own naming; the usual ones are known by
  // name (http_header_is_credential).
  bool secret = false;
};
HttpHeader http_header_pair(const char* name, const char* value);

struct HttpResult {
  int status = 0;      // 0: no reply, a refused address or redirect, the deadline passed, or a body over the cap
  std::string body;    // the reply's bytes, also for 4xx and 5xx
  std::string error;   // empty exactly for a whole 2xx reply
  std::vector<HttpHeader> headers;  // filled by http_request only
};

struct DownloadResult {
  bool ok = false;
  bool cancelled = false;  // the progress function said stop; no error text
  std::string error;
};

// What a request may set beyond its address, headers and body.
struct HttpOptions {
  // The whole exchange, redirects included, ends after this many seconds
  // however the server trickles its reply; 0: the read time-out plus 60 s.
  int deadline_s = 0;
  // False: a redirect is the answer, with its status, body and headers; the
  // caller decides where (and with which headers) to go next.
  bool follow_redirects = true;
  // True: a final "/" of the address is sent as written (WebDAV collections
  // are told apart from their members by it).
  bool keep_final_slash = false;
};

inline constexpr const char kHttpRedirectRefused[] =
    "The server sent the request somewhere else; nothing was sent there.";
inline constexpr const char kHttpWrongRange[] =
    "The server sent another part of the file than the one asked for; nothing was added to it.";

// Bytes now in the file and bytes expected in all (0: unknown); false stops.
using DownloadProgress = std::function<bool(uint64_t existing, uint64_t total)>;

inline constexpr uint64_t http_max_body = 104857600;  // 100 MiB
inline constexpr const char kHttpUserAgent[] = "VizivuDader/1.21.3 (Windows)";

// Splits "scheme://host[:port]/path?query" into the base (lower-case scheme,
// host as written) and the path with its query. False with the refusal text
// in *error (when given) for anything but http and https, or no host.
bool http_split_url(const std::string& url, std::string& base, std::string& path, std::string* error = nullptr);

// A request that carries a credential or a body follows a redirect only to
// the same scheme, host and port; none goes from https to http. A refused
// redirect is status 0 with kHttpRedirectRefused, and nothing is sent to the
// other address.
HttpResult http_post(const std::string& url, const std::vector<HttpHeader>& headers, const std::string& body,
                     const std::string& content_type, int timeout_s, const HttpOptions& options = {});
HttpResult http_get(const std::string& url, const std::vector<HttpHeader>& headers, int timeout_s,
                    const HttpOptions& options = {});
// Any method ("PROPFIND", "PUT", "DELETE" ...); collects the reply headers.
HttpResult http_request(const std::string& method, const std::string& url, const std::vector<HttpHeader>& headers,
                        const std::string& body, const std::string& content_type, int timeout_s,
                        const HttpOptions& options = {});
// The first reply header of that name, ignoring ASCII case; empty when none.
std::string http_header_value(const HttpResult& result, const std::string& name);

// Downloads into `path`, resuming a partial file with "Range: bytes=N-";
// follows at most eight requests of redirections itself, to any host (a
// download sends no credentials) but never from https to http. No deadline
// on the whole: a big file may take long, and the progress function stops
// it. A 206 whose bytes don't start where the file ends (http_range_follows_on)
// is refused with kHttpWrongRange and adds nothing. The partial file is never
// deleted.
DownloadResult http_download(const std::string& url, const std::string& path, const DownloadProgress& progress);

// The certificate bundle used when no file is named in the environment:
// empty when the TLS library's own default file exists or nothing was found.
// Computed once per process.
const std::string& http_find_ca_bundle();

// Reply handling without a socket.

// Marked secret, or named (any case) Authorization, Proxy-Authorization,
// Cookie, X-Api-Key or Api-Key.
bool http_header_is_credential(const HttpHeader& header);

// The address a redirect's Location leads to from `url`: an http or https
// address, "//host/..." in the same scheme, a path on the same host, or a
// name without '/' under the host's root. The fragment is dropped. Empty for
// any other scheme, blanks or control characters inside, or a bad `url`.
std::string http_redirect_target(const std::string& url, const std::string& location);
// Same scheme, host (ignoring ASCII case) and port (80 or 443 when none is
// written; leading zeros ignored). False when either does not split.
bool http_same_origin(const std::string& a, const std::string& b);

struct HttpRedirectStep {
  enum Kind { done, follow, refuse };
  Kind kind = done;
  std::string url;         // follow: the next address
  std::string method;      // follow: the next method
  bool drop_body = false;  // follow: a 303 turned it into a GET without the body and the caller's headers
};
// What comes after a reply of `status` with that Location to `method` at
// `url`: done (the reply is the answer: not 301, 302, 303, 307 or 308, or no
// Location), follow, or refuse. `guarded`: the request carries a
// credential or a body, so it goes on only to the same origin. Never from
// https to http; refused when the Location leads nowhere.
HttpRedirectStep http_redirect_step(const std::string& url, const std::string& method, bool guarded, int status,
                                    const std::string& location);

// The result of a whole reply: its status and body, "HTTP " and the status
// as the error outside 200..299, and the headers when they are kept.
HttpResult http_reply_result(int status, std::string body, std::vector<HttpHeader> headers, bool keep_headers);

// Whether a download appends the body of a 206 reply to a partial file of
// `existing` bytes: only when its Content-Range is "bytes FIRST-LAST/LENGTH"
// (unit in any case, LENGTH a number past LAST or "*") with FIRST exactly
// `existing`, and its Content-Length, when not 0, is LAST - FIRST + 1. Any
// other range would put the bytes in the wrong place.
bool http_range_follows_on(const std::string& content_range, uint64_t content_length, uint64_t existing);

// Whether `host` skips the proxy under a NO_PROXY list: comma-separated
// names, each matching itself and every name under it ("internal" and
// ".internal" both match "sub.internal"), "*" for every host; letter case,
// blanks around entries, ports and brackets around IPv6 are ignored.
bool http_no_proxy_match(const std::string& list, const std::string& host);

// `text` with every occurrence of `secret` replaced by "***", also one
// inside a longer run ("api_key=sk-..."), which still shows the secret; a
// secret shorter than 8 characters is left alone, since it would garble
// ordinary words.
std::string http_mask_secret(std::string text, const std::string& secret);
