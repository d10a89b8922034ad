// The HTTP layer over cpp-httplib: address split, client set-up (time-outs,
// proxy, trust), requests with a capped body, and resumable downloads.
// The only file of vd_net that includes httplib.h.
#include "net/http.h"

#include <httplib.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/text.h"

namespace {

std::string http_env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string http_env_first(const char* a, const char* b) {
  std::string v = http_env(a);
  return v.empty() ? http_env(b) : v;
}

bool http_starts_with(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

std::string http_network_error(httplib::Error err) {
  return "Network error: " + httplib::to_string(err);
}

// Port of a proxy address, read like atoi but without overflow.
int http_proxy_port(const std::string& digits) {
  long v = std::strtol(digits.c_str(), nullptr, 10);
  if (v > 2147483647L) return 2147483647;
  if (v < -2147483647L) return -2147483647;
  return static_cast<int>(v);
}

void http_client_setup(httplib::Client& cli, const std::string& base, int read_timeout_s) {
  cli.set_connection_timeout(10, 0);
  cli.set_read_timeout(read_timeout_s, 0);
  cli.set_write_timeout(30, 0);
  cli.set_follow_location(true);

  const bool https = http_starts_with(base, "https://");
  std::string proxy = https ? http_env_first("HTTPS_PROXY", "https_proxy") : http_env_first("HTTP_PROXY", "http_proxy");
  if (!https && proxy.empty()) return;

  if (!proxy.empty()) {
    size_t scheme_end = proxy.find("://");
    if (scheme_end != std::string::npos) proxy.erase(0, scheme_end + 3);
    std::string user_info;
    size_t at = proxy.rfind('@');
    if (at != std::string::npos) {
      user_info = proxy.substr(0, at);
      proxy.erase(0, at + 1);
    }
    while (!proxy.empty() && proxy.back() == '/') proxy.pop_back();
    size_t colon = proxy.rfind(':');
    bool direct = base.find("://localhost") != std::string::npos || base.find("://127.0.0.1") != std::string::npos;
    if (colon != std::string::npos && !direct) {
      cli.set_proxy(proxy.substr(0, colon), http_proxy_port(proxy.substr(colon + 1)));
      if (!user_info.empty()) {
        size_t sep = user_info.find(':');
        std::string user = user_info.substr(0, sep);
        std::string password = sep == std::string::npos ? std::string() : user_info.substr(sep + 1);
        cli.set_proxy_basic_auth(user, password);
      }
    }
  }

  if (!https) return;
  cli.enable_server_certificate_verification(true);
  std::string ca_file = http_env_first("SSL_CERT_FILE", "VIZIVUDADER_CA_FILE");
  if (ca_file.empty()) ca_file = http_find_ca_bundle();
  if (!ca_file.empty()) cli.set_ca_cert_path(ca_file, "");
}

// A header that would break the request apart on the wire (CR, LF or NUL) is
// left out; anything else goes as the caller gave it.
bool http_header_fits_wire(const HttpHeader& h) {
  auto bad = [](const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; };
  return !bad(h.name) && !bad(h.value);
}

httplib::Headers http_request_headers(const std::vector<HttpHeader>& headers) {
  httplib::Headers out;
  bool has_agent = false;
  for (const HttpHeader& h : headers) {
    if (h.name == "User-Agent") has_agent = true;
    if (http_header_fits_wire(h)) out.emplace(h.name, h.value);
  }
  if (!has_agent) out.emplace("User-Agent", kHttpUserAgent);
  return out;
}

HttpResult http_send(httplib::Client& cli, httplib::Request& req, bool collect_headers) {
  std::string body;
  bool too_big = false;
  req.response_handler = [&](const httplib::Response& reply) {
    // One allocation for a body of known length rather than a run of doublings.
    uint64_t length = reply.get_header_value_u64("Content-Length", 0);
    if (length <= http_max_body) body.reserve(static_cast<size_t>(length));
    return true;
  };
  req.content_receiver = [&](const char* data, size_t n, uint64_t, uint64_t) {
    if (n > http_max_body - body.size()) {
      too_big = true;
      return false;
    }
    body.append(data, n);
    return true;
  };
  httplib::Result res = cli.send(req);

  HttpResult out;
  if (too_big) {
    out.error = "The answer was too big (over 100 MB).";
    return out;
  }
  if (!res) {
    out.error = http_network_error(res.error());
    return out;
  }
  out.status = res->status;
  out.body = body.empty() ? std::move(res->body) : std::move(body);
  if (out.status < 200 || out.status > 299) out.error = "HTTP " + std::to_string(out.status);
  if (collect_headers) {
    for (const auto& [name, value] : res->headers) out.headers.push_back({name, value});
  }
  return out;
}

// The three request functions share everything but the method, the
// Content-Type rule and whether reply headers are kept.
HttpResult http_exchange(const std::string& method, const std::string& url, const std::vector<HttpHeader>& headers,
                         const std::string& body, const std::string& content_type, bool set_content_type,
                         int timeout_s, bool collect_headers) {
  HttpResult out;
  std::string base, path;
  if (!http_split_url(url, base, path, &out.error)) return out;
  try {
    httplib::Client cli(base, std::string(), std::string());
    http_client_setup(cli, base, timeout_s);
    httplib::Request req;
    req.method = method;
    req.path = path.empty() ? "/" : path;
    req.headers = http_request_headers(headers);
    req.body = body;
    if (set_content_type) req.set_header("Content-Type", content_type);
    return http_send(cli, req, collect_headers);
  } catch (const std::exception&) {
    // The client refuses a port it can't read as a number.
    out.error = http_network_error(httplib::Error::Connection);
    return out;
  }
}

}  // namespace

HttpHeader http_header_pair(const char* name, const char* value) {
  return HttpHeader{name ? name : "", value ? value : ""};
}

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

const std::string& http_find_ca_bundle() {
  static const std::string bundle = [] {
    std::error_code ec;
    const char* default_file = X509_get_default_cert_file();
    if (default_file && std::filesystem::exists(default_file, ec)) return std::string();
    std::vector<std::string> candidates;
    if (const char* prefix = std::getenv("PREFIX")) candidates.push_back(std::string(prefix) + "/etc/tls/cert.pem");
    for (const char* c : {"/data/data/com.termux/files/usr/etc/tls/cert.pem", "/etc/ssl/certs/ca-certificates.crt",
                          "/etc/pki/tls/certs/ca-bundle.crt", "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem",
                          "/usr/local/etc/openssl/cert.pem", "/opt/homebrew/etc/openssl@3/cert.pem"})
      candidates.push_back(c);
    for (const std::string& c : candidates) {
      // Any kind of entry counts, a broken link too.
      if (std::filesystem::exists(std::filesystem::symlink_status(c, ec))) return c;
    }
    return std::string();
  }();
  return bundle;
}

HttpResult http_post(const std::string& url, const std::vector<HttpHeader>& headers, const std::string& body,
                     const std::string& content_type, int timeout_s) {
  return http_exchange("POST", url, headers, body, content_type, !content_type.empty(), timeout_s, false);
}

HttpResult http_get(const std::string& url, const std::vector<HttpHeader>& headers, int timeout_s) {
  return http_exchange("GET", url, headers, std::string(), std::string(), false, timeout_s, false);
}

HttpResult http_request(const std::string& method, const std::string& url, const std::vector<HttpHeader>& headers,
                        const std::string& body, const std::string& content_type, int timeout_s) {
  bool names_type = !body.empty() || method == "PUT" || method == "POST" || method == "REPORT" || method == "PROPFIND";
  return http_exchange(method, url, headers, body, content_type, !content_type.empty() && names_type, timeout_s, true);
}

std::string http_header_value(const HttpResult& result, const std::string& name) {
  for (const HttpHeader& h : result.headers) {
    if (h.name.size() != name.size()) continue;
    if (text_lower(h.name) == text_lower(name)) return h.value;
  }
  return std::string();
}

DownloadResult http_download(const std::string& url, const std::string& path, const DownloadProgress& progress) {
  DownloadResult out;
  std::string current = url;
  constexpr int kMaxRequests = 8;
  for (int request = 1; request <= kMaxRequests; ++request) {
    std::string base, url_path;
    if (!http_split_url(current, base, url_path, &out.error)) return out;

    std::error_code ec;
    uint64_t existing = 0;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
      uintmax_t size = std::filesystem::file_size(path, ec);
      existing = ec ? 0 : static_cast<uint64_t>(size);
    }

    int status = 0;
    uint64_t total = 0;
    std::string location;
    std::FILE* file = nullptr;
    bool write_failed = false;
    httplib::Result res;
    try {
      httplib::Client cli(base, std::string(), std::string());
      http_client_setup(cli, base, 60);
      cli.set_follow_location(false);
      cli.set_url_encode(false);

      httplib::Request req;
      req.method = "GET";
      req.path = url_path.empty() ? "/" : url_path;
      if (existing != 0) req.headers.emplace("Range", "bytes=" + std::to_string(existing) + "-");
      req.response_handler = [&](const httplib::Response& reply) {
        status = reply.status;
        if (status == 200 || status == 206) {
          uint64_t expected = reply.get_header_value_u64("Content-Length", 0);
          if (status == 200) existing = 0;  // the range was ignored: the whole file comes
          total = expected != 0 ? expected + existing : 0;
          file = std::fopen(path.c_str(), status == 206 ? "ab" : "wb");
          if (!file) {
            write_failed = true;
            return false;
          }
        } else if (status >= 300 && status <= 399) {
          location = reply.get_header_value("Location");
        }
        return true;
      };
      req.content_receiver = [&](const char* data, size_t n, uint64_t, uint64_t) {
        if (status != 200 && status != 206) return true;
        if (!file || std::fwrite(data, 1, n, file) != n) {
          write_failed = true;
          return false;
        }
        existing += n;
        if (progress && !progress(existing, total)) {
          out.cancelled = true;
          return false;
        }
        return true;
      };
      res = cli.send(req);
    } catch (const std::exception&) {
      // The client refuses a port it can't read as a number.
      res = httplib::Result(nullptr, httplib::Error::Connection);
    }
    // Data still buffered when the close fails never reached the disk.
    if (file && std::fclose(file) != 0 && !out.cancelled) write_failed = true;

    if (out.cancelled) return out;
    if (write_failed) {
      out.error = "Couldn't save the file (is the disk full?).";
      return out;
    }
    if (status == 0 && res) status = res->status;
    const bool redirect = status >= 300 && status <= 399;
    if (!redirect && status == 0) {
      out.error = http_network_error(res.error());
      return out;
    }
    if (redirect && !location.empty()) {
      if (request == kMaxRequests) {
        out.error = "Too many redirects.";
        return out;
      }
      if (http_starts_with(location, "http")) current = location;
      else current = base + (location[0] == '/' ? "" : "/") + location;
      continue;
    }

    const bool complete = static_cast<bool>(res);
    const bool body_status = status == 200 || status == 206;
    if ((body_status && complete) || status == 416) {
      if (progress) progress(existing, total != 0 ? total : existing);
      out.ok = true;
    } else if (complete) {
      out.error = "The server answered HTTP " + std::to_string(status) + ".";
    } else {
      out.error = "The download was cut off - try again to carry on where it stopped.";
    }
    return out;
  }
  return out;
}
