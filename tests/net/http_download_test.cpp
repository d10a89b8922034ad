#include <gtest/gtest.h>

#include <mutex>

#include "net/http.h"
#include "support/test_support.h"
#include "tests/net/http_fixture.h"

namespace {

// The i / 13 term makes the letters drift, so a piece written at the wrong offset shows up. With i
// * 7 alone the text would repeat every 26 bytes; here byte 0 is 'a' and byte 26 is (182 + 2) % 26
// = 2, a 'c'.
std::string file_bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
  return s;
}

// One file served at /file (ranges honoured, 416 past the end) and at /whole
// (ranges ignored), a few bytes at /small; the Range and User-Agent of
// /file and /whole requests are kept.
struct FileServer {
  std::string content = file_bytes(100000);
  std::mutex mutex;
  std::vector<std::string> ranges;
  std::vector<std::string> agents;
  httplib::Server srv;

  FileServer() {
    srv.Get("/file", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      // A range that starts at 100000 in this file of 100000 bytes is already past the end, hence
      // >=. httplib keeps range starts signed, so the size is cast to match.
      if (!req.ranges.empty() && req.ranges[0].first >= static_cast<ssize_t>(content.size())) {
        res.status = 416;
        return;
      }
      res.set_content(content, "application/octet-stream");  // sliced to the range, 206
    });
    srv.Get("/small", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    srv.Get("/whole", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      // A status set by hand keeps httplib from cutting the reply to the asked range, as it does
      // for /file.
      res.status = 200;
      res.set_content(content, "application/octet-stream");
    });
  }
  void note(const httplib::Request& req) {
    std::lock_guard<std::mutex> lock(mutex);
    // A missing header reads as an empty string, so "" in the list means a request without a
    // Range.
    ranges.push_back(req.get_header_value("Range"));
    agents.push_back(req.get_header_value("User-Agent"));
  }
  std::string last_range() {
    std::lock_guard<std::mutex> lock(mutex);
    return ranges.empty() ? "(no request)" : ranges.back();
  }
};

struct ProgressLog {
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  DownloadProgress fn() {
    // The function holds a pointer to this log, so the log must outlive the download. Returning
    // true lets the transfer go on.
    return [this](uint64_t existing, uint64_t total) {
      calls.emplace_back(existing, total);
      return true;
    };
  }
};

TEST(HttpDownload, ResumesRestartsAndTakes416) {
  ScopedEnv env;
  FileServer fs;
  ServerRunner run(fs.srv);
  TempDir dir;
  const std::string target = dir.file("model.bin");

  ProgressLog fresh;
  DownloadResult r = http_download(run.url("/file"), target, fresh.fn());
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(read_file_raw(target), fs.content);
  EXPECT_EQ(fs.last_range(), "");
  ASSERT_FALSE(fresh.calls.empty());
  EXPECT_EQ(fresh.calls.back(), std::make_pair(uint64_t{100000}, uint64_t{100000}));

  write_file_raw(target, fs.content.substr(0, 30000));
  ProgressLog resumed;
  r = http_download(run.url("/file"), target, resumed.fn());
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(fs.last_range(), "bytes=30000-");
  EXPECT_EQ(read_file_raw(target), fs.content);
  ASSERT_FALSE(resumed.calls.empty());
  // Progress counts the bytes already on disk: the first call is past 30000, and its total is the
  // whole 100000 rather than the 70000 still to come.
  EXPECT_GT(resumed.calls.front().first, 30000u);
  EXPECT_EQ(resumed.calls.front().second, 100000u);

  // Already whole: the range lies past the end.
  r = http_download(run.url("/file"), target, nullptr);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(fs.last_range(), "bytes=100000-");
  EXPECT_EQ(read_file_raw(target), fs.content);

  // A server that ignores the range sends the whole file, which starts it again.
  write_file_raw(target, "stale bytes");
  // The 11 old bytes are offered as a start, but the reply is a 200 and not a 206, so they must be
  // replaced and not added to.
  r = http_download(run.url("/whole"), target, nullptr);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(fs.last_range(), "bytes=11-");
  EXPECT_EQ(read_file_raw(target), fs.content);

  for (const std::string& agent : fs.agents) EXPECT_EQ(agent.find("VizivuDader"), std::string::npos) << agent;
}

TEST(HttpDownload, FailuresKeepThePartialFile) {
  ScopedEnv env;
  httplib::Server srv;
  srv.Get("/gone", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("not here", "text/plain");
  });
  ServerRunner run(srv);
  TempDir dir;
  const std::string target = dir.file("part.bin");
  write_file_raw(target, "partial");

  int closed_port;
  {
    // Takes a free port and gives it up at the end of the block, so the address built from it has
    // no listener and the connection is refused.
    RawListener gone;
    closed_port = gone.port();
  }
  struct Case {
    std::string url;
    std::string error;
  };
  const Case cases[] = {
      {run.url("/gone"), "The server answered HTTP 404."},
      {"ftp://127.0.0.1/x", "URL must start with http:// or https://"},
      {"https:///x", "URL has no host."},
      {"http://127.0.0.1:" + std::to_string(closed_port) + "/x", "Network error: Could not establish connection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    DownloadResult r = http_download(c.url, target, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(read_file_raw(target), "partial");
  }
}

