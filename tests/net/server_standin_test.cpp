// The server client against the stand-in server: accounts, tokens, the
// profile, the echo of other calls, sync between two devices of one account,
// a server that lost its data, and a server that fails or stays silent.
#include <gtest/gtest.h>

#include "net/http_fixture.h"
#include "net/server.h"
#include "net/standin/standin.h"

namespace {

// Each test gets its own fixture, so it starts with a server that knows no account. `env` comes
// before `standin` because members are built in order and destroyed in reverse: the server is
// stopped before the environment is put back.
struct ServerStandin : ::testing::Test {
  ScopedEnv env;  // no proxy from the environment
  Standin standin;
  void SetUp() override { ASSERT_TRUE(standin_start(standin)); }

  // The password follows from the name, "secret Ana" for "Ana", so a test can sign the same
  // account in again as a second device. A failure is recorded with EXPECT, since ASSERT can't be
  // used in a function that returns a value.
  std::string sign_up(const std::string& name) {
    const AuthReply a = server_register(standin.url, name, "", "secret " + name, true, "device-1");
    EXPECT_TRUE(a.ok) << a.error;
    return a.token;
  }

  SyncReply sync(const std::string& token, int64_t cursor, std::vector<StoreChange> changes = {}) {
    SyncRequest request{standin.url, token, cursor, std::move(changes)};
    SyncReply reply = server_sync(request);
    EXPECT_TRUE(reply.ok) << reply.error;
    return reply;
  }
};

// A record as the Store writes it: every field stamped at `time`.
json deck(const char* id, const char* field, const char* value, int64_t time) {
  // Only the one field gets a time in `_ft`, so two decks with the same id but different fields
  // can be merged field by field.
  return {{"id", id},           {"created_at", 1000}, {"updated_at", time},
          {"deleted", false},   {field, value},       {"_ft", {{field, time}}}};
}

}  // namespace

TEST_F(ServerStandin, AccountsAndTokens) {
  const ServerInfo anonymous = server_get_info(standin.url, "");
  ASSERT_TRUE(anonymous.ok) << anonymous.error;
  EXPECT_TRUE(anonymous.registration && anonymous.login);
  EXPECT_FALSE(anonymous.invite_required || anonymous.ai || anonymous.google);
  EXPECT_EQ(anonymous.user, "");

  // The spaces around the name are trimmed by the server, while the password is taken as it
  // stands.
  const AuthReply made = server_register(standin.url, "  Ana ", "", "pass word", true, "");
  ASSERT_TRUE(made.ok) << made.error;
  EXPECT_EQ(made.name, "Ana");
  // 32 random bytes, each written as two hex digits.
  EXPECT_EQ(made.token.size(), 64u);
  EXPECT_EQ(server_register(standin.url, "Ana", "", "other", false, "").error, "That name is taken.");
  const AuthReply no_password = server_register(standin.url, "Bo", "", "", true, "");
  EXPECT_FALSE(no_password.ok);
  EXPECT_FALSE(no_password.error.empty());

  // A wrong password and an unknown name must give the same text.
  EXPECT_EQ(server_login(standin.url, "Ana", "pass wor").error, "Wrong name or password.");
  EXPECT_EQ(server_login(standin.url, "Nobody", "pass word").error, "Wrong name or password.");
  const AuthReply second = server_login(standin.url, "Ana", "pass word");
  ASSERT_TRUE(second.ok) << second.error;
  // A login adds a token and leaves the earlier ones in force, which the pings below rely on.
  EXPECT_NE(second.token, made.token);
  EXPECT_EQ(server_get_info(standin.url, second.token).user, "Ana");
  // The info needs no account, so an unknown token leaves the user out and is no error.
  EXPECT_EQ(server_get_info(standin.url, "not a token").user, "");

  EXPECT_TRUE(server_ping(standin.url, second.token));
  EXPECT_TRUE(server_logout(standin.url, second.token));
  EXPECT_FALSE(server_ping(standin.url, second.token));
  // The first logout erased the token, so the second is refused like any unknown one.
  EXPECT_FALSE(server_logout(standin.url, second.token));
  EXPECT_TRUE(server_ping(standin.url, made.token));  // the other device stays signed in

  const ApiReply refused = server_get_json(standin.url, second.token, "/api/me", 5);
  EXPECT_EQ(refused.status, 401);
  EXPECT_FALSE(refused.error.empty());
}

TEST_F(ServerStandin, ProfileAndOtherCalls) {
  const std::string token = sign_up("Ana");
  ApiReply me = server_get_json(standin.url, token, "/api/me", 5);
  ASSERT_EQ(me.status, 200) << me.error;
  EXPECT_EQ(json_get_string(me.data, "name"), "Ana");
  EXPECT_GT(json_get_int64(me.data, "created_at", 0), 0);
  // The profile is null until one is posted, and the server then leaves the key out.
  EXPECT_FALSE(me.data.contains("profile"));

  const json profile = {{"level", "advanced"}, {"lang", "ar"}, {"hard", "acid-base"}};
  EXPECT_EQ(server_post_json(standin.url, token, "/api/me/profile", profile, 5).status, 200);
  EXPECT_EQ(server_get_json(standin.url, token, "/api/me/profile", 5).data, profile);
  EXPECT_EQ(server_get_json(standin.url, token, "/api/me", 5).data["profile"], profile);
  // An account that stored no profile gets an empty object with status 200, and nothing of Ana's.
  EXPECT_EQ(server_get_json(standin.url, sign_up("Bo"), "/api/me/profile", 5).data, json::object());

  // No route of its own takes this path, so it ends in the catch-all, which sends path and body
  // back.
  const ServerReply echo = server_group_call(standin.url, token, "notes/echo", {{"code", "X7"}}, 5);
  ASSERT_TRUE(echo.ok) << echo.error;
  EXPECT_EQ(echo.data, json({{"path", "notes/echo"}, {"body", {{"code", "X7"}}}}));
  EXPECT_EQ(server_group_call(standin.url, "bad", "groups/join", json::object(), 5).error,
            "Unknown or expired token.");
}

