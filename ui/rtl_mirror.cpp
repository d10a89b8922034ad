// The mirrored layout: screens are laid out left to right and the finished
// frame is flipped about the display's centre line. Text runs, pictures and
// keep-left-to-right regions are moved as rigid blocks instead of flipped.
// Pointer input is flipped the same way before the UI library sees it.
// UI thread only.
#include "ui/rtl_mirror.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/rtl_select.h"

namespace {

// An open keep-left-to-right region.
struct KeepLtrRegion {
  ImGuiWindow* window = nullptr;
  int vertex_count = 0;
  int child_count = 0;
};

// A vertex range of one draw list moved rigidly to the mirrored place of
// [left, right].
struct MirrorRun {
  int start = 0;
  int end = 0;
  float left = 0;
  float right = 0;
};

using RunMap = std::unordered_map<ImDrawList*, std::vector<MirrorRun>>;

// Shapes to keep upright: the triangles of an index range whose vertices lie
// in a vertex range, kept when they lie within [left, right].
struct UprightRun {
  int start = 0;
  int end = 0;
  float left = 0;
  float right = 0;
};

// A left-to-right area and the top-level window it was drawn in.
struct KeptRect {
  ImVec4 rect;
  ImGuiID root = 0;
};

struct MirrorState {
  uint8_t requested = 0;
  uint8_t active = 0;
  int depth = 0;
  std::vector<KeepLtrRegion> regions;
  RunMap keep_runs;
  // Draw lists of child windows opened inside a region, with the span that
  // moves them: their clip rectangles move with them instead of flipping.
  std::unordered_map<ImDrawList*, std::pair<float, float>> kept_lists;
  RunMap text_runs;
  std::unordered_map<ImDrawList*, std::vector<UprightRun>> upright_runs;
  std::vector<KeptRect> rects_this_frame;
  std::vector<KeptRect> rects_last_frame;
  ImU32 last_event_id = 0;
  ImGuiContext* event_context = nullptr;  // context the event ids belong to
  int event_frame = 0;                     // its frame count when last seen
  // Buffers reused across frames.
  std::vector<uint8_t> moved;
  std::vector<int> parent;
  std::vector<uint8_t> used;
  std::vector<float> group_min;
  std::vector<float> group_max;
};

MirrorState& state() {
  static MirrorState s;
  return s;
}

void add_run(RunMap& map, ImDrawList* list, int start, int end, float left, float right) {
  if (!list || start >= end) return;
  map[list].push_back(MirrorRun{start, end, left, right});
}

int find_root(std::vector<int>& parent, int i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

void join(std::vector<int>& parent, int a, int b) {
  a = find_root(parent, a);
  b = find_root(parent, b);
  if (a != b) parent[b] = a;
}

// Moves the not yet moved vertices of each run by S - left - right.
void move_runs(const MirrorRun& run, ImDrawVert* verts, int n, std::vector<uint8_t>& moved, float axis) {
  const int from = std::max(run.start, 0);
  const int to = std::min(run.end, n);
  const float shift = axis - run.left - run.right;
  for (int i = from; i < to; ++i) {
    if (moved[i]) continue;
    verts[i].pos.x += shift;
    moved[i] = 1;
  }
}

// A picture of the application's own texture: each connected group of its
// triangles is moved rigidly to its mirrored place.
void move_picture(MirrorState& s, ImDrawList* list, const ImDrawCmd& cmd, int n, float axis) {
  if (cmd.UserCallback || cmd.TexRef._TexData != nullptr || cmd.ElemCount == 0) return;
  const int idx_size = list->IdxBuffer.Size;
  if (cmd.IdxOffset > static_cast<unsigned>(idx_size) ||
      cmd.ElemCount > static_cast<unsigned>(idx_size) - cmd.IdxOffset)
    return;
  const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
  int64_t lo = INT64_MAX, hi = -1;
  for (unsigned k = 0; k < cmd.ElemCount; ++k) {
    const int64_t v = static_cast<int64_t>(cmd.VtxOffset) + idx[k];
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  if (hi >= n) return;
  const int base = static_cast<int>(lo);
  const int count = static_cast<int>(hi - lo + 1);
  s.parent.resize(count);
  s.used.assign(count, 0);
  for (int i = 0; i < count; ++i) s.parent[i] = i;
  for (unsigned k = 0; k < cmd.ElemCount; ++k) s.used[cmd.VtxOffset + idx[k] - base] = 1;
  for (unsigned k = 0; k + 2 < cmd.ElemCount; k += 3) {
    const int a = static_cast<int>(cmd.VtxOffset + idx[k]) - base;
    join(s.parent, a, static_cast<int>(cmd.VtxOffset + idx[k + 1]) - base);
    join(s.parent, a, static_cast<int>(cmd.VtxOffset + idx[k + 2]) - base);
  }
  ImDrawVert* verts = list->VtxBuffer.Data;
  s.group_min.assign(count, FLT_MAX);
  s.group_max.assign(count, -FLT_MAX);
  for (int i = 0; i < count; ++i) {
    if (!s.used[i]) continue;
    const int r = find_root(s.parent, i);
    const float x = verts[base + i].pos.x;
    s.group_min[r] = std::min(s.group_min[r], x);
    s.group_max[r] = std::max(s.group_max[r], x);
  }
  for (int i = 0; i < count; ++i) {
    if (!s.used[i] || s.moved[base + i]) continue;
    const int r = find_root(s.parent, i);
    verts[base + i].pos.x += axis - s.group_min[r] - s.group_max[r];
    s.moved[base + i] = 1;
  }
}

// Each connected group of the run's triangles lying within its span moves
// rigidly with the span; the rest is flipped as usual.
// Keeps upright the shapes of a list's runs that lie wholly inside their
// run's span. Shapes are found through the list's final commands, so the
// channels of a table, merged after drawing, don't matter.
void move_upright(MirrorState& s, const ImDrawList* list, std::vector<UprightRun>& runs, ImDrawVert* verts, int n,
                  float axis) {
  std::sort(runs.begin(), runs.end(), [](const UprightRun& a, const UprightRun& b) { return a.start < b.start; });
  auto run_of = [&](int v) {
    auto it = std::upper_bound(runs.begin(), runs.end(), v, [](int x, const UprightRun& r) { return x < r.start; });
    if (it == runs.begin()) return -1;
    --it;
    return v < it->end ? static_cast<int>(it - runs.begin()) : -1;
  };
  s.parent.resize(n);
  for (int i = 0; i < n; ++i) s.parent[i] = i;
  s.used.assign(n, 0);
  const ImDrawIdx* idx = list->IdxBuffer.Data;
  for (const ImDrawCmd& cmd : list->CmdBuffer) {
    if (cmd.UserCallback) continue;
    const unsigned last = std::min<unsigned>(cmd.IdxOffset + cmd.ElemCount, list->IdxBuffer.Size);
    for (unsigned k = cmd.IdxOffset; k + 2 < last; k += 3) {
      const int a = static_cast<int>(cmd.VtxOffset + idx[k]), b = static_cast<int>(cmd.VtxOffset + idx[k + 1]),
                c = static_cast<int>(cmd.VtxOffset + idx[k + 2]);
      if (a >= n || b >= n || c >= n) continue;
      const int r = run_of(a);
      if (r < 0 || run_of(b) != r || run_of(c) != r) continue;
      s.used[a] = s.used[b] = s.used[c] = 1;
      join(s.parent, a, b);
      join(s.parent, a, c);
    }
  }
  s.group_min.assign(n, FLT_MAX);
  s.group_max.assign(n, -FLT_MAX);
  for (const UprightRun& run : runs)
    for (int i = run.start; i < run.end && i < n; ++i) {
      if (!s.used[i] || s.moved[i]) continue;
      const int r = find_root(s.parent, i);
      s.group_min[r] = std::min(s.group_min[r], verts[i].pos.x);
      s.group_max[r] = std::max(s.group_max[r], verts[i].pos.x);
    }
  constexpr float kSlack = 1.5f;  // the anti-aliased fringe of the box
  for (const UprightRun& run : runs) {
    const float shift = axis - run.left - run.right;
    for (int i = run.start; i < run.end && i < n; ++i) {
      if (!s.used[i] || s.moved[i]) continue;
      const int r = find_root(s.parent, i);
      if (s.group_min[r] < run.left - kSlack || s.group_max[r] > run.right + kSlack) continue;
      verts[i].pos.x += shift;
      s.moved[i] = 1;
    }
  }
}

// The child and every window opened inside it (a scrolling table in a child
// of the region, say). An outer region, ended last, has the last word.
void add_child_runs(MirrorState& s, ImGuiWindow* child, float left, float right) {
  add_run(s.keep_runs, child->DrawList, 0, child->DrawList->VtxBuffer.Size, left, right);
  s.kept_lists[child->DrawList] = {left, right};
  for (ImGuiWindow* grandchild : child->DC.ChildWindows) add_child_runs(s, grandchild, left, right);
}

}  // namespace

void rtl_set_direction(bool mirrored) {
  MirrorState& s = state();
  s.requested = mirrored ? 1 : 0;
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g || g->FrameCount == 0) s.active = s.requested;
}

bool rtl_is_mirroring() {
  const MirrorState& s = state();
  return s.active && s.depth == 0;
}

void rtl_keep_ltr_begin() {
  rtl_capture_suspend(+1);
  MirrorState& s = state();
  KeepLtrRegion region;
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (g && g->CurrentWindow) {
    region.window = g->CurrentWindow;
    region.vertex_count = region.window->DrawList->VtxBuffer.Size;
    region.child_count = region.window->DC.ChildWindows.Size;
  }
  s.regions.push_back(region);
  ++s.depth;
}

void rtl_keep_ltr_end(const ImVec2& min, const ImVec2& max) {
  rtl_capture_suspend(-1);
  rtl_capture_exclude(min, max);
  MirrorState& s = state();
  if (s.regions.empty()) return;
  const KeepLtrRegion region = s.regions.back();
  s.regions.pop_back();
  s.depth = std::max(0, s.depth - 1);
  if (!region.window || !s.active) return;
  ImGuiWindow* w = region.window;
  add_run(s.keep_runs, w->DrawList, region.vertex_count, w->DrawList->VtxBuffer.Size, min.x, max.x);
  for (int i = region.child_count; i < w->DC.ChildWindows.Size; ++i)
    add_child_runs(s, w->DC.ChildWindows[i], min.x, max.x);
  // Only the part on show takes the pointer: a field scrolled partly out of
  // its window must not catch clicks meant for what lies beyond that window.
  const ImRect& clip = w->ClipRect;
  const ImVec4 shown(std::max(min.x, clip.Min.x), std::max(min.y, clip.Min.y), std::min(max.x, clip.Max.x),
                     std::min(max.y, clip.Max.y));
  if (shown.x < shown.z && shown.y < shown.w)
    s.rects_this_frame.push_back({shown, w->RootWindow ? w->RootWindow->ID : w->ID});
}

void rtl_record_text_run(ImDrawList* draw_list, int first_vertex, int end_vertex, float clip_left, float clip_right) {
  MirrorState& s = state();
  if (first_vertex >= end_vertex || !draw_list || !s.active || s.depth > 0) return;
  const int from = std::max(first_vertex, 0);
  const int to = std::min(end_vertex, draw_list->VtxBuffer.Size);
  if (from >= to) return;
  float left = FLT_MAX, right = -FLT_MAX;
  for (int i = from; i < to; ++i) {
    left = std::min(left, draw_list->VtxBuffer[i].pos.x);
    right = std::max(right, draw_list->VtxBuffer[i].pos.x);
  }
  left = std::max(left, clip_left);
  right = std::min(right, clip_right);
  if (left < right) add_run(s.text_runs, draw_list, first_vertex, end_vertex, left, right);
}

void rtl_keep_upright(ImDrawList* draw_list, int first_vertex, float left, float right) {
  MirrorState& s = state();
  if (!draw_list || !s.active || s.depth > 0 || left >= right) return;
  const int end = draw_list->VtxBuffer.Size;
  if (first_vertex < 0 || first_vertex >= end) return;
  s.upright_runs[draw_list].push_back(UprightRun{first_vertex, end, left, right});
}

// The top-level window that took the pointer at (x, y) in the last frame;
// 0 for none.
static ImGuiID top_window_at(ImGuiContext* g, float x, float y) {
  // Before the new frame: Active still tells of the last one.
  for (int i = g->Windows.Size - 1; i >= 0; --i) {
    const ImGuiWindow* w = g->Windows[i];
    if (!w->Active || w->Hidden || w->RootWindow != w) continue;
    if (w->Flags & (ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_Tooltip)) continue;
    if (w->Pos.x <= x && x < w->Pos.x + w->Size.x && w->Pos.y <= y && y < w->Pos.y + w->Size.y) return w->ID;
  }
  return 0;
}

void rtl_mirror_input() {
  MirrorState& s = state();
  if (s.requested != s.active) {
    s.active = s.requested;
    s.rects_last_frame.clear();
  } else {
    s.rects_last_frame.swap(s.rects_this_frame);
  }
  s.rects_this_frame.clear();
  s.keep_runs.clear();
  s.kept_lists.clear();
  s.text_runs.clear();
  s.upright_runs.clear();
  s.regions.clear();
  s.depth = 0;

  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g) return;
  // Event ids start again at 1 in a new context.
  if (g != s.event_context || g->FrameCount < s.event_frame || s.last_event_id >= g->InputEventsNextEventId)
    s.last_event_id = 0;
  s.event_context = g;
  s.event_frame = g->FrameCount;
  ImU32 largest = s.last_event_id;
  const float width = g->IO.DisplaySize.x;
  for (ImGuiInputEvent& e : g->InputEventsQueue) {
    if (e.EventId <= s.last_event_id) continue;
    largest = std::max(largest, e.EventId);
    if (!s.active) continue;
    if (e.Type == ImGuiInputEventType_MousePos) {
      if (!(e.MousePos.PosX > -FLT_MAX / 2)) continue;
      float x = width - e.MousePos.PosX;
      const float y = e.MousePos.PosY;
      // Only an area of the window on top there: a popup or a list over a
      // text field takes the pointer as mirrored as the rest.
      const ImGuiID top = top_window_at(g, x, y);
      for (auto it = s.rects_last_frame.rbegin(); it != s.rects_last_frame.rend(); ++it) {
        const ImVec4& r = it->rect;
        if (r.x <= x && x < r.z && r.y <= y && y < r.w && it->root == top) {
          x = r.x + r.z - x;
          break;
        }
      }
      e.MousePos.PosX = x;
    } else if (e.Type == ImGuiInputEventType_MouseWheel) {
      e.MouseWheel.WheelX = -e.MouseWheel.WheelX;
    }
  }
  s.last_event_id = largest;
}

