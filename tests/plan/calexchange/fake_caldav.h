// A CalDAV calendar in the test's process for counting requests: REPORT
// answers every object (no time filter), PUT and DELETE keep If-Match and
// If-None-Match. One connection at a time on 127.0.0.1; cpp-httplib refuses
// REPORT, so this listens itself.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/http_fixture.h"

class FakeCalDav {
 public:
  struct Object {
    std::string etag;
    std::string data;
  };

  FakeCalDav() {
    fd_ = loopback_listen(port_);
    thread_ = std::thread([this] { run(); });
  }
  ~FakeCalDav() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string calendar() const { return base() + "/cal/"; }

  // The objects by path ("/cal/x.ics"), and the requests seen ("PUT /cal/x.ics").
  std::map<std::string, Object> objects() {
    std::lock_guard<std::mutex> lock(mu_);
    return objects_;
  }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }
  void clear_requests() {
    std::lock_guard<std::mutex> lock(mu_);
    requests_.clear();
  }
  // As another program would write it: a new ETag.
  void put(const std::string& path, const std::string& data) {
    std::lock_guard<std::mutex> lock(mu_);
    objects_[path] = Object{next_etag(), data};
  }
  void remove(const std::string& path) {
    std::lock_guard<std::mutex> lock(mu_);
    objects_.erase(path);
  }
  // PUT replies without an ETag header; PUTs answered with this status.
  void set_put_without_etag(bool v) { put_without_etag_ = v; }
  void set_put_status(int status) { put_status_ = status; }

 private:
  std::string next_etag() { return "\"e" + std::to_string(++etags_) + "\""; }

  static std::string xml_escape(const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == '&') out += "&amp;";
      else if (c == '<') out += "&lt;";
      else if (c == '>') out += "&gt;";
      else out += c;
    }
    return out;
  }

  static std::string header(const std::string& head, const std::string& name) {
    const std::string key = "\r\n" + name + ": ";
    const size_t at = head.find(key);
    if (at == std::string::npos) return {};
    const size_t from = at + key.size();
    return head.substr(from, head.find("\r\n", from) - from);
  }

  std::string answer(const std::string& head, const std::string& body) {
    const std::string method = head.substr(0, head.find(' '));
    const size_t p0 = method.size() + 1;
    const std::string path = head.substr(p0, head.find(' ', p0) - p0);
    std::lock_guard<std::mutex> lock(mu_);
    requests_.push_back(method + " " + path);
    std::string status = "200 OK", extra, out;
    if (method == "REPORT" && path != "/cal/" && path != "/cal") {
      status = "404 Not Found";
    } else if (method == "REPORT") {
      status = "207 Multi-Status";
      out = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">";
      for (const auto& [p, o] : objects_)
        out += "<d:response><d:href>" + p + "</d:href><d:propstat><d:prop><d:getetag>" + o.etag +
               "</d:getetag><c:calendar-data>" + xml_escape(o.data) +
               "</c:calendar-data></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
      out += "</d:multistatus>";
    } else if (method == "PUT" || method == "DELETE") {
      auto it = objects_.find(path);
      const std::string if_match = header(head, "If-Match");
      const bool none = header(head, "If-None-Match") == "*";
      if ((!if_match.empty() && (it == objects_.end() || it->second.etag != if_match)) ||
          (none && it != objects_.end())) {
        status = "412 Precondition Failed";
      } else if (method == "DELETE") {
        if (it == objects_.end()) status = "404 Not Found";
        else objects_.erase(it);
        if (it != objects_.end()) status = "204 No Content";
      } else if (put_status_ != 0) {
        status = std::to_string(put_status_.load()) + " Refused";
      } else {
        const std::string etag = next_etag();
        objects_[path] = Object{etag, body};
        status = "201 Created";
        if (!put_without_etag_) extra = "ETag: " + etag + "\r\n";
      }
    } else {
      status = "405 Method Not Allowed";
    }
    return "HTTP/1.1 " + status + "\r\n" + extra + "Content-Length: " + std::to_string(out.size()) +
           "\r\nConnection: close\r\n\r\n" + out;
  }

  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string got;
      char buf[65536];
      size_t want = std::string::npos, end = std::string::npos;
      while (got.size() < want) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 2000) <= 0) break;
        const ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
        if (end == std::string::npos && (end = got.find("\r\n\r\n")) != std::string::npos) {
          const std::string length = header(got.substr(0, end + 2), "Content-Length");
          want = end + 4 + (length.empty() ? 0 : std::stoul(length));
        }
      }
      if (end != std::string::npos) {
        const std::string reply = answer(got.substr(0, end + 2), got.substr(end + 4));
        send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
      close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  int etags_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> put_without_etag_{false};
  std::atomic<int> put_status_{0};
  std::mutex mu_;
  std::map<std::string, Object> objects_;
  std::vector<std::string> requests_;
  std::thread thread_;
};
