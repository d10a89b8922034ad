// The full-screen timer view: a borderless window over the main viewport
// with the backdrop of the focus sound, the big clock, the controls and the
// way back to the page.
#include "focus/screens/focus_fullscreen.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "focus/screens/focus_screen.h"
#include "focus/tips.h"
#include "ui/rtl_hooks.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// The icon of "Leave full screen" (U+E11E, minimize).
constexpr const char* kLeaveIcon = "\xEE\x84\x9E";

// Colours of one scene: top and bottom make the vertical gradient, particle tints whatever moves
// over it.
struct ScenePalette {
  uint32_t top, bottom, particle;  // 0xRRGGBB
};

// The backdrops that can be drawn; dots is also the fallback for a sound without a scene of its
// own.
enum class Scene { stream, rain, ocean, wind, fire, dots };

// The match is exact, so a sound added elsewhere shows the dots until it gets a line here, a
// palette and a draw function.
Scene scene_of(std::string_view sound) {
  if (sound == "stream") return Scene::stream;
  if (sound == "rain") return Scene::rain;
  if (sound == "ocean") return Scene::ocean;
  if (sound == "wind") return Scene::wind;
  if (sound == "fire") return Scene::fire;
  return Scene::dots;
}

// Dots leaves the switch for the return at the end, so a value outside the enum gets the neutral
// grey as well.
ScenePalette palette_of(Scene scene) {
  switch (scene) {
    case Scene::stream: return {0x12362F, 0x2C6B58, 0xC9FFE9};
    case Scene::rain: return {0x1B2A3A, 0x2F4358, 0xCFE3FF};
    case Scene::ocean: return {0x0E3342, 0x1F6A7C, 0xBFF3FF};
    case Scene::wind: return {0x2A3D3A, 0x4A6B62, 0xE4FFF6};
    // The particle value is a placeholder: draw_fire takes no particle colour, so changing it has
    // no effect.
    case Scene::fire: return {0x1C0D08, 0x4A1E0C, 0x000000};  // the fire's own colours below
    case Scene::dots: break;
  }
  return {0x23262B, 0x3B4047, 0xFFFFFF};
}

// 0xRRGGBB towards white by 82%, channel by channel.
uint32_t paled(uint32_t rgb) {
  // 0x12362F becomes 0xD4DAD9: red 18 + 82 * 237 / 100 = 212, and likewise for green and blue. A
  // channel can't pass 255, so nothing carries into its neighbour.
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t c = (rgb >> shift) & 0xFF;
    out |= (c + 82 * (255 - c) / 100) << shift;
  }
  return out;
}

// The shift pushes the lowest bit of a channel into the top of the next one; the mask clears it.
// 0xC9FFE9 gives 0x647F74.
uint32_t halved(uint32_t rgb) { return (rgb >> 1) & 0x7F7F7F; }

// 0xRRGGBB at an alpha value: min(1, value) x 255, 0 below 0.
ImU32 colour(uint32_t rgb, double alpha) {
  // The + 0.5 below rounds to the nearest step instead of down: 0.5 gives 128, not 127. IM_COL32
  // puts the channels in the order ImGui expects, which is why 0xRRGGBB isn't passed on as it is.
  const double a = std::clamp(alpha, 0.0, 1.0);
  return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, static_cast<int>(a * 255 + 0.5));
}

// Uses floor, so negative input lands in [0, 1) too: -0.25 gives 0.75. The scenes use it to turn a
// growing time into a loop that starts again at 0.
double fraction(double v) { return v - std::floor(v); }

// With both flags ImGui ignores the empty id and looks at the whole popup stack, so nested popups
// count as well.
bool any_popup_open() { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); }

// Clears the flag that marks the view as open, then takes the platform out of full screen where it
// offers that; the callback may be unset.
void close_view(App& app, FocusUi& ui) {
  ui.fullscreen_open = false;
  if (app.platform.set_fullscreen) app.platform.set_fullscreen(false);
}

