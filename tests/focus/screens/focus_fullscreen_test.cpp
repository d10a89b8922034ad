// The full-screen timer view drawn headless: the scene's random numbers, the
// backdrop's shapes (when it shows, its counts per sound, its light form, its
// scale with the window), Escape and dialogs, the break idea, and Start
// opening the view.
#include "focus/screens/focus_fullscreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "focus/screens/focus_screen.h"
#include "focus/tips.h"
#include "support/screen_fixture.h"
#include "ui/rtl_hooks.h"
#include "ui/rtl_mirror.h"

namespace {

std::vector<std::string> g_drawn;
void note_drawn(ImDrawList*, float, const ImVec2&, float, const ImVec4&, const char* begin, const char* end) {
  g_drawn.emplace_back(begin, end);
}

// One connected piece of a draw list's triangles: one drawn element.
struct Shape {
  std::vector<int> verts;  // in the order drawn
  ImVec2 min{FLT_MAX, FLT_MAX}, max{-FLT_MAX, -FLT_MAX};
  ImU32 col = 0;  // the most opaque vertex colour (anti-aliased edges fade out)
};

std::vector<Shape> shapes_of(const ImDrawList& dl) {
  const int n = dl.VtxBuffer.Size;
  std::vector<int> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  auto root = [&](int v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
  };
  for (const ImDrawCmd& cmd : dl.CmdBuffer)
    for (unsigned e = 0; e + 2 < cmd.ElemCount; e += 3) {
      const int a = root(dl.IdxBuffer[cmd.IdxOffset + e] + cmd.VtxOffset);
      const int b = root(dl.IdxBuffer[cmd.IdxOffset + e + 1] + cmd.VtxOffset);
      const int c = root(dl.IdxBuffer[cmd.IdxOffset + e + 2] + cmd.VtxOffset);
      parent[b] = a;
      parent[root(c)] = a;
    }
  std::map<int, size_t> index;  // root -> shape; roots met in vertex order
  std::vector<Shape> out;
  for (int v = 0; v < n; ++v) {
    const int r = root(v);
    auto [it, fresh] = index.emplace(r, out.size());
    if (fresh) out.emplace_back();
    Shape& s = out[it->second];
    const ImDrawVert& dv = dl.VtxBuffer[v];
    s.verts.push_back(v);
    s.min = ImVec2(std::min(s.min.x, dv.pos.x), std::min(s.min.y, dv.pos.y));
    s.max = ImVec2(std::max(s.max.x, dv.pos.x), std::max(s.max.y, dv.pos.y));
    if ((dv.col >> IM_COL32_A_SHIFT) > (s.col >> IM_COL32_A_SHIFT) || s.verts.size() == 1) s.col = dv.col;
  }
  return out;
}

ImU32 rgb(uint32_t hex, int alpha = 255) { return IM_COL32(hex >> 16, (hex >> 8) & 0xFF, hex & 0xFF, alpha); }
int alpha_of(ImU32 c) { return static_cast<int>(c >> IM_COL32_A_SHIFT); }
ImU32 opaque(ImU32 c) { return c | IM_COL32_A_MASK; }

class FocusFullscreenTest : public ScreenFixture<int> {
 protected:
  FocusScreen* screen_ = nullptr;
  std::vector<bool> switched_;  // what the App's full-screen switch was told

  void SetUp() override {
    ScreenFixture::SetUp();
    ImGui::GetIO().DisplaySize = ImVec2(1200, 900);
    rtl_install_hooks();
    rtl_capture_hook = note_drawn;
    app_.clock = [] { return int64_t{1'700'000'000'000}; };
    app_.app_time = 100;
    app_.platform.set_fullscreen = [this](bool on) { switched_.push_back(on); };
    auto screen = std::make_unique<FocusScreen>("focus", "Focus", true);
    screen_ = screen.get();
    app_.screens.push_back(std::move(screen));
    app_.screen_tags.push_back(screen_tag<FocusScreen>());
    prefs({{"sound", {{"name", "rain"}}}});
  }
  void TearDown() override {
    rtl_capture_hook = nullptr;
    ScreenFixture::TearDown();
  }
  FocusState& st() { return screen_->state; }
  FocusUi& ui() { return screen_->ui; }
  void prefs(json p) { app_.settings.focus_prefs = std::move(p); }

