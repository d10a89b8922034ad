// The server client's readers of outside text: the input as a typed or
// stored address (split, normalised and checked for plain HTTP abroad), and as a reply body under several
// statuses, read as an account, generic, error and sync reply, and as the
// replies of the server's info, the sign-in calls, a group call (an
// answer or an error, never both; the token never in an error) and the
// account's status.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/text.h"
#include "net/account_status.h"
#include "net/address.h"
#include "net/server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::string base, path, error;
  if (http_split_url(text, base, path, &error)) {
    if (base.rfind("http://", 0) != 0 && base.rfind("https://", 0) != 0) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  const std::string url = server_normalize_url(text);
  if (!url.empty() && url.find("://") == std::string::npos) std::abort();
  if (server_normalize_url(url) != url) std::abort();
  if (address_is_plain_http_abroad(text) && text_lower(text_trim(text)).rfind("http://", 0) != 0) std::abort();
  if ((address_plain_http_warning(text, true) == nullptr) != !address_is_plain_http_abroad(text)) std::abort();

  SyncRequest request;
  request.changes = {{"decks", {{"id", "d1"}}}};
  for (int status : {0, 200, 204, 401, 404, 500}) {
    HttpResult r;
    r.status = status;
    r.body = text;
    r.error = status == 200 || status == 204 ? "" : "No reply";
    const bool ok_status = status >= 200 && status <= 299;

    const AuthReply auth = server_read_auth_reply(r, " Ana ");
    if (auth.ok != !auth.token.empty() || auth.ok != auth.error.empty()) std::abort();
    if (auth.ok && auth.name.empty()) std::abort();

    const ApiReply api = server_read_json_reply(r);
    if (!api.data.is_object() || api.error.empty() != ok_status) std::abort();
    (void)json_dump(api.data, -1);

    // The account's status as "/api/me" described it: a reply object, emptied
    // by a 401, kept otherwise; its single keys read tolerantly.
    AccountStatus account;
    account.me = {{"google", "kept@example.org"}};
    account_status_take_reply(account.me, api);
    if (!account.me.is_object()) std::abort();
    if (status == 401 && !account.me.empty()) std::abort();
    if (!ok_status && status != 401 && json_get_string(account.me, "google") != "kept@example.org") std::abort();
    (void)account_status_google_on(account);
    (void)account_status_google(account);

    if (!ok_status && server_error_text(r).empty()) std::abort();

    const SyncReply sync = server_read_sync_reply(r, request);
    if (sync.ok != sync.error.empty() || (sync.ok && !ok_status)) std::abort();
    if (sync.ok && sync.sent.size() != 1) std::abort();
    for (const StoreChange& c : sync.changes) (void)json_dump(c.record, -1);

    const std::string token = "tok-5678abcd";
    HttpResult quoted = r;
    quoted.body = "{\"error\": \"bad token " + token + " " + text + "\"}";
    quoted.error = r.error + " " + token;
    const ServerInfo info = server_read_info_reply(r, token);
    if (info.ok != info.error.empty() || (info.ok && !ok_status)) std::abort();
    if (server_read_info_reply(quoted, token).error.find(token) != std::string::npos && text.find(token) == std::string::npos)
      std::abort();

    const GoogleBeginReply begin = server_read_google_begin_reply(r);
    if (begin.ok != begin.error.empty() || (begin.ok && (!ok_status || begin.ticket.size() != 64))) std::abort();
    if (begin.ok && begin.url.rfind("https://accounts.google.com/", 0) != 0) std::abort();
    const GooglePollReply poll = server_read_google_poll_reply(r);
    if (poll.status.empty()) std::abort();
    // No usable reply: "offline" and nothing else, so a waiting sign-in goes on.
    if ((status == 0 || status >= 500) &&
        (poll.status != "offline" || !poll.token.empty() || !poll.name.empty() || !poll.email.empty() ||
         !poll.error.empty()))
      std::abort();

    const ServerReply group = server_read_group_reply(r, token);
    if (group.ok != group.error.empty() || group.ok != group.data.is_object() || (group.ok && !ok_status)) std::abort();
    if (server_read_group_reply(quoted, token).error.find(token) != std::string::npos &&
        text.find(token) == std::string::npos)
      std::abort();
  }
  return 0;
}
