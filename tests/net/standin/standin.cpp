// The stand-in server: one httplib server, one mutex over the accounts.
#include "net/standin/standin.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/base64.h"
#include "core/json_util.h"
#include "core/store.h"
#include "core/text.h"
#include "core/timeid.h"
#include "net/standin/standin_groups.h"

namespace {

// The count isn't stored with an account. Registering, login and the password change all hash
// through password_hash, so they stay in step when it changes. The rounds cost time on purpose,
// which is why the routes hash without holding the mutex.
constexpr int kPbkdf2Rounds = 100000;

// A stored record with the account's sequence number at its last real change. A device receives it
// when its cursor lies below `seq`.
struct Entry {
  int64_t seq = 0;
  json rec;
};

// What the server knows of one account; the name is the key in `accounts`. An account made through
// Google has empty `salt` and `hash`, which login takes as having no password.
struct Account {
  std::string salt, hash;  // PBKDF2-HMAC-SHA256 of the password
  int64_t created_at = 0;
  json profile;  // null until one is stored
  // Sequence numbers only grow. Records stored before `base` were lost
  // (standin_forget_records): a device whose cursor lies before it, or above
  // the last number, syncs again from scratch.
  int64_t seq = 0, base = 0;
  std::map<std::pair<std::string, std::string>, Entry> records;  // (collection, id)
  std::string google;  // the linked Google address; empty when none
};

// One Google sign-in begun on the stand-in; its answer is set by the test.
struct GoogleTicket {
  bool link = false;
  std::string account;  // link mode: the account it was begun for
  StandinGoogleAnswer answer;
  std::string token;  // made on the first "done" answer
};

// Gives two characters for each byte, high half first: 0xa7 becomes "a7", and 32 bytes make a
// token of 64 characters. The program ends if there is no good randomness, so a guessable token is
// never handed out.
std::string random_hex(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) std::abort();
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Returns 32 raw bytes and not text. They may contain zeros, so the string is built with its
// length. The salt goes in as its hex characters, without being decoded.
std::string password_hash(const std::string& password, const std::string& salt) {
  unsigned char out[32];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        kPbkdf2Rounds, EVP_sha256(), sizeof out, out) != 1) {
    std::abort();
  }
  return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

// CRYPTO_memcmp takes the same time wherever the bytes differ, but it needs equal lengths, so the
// sizes are compared first.
bool same_bytes(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// A body that doesn't parse, or isn't an object, counts as {}. The routes then see missing fields
// and answer with their own errors.
json body_object(const httplib::Request& req) {
  json body = json_parse_safe(req.body);
  return body.is_object() ? body : json::object();
}

void reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(json_dump(body, -1), "application/json");
}

void reply_error(httplib::Response& res, int status, const char* text) { reply(res, status, {{"error", text}}); }

// Empty when the header is missing or has another scheme. An empty token finds no account, because
// `tokens` only holds what new_token made.
std::string bearer_token(const httplib::Request& req) {
  const std::string header = req.get_header_value("Authorization");
  return header.rfind("Bearer ", 0) == 0 ? text_trim(header.substr(7)) : std::string();
}

// A mono 16-bit WAV file of those samples.
std::string wav_bytes(const std::vector<int16_t>& samples, uint32_t rate) {
  std::string out;
  // Writes the low byte first, as WAV wants it: 22050 is 0x5622 and goes out as 22 56 00 00 in
  // four bytes.
  const auto put = [&out](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  out += "RIFF";
  // The size of all that follows this field: the 44-byte header less its first 8 bytes, plus the
  // samples. For 2206 samples that is 4412 + 36 = 4448.
  put(data + 36, 4);
  out += "WAVEfmt ";
  put(16, 4);
  // Format 1 is plain PCM. The next field, also 1, is the number of channels.
  put(1, 2);
  put(1, 2);
  put(rate, 4);
  // Bytes per second, then bytes per sample frame and bits per sample. All three follow from one
  // channel of 16 bits and must change together.
  put(rate * 2, 4);
  put(2, 2);
  put(16, 2);
  out += "data";
  put(data, 4);
  // The cast to uint16_t keeps a negative sample's bit pattern when it is widened for put().
  for (const int16_t s : samples) put(static_cast<uint16_t>(s), 2);
  return out;
}

}  // namespace

