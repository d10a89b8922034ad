// On-screen text selection. Every text drawn through the text hooks is
// captured with its place on screen; a right click (desktop) or a long press
// (touch) on one selects it, and a small bar copies it. UI thread only.
#include "ui/rtl_select.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "ui/rtl_hooks.h"
#include "ui/theme.h"
#include "ui/touch.h"
#include "ui/translate.h"

namespace {

// Lets the user pick drawn text on screen and copy it. rtl_capture_frame_begin has to open each
// frame; text drawn after it is stored with its font, place and clip, and measured only once its
// rectangle is needed. With the frame's text drawn, rtl_text_selection looks for a gesture, finds
// the selected runs again among the new ones, paints the highlight and shows the bar. Runs,
// excluded areas and the suspend count last one frame. The selection outlives them because it is
// kept as a draw list and a text, not as pointers to runs. One static state object holds it all.
constexpr size_t kMaxRuns = 4000;
constexpr float kRowTolerance = 4.0f;
constexpr double kPressDead = 1e30;  // this press can no longer select

struct SelectState {
  std::vector<CapturedText> runs;
  bool full = false;  // the cap holds even with the hidden runs dropped
  std::vector<ImVec4> excluded;
  int suspend = 0;
  bool active = false;
  ImDrawList* draw_list = nullptr;
  std::vector<std::string> texts;
  bool select_all = false;
  int missing_frames = 0;
  double press_start = -1;
  ImVec2 press_pos;
  std::function<void(const std::string&)> read_aloud;
};

SelectState& state() {
  static SelectState s;
  return s;
}

bool contains(const ImVec4& r, const ImVec2& p) { return p.x >= r.x && p.x <= r.z && p.y >= r.y && p.y <= r.w; }

// The text without icon glyphs (U+E000..U+F8FF), cut at the first "##" and
// trimmed of spaces, tabs and line feeds.
std::string clean_text(std::string_view text) {
  // ImGui does not show the part of a label from "##" on, it only feeds the widget's ID, so it
  // must not reach the clipboard.
  if (size_t hidden = text.find("##"); hidden != std::string_view::npos) text = text.substr(0, hidden);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    // Both following bytes must be there before they are read; a sequence cut short at the end is
    // copied as it stands.
    if ((b0 == 0xEE || b0 == 0xEF) && i + 2 < text.size()) {
      // U+E000..U+EFFF is EE 80..BF xx, U+F000..U+F8FF is EF 80..A3 xx.
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      const auto b2 = static_cast<unsigned char>(text[i + 2]);
      const unsigned char b1_max = b0 == 0xEE ? 0xBF : 0xA3;
      if (b1 >= 0x80 && b1 <= b1_max && (b2 & 0xC0) == 0x80) {
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  const char* blanks = " \t\n";
  const size_t first = out.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  const size_t last = out.find_last_not_of(blanks);
  return out.substr(first, last - first + 1);
}

// Reading order: rows top to bottom (tops within 4 pixels are one row),
// left to right within a row.
bool reads_before(const CapturedText& a, const CapturedText& b) {
  // Tops of 10 and 13 share a row, so x decides; tops of 10 and 15 are 5 apart, so the upper one
  // comes first. The rule does not chain: 10 and 13, and 13 and 16, share a row, but 10 and 16 do
  // not.
  const float dy = a.rect.y - b.rect.y;
  if (std::fabs(dy) > kRowTolerance) return dy < 0;
  return a.rect.x < b.rect.x;
}

// Leaves the runs and press_start alone, so a pointer into the runs stays good across this call
// and a press that is used up stays so.
void end_selection(SelectState& s) {
  s.active = false;
  s.draw_list = nullptr;
  s.texts.clear();
  s.select_all = false;
  s.missing_frames = 0;
}

void start_gesture(SelectState& s, bool touch) {
  // Needs a live context; rtl_text_selection has checked for one before it calls this.
  ImGuiContext& g = *GImGui;
  const ImGuiIO& io = g.IO;
  if (!touch) {
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) rtl_select_at(io.MousePos);
    return;
  }
  if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) return;
  const double now = ImGui::GetTime();
  // The test for a negative start also picks up a press that was already held when gestures were
  // not being watched, such as the tap that ended the last selection. Its time then counts from
  // here.
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) || s.press_start < 0) {
    s.press_start = now;
    s.press_pos = io.MousePos;
    return;
  }
  const float dx = io.MousePos.x - s.press_pos.x;
  const float dy = io.MousePos.y - s.press_pos.y;
  if (std::sqrt(dx * dx + dy * dy) > 12.0f) {
    // A finger that has moved more than 12 pixels is dragging. Coming back to the start does not
    // revive the press; only a release or a new click resets it.
    s.press_start = kPressDead;
  } else if (s.press_start < 1e29 && now - s.press_start > 0.5) {
    // Set before the lookup, so a press held over empty space tries once and not again on each
    // later frame.
    s.press_start = kPressDead;
    if (rtl_select_at(io.MousePos)) {
      // The widget under the finger became active when the press began; without this, lifting the
      // finger could still trigger it.
      ImGui::ClearActiveID();
      ui_block_touch_scroll();
    }
  }
}

