// The client of the student's own server: one HTTP exchange per operation,
// its JSON reply read into a plain record with a text for the student.
// Every call blocks, keeps no state and may run on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "core/store.h"
#include "net/http.h"

struct ServerInfo {
  bool ok = false;
  std::string error;
  std::string user;
  bool registration = false, invite_required = false, login = false, ai = false, google = false;
  std::string version;
};

struct AuthReply {
  bool ok = false;  // exactly when a non-empty token came back
  std::string error;
  std::string token;  // secret
  std::string name;
};

struct GoogleBeginReply {
  bool ok = false;
  std::string url, ticket, error;
};

struct GooglePollReply {
  std::string status;  // the server's word, or "offline" / "error"
  std::string token, name, email, error;
};

struct SyncRequest {
  std::string server_url;
  std::string token;  // secret
  int64_t cursor = 0;
  std::vector<StoreChange> changes;  // tombstones included
  int deadline_s = 120;  // the whole exchange; then the run fails
};

struct SyncReply {
  bool ok = false;
  int status = 0;  // the reply's HTTP status; 0: none came
  std::string error;
  int64_t cursor = 0;
  std::vector<StoreChange> changes;
  std::vector<StoreChange> sent;  // the request's changes
  bool reset = false;
};

struct ServerReply {
  bool ok = false;
  json data;  // the reply object; null when not ok
  std::string error;
};

struct ApiReply {
  int status = 0;
  json data = json::object();
  std::string body;
  std::string error;
};

// What the student typed, as a server address with its scheme.
std::string server_normalize_url(const std::string& typed);

ServerInfo server_get_info(const std::string& server_url, const std::string& token);
bool server_ping(const std::string& server_url, const std::string& token);
AuthReply server_register(const std::string& server_url, const std::string& name, const std::string& invite,
                          const std::string& password, bool adult, const std::string& device);
AuthReply server_login(const std::string& server_url, const std::string& name, const std::string& password);
GoogleBeginReply server_google_begin(const std::string& server_url, const std::string& token,
                                     const std::string& mode);
GooglePollReply server_google_poll(const std::string& server_url, const std::string& ticket);
AuthReply server_google_finish(const std::string& server_url, const std::string& ticket, const std::string& name,
                               bool adult, const std::string& device);
bool server_logout(const std::string& server_url, const std::string& token);
SyncReply server_sync(const SyncRequest& request);
// The reply of a sync exchange, read as server_sync reads it.
SyncReply server_read_sync_reply(const HttpResult& result, const SyncRequest& request);
// path without the leading "/api/".
ServerReply server_group_call(const std::string& server_url, const std::string& token, const std::string& path,
                              const json& body, int timeout_s);
// path as given, starting with "/api/".
ApiReply server_get_json(const std::string& server_url, const std::string& token, const std::string& path,
                         int timeout_s);
ApiReply server_post_json(const std::string& server_url, const std::string& token, const std::string& path,
                          const json& body, int timeout_s);

std::string server_error_text(const HttpResult& result);
// The replies of those calls, read without a socket. A token given is masked
// in the error texts (http_mask_secret).
ServerInfo server_read_info_reply(const HttpResult& result, const std::string& token);
GoogleBeginReply server_read_google_begin_reply(const HttpResult& result);
GooglePollReply server_read_google_poll_reply(const HttpResult& result);
ServerReply server_read_group_reply(const HttpResult& result, const std::string& token);
AuthReply server_read_auth_reply(const HttpResult& result, const std::string& typed_name);
ApiReply server_read_json_reply(const HttpResult& result);
std::vector<HttpHeader> server_auth_headers(const std::string& token);

// SHA-256 (OpenSSL's) of the bytes: the 32-byte digest, and 64 lower-case
// hex digits.
std::string sha256_digest(const std::string& bytes);
std::string sha256_hex(const std::string& bytes);