struct StandinServer {
  std::mutex mutex;
  std::condition_variable mode_changed;
  StandinMode mode = StandinMode::answer;
  bool stopping = false;
  std::map<std::string, Account> accounts;  // by name
  std::map<std::string, std::string> tokens;  // token -> account name
  bool google_on = false;
  bool silent_voices = false;  // "/api/ai/tts" answers with a WAV of no samples
  int voices_delay_ms = 0;     // and this long after the request
  std::map<std::string, GoogleTicket> google_tickets;
  // The map is sorted by the random ticket text, so the order of creation is kept apart. Finished
  // tickets stay in this list and are filtered out when it is read.
  std::vector<std::string> google_order;  // tickets, oldest first
  StandinGroups groups;                   // study groups, their chat and set exams

  std::unique_ptr<httplib::Server> http;
  // It must be joined before this struct goes, since destroying a running std::thread ends the
  // program. ~Standin sees to that.
  std::thread listener;

  // The name of the account the request's token belongs to; null when none.
  // Call this and the next with the mutex held.
  const std::string* token_owner(const httplib::Request& req) {
    // The pointer leads into the map: use it only while the mutex is held and the token isn't
    // erased.
    auto t = tokens.find(bearer_token(req));
    return t == tokens.end() ? nullptr : &t->second;
  }

  // The token's account; null, with a 401 written, when there is none.
  Account* authorised(const httplib::Request& req, httplib::Response& res) {
    const std::string* name = token_owner(req);
    if (!name) reply_error(res, 401, "Unknown or expired token.");
    // at() finds the account, because a token is only made for an existing one and accounts are
    // never removed.
    return name ? &accounts.at(*name) : nullptr;
  }

  // Earlier tokens of the account stay valid, so several devices can be signed in at once. Call it
  // with the mutex held.
  std::string new_token(const std::string& name) {
    std::string token = random_hex(32);
    tokens[token] = name;
    return token;
  }

  // One sync round: judge the cursor, merge what the device pushed, then send back each record
  // numbered above the cursor. That includes the device's own pushes, in merged form. The caller
  // holds the mutex for the whole round, so no other device's change slips in between.
  void sync(Account& acc, const json& body, httplib::Response& res) {
    const int64_t cursor = json_get_int64(body, "cursor", 0);
    // This has to be settled before the pushes raise `seq`. With seq 3 and cursor 4, one pushed
    // record would lift seq to 4 and hide that the cursor was out of range. Cursor 0 is a device
    // that starts afresh and needs no reset, and a cursor equal to `base` is still good.
    const bool reset = cursor > 0 && (cursor < acc.base || cursor > acc.seq);
    const auto changes = body.find("changes");
    if (changes != body.end() && changes->is_array()) {
      for (const json& change : *changes) {
        const std::string col = json_get_string(change, "col");
        const auto rec = change.is_object() ? change.find("rec") : change.end();
        // A change without a collection, a record or an id is passed over, and the others still
        // count.
        if (col.empty() || rec == change.end() || json_get_string(*rec, "id").empty()) continue;
        // Finds the stored entry or makes a blank one, which the lines below then fill.
        auto [it, is_new] = acc.records.try_emplace({col, json_get_string(*rec, "id")});
        json merged = is_new ? *rec : record_merge(it->second.rec, *rec);
        // A new number is given only when the merge changed something. Otherwise a repeated or
        // outdated push would send the same record to every device again.
        if (is_new || merged != it->second.rec) it->second = {++acc.seq, std::move(merged)};
      }
    }
    // After a reset the device gets all the server has, whatever its cursor was.
    const int64_t from = reset ? 0 : cursor;
    // Pointers into `records`, to avoid copying. They hold because the map isn't changed again
    // before the reply.
    std::vector<const std::pair<const std::pair<std::string, std::string>, Entry>*> newer;
    for (const auto& r : acc.records) {
      if (r.second.seq > from) newer.push_back(&r);
    }
    // The map is ordered by collection and id, so the records are sorted here to go out in the
    // order they last changed.
    std::sort(newer.begin(), newer.end(), [](auto* a, auto* b) { return a->second.seq < b->second.seq; });
    json out = json::array();
    for (auto* r : newer) out.push_back({{"col", r->first.first}, {"rec", r->second.rec}});
    reply(res, 200, {{"cursor", acc.seq}, {"changes", std::move(out)}, {"reset", reset}});
  }