// The text centred on the content width at the cursor, in `col`.
void centred_line(const char* text, const ImVec4& col) {
  // The room has to be measured before the cursor moves. In 600 px a text of 200 px moves 200 px
  // in; a text wider than the room starts at the cursor instead of left of it.
  const float avail = ImGui::GetContentRegionAvail().x;
  const float w = ImGui::CalcTextSize(text).x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - w) * 0.5f));
  ImGui::PushStyleColor(ImGuiCol_Text, col);
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

// What the time is for: the course, the task and the tags on one line.
std::string purpose_line(App& app, const FocusState& st) {
  // An id whose record is gone from the store is skipped without a trace. With all parts present
  // the result reads like "Maths  -  Essay  #exam"; the dash appears only if a course name came
  // first. An empty result tells the caller to draw no line at all.
  std::string line;
  if (const json* subject = st.subject.empty() ? nullptr : store_get(app.store, "subjects", st.subject))
    line = json_get_string(*subject, "name");
  if (const json* task = st.task.empty() ? nullptr : store_get(app.store, "tasks", st.task)) {
    if (!line.empty()) line += "  -  ";
    line += json_get_string(*task, "title");
  }
  for (const std::string& tag : st.tags) line += "  #" + tag;
  return line;
}

// The break idea in the success colour, each line centred, wrapped at `wrap`.
void break_idea(const FocusState& st, float wrap) {
  // Translated before splitting, because the wrap must measure the words that are shown. Each line
  // is then copied into a string of its own, since centred_line needs text that ends in a zero.
  const std::string text = tr_string(focus_break_tip(st.pomos));
  const float size = ImGui::GetFontSize();
  const std::vector<TextLine> lines =
      rtl_split_lines(ImGui::GetFont(), size, text.data(), text.data() + text.size(), wrap, 0);
  for (const TextLine& line : lines) {
    const std::string piece(line.begin, line.end);
    centred_line(piece.c_str(), ui_success_color());
  }
}

void draw_stream(ImDrawList* dl, float x0, float y0, float w, float h, float s, double t, ImU32 col) {
  ImVec2 points[24];
  for (uint32_t i = 0; i < 16; ++i) {
    const float base = y0 + (0.058f * i + 0.06f) * h;
    const double p = (0.5 * focus_scene_rk(i, 1) + 0.6) * t;
    // 24 points have 23 gaps between them, so the last point lands exactly on the right edge.
    // Dividing by s below keeps the number of waves the same at every size from 420 px up: 8.4
    // radians across at 420 as at 840.
    for (int k = 0; k < 24; ++k) {
      const float dx = k * w / 23;
      points[k] = ImVec2(x0 + dx, base + 7 * s * static_cast<float>(std::sin(dx * 0.02 / s + p + i)));
    }
    dl->AddPolyline(points, 24, col, ImDrawFlags_None, 1.8f * s);
  }
}

// Each drop keeps its column, length, speed and strength for good, since these come from its
// index; only f, its progress down the view, depends on time.
void draw_rain(ImDrawList* dl, float x0, float y0, float w, float h, float s, double t, uint32_t rgb, double a) {
  for (uint32_t i = 0; i < 75; ++i) {
    const float len = (22 * focus_scene_rk(i, 2) + 14) * s;
    const double f = fraction((0.9 * focus_scene_rk(i, 3) + 0.55) * 0.55 * t + focus_scene_rk(i, 4));
    // The columns reach 30 * s past both sides, so the slanted drops leave no bare strip at the
    // edges.
    const float x = x0 + focus_scene_rk(i, 1) * (w + 60 * s) - 30 * s;
    // At f = 0 the drop ends at the top edge and near f = 1 it starts at the bottom edge, so the
    // jump back to the top happens outside the clip rectangle.
    const float y = y0 + static_cast<float>(f) * (h + len) - len;
    dl->AddLine(ImVec2(x, y), ImVec2(x - 0.18f * len, y + len), colour(rgb, (0.22 * focus_scene_rk(i, 5) + 0.1) * a),
                1.3f * s);
  }
}