// Swaps the theme's text and background colours so that the bar stands out from the page. The five
// colours and five style variables pushed here must match the counts in pop_bar_look.
void push_bar_look() {
  const ThemeColors& t = ui_theme();
  ImGui::PushStyleColor(ImGuiCol_WindowBg, t.text);
  ImGui::PushStyleColor(ImGuiCol_Text, t.background);
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui_mix(t.text, t.background, 0.2f));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ui_mix(t.text, t.background, 0.3f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, ui_em(0.6f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ui_em(0.3f), ui_em(0.3f)));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ui_em(0.1f), 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
}

void pop_bar_look() {
  ImGui::PopStyleVar(5);
  ImGui::PopStyleColor(5);
}

// The run's rectangle on screen, clipped; empty when nothing of it shows.
const ImVec4& run_rect(CapturedText& run) {
  // Measures at most once per run. A run from rtl_capture_add has measured already true, so the
  // rectangle it was given stands.
  if (!run.measured) {
    run.measured = true;
    const char* b = run.source.data();
    const ImVec2 size = rtl_calc_text_size_hook(run.font, run.font_size, FLT_MAX, run.wrap_width, b,
                                                b + run.source.size(), nullptr);
    // Intersects the text box with its clip: text from x 10 to 110 under a clip of 20 to 80 gives
    // 20 to 80. Text wholly outside gets a right edge left of its left edge, or a bottom above its
    // top, which shows() rejects.
    const ImVec4& c = run.clip_rect;
    run.rect = ImVec4(std::max(run.pos.x, c.x), std::max(run.pos.y, c.y), std::min(run.pos.x + size.x, c.z),
                      std::min(run.pos.y + size.y, c.w));
  }
  return run.rect;
}

bool shows(const ImVec4& r) { return r.z > r.x && r.w > r.y; }

// Measures the runs and keeps those with something visible.
void drop_hidden_runs(std::vector<CapturedText>& runs) {
  for (CapturedText& run : runs) run_rect(run);
  runs.erase(std::remove_if(runs.begin(), runs.end(), [](const CapturedText& r) { return !shows(r.rect); }), runs.end());
}

}  // namespace

void rtl_capture_frame_begin() {
  // The active selection is left untouched here, as it has to be matched against the runs of the
  // frame now starting.
  SelectState& s = state();
  rtl_capture_hook = &rtl_capture_text;
  s.runs.clear();
  s.full = false;
  s.excluded.clear();
  s.suspend = 0;
}