  // httplib tries the routes in the order they were added, so the catch-all for "/api/" must stay
  // last. The handlers keep `this`, so the struct must outlive the server.
  void routes(httplib::Server& svr) {
    // Runs before every route, the "/standin/" control paths included. In the fail and silent
    // modes those can't be used either, and the mode has to be changed with standin_set_mode.
    svr.set_pre_routing_handler([this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex);
      // The wait releases the mutex, so other threads can still change the mode. Checking
      // `stopping` lets held requests end when the server stops. The lock is gone once this
      // handler returns, and the route then takes its own.
      mode_changed.wait(lock, [&] { return mode != StandinMode::silent || stopping; });
      if (stopping) {
        res.status = 503;
        return httplib::Server::HandlerResponse::Handled;
      }
      if (mode == StandinMode::fail) {
        res.status = 500;
        res.set_content("Internal Server Error", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });

    svr.Get("/api/info", [this](const httplib::Request& req, httplib::Response& res) {
      json info = {{"app", "vizivudader"}, {"version", "standin"}, {"registration", true},
                   {"invite_required", false}, {"login", true}, {"ai", false}};
      std::lock_guard lock(mutex);
      info["google"] = google_on;
      // An unknown token gives the same answer as none: no "user" and no 401.
      if (const std::string* name = token_owner(req)) info["user"] = *name;
      reply(res, 200, info);
    });

    svr.Post("/api/register", [this](const httplib::Request& req, httplib::Response& res) {
      const json body = body_object(req);
      const std::string name = text_trim(json_get_string(body, "name"));
      const std::string password = json_get_string(body, "password");
      if (name.empty() || password.empty()) return reply_error(res, 400, "Choose a name and a password.");
      Account acc;
      acc.salt = random_hex(16);
      // Hashed before the mutex is taken, so other requests don't wait for it.
      acc.hash = password_hash(password, acc.salt);
      acc.created_at = time_now_ms();
      std::lock_guard lock(mutex);
      // The check and the insert are one step under the mutex. If two requests register the same
      // name together, both hash but only one gets the account, and the other gets 409.
      if (!accounts.try_emplace(name, std::move(acc)).second) return reply_error(res, 409, "That name is taken.");
      reply(res, 200, {{"token", new_token(name)}, {"name", name}});
    });

    svr.Post("/api/login", [this](const httplib::Request& req, httplib::Response& res) {
      const json body = body_object(req);
      const std::string name = text_trim(json_get_string(body, "name"));
      // Copies, so that the slow hash below can run after the mutex is released.
      std::string salt, hash;
      {
        std::lock_guard lock(mutex);
        if (auto a = accounts.find(name); a != accounts.end()) {
          salt = a->second.salt;
          hash = a->second.hash;
        }
      }
      // `hash` is empty for an unknown name and for an account without a password. Both get the
      // same answer as a wrong password.
      if (hash.empty() || !same_bytes(password_hash(json_get_string(body, "password"), salt), hash)) {
        return reply_error(res, 401, "Wrong name or password.");
      }
      std::lock_guard lock(mutex);
      reply(res, 200, {{"token", new_token(name)}, {"name", name}});
    });

    svr.Post("/api/logout", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      if (!authorised(req, res)) return;
      tokens.erase(bearer_token(req));
      reply(res, 200, json::object());
    });

    svr.Post("/api/ping", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      if (authorised(req, res)) reply(res, 200, json::object());
    });

    svr.Post("/api/sync", [this](const httplib::Request& req, httplib::Response& res) {
      const json body = body_object(req);
      std::lock_guard lock(mutex);
      if (Account* acc = authorised(req, res)) sync(*acc, body, res);
    });

