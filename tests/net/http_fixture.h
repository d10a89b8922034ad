// Test helpers for the HTTP layer: in-process servers on 127.0.0.1 with
// ports the OS picks, a raw listener that records the first request, a
// server that drips its reply, and environment variables restored when the
// test ends.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Clears the proxy and trust variables for the test and puts every variable
// it touched back as it was.
class ScopedEnv {
 public:
  ScopedEnv() {
    for (const char* n : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "NO_PROXY", "no_proxy",
                          "SSL_CERT_FILE", "VIZIVUDADER_CA_FILE"})
      unset(n);
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
      else unsetenv(it->first.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  void set(const std::string& name, const std::string& value) {
    remember(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    remember(name);
    unsetenv(name.c_str());
  }

 private:
  void remember(const std::string& name) {
    const char* v = getenv(name.c_str());
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Runs a server (plain or TLS) on its own thread for the life of the object.
class ServerRunner {
 public:
  explicit ServerRunner(httplib::Server& srv, const char* scheme = "http") : srv_(srv), scheme_(scheme) {
    port_ = srv_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { srv_.listen_after_bind(); });
    srv_.wait_until_ready();
  }
  ~ServerRunner() {
    srv_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  std::string base() const { return std::string(scheme_) + "://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return base() + path; }

 private:
  httplib::Server& srv_;
  const char* scheme_;
  int port_ = 0;
  std::thread thread_;
};

// A socket listening on 127.0.0.1 at a port the OS picks (set in `port`).
inline int loopback_listen(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(fd, 8);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// Accepts connections on 127.0.0.1, keeps what arrives up to the end of the
// first request head (or the first bytes of a TLS handshake), and closes
// each connection.
class RawListener {
 public:
  RawListener() {
    fd_ = loopback_listen(port_);
    thread_ = std::thread([this] { run(); });
  }
  ~RawListener() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  int connections() const { return connections_; }
  std::string first_request() {
    std::lock_guard<std::mutex> lock(mutex_);
    return first_;
  }

 private:
  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string got;
      char buf[4096];
      while (got.find("\r\n\r\n") == std::string::npos && got.size() < 65536) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 2000) <= 0) break;
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
        if (got[0] == 0x16) break;  // a TLS handshake: no request head follows
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (connections_ == 0) first_ = got;
      }
      ++connections_;
      close(c);
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::string first_;
  std::thread thread_;
};

// Reads each request head on 127.0.0.1, sends `head` at once and then one
// more `drip` byte per `interval` for as long as the client listens: a head
// that stops inside a header line drips in the headers, one after a
// Content-Length in the body.
class DripServer {
 public:
  explicit DripServer(std::string head, char drip, std::chrono::milliseconds interval = std::chrono::seconds(1))
      : head_(std::move(head)), drip_(drip), interval_(interval) {
    fd_ = loopback_listen(port_);
    thread_ = std::thread([this] { run(); });
  }
  ~DripServer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_; }

 private:
  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      ++connections_;
      char buf[4096];
      std::string got;
      while (!stop_ && got.find("\r\n\r\n") == std::string::npos) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 20) <= 0) continue;
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
      }
      bool open = send(c, head_.data(), head_.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head_.size());
      while (open && !stop_) {
        const auto next = std::chrono::steady_clock::now() + interval_;
        while (open && !stop_ && std::chrono::steady_clock::now() < next) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          open = !client_gone(c);  // the next connection isn't kept waiting behind a closed one
        }
        open = open && send(c, &drip_, 1, MSG_NOSIGNAL) == 1;
      }
      close(c);
    }
  }
  // The client closed its end: what it sent after the head is read away
  // until its socket reads as ended.
  static bool client_gone(int c) {
    char buf[4096];
    for (;;) {
      const ssize_t n = recv(c, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0) return true;
      if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    }
  }
  std::string head_;
  char drip_;
  std::chrono::milliseconds interval_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};
