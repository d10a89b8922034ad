// A screen that is only its id, for tests that switch screens.
#pragma once

#include "app/screen.h"

class NamedScreen : public Screen {
 public:
  explicit NamedScreen(const char* id) : id_(id) {}
  const char* id() const override { return id_; }
  const char* title() const override { return id_; }
  void draw(App&) override {}

 private:
  const char* id_;
};