    svr.Get("/api/me", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      Account* acc = authorised(req, res);
      if (!acc) return;
      // token_owner can't return null here: authorised found the same token under this lock.
      json me = {{"name", *token_owner(req)}, {"created_at", acc->created_at}, {"google_on", google_on},
                 {"google", acc->google}};
      if (!acc->profile.is_null()) me["profile"] = acc->profile;
      reply(res, 200, me);
    });

    svr.Get("/api/me/profile", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      if (Account* acc = authorised(req, res)) reply(res, 200, acc->profile.is_null() ? json::object() : acc->profile);
    });

    svr.Post("/api/me/profile", [this](const httplib::Request& req, httplib::Response& res) {
      // Parsed directly and not with body_object, which would turn a bad body into {} and wipe the
      // stored profile.
      json body = json_parse_safe(req.body);
      std::lock_guard lock(mutex);
      Account* acc = authorised(req, res);
      if (!acc) return;
      if (!body.is_object()) return reply_error(res, 400, "The profile must be a JSON object.");
      // Replaces the whole profile. Keys missing from the new one are gone.
      acc->profile = std::move(body);
      reply(res, 200, acc->profile);
    });

    // The password change: the token's account gets the new password.
    svr.Post("/api/me/password", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string password = json_get_string(body_object(req), "password");
      {
        std::lock_guard lock(mutex);
        // Refuses an unknown token before the length check and before any hashing is done.
        if (!authorised(req, res)) return;
      }
      if (password.size() < 8 || password.size() > 200) {
        return reply_error(res, 400, "Passwords are 8 to 200 characters.");
      }
      const std::string salt = random_hex(16);
      const std::string hash = password_hash(password, salt);
      std::lock_guard lock(mutex);
      // The token is looked up again, because it may have been signed out while the hash ran
      // without the mutex. The account's tokens all stay valid after the change.
      const std::string* name = token_owner(req);
      if (!name) return reply_error(res, 401, "Unknown or expired token.");
      Account& acc = accounts.at(*name);
      acc.salt = salt;
      acc.hash = hash;
      reply(res, 200, json::object());
    });

    // Must come before the catch-all below, which would otherwise take the "/api/google/" paths.
    google_routes(svr);

    // The AI voices, made up: a WAV at 22050 Hz with a tenth of a second per
    // line, each sample the line's speaker's place among "voices" (1, 2 ...;
    // 0 when not there) times 1000, and one last sample of the "style"'s
    // length in bytes.
    svr.Post("/api/ai/tts", [this](const httplib::Request& req, httplib::Response& res) {
      const json body = body_object(req);
      {
        std::lock_guard lock(mutex);
        if (!authorised(req, res)) return;
      }
      const auto lines = body.find("lines");
      if (lines == body.end() || !lines->is_array() || lines->empty())
        return reply_error(res, 400, "Nothing to say.");
      const auto voices = body.find("voices");
      std::vector<int16_t> samples;
      for (const json& line : *lines) {
        const std::string who = json_get_string(line, "who");
        int16_t place = 0;
        if (voices != body.end() && voices->is_array()) {
          // Stops at the first voice with that speaker, since `place` is then no longer 0.
          for (size_t i = 0; i < voices->size() && place == 0; ++i)
            if (json_get_string(voices->at(i), "speaker") == who) place = static_cast<int16_t>(i + 1);
        }
        // 2205 samples are a tenth of a second at 22050 Hz. A line by the second voice gives 2205
        // samples of 2000.
        samples.insert(samples.end(), 2205, static_cast<int16_t>(place * 1000));
      }
      samples.push_back(static_cast<int16_t>(json_get_string(body, "style").size()));
      bool silent = false;
      int delay_ms = 0;
      {
        // The settings are copied so that the wait below runs without the mutex and other requests
        // go on meanwhile.
        std::lock_guard lock(mutex);
        silent = silent_voices;
        delay_ms = voices_delay_ms;
      }
      // Drops the sample for the style as well, which leaves a bare WAV header with a data size of
      // 0.
      if (silent) samples.clear();
      if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      reply(res, 200, {{"audio", base64_encode(wav_bytes(samples, 22050))}});
    });

    // Takes the POST paths under "/api/" that no earlier route matched. The part after "/api/" is
    // the path, so "/api/notes/echo" gives "notes/echo".
    svr.Post(R"(/api/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      json body = json_parse_safe(req.body);
      // A body that didn't parse is echoed as null, since a discarded value isn't valid JSON.
      if (body.is_discarded()) body = nullptr;
      std::lock_guard lock(mutex);
      if (!authorised(req, res)) return;
      const std::string path = req.matches[1].str();
      StandinReply out;
      const json args = body.is_object() ? body : json::object();
      // The second call is made only when the first returns false. When neither takes the path,
      // the request is echoed below with its body as sent, even if that isn't an object.
      if (standin_groups_call(groups, *token_owner(req), path, args, out) ||
          standin_groups_exam_call(groups, *token_owner(req), path, args, out)) {
        return reply(res, out.status, out.body);
      }
      reply(res, 200, {{"path", path}, {"body", std::move(body)}});
    });
  }

  // Google sign-in. The Google side never happens: a test (or POST
  // "/standin/google") sets what the poll of a ticket answers.
  void set_google_answer(const std::string& ticket, const StandinGoogleAnswer& answer) {
    // An empty `ticket` means all tickets still pending, so answered ones keep their answer. A
    // given ticket is changed whatever its state. For a sign-in begun in link mode, "linked"
    // writes the address to the account at once, without waiting for a poll. Call it with the
    // mutex held.
    for (auto& [id, t] : google_tickets) {
      if (ticket.empty() ? t.answer.status != "pending" : id != ticket) continue;
      t.answer = answer;
      if (answer.status != "linked" || !t.link) continue;
      if (auto a = accounts.find(t.account); a != accounts.end()) a->second.google = answer.email;
    }
  }

  void google_routes(httplib::Server& svr) {
    svr.Post("/api/google/begin", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string mode = json_get_string(body_object(req), "mode");
      std::lock_guard lock(mutex);
      if (!google_on) return reply_error(res, 404, "Google sign-in is not turned on on this server.");
      if (mode != "login" && mode != "link") return reply_error(res, 400, "Unknown sign-in mode.");
      GoogleTicket t;
      t.link = mode == "link";
      // Linking needs a signed-in account, which is noted on the ticket. A login has none yet.
      if (t.link) {
        const std::string* name = token_owner(req);
        if (!name) return reply_error(res, 401, "Unknown or expired token.");
        t.account = *name;
      }
      const std::string ticket = random_hex(32);
      google_tickets.emplace(ticket, std::move(t));
      google_order.push_back(ticket);
      reply(res, 200, {{"ticket", ticket},
                       {"url", "https://accounts.google.com/o/oauth2/v2/auth?client_id=standin&state=" + ticket}});
    });

    svr.Post("/api/google/poll", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string ticket = json_get_string(body_object(req), "ticket");
      std::lock_guard lock(mutex);
      auto it = google_tickets.find(ticket);
      // The answer carries a "status" too, so it has the same shape as other polls that end in an
      // error.
      if (it == google_tickets.end()) {
        return reply(res, 404, {{"status", "error"}, {"error", "This sign-in is unknown or has ended."}});
      }
      GoogleTicket& t = it->second;
      const StandinGoogleAnswer& a = t.answer;
      json out = {{"status", a.status}};
      // A poll leaves the ticket in place and can be repeated. The token is kept on the ticket, so
      // each later "done" poll returns the same one. Without a name, "done" returns only the
      // status.
      if (a.status == "done" && !a.name.empty()) {
        // A Google-made account has no password.
        if (accounts.find(a.name) == accounts.end()) accounts[a.name].created_at = time_now_ms();
        if (t.token.empty()) t.token = new_token(a.name);
        out["token"] = t.token;
        out["name"] = a.name;
      } else if (a.status == "signup" || a.status == "linked") {
        out["email"] = a.email;
      } else if (a.status == "error") {
        out["error"] = a.error;
      }
      reply(res, 200, out);
    });

    svr.Post("/api/google/finish", [this](const httplib::Request& req, httplib::Response& res) {
      const json body = body_object(req);
      const std::string ticket = json_get_string(body, "ticket");
      const std::string name = text_trim(json_get_string(body, "name"));
      std::lock_guard lock(mutex);
      auto it = google_tickets.find(ticket);
      // Only a ticket whose answer is "signup" can be finished, and only once, as success erases
      // it.
      if (it == google_tickets.end() || it->second.answer.status != "signup") {
        return reply_error(res, 400, "This sign-in is unknown or has ended.");
      }
      // An empty or taken name leaves the ticket alone, so the student can choose another.
      if (name.empty()) return reply_error(res, 400, "Choose a name.");
      Account acc;
      acc.created_at = time_now_ms();
      // Copied now, because the ticket is erased below.
      acc.google = it->second.answer.email;
      if (!accounts.try_emplace(name, std::move(acc)).second) return reply_error(res, 409, "That name is taken.");
      google_tickets.erase(it);
      reply(res, 200, {{"token", new_token(name)}, {"name", name}});
    });

    // The stand-in's own control path: {"ticket"?, "status", "email", "name", "error"}.
    svr.Post("/standin/google", [this](const httplib::Request& req, httplib::Response& res) {
      const json body = body_object(req);
      StandinGoogleAnswer a;
      a.status = json_get_string(body, "status", "pending");
      a.email = json_get_string(body, "email");
      a.name = json_get_string(body, "name");
      a.error = json_get_string(body, "error");
      std::lock_guard lock(mutex);
      // Without a "ticket" in the body this answers all pending ones.
      set_google_answer(json_get_string(body, "ticket"), a);
      reply(res, 200, json::object());
    });
    // {"silent"?, "delay_ms"?}: how the voices answer from now on (with no
    // sound; that long after the request).
    svr.Post("/standin/voices", [this](const httplib::Request& req, httplib::Response& res) {
      const json body = body_object(req);
      std::lock_guard lock(mutex);
      // Both settings are written each time: a key left out goes back to its default, sound on and
      // no delay. The delay is held between 0 and 60000 ms.
      silent_voices = json_get_bool(body, "silent", false);
      voices_delay_ms = std::clamp(json_get_int(body, "delay_ms", 0), 0, 60000);
      reply(res, 200, json::object());
    });
  }
};