// Answers one request on 127.0.0.1 with the given bytes, then closes.
class OneReply {
 public:
  explicit OneReply(std::string reply) : reply_(std::move(reply)) {
    // Listening starts before the thread does, so url() can be used as soon as the constructor
    // returns, and an early client waits in the queue.
    fd_ = loopback_listen(port_);
    thread_ = std::thread([this] {
      pollfd p{fd_, POLLIN, 0};
      // The limit of 5 s lets the thread end, and with it the join in the destructor, even when no
      // client connects.
      if (poll(&p, 1, 5000) <= 0) return;
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string got;
      char buf[4096];
      // Reads up to the blank line that ends the headers; closing with request bytes unread could
      // reset the connection and lose the reply.
      while (got.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
      }
      (void)!send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      close(c);
    });
  }
  ~OneReply() {
    // The thread still uses fd_, so it has to end before the socket is closed.
    thread_.join();
    close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/part"; }

 private:
  std::string reply_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// A 206 is appended only when its bytes start where the partial file ends;
// any other part leaves the file as it was.
TEST(HttpDownload, APartThatDoesNotFollowOnIsRefused) {
  ScopedEnv env;
  TempDir dir;
  const std::string target = dir.file("part.bin");
  struct Case {
    std::string range;
    bool ok;
    std::string file;
  };
  const Case cases[] = {
      {"Content-Range: bytes 7-9/10\r\n", true, "partialabc"},
      {"Content-Range: bytes 0-2/10\r\n", false, "partial"},
      {"Content-Range: bytes 8-10/11\r\n", false, "partial"},
      {"Content-Range: bytes 7-10/11\r\n", false, "partial"},  // four bytes said, three sent
      {"", false, "partial"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    // Seven bytes are on disk, so the next part must start at byte 7. "bytes 7-9" also agrees with
    // the three bytes sent and gives "partialabc"; starting at 0 would repeat bytes and starting
    // at 8 would leave a gap.
    write_file_raw(target, "partial");
    OneReply server("HTTP/1.1 206 Partial Content\r\n" + c.range + "Content-Length: 3\r\nConnection: close\r\n\r\nabc");
    const DownloadResult r = http_download(server.url(), target, nullptr);
    EXPECT_EQ(r.ok, c.ok) << r.error;
    EXPECT_EQ(r.error, c.ok ? "" : kHttpWrongRange);
    EXPECT_EQ(read_file_raw(target), c.file);
  }
}

TEST(HttpDownload, RangeFollowsOn) {
  struct Case {
    const char* range;
    uint64_t length;
    uint64_t existing;
    bool want;
  };
  // A length of 0 leaves the size unchecked; otherwise it must equal last - first + 1, so 100-199
  // fits 100 and not 99. The last byte must lie below the total, which refuses 100-200/200. A last
  // byte of 18446744073709551615 is the top of uint64_t, where adding 1 would wrap to 0.
  const Case cases[] = {
      {"bytes 100-199/200", 100, 100, true},   {"BYTES  100-199/*", 0, 100, true},
      {" bytes 100-199/200 ", 0, 100, true},   {"bytes 0-199/200", 0, 100, false},
      {"bytes 101-199/200", 0, 100, false},    {"bytes 100-199/200", 99, 100, false},
      {"bytes 100-99/200", 0, 100, false},     {"bytes 100-200/200", 0, 100, false},
      {"bytes */200", 0, 100, false},          {"items 100-199/200", 0, 100, false},
      {"bytes=100-199/200", 0, 100, false},    {"bytes 100-199/200x", 0, 100, false},
      {"bytes -100-199/200", 0, 100, false},   {"", 0, 0, false},
      {"bytes 0-18446744073709551615/*", 0, 0, false},
      {"bytes 0-9999999999999999999/*", 0, 0, true},
  };
  for (const Case& c : cases) EXPECT_EQ(http_range_follows_on(c.range, c.length, c.existing), c.want) << c.range;
}

TEST(HttpDownload, UnwritableTarget) {
  ScopedEnv env;
  FileServer fs;
  ServerRunner run(fs.srv);
  TempDir dir;
  DownloadResult r = http_download(run.url("/file"), dir.file("no/such/folder/f.bin"), nullptr);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Couldn't save the file (is the disk full?).");

  // A full disk that only shows when the last buffered bytes are written out.
  r = http_download(run.url("/small"), "/dev/full", nullptr);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Couldn't save the file (is the disk full?).");
}

TEST(HttpDownload, RedirectsUpToEightRequests) {
  ScopedEnv env;
  httplib::Server srv;
  std::mutex mutex;
  std::vector<std::string> paths;
  srv.Get(R"(/hop/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      paths.push_back(req.path);
    }
    int left = std::stoi(req.matches[1]);
    if (left == 0) {
      res.set_content("landed", "text/plain");
      return;
    }
    res.status = 302;
    // Absolute and root-relative locations by turns.
    std::string next = "/hop/" + std::to_string(left - 1);
    // Odd numbers give an absolute address and even ones a path, so /hop/7 leads to a full address
    // for /hop/6, which leads to plain /hop/5.
    res.set_header("Location", left % 2 ? "http://" + req.get_header_value("Host") + next : next);
  });
  srv.Get("/deep/inside/page", [](const httplib::Request&, httplib::Response& res) {
    res.status = 301;
    res.set_header("Location", "top.bin");
  });
  srv.Get("/top.bin", [](const httplib::Request&, httplib::Response& res) { res.set_content("root file", "text/plain"); });
  ServerRunner run(srv);
  TempDir dir;

  // /hop/7 takes seven redirects and the landing, eight requests in all, and just fits. /hop/8
  // would need a ninth, so it stops after asking for /hop/1.
  DownloadResult seven = http_download(run.url("/hop/7"), dir.file("seven"), nullptr);
  EXPECT_TRUE(seven.ok) << seven.error;
  EXPECT_EQ(read_file_raw(dir.file("seven")), "landed");

  DownloadResult eight = http_download(run.url("/hop/8"), dir.file("eight"), nullptr);
  EXPECT_FALSE(eight.ok);
  EXPECT_EQ(eight.error, "Too many redirects.");
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(paths.size(), 16u);  // eight requests each
    EXPECT_EQ(paths.back(), "/hop/1");
  }

