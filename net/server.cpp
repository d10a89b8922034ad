// The server client: one request per call, the reply read into its record.
#include "net/server.h"

#include <string_view>
#include <utility>

#include "core/text.h"
#include "net/address.h"

namespace {

constexpr const char kJson[] = "application/json";
// Ends with the slash after the host, so a longer host name that merely begins the same way
// doesn't match.
constexpr const char kGoogleSignInPrefix[] = "https://accounts.google.com/";
constexpr const char kNotOurServer[] = "That address doesn't look like a Vardel Dedur server.";
constexpr const char kUnexpected[] = "Unexpected reply from the server.";
constexpr const char kBadToken[] = "The server didn't accept your token.";

// Status 0, meaning that no reply came, is outside the range too, so callers handle it in their
// error branch.
bool is_2xx(int status) { return status >= 200 && status <= 299; }

// Trimmed, without trailing slashes; again while that leaves a blank at the
// end ("host/ /").
std::string clean_address(const std::string& typed) {
  std::string s = typed;
  // `before` starts one above the size to force a first pass; the loop ends when a pass removes
  // nothing. "host/ /" becomes "host/ " in the first pass and "host" in the second, and the third
  // changes nothing.
  for (size_t before = s.size() + 1; s.size() != before;) {
    before = s.size();
    s = text_trim(s);
    while (!s.empty() && s.back() == '/') s.pop_back();
  }
  return s;
}

// A non-empty "error" string of a JSON object body; empty otherwise.
std::string body_error(const json& body) { return body.is_object() ? json_get_string(body, "error") : std::string(); }

// Hosts reached over plain HTTP: this machine, the private networks and
// single-label names; anything else is on the internet and gets HTTPS.
bool is_local_host(std::string_view host) {
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  // Needed before the last test: a bracketed IPv6 address has no dot and would pass for a
  // single-label name.
  if (!host.empty() && host[0] == '[') return false;  // another IPv6 address
  int ip[4];
  if (address_parse_ipv4(host, ip)) {
    return ip[0] == 127 || ip[0] == 10 || (ip[0] == 172 && ip[1] >= 16 && ip[1] <= 31) ||
           (ip[0] == 192 && ip[1] == 168);
  }
  // Dotted IPv4 addresses are already dealt with, so a name without a dot, such as "nas", is local
  // and one with a dot is not.
  return host.find('.') == std::string_view::npos;
}

HttpResult post_json(const std::string& url, const std::vector<HttpHeader>& headers, const json& body,
                     int timeout_s) {
  return http_post(url, headers, json_dump(body, -1), kJson, timeout_s);
}

// For calls where only success matters: posts an empty object and ignores the reply's body. A
// blank address or token gives false without any request, the same answer as a failed one.
bool status_only_call(const std::string& server_url, const std::string& token, const char* path, int timeout_s) {
  const std::string base = clean_address(server_url);
  if (base.empty() || text_trim(token).empty()) return false;
  return is_2xx(http_post(base + path, server_auth_headers(token), "{}", kJson, timeout_s).status);
}

// The token header when there is a token.
std::vector<HttpHeader> optional_auth(const std::string& token) {
  return text_trim(token).empty() ? std::vector<HttpHeader>{} : server_auth_headers(token);
}

}  // namespace

std::string server_normalize_url(const std::string& typed) {
  const std::string s = clean_address(typed);
  if (s.empty()) return s;
  // The lower-case copy serves only the tests; the result keeps the typed spelling. `host` is a
  // view into this copy, which therefore has to outlive it.
  const std::string lower = text_lower(s);
  if (lower.find("://") != std::string::npos) return s;
  std::string_view host = lower;
  if (host[0] == '[') {
    // The host runs through the closing bracket, because the colons inside an IPv6 address would
    // otherwise be taken for the start of a port. Without a closing bracket the whole text is the
    // host.
    host = host.substr(0, host.find(']') == std::string_view::npos ? host.size() : host.find(']') + 1);
  } else {
    host = host.substr(0, host.find_first_of("/:"));
  }
  return (is_local_host(host) ? "http://" : "https://") + s;
}

// The token is trimmed, so a blank or line break pasted along with it doesn't end up in the
// header.
std::vector<HttpHeader> server_auth_headers(const std::string& token) {
  const std::string value = "Bearer " + text_trim(token);
  return {http_header_pair("Authorization", value.c_str())};
}