  template <class Body>
  void frame_of(Body&& body) {
    g_drawn.clear();
    for (auto& s : app_.screens) s->tick(app_);
    rtl_mirror_input();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 900));
    ImGui::Begin("w", nullptr, kFixed);
    body();
    ImGui::End();
    ImGui::Render();
    rtl_mirror_draw_data(ImGui::GetDrawData());
  }
  void show() {
    frame_of([&] { focus_screen_draw(app_); });
  }
  bool shows(const std::string& text) {
    show();
    show();
    return std::any_of(g_drawn.begin(), g_drawn.end(), [&](const std::string& d) {
      return d == text || (d.size() > text.size() && d.ends_with("  " + text));
    });
  }
  void click(const std::string& text) { click_drawn_text(text, [&] { show(); }); }
  void key(ImGuiKey k) {
    ImGui::GetIO().AddKeyEvent(k, true);
    show();
    ImGui::GetIO().AddKeyEvent(k, false);
    show();
  }
  // The view open over a running focus block.
  void open_running() {
    show();
    focus_start(app_);
    ui().fullscreen_open = true;
    show();
    show();
  }
  // The view's window draws the backdrop's gradient: a four-corner shape
  // over the whole window, its top edge another colour than its bottom.
  static bool gradient_drawn() {
    const ImDrawList& dl = *ImGui::FindWindowByName("##focus_full")->DrawList;
    for (const Shape& s : shapes_of(dl)) {
      if (s.verts.size() != 4 || s.min.x > 0.5f || s.min.y > 0.5f || s.max.x < 1199.5f || s.max.y < 899.5f) continue;
      if (dl.VtxBuffer[s.verts[0]].col != dl.VtxBuffer[s.verts[3]].col) return true;
    }
    return false;
  }
  static int view_vertices() { return ImGui::FindWindowByName("##focus_full")->DrawList->VtxBuffer.Size; }

  // The backdrop alone, drawn into a list of its own.
  struct Drawn {
    std::unique_ptr<ImDrawList> dl;
    std::vector<Shape> shapes;
  };
  static Drawn backdrop(std::string_view sound, ImVec2 size, bool light, double t, bool antialiased) {
    Drawn out;
    frame_body([&] {
      out.dl = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
      out.dl->_ResetForNewFrame();
      out.dl->PushClipRectFullScreen();
      // Anti-aliased lines and fills keep each line or circle one connected piece.
      out.dl->Flags = antialiased ? ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill : 0;
      focus_backdrop_draw(out.dl.get(), ImVec2(0, 0), size, sound, light, t);
    });
    out.shapes = shapes_of(*out.dl);
    return out;
  }
  template <class F>
  static void frame_body(F&& f) {
    ImGui::NewFrame();
    f();
    ImGui::EndFrame();
  }
};

TEST_F(FocusFullscreenTest, SceneRandomByHand) {
  struct Case {
    uint32_t x;
    uint32_t numerator;  // of 2^24
  };
  const Case cases[] = {{0, 0}, {1, 15848592}, {12345, 12445573}, {0xFFFFFFFFu, 16254200}};
  for (const Case& c : cases) EXPECT_EQ(focus_scene_random(c.x), c.numerator / 16777216.0f) << c.x;
  // rk(i): i x 374761393 + k x 668265263, wrapping at 2^32 (i 10, k 5 wraps).
  EXPECT_EQ(focus_scene_rk(1, 1), 15869576 / 16777216.0f);
  EXPECT_EQ(focus_scene_rk(10, 5), 16611693 / 16777216.0f);
  EXPECT_EQ(focus_scene_rk(109, 5), 9501997 / 16777216.0f);
}