// Three bands, each filled from its wave line down to the bottom edge. The lower bands lie over
// the upper ones, so the water gets denser with depth.
void draw_ocean(ImDrawList* dl, float x0, float y0, float w, float h, float s, double t, uint32_t rgb, double a) {
  static const float kLevel[3] = {0.7f, 0.78f, 0.86f};
  static const float kHeight[3] = {16, 12, 9};
  static const float kSpeed[3] = {0.55f, 0.8f, 1.1f};
  // Written as a negation so that a NaN width returns here too; converting it to a strip count
  // would be undefined.
  if (!(w > 0)) return;
  const float step = 6 * s;
  // The strips whose x is below the width; at 420 and wider exactly 70,
  // which rounding must not turn into 71.
  const int strips = static_cast<int>(std::ceil(w / step - 1e-3f));
  for (int band = 0; band < 3; ++band) {
    const ImU32 col = colour(rgb, (0.04 * band + 0.07) * a);
    // Below 420 px the last strip may stick out: at 100 px there are 17 strips, which reach 102.
    // The caller's clip rectangle cuts that off.
    for (int j = 0; j < strips; ++j) {
      const float x = j * step;
      const float y = kLevel[band] * h +
                      kHeight[band] * s * static_cast<float>(std::sin(1.7 * band + x * 0.012 / s + kSpeed[band] * t));
      // Strips meet edge to edge: an overlap of these see-through fills
      // shows as a bright seam at every strip.
      dl->AddRectFilled(ImVec2(x0 + x, y0 + y), ImVec2(x0 + x + step, y0 + h), col);
    }
  }
}

// Sixteen streaks, each 25% to 55% of the width long, cross in 20 to 50 seconds. They start fully
// left of the view and end fully right of it, so the restart isn't seen.
void draw_wind(ImDrawList* dl, float x0, float y0, float w, float h, float s, double t, ImU32 col) {
  ImVec2 points[14];
  for (uint32_t i = 0; i < 16; ++i) {
    const float y = y0 + (0.84f * focus_scene_rk(i, 1) + 0.08f) * h;
    const float len = (0.3f * focus_scene_rk(i, 2) + 0.25f) * w;
    const double f = fraction((0.03 * focus_scene_rk(i, 3) + 0.02) * t + focus_scene_rk(i, 4));
    const float x = x0 + static_cast<float>(f) * (len + w) - len;
    for (int k = 0; k < 14; ++k) {
      const float along = k / 13.0f;
      points[k] = ImVec2(x + along * len, y + 9 * s * static_cast<float>(std::sin(6 * along + 0.8 * t + i)));
    }
    dl->AddPolyline(points, 14, col, ImDrawFlags_None, 2 * s);
  }
}

void draw_fire(ImDrawList* dl, float x0, float y0, float w, float h, float s, double t, double a) {
  static const float kGlow[7] = {0.12f, 0.205f, 0.29f, 0.375f, 0.46f, 0.545f, 0.63f};
  // The two sines have unrelated speeds, so the flicker doesn't look like a steady pulse. The
  // factor stays between 0.68 and 1.02.
  const float flicker = static_cast<float>(0.85 + 0.1 * std::sin(7 * t) + 0.07 * std::sin(13.3 * t + 1));
  const ImVec2 centre(x0 + 0.5f * w, y0 + 1.04f * h);
  const ImU32 glow = colour(0xFF7A1A, 0.045 * a);
  // Seven faint discs share a centre just below the bottom edge; where they overlap the colour
  // adds up, which makes the glow strongest in the middle.
  for (float g : kGlow) dl->AddCircleFilled(centre, h * g * flicker, glow, 48);
  // Sparks rise from 1.02 to 0.17 of the height while they shrink to 40% and fade to nothing, so f
  // can start again without a visible jump. Every third one is the lighter yellow.
  for (uint32_t i = 0; i < 45; ++i) {
    const double f = fraction((0.09 * focus_scene_rk(i, 1) + 0.06) * t + focus_scene_rk(i, 2));
    const float x = x0 + focus_scene_rk(i, 3) * w + 18 * s * static_cast<float>(std::sin(6 * focus_scene_rk(i, 4) + 0.9 * t));
    const float y = y0 + 1.02f * h - 0.85f * static_cast<float>(f) * h;
    const float radius = (2.2f * focus_scene_rk(i, 5) + 1.2f) * s * (1 - 0.6f * static_cast<float>(f));
    dl->AddCircleFilled(ImVec2(x, y), radius, colour(i % 3 == 0 ? 0xFFD27A : 0xFFA23A, (1 - f) * 0.75 * a));
  }
}

