// The HTTP layer over cpp-httplib: address split, client set-up (time-outs,
// proxy, trust), the deadline of a whole exchange, requests with a capped
// body and their redirects, and resumable downloads.
// The only file of vd_net that includes httplib.h.
#include "net/http.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/text.h"

namespace {

// Requests run on detached threads that may still be in the middle of a TLS
// handshake when the program exits. OpenSSL's own clean-up at exit would free
// its tables under them, so it is told not to register one; the process's end
// frees everything anyway. This must be OpenSSL's first initialisation, so it
// runs ahead of the other static constructors (the HTTP library's among them).
struct OpensslWithoutAtexit {
  OpensslWithoutAtexit() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }
};
__attribute__((init_priority(101))) OpensslWithoutAtexit g_openssl_without_atexit;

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

// No connection through a proxy is the proxy's failure, not the server's.
std::string http_connect_error(httplib::Error err, bool proxied) {
  if (proxied && (err == httplib::Error::Connection || err == httplib::Error::ConnectionTimeout))
    err = httplib::Error::ProxyConnection;
  return http_network_error(err);
}

// Port of a proxy address, read like atoi but without overflow.
int http_proxy_port(const std::string& digits) {
  long v = std::strtol(digits.c_str(), nullptr, 10);
  if (v > 2147483647L) return 2147483647;
  if (v < -2147483647L) return -2147483647;
  return static_cast<int>(v);
}

// The host of a base, without user information, port or IPv6 brackets.
std::string http_base_host(const std::string& base) {
  std::string authority = base.substr(base.find("://") + 3);
  authority.erase(0, authority.rfind('@') + 1);
  if (!authority.empty() && authority[0] == '[') return authority.substr(1, authority.find(']') - 1);
  return authority.substr(0, authority.find(':'));
}

// Sets time-outs, proxy and trust; true when the request goes through a proxy.
bool http_client_setup(httplib::Client& cli, const std::string& base, int read_timeout_s) {
  cli.set_connection_timeout(10, 0);
  cli.set_read_timeout(read_timeout_s, 0);
  cli.set_write_timeout(30, 0);
  // Redirects are followed by http_exchange and http_download, which decide
  // where a request may go on to.
  cli.set_follow_location(false);

  const bool https = http_starts_with(base, "https://");
  std::string proxy = https ? http_env_first("HTTPS_PROXY", "https_proxy") : http_env_first("HTTP_PROXY", "http_proxy");
  if (!https && proxy.empty()) return false;

  bool proxied = false;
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
    bool direct = base.find("://localhost") != std::string::npos || base.find("://127.0.0.1") != std::string::npos ||
                  http_no_proxy_match(http_env_first("NO_PROXY", "no_proxy"), http_base_host(base));
    if (colon != std::string::npos && !direct) {
      cli.set_proxy(proxy.substr(0, colon), http_proxy_port(proxy.substr(colon + 1)));
      proxied = true;
      if (!user_info.empty()) {
        size_t sep = user_info.find(':');
        std::string user = user_info.substr(0, sep);
        std::string password = sep == std::string::npos ? std::string() : user_info.substr(sep + 1);
        cli.set_proxy_basic_auth(user, password);
      }
    }
  }

  if (!https) return proxied;
  cli.enable_server_certificate_verification(true);
  std::string ca_file = http_env_first("SSL_CERT_FILE", "VIZIVUDADER_CA_FILE");
  if (ca_file.empty()) ca_file = http_find_ca_bundle();
  if (!ca_file.empty()) cli.set_ca_cert_path(ca_file, "");
  return proxied;
}