TEST_F(FocusFullscreenTest, BackdropOnlyWhileRunningWithTheSoundOn) {
  struct Case {
    const char* what;
    const char* sound;
    bool in_breaks;
    int phase;
    bool running;
    bool drawn;
  };
  const Case cases[] = {
      {"running focus", "rain", false, 0, true, true},     {"paused", "rain", false, 0, false, false},
      {"sound off", "off", true, 0, true, false},          {"break, not in breaks", "rain", false, 1, true, false},
      {"break, in breaks", "rain", true, 2, true, true},
  };
  show();
  for (const Case& c : cases) {
    prefs({{"sound", {{"name", c.sound}, {"in_breaks", c.in_breaks}}}});
    st().phase = c.phase;
    st().total = st().remaining = 1500;
    st().running = c.running;
    ui().fullscreen_open = true;
    show();
    show();
    EXPECT_EQ(gradient_drawn(), c.drawn) << c.what;
    EXPECT_EQ(focus_backdrop_shown(st(), focus_profile_read(app_.settings.focus_prefs)), c.drawn) << c.what;
  }
  // Nothing of the backdrop stays behind once it stops: the sound switched
  // off takes away exactly the backdrop's own vertices.
  st().phase = 0;
  prefs({{"sound", {{"name", "rain"}}}});
  show();
  const int with_rain = view_vertices();
  prefs({{"sound", {{"name", "off"}}}});
  show();
  const int without = view_vertices();
  const Drawn rain = backdrop("rain", ImVec2(1200, 900), true, 1.0, false);
  EXPECT_EQ(with_rain - without, rain.dl->VtxBuffer.Size);
}

// Of the 110 dots, those that are not wholly faded out at time t (the UI
// library leaves out a shape of alpha 0).
int twinkling_dots(double t) {
  int n = 0;
  for (uint32_t i = 0; i < 110; ++i) {
    const double a = (0.5 * std::sin((2.5 * focus_scene_rk(i, 3) + 1.5) * t + 20 * focus_scene_rk(i, 4)) + 0.5) * 0.28;
    n += a * 255 + 0.5 >= 1;
  }
  EXPECT_GT(n, 100);
  return n;
}

TEST_F(FocusFullscreenTest, ElementCountsPerSound) {
  struct Case {
    const char* sound;
    float width;
    // after the gradient: (count, vertices of each) runs in draw order
    std::vector<std::pair<int, int>> runs;
  };
  // Anti-aliased thick lines: 4 vertices a point; filled circles: 2 a segment.
  const Case cases[] = {
      {"stream", 1280, {{16, 24 * 4}}},
      {"rain", 1280, {{75, 2 * 4}}},
      {"ocean", 1280, {{3 * 70, 4}}},  // 6 s strips: 70 a band once s scales with the width
      {"ocean", 400, {{3 * 67, 4}}},   // s stays 1: 400 / 6 strips, the last cut
      {"wind", 1280, {{16, 14 * 4}}},
      {"fire", 1280, {{7, 48 * 2}, {45, -1}}},
      {"white", 1280, {{twinkling_dots(10.0), -1}}},
      {"anything else", 1280, {{twinkling_dots(10.0), -1}}},
  };
  for (const Case& c : cases) {
    const Drawn d = backdrop(c.sound, ImVec2(c.width, 820), false, 10.0, true);
    ASSERT_FALSE(d.shapes.empty()) << c.sound;
    EXPECT_EQ(d.shapes[0].verts.size(), 4u) << c.sound;  // the gradient
    size_t at = 1;
    for (const auto& [count, verts] : c.runs) {
      for (int i = 0; i < count; ++i, ++at) {
        ASSERT_LT(at, d.shapes.size()) << c.sound;
        if (verts > 0) {
          EXPECT_EQ(d.shapes[at].verts.size(), static_cast<size_t>(verts)) << c.sound << " " << at;
        }
      }
    }
    EXPECT_EQ(d.shapes.size(), at) << c.sound;
  }
  // An empty rectangle draws the gradient only, and no ocean strips.
  EXPECT_EQ(backdrop("ocean", ImVec2(0, 820), false, 1.0, true).shapes.size(), 1u);
}