void rtl_capture_text(ImDrawList* draw_list, float font_size, const ImVec2& pos, float wrap_width,
                      const ImVec4& clip_rect, const char* begin, const char* end) {
  SelectState& s = state();
  if (!draw_list || s.suspend > 0 || !ImGui::GetCurrentContext() || !begin) return;
  if (!end) end = begin + std::strlen(begin);
  if (begin == end) return;
  // This test needs a context, which is why the check for one comes first.
  if (draw_list == ImGui::GetForegroundDrawList()) return;
  if (s.full) return;
  if (s.runs.size() > kMaxRuns) {
    // Only visible runs count towards the cap.
    drop_hidden_runs(s.runs);
    if (s.runs.size() > kMaxRuns) {
      // Every run left is visible, so the rest of the frame's text is turned away without going
      // through the whole list again.
      s.full = true;
      return;
    }
  }
  std::string text = clean_text(std::string_view(begin, static_cast<size_t>(end - begin)));
  if (text.empty()) return;
  CapturedText run;
  run.draw_list = draw_list;
  run.text = std::move(text);
  run.measured = false;
  // The size is worked out later, when another font may be current, so the font is noted now.
  run.font = ImGui::GetFont();
  run.font_size = font_size;
  run.pos = pos;
  run.wrap_width = std::max(wrap_width, 0.0f);
  run.clip_rect = clip_rect;
  // A copy, because the caller's buffer need not outlive the call. It keeps the icons and the "##"
  // part that clean_text removed, so the measured size is that of the string passed in.
  run.source.assign(begin, end);
  s.runs.push_back(std::move(run));
}

void rtl_capture_add(ImDrawList* draw_list, const ImVec4& rect, const std::string& text) {
  CapturedText run;
  run.draw_list = draw_list;
  run.rect = rect;
  run.text = text;
  state().runs.push_back(std::move(run));
}

void rtl_capture_exclude(const ImVec2& min, const ImVec2& max) {
  state().excluded.push_back(ImVec4(min.x, min.y, max.x, max.y));
}

void rtl_capture_suspend(int delta) {
  SelectState& s = state();
  // Counts nested suspensions; capture resumes when the count is back at zero. Clamping keeps a
  // surplus release from cancelling a later suspension.
  s.suspend = std::max(0, s.suspend + delta);
}

bool rtl_select_at(const ImVec2& point) {
  SelectState& s = state();
  for (const ImVec4& r : s.excluded)
    if (contains(r, point)) return false;
  ImGuiContext* g = ImGui::GetCurrentContext();
  const ImDrawList* hovered = (g && g->HoveredWindow) ? g->HoveredWindow->DrawList : nullptr;
  const CapturedText* found = nullptr;
  for (CapturedText& run : s.runs) {
    if (!contains(run_rect(run), point)) continue;
    // The first hit stands unless a later one lies in the hovered window's draw list. This prefers
    // the window on top where two overlap.
    if (!found || (hovered && run.draw_list == hovered)) found = &run;
  }
  if (!found) return false;
  end_selection(s);
  s.active = true;
  s.draw_list = found->draw_list;
  s.texts.push_back(found->text);
  return true;
}

