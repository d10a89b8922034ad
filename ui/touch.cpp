/*
 * Lets a finger scroll ImGui windows by dragging, with momentum after release, and keeps sliders
 * from changing when a touch was meant as a scroll. ui_touch_scroll_frame runs the scroll state
 * once per frame: a press picks the window, enough movement starts a drag, and release leaves a
 * decaying speed. The sliders share one set of state and hold a new value back until a sideways
 * drag confirms it or a tap ends. ui_touch_scrolling tells a slider that lost its press to a
 * scroll to drop the held value.
 */
#include "ui/touch.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ui/layout.h"

namespace {

// Drag scroll state. The target is kept by id and looked up each frame, so a
// window that went away (or a new UI context) never leaves a stale pointer.
ImGuiID g_target = 0;
bool g_dragging = false;
bool g_horizontal = false;
float g_vel_x = 0;
float g_vel_y = 0;
bool g_blocked = false;

// One touch slider at a time.
ImGuiID g_slider_id = 0;
double g_slider_start = 0;
double g_slider_pending = 0;
bool g_slider_confirmed = false;

constexpr float kMomentumDecay = 0.92f;
// Speeds are in pixels per frame: 10 px shrinks by 0.92 each frame and falls below 0.5 after 36
// frames.
constexpr float kMomentumStop = 0.5f;
constexpr float kMinMove = 0.01f;

bool is_top_level(const ImGuiWindow* w) { return !(w->Flags & ImGuiWindowFlags_ChildWindow); }
// Only a top-level window's flag counts; a child window with the same flag still scrolls by touch.
bool wheel_locked(const ImGuiWindow* w) {
  return is_top_level(w) && (w->Flags & ImGuiWindowFlags_NoScrollWithMouse);
}
bool scrolls_y(const ImGuiWindow* w) { return w->ScrollMax.y >= 1.0f && !wheel_locked(w); }

// SetScrollY stores a target that the library applies later, so a pending target counts as the
// position; otherwise the second of two scrolls in a frame would undo the first. FLT_MAX means no
// target.
float current_scroll(const ImGuiWindow* w, int axis) {
  return w->ScrollTarget[axis] < FLT_MAX ? w->ScrollTarget[axis] : w->Scroll[axis];
}

void forget_target() {
  g_target = 0;
  g_dragging = false;
  g_horizontal = false;
  g_vel_x = g_vel_y = 0;
}

// Scrolls the window and, once it reaches an end, its parents, by r px.
void scroll_chain(ImGuiWindow* w, float r) {
  while (w && std::fabs(r) > kMinMove) {
    if (scrolls_y(w)) {
      const float old = current_scroll(w, ImGuiAxis_Y);
      const float now = std::clamp(old + r, 0.0f, w->ScrollMax.y);
      if (now != old) ImGui::SetScrollY(w, now);
      // What this window could not take goes on to its parent: at 90 of 100, a move of 30 uses 10
      // and passes on 20.
      r -= now - old;
    }
    if (is_top_level(w)) break;
    w = w->ParentWindow;
  }
}

void scroll_x_by(ImGuiWindow* w, float r) {
  const float old = current_scroll(w, ImGuiAxis_X);
  const float now = std::clamp(old + r, 0.0f, std::max(0.0f, w->ScrollMax.x));
  if (now != old) ImGui::SetScrollX(w, now);
}

// First window from w upward that scrolls sideways, or null.
ImGuiWindow* find_horizontal(ImGuiWindow* w) {
  for (; w; w = w->ParentWindow) {
    if (wheel_locked(w)) return nullptr;
    if (w->ScrollMax.x >= 1.0f) return w;
    if (is_top_level(w)) return nullptr;
  }
  return nullptr;
}

// First window from w upward that scrolls vertically, or null.
ImGuiWindow* find_vertical(ImGuiWindow* w) {
  for (; w; w = w->ParentWindow) {
    if (scrolls_y(w)) return w;
    if (is_top_level(w)) return nullptr;
  }
  return nullptr;
}

void start_drag(ImGuiWindow* w, bool horizontal) {
  g_target = w->ID;
  g_dragging = true;
  g_horizontal = horizontal;
  // Takes the press away from the touched item, so lifting the finger after a scroll does not
  // click it.
  ImGui::ClearActiveID();
}

// The shared touch logic of both sliders. `slide` draws the library's slider;
// get/set read and write the value as a double.
template <class Slide, class Get, class Set>
bool touch_slider(Slide&& slide, Get&& get, Set&& set) {
  const double old = get();
  const bool r = slide();
  const ImGuiID id = ImGui::GetItemID();
  if (ImGui::IsItemActivated()) {
    g_slider_id = id;
    g_slider_start = old;
    // The library's slider has already jumped to the finger. That value is set aside, and the old
    // one is put back below until the gesture is clear.
    g_slider_pending = get();
    g_slider_confirmed = false;
  } else if (id != g_slider_id) {
    return r;
  }
  if (!ImGui::IsItemActive()) {
    // Release without a sideways drag is a tap, so the held value is applied now. If a scroll took
    // the press, the old value stays.
    const bool apply = !g_slider_confirmed && !ui_touch_scrolling() && ImGui::IsItemDeactivated();
    g_slider_id = 0;
    if (apply) set(g_slider_pending);
    return r || old != get();
  }
  if (g_slider_confirmed) return r;
  const ImVec2 d = ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, 0.0f);
  // At a 20 px font this needs more than 12 px sideways, and more sideways than vertical movement.
  // From then on the slider's own value stands.
  if (std::fabs(d.x) > 0.6f * ImGui::GetFontSize() && std::fabs(d.x) > std::fabs(d.y)) {
    g_slider_confirmed = true;
    return r;
  }
  g_slider_pending = get();
  set(g_slider_start);
  return old != g_slider_start;
}

}  // namespace