TEST_F(ServerStandin, SyncBetweenTwoDevicesOfOneAccount) {
  const std::string phone = sign_up("Ana");
  const std::string laptop = server_login(standin.url, "Ana", "secret Ana").token;
  const std::string other = sign_up("Bo");

  const SyncReply pushed = sync(phone, 0, {{"decks", deck("d1", "name", "Pharma", 2000)}});
  EXPECT_GT(pushed.cursor, 0);
  ASSERT_EQ(pushed.sent.size(), 1u);

  // Cursor 0 asks for every record the account has.
  SyncReply pulled = sync(laptop, 0);
  ASSERT_EQ(pulled.changes.size(), 1u);
  EXPECT_EQ(pulled.changes[0].collection, "decks");
  EXPECT_EQ(json_get_string(pulled.changes[0].record, "name"), "Pharma");
  EXPECT_TRUE(sync(other, 0).changes.empty());  // accounts don't share records

  // Edits of different fields on both devices: the server keeps both.
  sync(laptop, pulled.cursor, {{"decks", deck("d1", "color", "red", 3000)}});
  // The first push got number 1, the laptop's colour 2 and this name 3. The phone stands at 1 and
  // receives the record once, under its latest number, with both edits in it.
  const SyncReply merged = sync(phone, pushed.cursor, {{"decks", deck("d1", "name", "Pharmacology", 4000)}});
  ASSERT_EQ(merged.changes.size(), 1u);
  EXPECT_EQ(json_get_string(merged.changes[0].record, "name"), "Pharmacology");
  EXPECT_EQ(json_get_string(merged.changes[0].record, "color"), "red");
  EXPECT_FALSE(merged.reset);

  // Nothing new above a cursor; an old record changes nothing.
  EXPECT_TRUE(sync(phone, merged.cursor).changes.empty());
  // Time 1500 is older than the name's 4000, so the merge changes nothing and no new number is
  // given out: the cursor stays at 3.
  const SyncReply stale = sync(phone, merged.cursor, {{"decks", deck("d1", "name", "Old", 1500)}});
  EXPECT_TRUE(stale.changes.empty());
  EXPECT_EQ(stale.cursor, merged.cursor);

  // The laptop still uses its first cursor, 1, and gets the merged record once, though it changed
  // twice since.
  pulled = sync(laptop, pulled.cursor);
  ASSERT_EQ(pulled.changes.size(), 1u);
  EXPECT_EQ(json_get_string(pulled.changes[0].record, "name"), "Pharmacology");
}

TEST_F(ServerStandin, LostRecordsAskDevicesToPushAgain) {
  const std::string token = sign_up("Ana");
  const int64_t cursor = sync(token, 0, {{"decks", deck("d1", "name", "Pharma", 2000)}}).cursor;
  standin_forget_records(standin, "Ana");

  // Forgetting raises the account's number and its base from 1 to 2. Cursor 1 now lies below the
  // base, which sets `reset`.
  const SyncReply lost = sync(token, cursor);
  EXPECT_TRUE(lost.reset);
  EXPECT_TRUE(lost.changes.empty());
  // The device pushes everything with the cursor it was given: no second reset.
  const SyncReply again = sync(token, lost.cursor, {{"decks", deck("d1", "name", "Pharma", 2000)}});
  // The returned cursor, 2, equals the base and the last number, so it is in range.
  EXPECT_FALSE(again.reset);
  EXPECT_EQ(sync(token, 0).changes.size(), 1u);
  // A cursor above anything the server handed out (a restarted server).
  EXPECT_TRUE(sync(token, again.cursor + 10).reset);
}

TEST_F(ServerStandin, FailingAndSilentServer) {
  const std::string token = sign_up("Ana");
  // The sign-up has to come first, since in this mode every request gets a 500.
  standin_set_mode(standin, StandinMode::fail);
  EXPECT_FALSE(server_ping(standin.url, token));
  EXPECT_EQ(server_get_json(standin.url, token, "/api/me", 5).error, "The server said no (500).");

  standin_set_mode(standin, StandinMode::silent);
  // The server holds the request, so the one-second limit ends the call. Status 0 means that no
  // HTTP answer came.
  const ApiReply silent = server_get_json(standin.url, token, "/api/me", 1);
  EXPECT_EQ(silent.status, 0);
  EXPECT_FALSE(silent.error.empty());

  // This also lets go of the request the server still holds from the silent mode.
  standin_set_mode(standin, StandinMode::answer);
  EXPECT_TRUE(server_ping(standin.url, token));
}