// The end of a whole exchange. A thread of its own waits for it and then
// shuts down every socket of the exchange (through copies of their
// descriptors, so that a number the library has closed and the system has
// handed out again is never touched), which ends a read that a server keeps
// alive one byte at a time. Made and destroyed on the calling thread.
class HttpDeadline {
 public:
  explicit HttpDeadline(int seconds)
      : seconds_(seconds), end_(std::chrono::steady_clock::now() + std::chrono::seconds(seconds)) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // No thread: the body's pieces still check the time.
    }
  }
  ~HttpDeadline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    for (int fd : sockets_) ::close(fd);
  }
  HttpDeadline(const HttpDeadline&) = delete;
  HttpDeadline& operator=(const HttpDeadline&) = delete;

  // Every socket the exchange makes, before it connects.
  void watch(socket_t sock) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int copy = ::dup(sock);
    if (copy < 0) return;
    sockets_.push_back(copy);
    if (expired_) ::shutdown(copy, SHUT_RDWR);
  }
  // Past the end; from then on every socket is shut down.
  bool passed() {
    if (std::chrono::steady_clock::now() >= end_) expired_ = true;
    return expired_;
  }
  bool expired() const { return expired_; }
  std::string text() const {
    return "The server took too long to answer (over " + std::to_string(seconds_) + " s).";
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (cv_.wait_until(lock, end_, [this] { return done_; })) return;
    expired_ = true;
    // A socket still connecting ignores a shut-down: again until the call ends.
    while (!done_) {
      for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
      cv_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; });
    }
  }

  const int seconds_;
  const std::chrono::steady_clock::time_point end_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::atomic<bool> expired_{false};
  std::vector<int> sockets_;
  std::thread thread_;
};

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

// One request of an exchange: the reply as the library read it, or the
// failure text.
struct HttpSent {
  bool replied = false;
  int status = 0;
  std::string location;
  std::vector<HttpHeader> headers;
  std::string body;
  std::string error;
};

HttpSent http_send(httplib::Client& cli, httplib::Request& req, bool proxied, HttpDeadline& deadline) {
  std::string body;
  bool too_big = false;
  req.response_handler = [&](const httplib::Response& reply) {
    // One allocation for a body of known length rather than a run of doublings.
    uint64_t length = reply.get_header_value_u64("Content-Length", 0);
    if (length <= http_max_body) body.reserve(static_cast<size_t>(length));
    return !deadline.passed();
  };
  req.content_receiver = [&](const char* data, size_t n, uint64_t, uint64_t) {
    if (deadline.passed()) return false;
    if (n > http_max_body - body.size()) {
      too_big = true;
      return false;
    }
    body.append(data, n);
    return true;
  };
  httplib::Result res = cli.send(req);

  HttpSent out;
  if (too_big) {
    out.error = "The answer was too big (over 100 MB).";
    return out;
  }
  if (!res) {
    out.error = deadline.expired() ? deadline.text() : http_connect_error(res.error(), proxied);
    return out;
  }
  out.replied = true;
  out.status = res->status;
  out.location = res->get_header_value("Location");
  out.body = body.empty() ? std::move(res->body) : std::move(body);
  for (const auto& [name, value] : res->headers) out.headers.push_back({name, value});
  return out;
}

// The path a request asks for: "/" for none, and, when the caller keeps
// it, the final "/" that http_split_url took off the address.
std::string http_request_path(const std::string& url, const std::string& path, const HttpOptions& options) {
  if (path.empty()) return "/";
  const std::string_view u = text_trim_view(url);
  if (options.keep_final_slash && !u.empty() && u.back() == '/') return path + "/";
  return path;
}