// Picks the most telling text there is: the transport's error when no reply came, then the
// server's own "error" string, then a fixed text for 401, and last the bare status number.
std::string server_error_text(const HttpResult& result) {
  if (result.status == 0) return result.error;
  std::string text = body_error(json_parse_safe(result.body, 200));
  if (!text.empty()) return text;
  if (result.status == 401) return kBadToken;
  return "Server replied HTTP " + std::to_string(result.status);
}

ServerInfo server_get_info(const std::string& server_url, const std::string& token) {
  return server_read_info_reply(http_get(clean_address(server_url) + "/api/info", optional_auth(token), 20), token);
}

// Separate from the request so that a reply can be read without a network. `ok` is set only after
// both the status and the app name have passed; until then the flags keep their false defaults.
ServerInfo server_read_info_reply(const HttpResult& r, const std::string& token) {
  ServerInfo info;
  if (!is_2xx(r.status)) {
    // The server's error text may repeat the token, so it is masked before it can reach the
    // screen.
    info.error = http_mask_secret(server_error_text(r), text_trim(token));
    return info;
  }
  const json j = json_parse_safe(r.body, 200);
  // A 2xx status alone proves little, since any web server may answer that way; the reply must
  // also name the expected app.
  if (json_get_string(j, "app") != "vizivudader") {
    info.error = kNotOurServer;
    return info;
  }
  info.ok = true;
  info.user = json_get_string(j, "user");
  // A missing flag counts as false. A server that doesn't send "login" is thus treated as having
  // no password login, and the welcome screen then shows its notice and blocks logging in.
  info.registration = json_get_bool(j, "registration", false);
  info.invite_required = json_get_bool(j, "invite_required", false);
  info.login = json_get_bool(j, "login", false);
  info.ai = json_get_bool(j, "ai", false);
  info.google = json_get_bool(j, "google", false);
  info.version = json_get_string(j, "version");
  return info;
}

bool server_ping(const std::string& server_url, const std::string& token) {
  return status_only_call(server_url, token, "/api/ping", 15);
}

bool server_logout(const std::string& server_url, const std::string& token) {
  return status_only_call(server_url, token, "/api/logout", 10);
}

// Shared by register, login and the Google finish, so all three judge success alike: a 2xx status
// and a non-empty token.
AuthReply server_read_auth_reply(const HttpResult& result, const std::string& typed_name) {
  AuthReply a;
  if (!is_2xx(result.status)) {
    // Here 404 means that the route doesn't exist on this server; server_register replaces this
    // text with its own.
    a.error = result.status == 404 ? "This server is too old for logins - update vizivudader-server, or use a token."
                                   : server_error_text(result);
    return a;
  }
  const std::string typed = text_trim(typed_name);
  const json j = json_parse_safe(result.body, 200);
  if (!j.is_discarded()) {
    a.token = json_get_string(j, "token");
    a.name = json_get_string(j, "name", typed);
  }
  // Covers a body that couldn't be parsed and a name sent as an empty string, which the default
  // above doesn't catch.
  if (a.name.empty()) a.name = typed;
  a.ok = !a.token.empty();
  if (!a.ok) a.error = kUnexpected;
  return a;
}

AuthReply server_register(const std::string& server_url, const std::string& name, const std::string& invite,
                          const std::string& password, bool adult, const std::string& device) {
  json body = {{"name", text_trim(name)}, {"invite", text_trim(invite)}, {"adult", adult}};
  // The password goes out exactly as typed, since blanks may be part of it, while name and invite
  // are trimmed. Empty password and device values are left out of the body altogether.
  if (!password.empty()) body["password"] = password;
  if (!device.empty()) body["device"] = device;
  const HttpResult r = post_json(clean_address(server_url) + "/api/register", {}, body, 20);
  AuthReply a = server_read_auth_reply(r, name);
  // Registering may be the first contact with an address, so a 404 is more likely a wrong address
  // than an old server.
  if (!a.ok && r.status == 404) a.error = kNotOurServer;
  return a;
}

AuthReply server_login(const std::string& server_url, const std::string& name, const std::string& password) {
  const json body = {{"name", text_trim(name)}, {"password", password}};
  return server_read_auth_reply(post_json(clean_address(server_url) + "/api/login", {}, body, 30), name);
}

