// The Focus screen's full-screen timer view and its animated backdrop; the
// scene's random numbers are pure. Main thread (the random numbers: any thread).
#pragma once

#include <cstdint>
#include <string_view>

#include <imgui.h>

#include "app/app.h"
#include "focus/profile.h"
#include "focus/timer.h"

// The view for one frame, over the whole main viewport: what the time is for,
// the big clock, a break idea, the controls and the way out.
void focus_fullscreen_draw(App& app);

// A number in [0, 1) from `x`, the same every time.
float focus_scene_random(uint32_t x);
// The scene's k-th number of element i.
float focus_scene_rk(uint32_t i, uint32_t k);

// The backdrop moves only while the timer runs with a sound on, and in a
// break only when the sound plays in breaks.
bool focus_backdrop_shown(const FocusState& st, const FocusProfile& profile);
// The backdrop of `sound` over the rectangle at `pos` of `size`, at time `t`
// (seconds), in the light or the dark theme's form.
void focus_backdrop_draw(ImDrawList* dl, ImVec2 pos, ImVec2 size, std::string_view sound, bool light, double t);
