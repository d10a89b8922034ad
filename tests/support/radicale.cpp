#include "support/radicale.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// True when process `pid` holds the socket listening on 127.0.0.1:port. A
// port found free a moment ago may have gone to another test's server
// since, which would answer in this one's place.
bool listens_on(pid_t pid, int port) {
  std::ifstream tcp("/proc/net/tcp");
  std::string line, inode;
  char want[16];
  std::snprintf(want, sizeof want, "0100007F:%04X", port);
  std::getline(tcp, line);  // the heading
  while (std::getline(tcp, line)) {
    std::istringstream in(line);
    // The queue pair and the timer pair are each joined by a colon, so nine words come before the
    // inode.
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    in >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    // State 0A is LISTEN; connections that merely use the same local port are passed over.
    if (local == want && state == "0A") break;
    // Without this the inode of the last row would survive the loop and pass for a match.
    inode.clear();
  }
  if (inode.empty()) return false;
  // An open socket shows up under /proc/<pid>/fd as a link whose text is "socket:[inode]".
  const std::string target = "socket:[" + inode + "]";
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code link_ec;
    // A descriptor closed since the listing gives an empty path, which doesn't match.
    if (std::filesystem::read_symlink(fd.path(), link_ec).string() == target) return true;
  }
  return false;
}

// A port of 127.0.0.1 that was free a moment ago.
int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  // The port stays 0 here, which makes bind() pick a free one; getsockname() then tells which. A
  // failure of either call returns 0.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  // The server has to bind this port itself, so it is given up here, and another process may take
  // it first.
  close(fd);
  return port;
}

// One pass over the input keeps the escapes themselves from being escaped again: "a<b&c" becomes
// "a&lt;b&amp;c". Quotes stay as they are, which suits element text but not attributes.
std::string xml_escape(const std::string& s) {
  std::string out;
  for (const char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

std::string tail(const std::string& s, size_t n) { return s.size() <= n ? s : s.substr(s.size() - n); }

}  // namespace

Radicale::Radicale() {
  write_file_raw(dir_.file("users"), user_ + ":" + password_ + "\n");
  // The packaged server lives beside the system's python, which a python
  // of the user's own earlier on PATH may not see.
  std::string why;
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    // Only a full path can be checked here; the bare name is looked up on PATH by posix_spawnp().
    if (python[0] == '/' && access(python, X_OK) != 0) continue;
    // Each attempt takes a new port, so losing one to another process costs one try.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (start(python, why)) return;
      // A missing module would fail the same way again, so the next python gets its turn.
      if (why.find("No module named radicale") != std::string::npos) break;
    }
  }
  if (why.find("No module named radicale") != std::string::npos)
    error_ = "Radicale isn't installed (python3 -m radicale: no module named radicale); the Debian packages "
             "radicale and python3-caldav are needed (scripts/vd.sh deps installs them).";
  else
    error_ = "Radicale didn't start: " + why;
}

Radicale::~Radicale() { stop(); }

std::string Radicale::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string Radicale::log() const { return read_file_raw(dir_.file("radicale.log")); }