GoogleBeginReply server_google_begin(const std::string& server_url, const std::string& token,
                                     const std::string& mode) {
  return server_read_google_begin_reply(
      post_json(clean_address(server_url) + "/api/google/begin", optional_auth(token), {{"mode", mode}}, 20));
}

GoogleBeginReply server_read_google_begin_reply(const HttpResult& r) {
  GoogleBeginReply g;
  if (!is_2xx(r.status)) {
    g.error = server_error_text(r);
    return g;
  }
  const json j = json_parse_safe(r.body, 200);
  g.url = json_get_string(j, "url");
  g.ticket = json_get_string(j, "ticket");
  // rfind with position 0 tests only the start of the string. Both the Google prefix and a ticket
  // of exactly 64 characters are required, so a reply with an unexpected page address is refused.
  g.ok = g.url.rfind(kGoogleSignInPrefix, 0) == 0 && g.ticket.size() == 64;
  if (!g.ok) g.error = kUnexpected;
  return g;
}

GooglePollReply server_google_poll(const std::string& server_url, const std::string& ticket) {
  return server_read_google_poll_reply(
      post_json(clean_address(server_url) + "/api/google/poll", {}, {{"ticket", ticket}}, 15));
}

GooglePollReply server_read_google_poll_reply(const HttpResult& r) {
  GooglePollReply p;
  const json j = json_parse_safe(r.body, 200);
  // No reply, a 5xx status and a body that isn't a JSON object all read as "offline", apart from
  // the answers in which the server states a status.
  if (r.status == 0 || r.status >= 500 || !j.is_object()) {
    p.status = "offline";
    return p;
  }
  p.status = json_get_string(j, "status");
  p.token = json_get_string(j, "token");
  p.name = json_get_string(j, "name");
  p.email = json_get_string(j, "email");
  p.error = json_get_string(j, "error");
  // An object without a status, such as a 4xx reply holding only an error, becomes "error" with
  // the best text available, so p.status is never empty.
  if (p.status.empty()) {
    p.status = "error";
    p.error = server_error_text(r);
  }
  return p;
}

AuthReply server_google_finish(const std::string& server_url, const std::string& ticket, const std::string& name,
                               bool adult, const std::string& device) {
  json body = {{"ticket", ticket}, {"name", text_trim(name)}, {"adult", adult}};
  if (!device.empty()) body["device"] = device;
  return server_read_auth_reply(post_json(clean_address(server_url) + "/api/google/finish", {}, body, 20), name);
}

SyncReply server_read_sync_reply(const HttpResult& result, const SyncRequest& request) {
  SyncReply reply;
  reply.status = result.status;
  if (!is_2xx(result.status)) {
    reply.error = server_error_text(result);
    return reply;
  }
  // Taken as a sync only with a cursor that is a whole number from 0 and,
  // when there are changes, a list of them: anything else would clear the
  // sent records from the dirty set for a server that never took them.
  json j = json_parse_safe(result.body, 200);
  // Iterators are looked up only in an object; for anything else both are set to end() and
  // cursor_ok turns out false.
  const auto cursor = j.is_object() ? j.find("cursor") : j.end();
  const auto changes = j.is_object() ? j.find("changes") : j.end();
  // A cursor of 7 or 0 passes; -1, 7.0 and "7" are refused. The sign is tested only for signed
  // values, so a large unsigned one isn't converted to int64_t for the test.
  const bool cursor_ok = j.is_object() && cursor != j.end() && cursor->is_number_integer() &&
                         (cursor->is_number_unsigned() || cursor->get<int64_t>() >= 0);
  if (!cursor_ok || (changes != j.end() && !changes->is_array())) {
    reply.error = kUnexpected;
    return reply;
  }
  reply.cursor = json_get_int64(j, "cursor", 0);
  // A missing "changes" is valid and means that the server has nothing new.
  if (changes != j.end()) {
    for (json& change : *changes) {
      // One malformed entry is skipped and the rest are still taken.
      if (!change.is_object()) continue;
      auto rec = change.find("rec");
      if (rec == change.end()) continue;
      // The record is moved out of the parsed reply to avoid a deep copy; `j` is read afterwards
      // only for "reset", which this doesn't touch.
      reply.changes.push_back({json_get_string(change, "col"), std::move(*rec)});
    }
  }
  // Hands back what was sent, so that the caller can clear just these records from the dirty set
  // and not ones changed meanwhile.
  reply.sent = request.changes;
  reply.reset = json_get_bool(j, "reset", false);
  reply.ok = true;
  return reply;
}