TEST_F(FocusFullscreenTest, LightThemePalesTheGradientAndHalvesTheParticles) {
  const Drawn dark = backdrop("rain", ImVec2(800, 600), false, 3.0, false);
  const Drawn light = backdrop("rain", ImVec2(800, 600), true, 3.0, false);
  const ImDrawVert* dv = dark.dl->VtxBuffer.Data;
  const ImDrawVert* lv = light.dl->VtxBuffer.Data;
  // 1B2A3A and 2F4358, each channel 82% of the way to white (cut).
  EXPECT_EQ(dv[0].col, rgb(0x1B2A3A));
  EXPECT_EQ(dv[3].col, rgb(0x2F4358));
  EXPECT_EQ(lv[0].col, rgb(0xD5D8DB));
  EXPECT_EQ(lv[1].col, rgb(0xD5D8DB));
  EXPECT_EQ(lv[2].col, rgb(0xD9DDE0));
  EXPECT_EQ(lv[3].col, rgb(0xD9DDE0));
  ASSERT_EQ(dark.shapes.size(), 76u);
  ASSERT_EQ(light.shapes.size(), 76u);
  for (size_t i = 1; i < dark.shapes.size(); ++i) {
    EXPECT_EQ(opaque(dark.shapes[i].col), rgb(0xCFE3FF)) << i;
    EXPECT_EQ(opaque(light.shapes[i].col), rgb(0x67717F)) << i;  // halved, cut
    EXPECT_NEAR(alpha_of(light.shapes[i].col), 0.8 * alpha_of(dark.shapes[i].col), 1.0) << i;
  }
  // The fire's own colours stay; only their alpha drops.
  const Drawn fire_dark = backdrop("fire", ImVec2(800, 600), false, 3.0, false);
  const Drawn fire_light = backdrop("fire", ImVec2(800, 600), true, 3.0, false);
  ASSERT_EQ(fire_dark.shapes.size(), fire_light.shapes.size());
  ASSERT_GT(fire_dark.shapes.size(), 8u);
  for (size_t i = 1; i < fire_dark.shapes.size(); ++i) {
    EXPECT_EQ(opaque(fire_light.shapes[i].col), opaque(fire_dark.shapes[i].col)) << i;
    EXPECT_NEAR(alpha_of(fire_light.shapes[i].col), 0.8 * alpha_of(fire_dark.shapes[i].col), 1.0) << i;
  }
  EXPECT_EQ(opaque(fire_dark.shapes[1].col), rgb(0xFF7A1A));
  EXPECT_EQ(fire_dark.dl->VtxBuffer[0].col, rgb(0x1C0D08));
  EXPECT_EQ(fire_light.dl->VtxBuffer[0].col, rgb(0xD6D3D2));
}

struct Circle {
  float x = 0, y = 0, r = 0;
};
// The circle through a shape's first three vertices.
template <class D>
Circle circle_of(const D& d, const Shape& s) {
  const ImVec2 p = d.dl->VtxBuffer[s.verts[0]].pos, q = d.dl->VtxBuffer[s.verts[1]].pos,
               u = d.dl->VtxBuffer[s.verts[2]].pos;
  const double ax = p.x, ay = p.y, bx = q.x, by = q.y, cx = u.x, cy = u.y;
  const double den = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
  const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  Circle out;
  out.x = static_cast<float>((a2 * (by - cy) + b2 * (cy - ay) + c2 * (ay - by)) / den);
  out.y = static_cast<float>((a2 * (cx - bx) + b2 * (ax - cx) + c2 * (bx - ax)) / den);
  out.r = static_cast<float>(std::hypot(ax - out.x, ay - out.y));
  return out;
}