// The dots stay where they are and only their alpha changes. Separate speeds and start phases keep
// them from blinking together.
void draw_dots(ImDrawList* dl, float x0, float y0, float w, float h, float s, double t, uint32_t rgb, double a) {
  for (uint32_t i = 0; i < 110; ++i) {
    const double twinkle = 0.5 * std::sin((2.5 * focus_scene_rk(i, 3) + 1.5) * t + 20 * focus_scene_rk(i, 4)) + 0.5;
    dl->AddCircleFilled(ImVec2(x0 + focus_scene_rk(i, 1) * w, y0 + focus_scene_rk(i, 2) * h),
                        (1.4f * focus_scene_rk(i, 5) + 1) * s, colour(rgb, twinkle * 0.28 * a));
  }
}

}  // namespace

// An integer hash without state; the unsigned product wraps by definition. Only 24 bits are kept
// because a float holds them exactly: the largest result is 16777215 / 16777216, while more bits
// could round up to 1.
float focus_scene_random(uint32_t x) {
  const uint32_t h = x ^ (x >> 13);
  const uint32_t m = h * 1274126177u;
  return static_cast<float>((m ^ (m >> 16)) & 0xFFFFFFu) / 16777216.0f;
}

// The draw functions use a different k for each property of an element. Changing a k or the
// constants rearranges the scenes, but the numbers still stay the same from frame to frame.
float focus_scene_rk(uint32_t i, uint32_t k) { return focus_scene_random(i * 374761393u + k * 668265263u); }

// Phase 0 is the focus period; any other value is treated as a break.
bool focus_backdrop_shown(const FocusState& st, const FocusProfile& profile) {
  return st.running && profile.sound.name != "off" && (st.phase == 0 || profile.sound.in_breaks);
}

// For the light theme the gradient is paled, the particles are halved so they stand out against
// it, and all alphas drop to 80%. The fire's colours are fixed, so only the alpha change reaches
// its glow and sparks.
void focus_backdrop_draw(ImDrawList* dl, ImVec2 pos, ImVec2 size, std::string_view sound, bool light, double t) {
  const Scene scene = scene_of(sound);
  ScenePalette pal = palette_of(scene);
  double a = 1.0;
  if (light) {
    pal.top = paled(pal.top);
    pal.bottom = paled(pal.bottom);
    pal.particle = halved(pal.particle);
    a = 0.8;
  }
  const float x0 = pos.x, y0 = pos.y, w = size.x, h = size.y;
  // Sizes are given for a width of 420: 1260 px gives 3, and anything narrower stays at 1 so that
  // lines don't get too thin.
  const float s = std::max(w / 420.0f, 1.0f);
  // Shapes start and end beyond the edges, so they need this clip. With false it replaces the
  // current clip instead of narrowing it, which lets the backdrop cover the window's padding. Each
  // push needs the pop below.
  dl->PushClipRect(pos, ImVec2(x0 + w, y0 + h), false);
  const ImU32 top = colour(pal.top, 1), bottom = colour(pal.bottom, 1);
  dl->AddRectFilledMultiColor(pos, ImVec2(x0 + w, y0 + h), top, top, bottom, bottom);
  switch (scene) {
    case Scene::stream: draw_stream(dl, x0, y0, w, h, s, t, colour(pal.particle, 0.11 * a)); break;
    case Scene::rain: draw_rain(dl, x0, y0, w, h, s, t, pal.particle, a); break;
    case Scene::ocean: draw_ocean(dl, x0, y0, w, h, s, t, pal.particle, a); break;
    case Scene::wind: draw_wind(dl, x0, y0, w, h, s, t, colour(pal.particle, 0.13 * a)); break;
    case Scene::fire: draw_fire(dl, x0, y0, w, h, s, t, a); break;
    case Scene::dots: draw_dots(dl, x0, y0, w, h, s, t, pal.particle, a); break;
  }
  dl->PopClipRect();
}