void ui_touch_scroll_frame() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const bool blocked = g_blocked;
  g_blocked = false;

  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    forget_target();
    if (g.HoveredWindow) g_target = g.HoveredWindow->ID;
  }
  ImGuiWindow* target = g_target ? ImGui::FindWindowByID(g_target) : nullptr;
  if (!target) g_target = 0;

  if (ImGui::IsMouseDown(ImGuiMouseButton_Left) && target) {
    const ImVec2 d = ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, 0.0f);
    const float t = 0.6f * ImGui::GetFontSize();
    // A window that scrolls sideways takes a drag in any direction and then follows both axes; the
    // vertical test below is skipped once this one starts.
    if (!blocked && !g_dragging && std::sqrt(d.x * d.x + d.y * d.y) > t) {
      if (ImGuiWindow* w = find_horizontal(target)) {
        start_drag(w, true);
        target = w;
      }
    }
    if (!blocked && !g_dragging && std::fabs(d.y) > t && std::fabs(d.y) > 1.3f * std::fabs(d.x)) {
      if (ImGuiWindow* w = find_vertical(target)) {
        start_drag(w, false);
        target = w;
      }
    }
    if (g_dragging) {
      const ImVec2 move = g.IO.MouseDelta;
      // Content follows the finger: 5 px upward is a delta of -5 and raises the scroll by 5.
      g_vel_y = -move.y;
      if (std::fabs(move.y) > kMinMove) scroll_chain(target, g_vel_y);
      if (g_horizontal) {
        g_vel_x = -move.x;
        scroll_x_by(target, g_vel_x);
      }
    }
    return;
  }

  g_dragging = false;
  if (!target) return;
  if (std::fabs(g_vel_y) > kMomentumStop || std::fabs(g_vel_x) > kMomentumStop) {
    if (std::fabs(g_vel_y) > kMinMove) scroll_chain(target, g_vel_y);
    g_vel_y *= kMomentumDecay;
    if (g_horizontal && std::fabs(g_vel_x) > kMomentumStop) scroll_x_by(target, g_vel_x);
    g_vel_x *= kMomentumDecay;
  } else {
    forget_target();
  }
}

void ui_block_touch_scroll() { g_blocked = true; }

bool ui_touch_scrolling() { return g_dragging; }

bool ui_slider_int(const char* label, int* value, int min, int max, const char* format,
                   ImGuiSliderFlags flags) {
  auto slide = [&] { return ImGui::SliderInt(label, value, min, max, format, flags); };
  if (!ui_is_touch()) return slide();
  return touch_slider(slide, [&] { return static_cast<double>(*value); },
                      [&](double v) { *value = static_cast<int>(v); });
}

bool ui_slider_float(const char* label, float* value, float min, float max, const char* format,
                     ImGuiSliderFlags flags) {
  auto slide = [&] { return ImGui::SliderFloat(label, value, min, max, format, flags); };
  if (!ui_is_touch()) return slide();
  return touch_slider(slide, [&] { return static_cast<double>(*value); },
                      [&](double v) { *value = static_cast<float>(v); });
}

void ui_keep_active_above(float screen_y) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (!ImGui::IsItemActive()) return;
  // Reads the last drawn item, so call this right after it. With a bottom at 700 and a limit of
  // 500, the nearest scrollable window moves by 200, capped at its ScrollMax.
  const float bottom = g.LastItemData.Rect.Max.y;
  if (bottom <= screen_y) return;
  for (ImGuiWindow* w = g.CurrentWindow; w; w = w->ParentWindow) {
    if (w->ScrollMax.y > 0.0f) {
      ImGui::SetScrollY(w, std::min(w->ScrollMax.y, bottom - screen_y + w->Scroll.y));
      return;
    }
  }
}