void rtl_text_selection(bool touch) {
  SelectState& s = state();
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g) return;
  if (touch && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) s.press_start = -1;
  if (!s.active && g->OpenPopupStack.Size == 0) start_gesture(s, touch);
  if (!s.active) return;

  // Matching goes by draw list and text, so the selection follows its text when it scrolls, and
  // equal texts in the same list are all selected together.
  std::vector<const CapturedText*> runs;
  for (CapturedText& run : s.runs) {
    if (run.draw_list != s.draw_list) continue;
    if (!s.select_all && std::find(s.texts.begin(), s.texts.end(), run.text) == s.texts.end()) continue;
    if (shows(run_rect(run))) runs.push_back(&run);
  }
  if (runs.empty()) {
    // The text may be absent for three frames in a row without losing the selection; the fourth
    // ends it.
    if (++s.missing_frames >= 4) end_selection(s);
    return;
  }
  s.missing_frames = 0;
  // Insertion sort: the row rule is not a strict ordering, and the runs
  // arrive nearly in reading order.
  for (size_t i = 1; i < runs.size(); ++i)
    for (size_t j = i; j > 0 && reads_before(*runs[j], *runs[j - 1]); --j) std::swap(runs[j], runs[j - 1]);

  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImGuiWindowFlags nav_off = ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNavInputs |
                                   ImGuiWindowFlags_NoNavFocus;
  const ImGuiWindowFlags plain = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_NoSavedSettings | nav_off;
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  // Spans the whole viewport but takes no mouse input, so clicks still reach the windows below.
  if (ImGui::Begin("##textsel_hl", nullptr, plain | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMouseInputs)) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 col = ui_color_u32(ui_with_alpha(ui_theme().accent, 0.28f));
    for (const CapturedText* run : runs)
      dl->AddRectFilled(ImVec2(run->rect.x - 2, run->rect.y - 1), ImVec2(run->rect.z + 2, run->rect.w + 1), col, 3.0f);
  }
  ImGui::End();

  // Everything needed from the runs is gathered before the bar is built. Drawing the buttons can
  // capture more text into s.runs, which may move its elements and leave these pointers dangling.
  std::string text;
  float left = FLT_MAX, top = FLT_MAX, bottom = -FLT_MAX;
  for (size_t i = 0; i < runs.size(); ++i) {
    const CapturedText& run = *runs[i];
    if (i > 0) text += std::fabs(run.rect.y - runs[i - 1]->rect.y) > kRowTolerance ? '\n' : ' ';
    text += run.text;
    left = std::min(left, run.rect.x);
    top = std::min(top, run.rect.y);
    bottom = std::max(bottom, run.rect.w);
  }

  float x = left;
  // Keeps half an em free on the left and 16 em for the bar on the right.
  if (x < vp->Pos.x + ui_em(0.5f)) x = vp->Pos.x + ui_em(0.5f);
  else if (x > vp->Pos.x + vp->Size.x - ui_em(16)) x = vp->Pos.x + vp->Size.x - ui_em(16);
  // Above the selection by the bar's height, one frame plus twice the 0.3 em padding, and a gap of
  // half an em. If that comes within 3 em of the top, the bar goes below instead.
  float y = top - (ImGui::GetFrameHeight() + ui_em(0.6f)) - ui_em(0.5f);
  if (y < vp->Pos.y + ui_em(3)) y = bottom + ui_em(0.5f);
  ImGui::SetNextWindowPos(ImVec2(x, y));
  push_bar_look();
  bool bar_hovered = false;
  bool finished = false;
  if (ImGui::Begin("##textsel_bar", nullptr, plain | ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    // Read before the buttons so that the check at the end can tell a click on the bar from one
    // elsewhere. A button fires on release, so ending the selection on the click would remove the
    // bar first.
    bar_hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
    if (ImGui::Button(tr_string("Copy").c_str())) {
      ImGui::SetClipboardText(text.c_str());
      finished = true;
    }
    if (!s.select_all) {
      ImGui::SameLine();
      if (ImGui::Button(tr_string("Select all").c_str())) s.select_all = true;
    }
    if (s.read_aloud) {
      ImGui::SameLine();
      if (ImGui::Button(tr_string("Read aloud").c_str())) {
        s.read_aloud(text);
        finished = true;
      }
    }
  }
  ImGui::End();
  pop_bar_look();

  if (ImGui::IsKeyPressed(ImGuiKey_Escape, true) || (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !bar_hovered))
    finished = true;
  if (finished) end_selection(s);
}

const std::vector<CapturedText>& rtl_captured_texts() {
  // Hands out the live list, not a copy: hidden runs are erased for good, and the next capture or
  // frame start changes what the reference shows.
  std::vector<CapturedText>& runs = state().runs;
  drop_hidden_runs(runs);
  return runs;
}

bool rtl_selection_active() { return state().active; }

void rtl_set_read_aloud_action(std::function<void(const std::string&)> action) {
  state().read_aloud = std::move(action);
}