// The three request functions share everything but the method, the
// Content-Type rule and whether reply headers are kept. Redirects are
// followed here, as http_redirect_step decides, within one deadline.
HttpResult http_exchange(const std::string& method, const std::string& url, const std::vector<HttpHeader>& headers,
                         const std::string& body, const std::string& content_type, bool set_content_type,
                         int timeout_s, bool collect_headers, const HttpOptions& options) {
  constexpr int kMaxRedirects = 20;
  HttpResult out;
  std::string base, path;
  if (!http_split_url(url, base, path, &out.error)) return out;
  bool guarded = !body.empty();
  for (const HttpHeader& h : headers) guarded = guarded || http_header_is_credential(h);
  const long long default_deadline = static_cast<long long>(std::max(timeout_s, 0)) + 60;
  HttpDeadline deadline(options.deadline_s > 0 ? options.deadline_s
                                               : static_cast<int>(std::min<long long>(default_deadline, 86400)));

  std::string current = url, current_method = method;
  httplib::Headers request_headers = http_request_headers(headers);
  std::string request_body = body;
  for (int redirects = 0;; ++redirects) {
    if (!http_split_url(current, base, path, &out.error)) return out;
    HttpSent sent;
    try {
      httplib::Client cli(base, std::string(), std::string());
      const bool proxied = http_client_setup(cli, base, timeout_s);
      cli.set_socket_options([&deadline](socket_t sock) { deadline.watch(sock); });
      httplib::Request req;
      req.method = current_method;
      req.path = http_request_path(current, path, options);
      req.headers = request_headers;
      req.body = request_body;
      if (set_content_type) req.set_header("Content-Type", content_type);
      sent = http_send(cli, req, proxied, deadline);
    } catch (const std::exception&) {
      // The client refuses a port it can't read as a number.
      sent.error = http_network_error(httplib::Error::Connection);
    }
    if (!sent.replied) {
      out.error = std::move(sent.error);
      return out;
    }
    if (!options.follow_redirects)
      return http_reply_result(sent.status, std::move(sent.body), std::move(sent.headers), collect_headers);
    const HttpRedirectStep step = http_redirect_step(current, current_method, guarded, sent.status, sent.location);
    if (step.kind == HttpRedirectStep::done)
      return http_reply_result(sent.status, std::move(sent.body), std::move(sent.headers), collect_headers);
    if (step.kind == HttpRedirectStep::refuse) {
      out.error = kHttpRedirectRefused;
      return out;
    }
    if (redirects == kMaxRedirects) {
      out.error = http_network_error(httplib::Error::ExceedRedirectCount);
      return out;
    }
    current = step.url;
    current_method = step.method;
    if (step.drop_body) {
      request_body.clear();
      request_headers = http_request_headers({});
      set_content_type = false;
    }
  }
}

}  // namespace

HttpHeader http_header_pair(const char* name, const char* value) {
  return HttpHeader{name ? name : "", value ? value : ""};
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
                     const std::string& content_type, int timeout_s, const HttpOptions& options) {
  return http_exchange("POST", url, headers, body, content_type, !content_type.empty(), timeout_s, false, options);
}

HttpResult http_get(const std::string& url, const std::vector<HttpHeader>& headers, int timeout_s,
                    const HttpOptions& options) {
  return http_exchange("GET", url, headers, std::string(), std::string(), false, timeout_s, false, options);
}

HttpResult http_request(const std::string& method, const std::string& url, const std::vector<HttpHeader>& headers,
                        const std::string& body, const std::string& content_type, int timeout_s,
                        const HttpOptions& options) {
  bool names_type = !body.empty() || method == "PUT" || method == "POST" || method == "REPORT" || method == "PROPFIND";
  return http_exchange(method, url, headers, body, content_type, !content_type.empty() && names_type, timeout_s, true,
                       options);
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
    bool wrong_range = false;  // a 206 whose bytes don't start where the file ends: nothing is written
    httplib::Result res;
    bool proxied = false;
    try {
      httplib::Client cli(base, std::string(), std::string());
      proxied = http_client_setup(cli, base, 60);
      cli.set_url_encode(false);

      httplib::Request req;
      req.method = "GET";
      req.path = url_path.empty() ? "/" : url_path;
      if (existing != 0) req.headers.emplace("Range", "bytes=" + std::to_string(existing) + "-");
      req.response_handler = [&](const httplib::Response& reply) {
        status = reply.status;
        if (status == 200 || status == 206) {
          uint64_t expected = reply.get_header_value_u64("Content-Length", 0);
          if (status == 206 && !http_range_follows_on(reply.get_header_value("Content-Range"), expected, existing)) {
            wrong_range = true;
            return false;
          }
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
    if (wrong_range) {
      out.error = kHttpWrongRange;
      return out;
    }
    if (write_failed) {
      out.error = "Couldn't save the file (is the disk full?).";
      return out;
    }
    if (status == 0 && res) status = res->status;
    const bool redirect = status >= 300 && status <= 399;
    if (!redirect && status == 0) {
      out.error = http_connect_error(res.error(), proxied);
      return out;
    }
    if (redirect && !location.empty()) {
      if (request == kMaxRequests) {
        out.error = "Too many redirects.";
        return out;
      }
      // A download carries no credentials: any host, but never down to http.
      // Every 3xx with a Location is followed as a GET, as a 307 is.
      const HttpRedirectStep step = http_redirect_step(current, "GET", false, 307, location);
      if (step.kind != HttpRedirectStep::follow) {
        out.error = kHttpRedirectRefused;
        return out;
      }
      current = step.url;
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
