// A stand-in WebDAV server on 127.0.0.1 for the methods cpp-httplib's server
// refuses (PROPFIND, REPORT): it keeps each whole request (head and
// Content-Length body), answers it with what the handler gives for it, and
// closes the connection.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/http_fixture.h"

// A whole reply: status line text ("207 Multi-Status"), XML body, extra header lines.
inline std::string dav_reply(const std::string& status, const std::string& body, const std::string& headers = "") {
  return "HTTP/1.1 " + status + "\r\nContent-Type: application/xml\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n" + headers + "Connection: close\r\n\r\n" + body;
}

// Parts of one kept request.
inline std::string dav_request_line(const std::string& request) { return request.substr(0, request.find("\r\n")); }
inline std::string dav_request_body(const std::string& request) {
  const size_t end = request.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : request.substr(end + 4);
}
// The value of a header (name as the client writes it); empty when absent.
inline std::string dav_request_header(const std::string& request, const std::string& name) {
  const size_t end = request.find("\r\n\r\n");
  const size_t at = request.find("\r\n" + name + ": ");
  if (at == std::string::npos || at >= end) return {};
  const size_t from = at + name.size() + 4;
  return request.substr(from, request.find("\r\n", from) - from);
}

class DavStandIn {
 public:
  using Handler = std::function<std::string(const std::string& request)>;
  explicit DavStandIn(Handler handler) : handler_(std::move(handler)) {
    fd_ = loopback_listen(port_);
    thread_ = std::thread([this] { run(); });
  }
  explicit DavStandIn(std::string reply) : DavStandIn([reply = std::move(reply)](const std::string&) { return reply; }) {}
  ~DavStandIn() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  DavStandIn(const DavStandIn&) = delete;
  DavStandIn& operator=(const DavStandIn&) = delete;
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return base() + path; }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string got;
      char buf[4096];
      size_t want = std::string::npos;
      while (got.size() < want) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 2000) <= 0) break;
        const ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
        const size_t end = got.find("\r\n\r\n");
        if (end != std::string::npos && want == std::string::npos) {
          const size_t at = got.find("Content-Length: ");
          want = end + 4 + (at != std::string::npos && at < end ? std::stoul(got.substr(at + 16)) : 0);
        }
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(got);
      }
      const std::string reply = handler_(got);
      send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      close(c);
    }
  }
  Handler handler_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};