// The groups' shuffler starts from a random seed, so a test that needs a fixed order calls
// standin_set_seed.
Standin::Standin() : server(std::make_unique<StandinServer>()) {
  uint64_t seed = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&seed), sizeof seed) != 1) std::abort();
  server->groups.shuffler.seed(seed);
}

Standin::~Standin() { standin_stop(*this); }

// Returns false when the server already runs or the address can't be bound. The new server stays
// in a local pointer until the bind succeeds, so a failed start leaves `s` as it was and can be
// tried again.
bool standin_start(Standin& s, const std::string& host, int port) {
  StandinServer& srv = *s.server;
  if (srv.http) return false;
  auto http = std::make_unique<httplib::Server>();
  srv.routes(*http);
  // Port 0 lets the system choose a free one. Both ways give a value of 0 or less on failure.
  const int bound = port == 0 ? http->bind_to_any_port(host) : (http->bind_to_port(host, port) ? port : -1);
  if (bound <= 0) return false;
  {
    std::lock_guard lock(srv.mutex);
    // Still true from an earlier stop. If it stayed so, each request would get a 503.
    srv.stopping = false;
  }
  srv.http = std::move(http);
  srv.listener = std::thread([&srv] { srv.http->listen_after_bind(); });
  srv.http->wait_until_ready();  // a stop before the loop runs would be lost
  s.port = bound;
  s.url = "http://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(bound);
  return true;
}

