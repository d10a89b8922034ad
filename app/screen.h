// The interface of every top-level screen.
#pragma once

struct App;

class Screen {
 public:
  virtual ~Screen() = default;
  virtual const char* id() const = 0;
  virtual const char* title() const = 0;
  virtual void draw(App& app) = 0;                       // the current screen only
  virtual void tick(App&) {}                              // every screen, every frame
  virtual int badge(App&) { return 0; }                   // count on the navigation entry
  virtual bool badge_is_warning(App&) { return false; }
  virtual void nav_status(App&) {}                        // status line under the entries
  virtual bool busy(App&) { return false; }               // keeps the main loop awake
  virtual void on_open(App&) {}
  virtual void on_leave(App&) {}
  virtual bool listed() const { return true; }
};

// Identifies the one screen of a class in the App's screen list.
using ScreenTag = const void*;

// A value unique to each screen class.
template <class T>
ScreenTag screen_tag() {
  static const char tag = 0;
  return &tag;
}

// The plain line shown where a feature or page is not built yet.
void app_draw_not_available();
