// A screen drawn headless: an App that never saves, the screen's state, and
// the language and text hooks put back after each test.
#pragma once

#include "app/app.h"
#include "core/timeid.h"
#include "support/rtl_hooks_reset.h"
#include "support/ui_fixture.h"
#include "ui/translate.h"

template <class State>
class ScreenFixture : public Gui {
 protected:
  App app_;
  State st_;

  void SetUp() override {
    Gui::SetUp();
    app_.read_only = true;
    app_.settings.device_id = "dev";
    app_.today = day_today();
  }
  void TearDown() override {
    tr_watch_misses(false);
    rtl_test_remove_hooks();
    Gui::TearDown();
  }
};