void rtl_mirror_draw_data(ImDrawData* data) {
  MirrorState& s = state();
  if (!data || !s.active) return;
  const float axis = 2 * data->DisplayPos.x + data->DisplaySize.x;
  for (ImDrawList* list : data->CmdLists) {
    if (!list) continue;
    const int n = list->VtxBuffer.Size;
    ImDrawVert* verts = list->VtxBuffer.Data;
    s.moved.assign(n, 0);
    // Outer regions close after the ones nested in them: the last added
    // moves its whole contents first.
    if (auto it = s.keep_runs.find(list); it != s.keep_runs.end())
      for (auto run = it->second.rbegin(); run != it->second.rend(); ++run) move_runs(*run, verts, n, s.moved, axis);
    if (auto it = s.text_runs.find(list); it != s.text_runs.end())
      for (const MirrorRun& run : it->second) move_runs(run, verts, n, s.moved, axis);
    if (auto it = s.upright_runs.find(list); it != s.upright_runs.end())
      move_upright(s, list, it->second, verts, n, axis);
    for (const ImDrawCmd& cmd : list->CmdBuffer) move_picture(s, list, cmd, n, axis);
    for (int i = 0; i < n; ++i)
      if (!s.moved[i]) verts[i].pos.x = axis - verts[i].pos.x;
    if (auto it = s.kept_lists.find(list); it != s.kept_lists.end()) {
      // Moved as one block: its clips go along (a frozen column keeps its side).
      const float shift = axis - it->second.first - it->second.second;
      for (ImDrawCmd& cmd : list->CmdBuffer) {
        cmd.ClipRect.x += shift;
        cmd.ClipRect.z += shift;
      }
      continue;
    }
    for (ImDrawCmd& cmd : list->CmdBuffer) {
      const float x0 = cmd.ClipRect.x;
      cmd.ClipRect.x = axis - cmd.ClipRect.z;
      cmd.ClipRect.z = axis - x0;
    }
  }
}
