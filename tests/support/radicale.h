// A Radicale CalDAV server of a test's own: a temporary folder with its
// config, password file and storage, a free port of 127.0.0.1, the server
// started as a child process and ended by its pid with the object. Also raw
// requests to it as "the other program" (cpp-httplib, not our HTTP layer).
// Construct and use on the test's thread.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/test_support.h"

struct RadicaleReply {
  int status = 0;  // 0: no reply
  std::string body;
  std::string etag;
  std::string location;
};

class Radicale {
 public:
  Radicale();
  ~Radicale();
  Radicale(const Radicale&) = delete;
  Radicale& operator=(const Radicale&) = delete;

  // False when the server didn't start; error() then says why (not
  // installed, or the tail of its log).
  bool ok() const { return pid_ > 0; }
  const std::string& error() const { return error_; }

  std::string base() const;  // "http://127.0.0.1:<port>"
  std::string url(const std::string& path) const { return base() + path; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  // The test user's collections: "/<user>/".
  std::string home_path() const { return "/" + user_ + "/"; }
  // Everything the server wrote to its log so far.
  std::string log() const;

  // One request with the test user's login; `path` begins with "/" (or is a
  // whole address). Headers: Depth when not empty, Content-Type when the
  // body isn't empty, If-Match when `if_match` isn't empty.
  RadicaleReply request(const std::string& method, const std::string& path, const std::string& body = "",
                        const std::string& content_type = "", const std::string& depth = "",
                        const std::string& if_match = "") const;
  // MKCALENDAR at `path` (ending in "/"), with a displayname and a
  // calendar-color when they are not empty; true on 201.
  bool make_calendar(const std::string& path, const std::string& displayname = "",
                     const std::string& color = "") const;
  // Raw objects: PUT text/calendar (the reply's ETag in `etag`), GET, DELETE.
  RadicaleReply put(const std::string& path, const std::string& ics, const std::string& if_match = "") const;
  RadicaleReply get(const std::string& path) const;
  RadicaleReply del(const std::string& path) const;

 private:
  bool start(const std::string& python, std::string& why);
  bool answers() const;
  void stop();

  TempDir dir_;
  std::string user_ = "student";
  std::string password_ = "radicale-test-password";
  int port_ = 0;
  pid_t pid_ = -1;
  std::string error_;
};
