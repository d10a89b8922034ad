// The Listen pages drawn headless (main thread): the right-to-left capture
// hooks, miniaudio's null output with the player stopped, and a data folder
// of the test's own with its "audio" folder; overview records put and read.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "core/json_util.h"
#include "core/store.h"
#include "sound/listen/listen_state.h"
#include "sound/listen/overview_script.h"
#include "sound/player.h"
#include "support/named_screen.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"
#include "ui/rtl_hooks.h"

// An overview id: 32 hex digits of `n`.
inline std::string hex_id(int n) {
  char buf[33];
  std::snprintf(buf, sizeof buf, "%032x", n);
  return buf;
}

// A two-line script, as the AI writes it.
inline constexpr char kListenScript[] =
    R"([{"host": 1, "text": "Today: cells."}, {"host": 2, "text": "They divide."}])";

class ListenScreenTest : public ScreenFixture<ListenState> {
 protected:
  TempDir dir_;

  void SetUp() override {
    ScreenFixture::SetUp();
    rtl_install_hooks();
    setenv("VIZIVUDADER_SOUND_OUTPUT", "null", 1);
    sound_platform_hooks() = {};
    sound_stop();
    app_.data_dir = dir_.path();
    app_.settings.listen_voices = 0;  // the server's voices
    std::filesystem::create_directories(dir_.file("audio"));
  }
  void TearDown() override {
    sound_platform_hooks() = {};
    sound_stop();
    ScreenFixture::TearDown();
  }
  // Stand-in screens of those ids, in order, for the pages' way out.
  void add_screens(std::initializer_list<const char*> ids) {
    for (const char* id : ids) {
      app_.screens.push_back(std::make_unique<NamedScreen>(id));
      app_.screen_tags.push_back(nullptr);
    }
  }
  // The note "n1" the overviews are made from.
  void put_note() {
    json note = {{"id", "n1"}, {"title", "Cells"}, {"body", "Cells divide."}};
    store_put(app_.store, "notes", note);
  }
  // Stores `r` as an "audio" record: its lines parsed from `script` (JSON
  // lines) when given, then the keys of `extra` over it.
  void put_overview(json r, const char* script = nullptr, const json& extra = json::object()) {
    if (script) {
      std::string error;
      r["lines"] = overview_script_to_json(overview_script_lines(script, error));
    }
    for (const auto& [key, value] : extra.items()) r[key] = value;
    store_put(app_.store, "audio", r);
  }
  // The "audio" record of that id, or null when there is none.
  json record(const std::string& id) const {
    const json* r = store_get(app_.store, "audio", id);
    return r ? *r : json();
  }
};
