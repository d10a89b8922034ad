// The one road to HTTP and HTTPS: blocking calls over cpp-httplib with
// OpenSSL, each with a fresh client and connection. Callers run them on
// worker threads; nothing here touches the Store or the UI, and nothing
// throws: every failure comes back as a result with a text for the student.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct HttpHeader {
  std::string name;
  std::string value;
};
HttpHeader http_header_pair(const char* name, const char* value);

struct HttpResult {
  int status = 0;      // 0: no reply, a refused address, or a body over the cap
  std::string body;    // the reply's bytes, also for 4xx and 5xx
  std::string error;   // empty exactly for a whole 2xx reply
  std::vector<HttpHeader> headers;  // filled by http_request only
};

struct DownloadResult {
  bool ok = false;
  bool cancelled = false;  // the progress function said stop; no error text
  std::string error;
};

// Bytes now in the file and bytes expected in all (0: unknown); false stops.
using DownloadProgress = std::function<bool(uint64_t existing, uint64_t total)>;

inline constexpr uint64_t http_max_body = 104857600;  // 100 MiB
inline constexpr const char kHttpUserAgent[] = "VizivuDader/1.21.3 (Windows)";

// Splits "scheme://host[:port]/path?query" into the base (lower-case scheme,
// host as written) and the path with its query. False with the refusal text
// in *error (when given) for anything but http and https, or no host.
bool http_split_url(const std::string& url, std::string& base, std::string& path, std::string* error = nullptr);

HttpResult http_post(const std::string& url, const std::vector<HttpHeader>& headers, const std::string& body,
                     const std::string& content_type, int timeout_s);
HttpResult http_get(const std::string& url, const std::vector<HttpHeader>& headers, int timeout_s);
// Any method ("PROPFIND", "PUT", "DELETE" ...); collects the reply headers.
HttpResult http_request(const std::string& method, const std::string& url, const std::vector<HttpHeader>& headers,
                        const std::string& body, const std::string& content_type, int timeout_s);
// The first reply header of that name, ignoring ASCII case; empty when none.
std::string http_header_value(const HttpResult& result, const std::string& name);

// Downloads into `path`, resuming a partial file with "Range: bytes=N-";
// follows at most eight requests of redirections itself. The partial file is
// never deleted.
DownloadResult http_download(const std::string& url, const std::string& path, const DownloadProgress& progress);

// The certificate bundle used when no file is named in the environment:
// empty when the TLS library's own default file exists or nothing was found.
// Computed once per process.
const std::string& http_find_ca_bundle();
