// A stand-in server with the accounts Ana, Bo and Cy, and calls as one of
// them: through the program's own client, or raw for the status. Test thread.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <string>

#include "net/http_fixture.h"
#include "net/server.h"
#include "net/standin/standin.h"

struct StandinHttp {
  int status = 0;
  json body;
};

struct StandinAccounts : ::testing::Test {
  ScopedEnv env;  // no proxy from the environment
  Standin standin;
  std::map<std::string, std::string> tokens;  // by name
  int call_timeout = 10;  // seconds

  void SetUp() override {
    ASSERT_TRUE(standin_start(standin));
    for (const char* name : {"Ana", "Bo", "Cy"}) {
      const AuthReply a = server_register(standin.url, name, "", "secret pass", true, "");
      ASSERT_TRUE(a.ok) << a.error;
      tokens[name] = a.token;
    }
  }

  // A call that should work.
  json call(const std::string& who, const std::string& path, const json& body = json::object()) {
    const ServerReply r = server_group_call(standin.url, tokens[who], path, body, call_timeout);
    EXPECT_TRUE(r.ok) << who << " " << path << ": " << r.error;
    return r.data;
  }

  // A group that Ana owns and Bo has joined; its id.
  std::string ana_and_bo_group(const std::string& name) {
    const json made = call("Ana", "groups/create", {{"name", name}});
    call("Bo", "groups/join", {{"code", made["code"]}});
    return json_get_string(made, "id");
  }

  // The raw status and body.
  StandinHttp post(const std::string& who, const std::string& path, const json& body) {
    httplib::Client client(standin.url);
    client.set_read_timeout(60, 0);
    client.set_write_timeout(60, 0);
    httplib::Headers headers = {{"Authorization", "Bearer " + tokens[who]}};
    auto res = client.Post("/api/" + path, headers, json_dump(body, -1), "application/json");
    if (!res) return {};
    return {res->status, json_parse_safe(res->body)};
  }
};