  DownloadResult relative = http_download(run.url("/deep/inside/page"), dir.file("rel"), nullptr);
  EXPECT_TRUE(relative.ok) << relative.error;
  EXPECT_EQ(read_file_raw(dir.file("rel")), "root file");
}

TEST(HttpDownload, CutTransferAndCancelResumeFromTheFile) {
  ScopedEnv env;
  static const std::string content = file_bytes(200000);
  std::atomic<bool> cut_next{true};
  std::mutex mutex;
  std::vector<std::string> ranges;
  httplib::Server srv;
  srv.Get("/big", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ranges.push_back(req.get_header_value("Range"));
    }
    // exchange hands out true once, so the first request is cut and the later ones run freely.
    bool cut = cut_next.exchange(false);
    // Sends (part of) the asked range, then drops the connection when cut.
    res.set_content_provider(content.size(), "application/octet-stream",
                             [cut](size_t offset, size_t length, httplib::DataSink& sink) {
                               // Pieces hold at most 16384 bytes. From offset 0 the fourth one
                               // ends at 65536, the first end at or past 60000, so a cut transfer
                               // stops there, well short of 200000.
                               size_t n = std::min<size_t>(length, 16384);
                               if (!sink.write(content.data() + offset, n)) return false;
                               return !(cut && offset + n >= 60000);
                             });
  });
  ServerRunner run(srv);
  TempDir dir;
  const std::string target = dir.file("big.bin");

  DownloadResult cut = http_download(run.url("/big"), target, nullptr);
  EXPECT_FALSE(cut.ok);
  EXPECT_EQ(cut.error, "The download was cut off - try again to carry on where it stopped.");
  std::string partial = read_file_raw(target);
  ASSERT_GT(partial.size(), 0u);
  ASSERT_LT(partial.size(), content.size());
  EXPECT_EQ(partial, content.substr(0, partial.size()));

  // Stopped by the progress function after one more piece: no error text.
  size_t calls = 0;
  // The first progress call returns true and the second false, so the transfer is stopped from the
  // client's side.
  DownloadResult stopped = http_download(run.url("/big"), target, [&](uint64_t, uint64_t) { return ++calls < 2; });
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_FALSE(stopped.ok);
  EXPECT_EQ(stopped.error, "");
  std::string after_stop = read_file_raw(target);
  // What arrived before the stop stays in the file, which is why the last download can carry on
  // from a longer start.
  EXPECT_GT(after_stop.size(), partial.size());
  EXPECT_EQ(after_stop, content.substr(0, after_stop.size()));

  DownloadResult rest = http_download(run.url("/big"), target, nullptr);
  EXPECT_TRUE(rest.ok) << rest.error;
  EXPECT_EQ(read_file_raw(target), content);
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0], "");
  // Each resumed request starts at the length the file had when the call before it ended, so no
  // byte is skipped or fetched twice.
  EXPECT_EQ(ranges[1], "bytes=" + std::to_string(partial.size()) + "-");
  EXPECT_EQ(ranges[2], "bytes=" + std::to_string(after_stop.size()) + "-");
}

}  // namespace