TEST_F(FocusFullscreenTest, TwiceTheWidthDoublesEveryLength) {
  for (const char* sound : {"stream", "rain", "ocean", "wind", "fire", "white"}) {
    const Drawn small = backdrop(sound, ImVec2(420, 300), false, 7.5, false);
    const Drawn big = backdrop(sound, ImVec2(840, 600), false, 7.5, false);
    ASSERT_EQ(small.shapes.size(), big.shapes.size()) << sound;
    for (size_t i = 0; i < small.shapes.size(); ++i) {
      const Shape& a = small.shapes[i];
      const Shape& b = big.shapes[i];
      if (a.verts.size() == 4 && b.verts.size() == 4) {
        // Lines (their ends and thickness), strips and the gradient: every corner.
        for (int k = 0; k < 4; ++k) {
          const ImVec2 p = small.dl->VtxBuffer[a.verts[k]].pos;
          const ImVec2 q = big.dl->VtxBuffer[b.verts[k]].pos;
          // The UI library draws a single line through pixel centres (half a pixel on).
          const float centre = std::string(sound) == "rain" && i > 0 ? 0.5f : 0.0f;
          EXPECT_NEAR(q.x - centre, 2 * p.x - 2 * centre, 0.02f)
              << sound << " " << i << " " << k;
          EXPECT_NEAR(q.y - centre, 2 * (p.y - centre), 0.02f) << sound << " " << i << " " << k;
        }
      } else {
        // Circles (their segment count follows the radius): the circle
        // through their first three corners.
        const Circle c = circle_of(small, a), d = circle_of(big, b);
        EXPECT_NEAR(d.r, 2 * c.r, 0.01f * c.r + 0.01f) << sound << " " << i;
        EXPECT_NEAR(d.x, 2 * c.x, 0.02f) << sound << " " << i;
        EXPECT_NEAR(d.y, 2 * c.y, 0.02f) << sound << " " << i;
      }
    }
  }
  // Narrower than 420 keeps the lengths of 420: the streaks' thickness stays 1.3.
  const Drawn narrow = backdrop("rain", ImVec2(300, 300), false, 7.5, false);
  const Drawn base = backdrop("rain", ImVec2(420, 300), false, 7.5, false);
  for (size_t i = 1; i < narrow.shapes.size(); ++i) {
    auto thickness = [](const Drawn& d, size_t i) {
      const ImVec2 p = d.dl->VtxBuffer[d.shapes[i].verts[0]].pos;
      const ImVec2 q = d.dl->VtxBuffer[d.shapes[i].verts[3]].pos;
      return std::hypot(p.x - q.x, p.y - q.y);
    };
    EXPECT_NEAR(thickness(narrow, i), 1.3f, 0.01f) << i;
    EXPECT_NEAR(thickness(base, i), 1.3f, 0.01f) << i;
  }
}

TEST_F(FocusFullscreenTest, EscapeLeavesUnlessADialogIsOpen) {
  open_running();
  EXPECT_TRUE(shows("Leave full screen"));
  key(ImGuiKey_Escape);
  EXPECT_FALSE(ui().fullscreen_open);
  EXPECT_EQ(switched_, std::vector<bool>{false});

  // The phase-done prompt takes the first Escape; the second one leaves.
  switched_.clear();
  ui().fullscreen_open = true;
  st().phase_done_pending = true;
  show();
  show();
  EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 1);
  key(ImGuiKey_Escape);
  EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0);
  EXPECT_TRUE(ui().fullscreen_open);
  key(ImGuiKey_Escape);
  EXPECT_FALSE(ui().fullscreen_open);

  // So do the friction and the reflection dialogs.
  ui().fullscreen_open = true;
  focus_friction_request(ui().friction, true, std::string(), app_.app_time);
  show();
  show();
  key(ImGuiKey_Escape);
  EXPECT_TRUE(ui().fullscreen_open);
  EXPECT_FALSE(ui().friction.pending);
  focus_reflection_open(ui(), focus_manual_log_write(app_, 30));
  show();
  show();
  ASSERT_TRUE(ui().reflection.open);
  key(ImGuiKey_Escape);
  EXPECT_TRUE(ui().fullscreen_open);
  EXPECT_FALSE(ui().reflection.open);
}