bool Radicale::start(const std::string& python, std::string& why) {
  port_ = free_port();
  if (port_ == 0) {
    why = "no free port on 127.0.0.1";
    return false;
  }
  const std::string config = dir_.file("config");
  // Written anew for each attempt because the port changes. The plain password type matches the
  // "user:password" line the constructor wrote.
  write_file_raw(config, "[server]\nhosts = 127.0.0.1:" + std::to_string(port_) +
                             "\n[auth]\ntype = htpasswd\nhtpasswd_filename = " + dir_.file("users") +
                             "\nhtpasswd_encryption = plain\ndelay = 0\n[rights]\ntype = owner_write\n"
                             "[storage]\nfilesystem_folder = " + dir_.file("storage") +
                             "\n[web]\ntype = none\n[logging]\nlevel = warning\nmask_passwords = True\n");
  const std::string log_file = dir_.file("radicale.log");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Truncating means the log, and the tail quoted in `why`, covers the latest attempt alone.
  posix_spawn_file_actions_addopen(&actions, 1, log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Has to follow the open of 1, so that stderr lands in the same log file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // no test's sockets in the child
  std::vector<std::string> args = {python, "-m", "radicale", "--config", config};
  // These pointers reach into the strings of `args`, which must stay unchanged until the spawn;
  // the list ends with a null pointer.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, python.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp() returns the error number itself rather than setting errno.
  if (rc != 0) {
    why = "couldn't run " + python + ": " + strerror(rc);
    return false;
  }
  pid_ = pid;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    // A child that has ended, for example because it couldn't bind its port, is reaped here.
    // Resetting pid_ keeps stop() from signalling a number the system may reuse.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      why = python + " -m radicale ended at start: " + tail(log(), 2000);
      return false;
    }
    // Ownership of the port is checked first, so a reply from some other server there doesn't
    // count.
    if (listens_on(pid_, port_) && answers()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  why = "no answer on port " + std::to_string(port_) + " within 30 s: " + tail(log(), 2000);
  stop();
  return false;
}

bool Radicale::answers() const {
  httplib::Client cli("127.0.0.1", port_);
  cli.set_connection_timeout(1, 0);
  cli.set_read_timeout(2, 0);
  // Any HTTP reply will do, whatever its status; no login is sent.
  return static_cast<bool>(cli.Options("/"));
}

// Asks with SIGTERM, then uses SIGKILL after 5 seconds. Does nothing when no child is running, so
// the destructor may call it after a failed start.
void Radicale::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  // 0 means the child still runs; its pid or an error ends the loop.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= until) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
}

RadicaleReply Radicale::request(const std::string& method, const std::string& path, const std::string& body,
                                const std::string& content_type, const std::string& depth,
                                const std::string& if_match) const {
  RadicaleReply out;
  httplib::Client cli("127.0.0.1", port_);
  cli.set_connection_timeout(5, 0);
  cli.set_read_timeout(30, 0);
  httplib::Request req;
  req.method = method;
  req.path = path.rfind(base(), 0) == 0 ? path.substr(base().size()) : path;
  req.headers.insert(httplib::make_basic_authentication_header(user_, password_));
  if (!depth.empty()) req.set_header("Depth", depth);
  if (!body.empty()) req.set_header("Content-Type", content_type.empty() ? "application/xml" : content_type);
  if (!if_match.empty()) req.set_header("If-Match", if_match);
  req.body = body;
  httplib::Response res;
  httplib::Error err = httplib::Error::Success;
  // Without a reply the status keeps its 0, which tells this apart from an HTTP error.
  if (!cli.send(req, res, err)) return out;
  out.status = res.status;
  out.body = res.body;
  out.etag = res.get_header_value("ETag");
  out.location = res.get_header_value("Location");
  return out;
}

bool Radicale::make_calendar(const std::string& path, const std::string& displayname, const std::string& color) const {
  std::string props;
  if (!displayname.empty()) props += "<d:displayname>" + xml_escape(displayname) + "</d:displayname>";
  if (!color.empty()) props += "<ic:calendar-color>" + xml_escape(color) + "</ic:calendar-color>";
  // With no properties the body is empty, and request() then sends no Content-Type either.
  const std::string body =
      props.empty() ? std::string()
                    : "<?xml version=\"1.0\" encoding=\"utf-8\"?><c:mkcalendar xmlns:d=\"DAV:\" "
                      "xmlns:c=\"urn:ietf:params:xml:ns:caldav\" xmlns:ic=\"http://apple.com/ns/ical/\">"
                      "<d:set><d:prop>" + props + "</d:prop></d:set></c:mkcalendar>";
  return request("MKCALENDAR", path, body).status == 201;
}

// With an ETag in `if_match` the server should replace the object only if it still has that
// version; an empty one sends no condition.
RadicaleReply Radicale::put(const std::string& path, const std::string& ics, const std::string& if_match) const {
  return request("PUT", path, ics, "text/calendar; charset=utf-8", "", if_match);
}

RadicaleReply Radicale::get(const std::string& path) const { return request("GET", path); }

RadicaleReply Radicale::del(const std::string& path) const { return request("DELETE", path); }