// The order matters. Held requests are woken first, because the listener can't finish while one
// still waits. Then the loop is stopped and its thread joined, and only then is `http` freed, as
// the thread uses it until the end. A second call does nothing.
void standin_stop(Standin& s) {
  StandinServer& srv = *s.server;
  if (!srv.http) return;
  {
    std::lock_guard lock(srv.mutex);
    srv.stopping = true;
  }
  srv.mode_changed.notify_all();
  srv.http->stop();
  if (srv.listener.joinable()) srv.listener.join();
  srv.http.reset();
}

void standin_set_mode(Standin& s, StandinMode mode) {
  {
    // Changed under the mutex, so a request about to wait can't miss it. All waiters are woken,
    // since a silent server may hold several requests.
    std::lock_guard lock(s.server->mutex);
    s.server->mode = mode;
  }
  s.server->mode_changed.notify_all();
}

void standin_forget_records(Standin& s, const std::string& name) {
  std::lock_guard lock(s.server->mutex);
  auto a = s.server->accounts.find(name);
  if (a == s.server->accounts.end()) return;
  a->second.records.clear();
  // Every cursor handed out so far is at most the old `seq`, so it now lies below `base` and leads
  // to a reset. With seq 1, both become 2. An unknown name changes nothing.
  a->second.base = ++a->second.seq;
}

void standin_set_google(Standin& s, bool on) {
  std::lock_guard lock(s.server->mutex);
  s.server->google_on = on;
}

void standin_set_google_status(Standin& s, const std::string& ticket, const StandinGoogleAnswer& answer) {
  std::lock_guard lock(s.server->mutex);
  s.server->set_google_answer(ticket, answer);
}

// Lists the tickets oldest first and leaves out those erased by a finished sign-up.
std::vector<std::string> standin_google_tickets(Standin& s) {
  std::lock_guard lock(s.server->mutex);
  std::vector<std::string> out;
  for (const std::string& t : s.server->google_order)
    if (s.server->google_tickets.count(t)) out.push_back(t);
  return out;
}

void standin_set_seed(Standin& s, uint64_t seed) {
  std::lock_guard lock(s.server->mutex);
  s.server->groups.shuffler.seed(seed);
}

// Shifts add up: two calls with 1000 put the groups' clock 2000 ms ahead. Account times don't use
// this shift.
void standin_shift_clock(Standin& s, int64_t ms) {
  std::lock_guard lock(s.server->mutex);
  s.server->groups.clock_shift += ms;
}