TEST_F(FocusFullscreenTest, BreakIdeaOnlyInABreak) {
  const std::string tip = focus_break_tips()[3];
  auto idea_shown = [&] {
    show();
    show();
    return std::any_of(g_drawn.begin(), g_drawn.end(), [&](const std::string& d) { return d.starts_with("Walk around"); });
  };
  open_running();
  st().pomos = 3;
  prefs({{"break_tips", true}});
  EXPECT_FALSE(idea_shown());  // a focus phase
  focus_skip(app_);            // into the break
  ASSERT_NE(st().phase, 0);
  st().pomos = 3;
  EXPECT_TRUE(idea_shown());
  EXPECT_TRUE(shows(tip));  // one line at this width
  prefs({{"break_tips", false}});
  EXPECT_FALSE(idea_shown());
}

TEST_F(FocusFullscreenTest, StartWithFullscreenOnOpensTheView) {
  prefs({{"fullscreen", false}});
  click("Start");
  EXPECT_TRUE(st().running);
  EXPECT_FALSE(ui().fullscreen_open);
  focus_reset(app_);
  prefs({{"fullscreen", true}});
  click("Start");
  EXPECT_TRUE(st().running);
  EXPECT_TRUE(ui().fullscreen_open);
  EXPECT_EQ(switched_, std::vector<bool>{true});
  // The view's window has the keyboard, and its controls have no "Full".
  EXPECT_STREQ(ImGui::GetCurrentContext()->NavWindow->Name, "##focus_full");
  EXPECT_TRUE(shows("Pause"));
  EXPECT_FALSE(shows("Full"));
  EXPECT_FALSE(shows("Focused blocks with breaks - finished blocks count as study time"));
  click("Leave full screen");
  EXPECT_FALSE(ui().fullscreen_open);
  EXPECT_EQ(switched_, (std::vector<bool>{true, false}));
  EXPECT_TRUE(shows("Full"));
  EXPECT_TRUE(st().running);
}

TEST_F(FocusFullscreenTest, CourseLineAndArabicTexts) {
  json subject = {{"id", "s1"}, {"name", "Physiology"}};
  json task = {{"id", "t1"}, {"title", "Read chapter 3"}, {"subject_id", "s1"}};
  store_put(app_.store, "subjects", subject);
  store_put(app_.store, "tasks", task);
  st().subject = "s1";
  st().task = "t1";
  st().tags = {"reading", "exam"};
  open_running();
  EXPECT_TRUE(shows("Physiology  -  Read chapter 3  #reading  #exam"));
  st().task = "gone";
  EXPECT_TRUE(shows("Physiology  #reading  #exam"));
  tr_set_language("ar");
  tr_watch_misses(true);
  show();
  show();
  focus_skip(app_);  // a break with its idea
  show();
  show();
  EXPECT_EQ(arabic_misses_except("Debug"), std::vector<std::string>{});
}

}  // namespace

TEST_F(FocusFullscreenTest, OceanStripsMeetEdgeToEdge) {
  // See-through strips that overlap would show a bright seam at each edge.
  const Drawn d = backdrop("ocean", ImVec2(420, 300), false, 2.0, false);
  ASSERT_GT(d.shapes.size(), 71u);
  for (size_t i = 1; i + 1 < 71; ++i) {
    const float right = d.dl->VtxBuffer[d.shapes[i].verts[1]].pos.x;
    const float next_left = d.dl->VtxBuffer[d.shapes[i + 1].verts[0]].pos.x;
    EXPECT_NEAR(right, next_left, 0.01f) << i;
  }
}