// Sends the local changes with the cursor in one exchange. Without an address or token no request
// is made, and the reply keeps status 0 with a text for the user.
SyncReply server_sync(const SyncRequest& request) {
  const std::string base = clean_address(request.server_url);
  if (base.empty() || text_trim(request.token).empty()) {
    SyncReply reply;
    reply.error = "Set the server address and token in Settings.";
    return reply;
  }
  // Written record by record: a whole store's changes are not copied into
  // one more JSON tree first.
  std::string body = "{\"changes\":[";
  for (size_t i = 0; i < request.changes.size(); ++i) {
    if (i > 0) body += ',';
    body += "{\"col\":";
    // Dumped as a JSON string so that quotes and special characters in the name are escaped; the
    // surrounding text is joined by hand.
    body += json_dump(json(request.changes[i].collection), -1);
    body += ",\"rec\":";
    body += json_dump(request.changes[i].record, -1);
    body += '}';
  }
  body += "],\"cursor\":" + std::to_string(request.cursor) + "}";
  const HttpResult r = http_post(base + "/api/sync", server_auth_headers(request.token), body, kJson, 60,
                                 HttpOptions{request.deadline_s});
  SyncReply reply = server_read_sync_reply(r, request);
  // Done here because server_read_sync_reply leaves the server's error text as it came.
  reply.error = http_mask_secret(std::move(reply.error), text_trim(request.token));
  return reply;
}

ServerReply server_group_call(const std::string& server_url, const std::string& token, const std::string& path,
                              const json& body, int timeout_s) {
  ServerReply reply;
  if (clean_address(server_url).empty() || text_trim(token).empty()) {
    reply.error = "Connect to your Vardel Dedur server first (Settings > Your account).";
    return reply;
  }
  return server_read_group_reply(
      post_json(server_normalize_url(server_url) + "/api/" + path, server_auth_headers(token), body, timeout_s),
      token);
}

// Only a 2xx status with a JSON object is a success. On failure the server's own words come first;
// the fixed texts for 404, 401 and other statuses serve when it gave none.
ServerReply server_read_group_reply(const HttpResult& r, const std::string& token) {
  ServerReply reply;
  json j = json_parse_safe(r.body, 200);
  if (is_2xx(r.status) && j.is_object()) {
    reply.ok = true;
    reply.data = std::move(j);
    return reply;
  }
  if (r.status == 0) {
    reply.error = "Couldn't reach the server: " + http_mask_secret(r.error, text_trim(token));
    return reply;
  }
  // A server may quote the token it refused.
  if (!is_2xx(r.status)) reply.error = http_mask_secret(body_error(j), text_trim(token));
  if (!reply.error.empty()) return reply;
  if (r.status == 404) {
    reply.error = "Your server doesn't know about study groups yet - update and restart it.";
  } else if (r.status == 401) {
    reply.error = kBadToken;
  } else {
    reply.error = "Server replied HTTP " + std::to_string(r.status);
  }
  return reply;
}

// Unlike the group reply, this keeps the status and the raw body in every case, for callers that
// need more than the error text.
ApiReply server_read_json_reply(const HttpResult& result) {
  ApiReply reply;
  reply.status = result.status;
  reply.body = result.body;
  json j = json_parse_safe(result.body, 200);
  // Otherwise `data` stays the empty object it starts as, so fields can be looked up in it even
  // after a failure.
  if (j.is_object()) reply.data = std::move(j);
  if (result.status == 0) {
    reply.error = result.error.empty() ? "The server couldn't be reached." : result.error;
  } else if (!is_2xx(result.status)) {
    reply.error = json_get_string(reply.data, "error");
    if (reply.error.empty()) reply.error = "The server said no (" + std::to_string(result.status) + ").";
  }
  return reply;
}

ApiReply server_get_json(const std::string& server_url, const std::string& token, const std::string& path,
                         int timeout_s) {
  return server_read_json_reply(http_get(clean_address(server_url) + path, server_auth_headers(token), timeout_s));
}

ApiReply server_post_json(const std::string& server_url, const std::string& token, const std::string& path,
                          const json& body, int timeout_s) {
  return server_read_json_reply(
      post_json(clean_address(server_url) + path, server_auth_headers(token), body, timeout_s));
}
