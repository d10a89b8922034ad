// A CalDAV calendar in the test's process for counting requests: REPORT
// answers every object (no time filter), PUT and DELETE keep If-Match and
// If-None-Match. One connection at a time on 127.0.0.1.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/plan/calexchange/dav_stand_in.h"

// Answers CalDAV requests from a map of objects by path and logs each well-formed one, so that a
// test can count what a client sent. A request comes in through server_ and is handled by
// answer(), while the test reads or changes the same state directly. One mutex guards the map, the
// log and the ETag counter; the two PUT switches are atomic and are set without it. REPORT sends
// the whole map, and each write gives its object a fresh ETag for later conditional requests.
class FakeCalDav {
 public:
  struct Object {
    std::string etag;
    std::string data;
  };

  FakeCalDav() : server_([this](const std::string& request) { return answer(request); }) {}
  std::string base() const { return server_.base(); }
  std::string calendar() const { return base() + "/cal/"; }

  // The objects by path ("/cal/x.ics"), and the requests seen ("PUT /cal/x.ics").
  std::map<std::string, Object> objects() {
    // A copy made under the lock, so the caller can walk it while further requests change the map.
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
  // 0 accepts PUTs again. A refused PUT leaves the object as it was but is still logged.
  void set_put_status(int status) { put_status_ = status; }

 private:
  // Call with mu_ held, as put() and answer() do. The quotes belong to the tag: the first is "e1"
  // with them, and If-Match is compared with that whole text.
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

  std::string answer(const std::string& request) {
    const size_t end = request.find("\r\n\r\n");
    if (end == std::string::npos) return dav_reply("400 Bad Request", "");
    const std::string head = request.substr(0, end + 2), body = request.substr(end + 4);
    const std::string method = head.substr(0, head.find(' '));
    const size_t p0 = method.size() + 1;
    const std::string path = head.substr(p0, head.find(' ', p0) - p0);
    std::lock_guard<std::mutex> lock(mu_);
    // Logged before the outcome is known, so requests answered with 404, 405 or 412 count too.
    requests_.push_back(method + " " + path);
    std::string status = "200 OK", extra, out;
    if (method == "REPORT" && path != "/cal/") {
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
      const std::string if_match = dav_request_header(request, "If-Match");
      const bool none = dav_request_header(request, "If-None-Match") == "*";
      // Preconditions come before put_status_ and before the 404 of DELETE: with If-Match a
      // missing object gives 412, while a DELETE without it gets 404.
      if ((!if_match.empty() && (it == objects_.end() || it->second.etag != if_match)) ||
          (none && it != objects_.end())) {
        status = "412 Precondition Failed";
      } else if (method == "DELETE") {
        if (it == objects_.end()) {
          status = "404 Not Found";
        } else {
          objects_.erase(it);
          status = "204 No Content";
        }
      } else if (put_status_ != 0) {
        status = std::to_string(put_status_.load()) + " Refused";
      } else {
        const std::string etag = next_etag();
        objects_[path] = Object{etag, body};
        status = "201 Created";
        // The object has its new ETag already; without the header a client can learn it from a
        // REPORT.
        if (!put_without_etag_) extra = "ETag: " + etag + "\r\n";
      }
    } else {
      status = "405 Method Not Allowed";
    }
    return dav_reply(status, out, extra);
  }

  int etags_ = 0;
  std::atomic<bool> put_without_etag_{false};
  std::atomic<int> put_status_{0};
  std::mutex mu_;
  std::map<std::string, Object> objects_;
  std::vector<std::string> requests_;
  DavStandIn server_;  // last: it stops before the state its handler uses goes
};