// Draws the view from top to bottom in one pass: backdrop, purpose, clock, break idea, controls,
// leave button. The profile is read again each frame, so changed settings show at once.
void focus_fullscreen_draw(App& app) {
  FocusScreen& screen = focus_screen(app);
  FocusState& st = screen.state;
  FocusUi& ui = screen.ui;
  const FocusProfile profile = focus_profile_read(app.settings.focus_prefs);
  const ThemeColors& theme = ui_theme();

  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Pos and Size are the whole viewport, not its work area, and are set every frame so that the
  // view follows a resize.
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, theme.background);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  const bool shown = ImGui::Begin("##focus_full", nullptr,
                                  ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                      ImGuiWindowFlags_NoSavedSettings);
  // Begin has already used these styles, so they are popped here and don't reach the widgets or
  // the dialogs inside.
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();
  // ImGui wants End even when Begin returns false.
  if (!shown) {
    ImGui::End();
    return;
  }
  // Only on the first frame: taking the focus every frame would pull it away from an open dialog.
  if (ImGui::IsWindowAppearing()) ImGui::SetWindowFocus();

  if (focus_backdrop_shown(st, profile)) {
    const ImVec4& bg = theme.background;
    // Perceived brightness of the theme's background; a grey of 0.9 counts as light, one of 0.1 as
    // dark.
    const bool light = 0.299f * bg.x + 0.587f * bg.y + 0.114f * bg.z >= 0.5f;
    focus_backdrop_draw(ImGui::GetWindowDrawList(), ImGui::GetWindowPos(), ImGui::GetWindowSize(), profile.sound.name,
                        light, ImGui::GetTime());
    // The backdrop moves: about sixty frames a second.
    app_frame_due(app, app.app_time + 1.0 / 60.0);
  }

  const ImVec2 space = ImGui::GetContentRegionAvail();
  const float w = space.x, h = space.y;
  const float r = 0.28f * std::min(w, h);
  // Centres the content roughly, with 12 em kept for the lines around the clock. With 1000 x 600
  // px and 16 px per em, r is 168 and the gap (600 - 336 - 192) / 2 = 36. In a low window it is 0.
  ImGui::Dummy(ImVec2(0, std::max((h - 2 * r - ui_em(12)) / 2, 0.0f)));

  const std::string purpose = purpose_line(app, st);
  if (!purpose.empty()) {
    TrOwnText own;
    centred_line(purpose.c_str(), ui_muted_color());
  }
  focus_clock(app, r, true);
  if (st.phase != 0 && profile.break_tips) break_idea(st, 0.7f * w);

  ImGui::Spacing();
  focus_controls(app, w);
  ImGui::Spacing();

  char leave[64];
  std::snprintf(leave, sizeof leave, "%s  %s", kLeaveIcon, "Leave full screen");
  // A button is its text plus the frame padding on both sides; without the padding it would sit
  // off centre.
  const float leave_w = ImGui::CalcTextSize(leave).x + 2 * ImGui::GetStyle().FramePadding.x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (ImGui::GetContentRegionAvail().x - leave_w) * 0.5f));
  bool leave_now = ui_ghost_button(leave);

  // Escape belongs to a dialog while one is open or about to open (asked
  // before the prompt, which closes itself on it).
  const bool dialog = any_popup_open() || st.phase_done_pending || ui.reflection.open || ui.friction.pending;
  // The false turns key repeat off, so holding Escape counts once.
  if (!dialog && ImGui::IsKeyPressed(ImGuiKey_Escape, false)) leave_now = true;
  focus_phase_done_prompt(app);
  // The flag is checked again so that the platform isn't told to leave full screen for a view that
  // is already closed.
  if (leave_now && ui.fullscreen_open) close_view(app, ui);
  ImGui::End();
}
