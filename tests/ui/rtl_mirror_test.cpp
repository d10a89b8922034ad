#include "ui/rtl_mirror.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <functional>
#include <vector>

#include "support/ui_fixture.h"
#include "ui/rtl_select.h"

namespace {

constexpr float kWidth = 1000;

const ImU32 kBox = IM_COL32(255, 0, 0, 255);
const ImU32 kLabel = IM_COL32(0, 255, 0, 255);
const ImU32 kPage = IM_COL32(0, 0, 255, 255);
const ImU32 kInner = IM_COL32(255, 255, 0, 255);
const ImU32 kPicture = IM_COL32(255, 0, 255, 255);
const ImU32 kClipped = IM_COL32(0, 255, 255, 255);

struct Snapshot {
  std::vector<std::vector<ImDrawVert>> verts;
  std::vector<std::vector<ImVec4>> clips;
};

Snapshot snapshot(const ImDrawData* data) {
  Snapshot s;
  for (const ImDrawList* list : data->CmdLists) {
    s.verts.emplace_back(list->VtxBuffer.begin(), list->VtxBuffer.end());
    s.clips.emplace_back();
    for (const ImDrawCmd& cmd : list->CmdBuffer) s.clips.back().push_back(cmd.ClipRect);
  }
  return s;
}

class RtlMirror : public ::testing::Test {
 protected:
  void SetUp() override {
    rtl_set_direction(false);  // no context yet: at once
    ImFont* font = ui_test_context_create(ImVec2(kWidth, 600));
    ui_set_fonts(font, nullptr, nullptr);
    ui_apply_theme(true, 2);
    ImGui::GetStyle().AntiAliasedFill = false;
    ImGui::GetIO().ConfigInputTrickleEventQueue = false;
  }
  void TearDown() override {
    ImGui::DestroyContext();
    rtl_set_direction(false);
  }

  // One frame: input mirroring, the window "w" over the display with `body`,
  // render; `before` sees the draw data before it is mirrored.
  void frame(const std::function<void(ImDrawList*)>& body, Snapshot* before = nullptr) {
    rtl_capture_frame_begin();
    rtl_mirror_input();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kWidth, 600));
    ImGui::Begin("w", nullptr, kFixed);
    body(ImGui::GetWindowDrawList());
    ImGui::End();
    ImGui::Render();
    if (before) *before = snapshot(ImGui::GetDrawData());
    rtl_mirror_draw_data(ImGui::GetDrawData());
  }

  // A text run as the text draw hook records it; the glyphs are not cut, so
  // they may pass the clip edges given.
  static void label(ImDrawList* dl, ImVec2 pos, ImU32 col, const char* text, float clip_left, float clip_right) {
    const int first = dl->VtxBuffer.Size;
    dl->AddText(pos, col, text);
    rtl_record_text_run(dl, first, dl->VtxBuffer.Size, clip_left, clip_right);
  }

  // Everything the mirroring treats differently: plain shapes, a text run
  // cut by its clip rectangle, a picture, and nested keep-LTR regions.
  static void scene(ImDrawList* dl) {
    dl->AddRectFilled(ImVec2(10, 10), ImVec2(110, 40), kBox);
    label(dl, ImVec2(20, 15), kLabel, "Label", 0, kWidth);
    label(dl, ImVec2(50, 60), kClipped, "A long clipped text", 60, 100);
    dl->AddImage(ImTextureRef(ImTextureID(7)), ImVec2(200, 100), ImVec2(300, 150), ImVec2(0, 0), ImVec2(1, 1),
                 kPicture);
    rtl_keep_ltr_begin();
    dl->AddRectFilled(ImVec2(100, 200), ImVec2(150, 220), kPage);
    rtl_keep_ltr_begin();
    dl->AddRectFilled(ImVec2(120, 230), ImVec2(130, 240), kInner);
    rtl_keep_ltr_end(ImVec2(120, 230), ImVec2(140, 240));
    EXPECT_FALSE(rtl_is_mirroring());
    rtl_keep_ltr_end(ImVec2(100, 200), ImVec2(300, 300));
  }

  static ImDrawList* window_list() { return ImGui::FindWindowByName("w")->DrawList; }
  static int list_index(const ImDrawData* data, const ImDrawList* list) {
    for (int i = 0; i < data->CmdLists.Size; ++i)
      if (data->CmdLists[i] == list) return i;
    return -1;
  }
};

TEST_F(RtlMirror, EnglishLeavesInputAndDrawDataUntouched) {
  frame(scene);
  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent(850, 150);
  io.AddMouseWheelEvent(2, 1);
  rtl_mirror_input();
  const ImVector<ImGuiInputEvent>& queue = GImGui->InputEventsQueue;
  ASSERT_EQ(queue.Size, 2);
  EXPECT_EQ(queue[0].MousePos.PosX, 850);
  EXPECT_EQ(queue[1].MouseWheel.WheelX, 2);
  Snapshot before;
  frame(
      [&](ImDrawList* dl) {
        scene(dl);
        EXPECT_EQ(io.MousePos.x, 850);
        EXPECT_EQ(io.MouseWheelH, 2);
      },
      &before);

  const Snapshot after = snapshot(ImGui::GetDrawData());
  ASSERT_EQ(before.verts.size(), after.verts.size());
  for (size_t l = 0; l < before.verts.size(); ++l) {
    ASSERT_EQ(before.verts[l].size(), after.verts[l].size());
    for (size_t i = 0; i < before.verts[l].size(); ++i) {
      EXPECT_EQ(before.verts[l][i].pos.x, after.verts[l][i].pos.x);
      EXPECT_EQ(before.verts[l][i].pos.y, after.verts[l][i].pos.y);
    }
    for (size_t c = 0; c < before.clips[l].size(); ++c) {
      EXPECT_EQ(before.clips[l][c].x, after.clips[l][c].x);
      EXPECT_EQ(before.clips[l][c].z, after.clips[l][c].z);
    }
  }
  EXPECT_FALSE(rtl_is_mirroring());
}

TEST_F(RtlMirror, FlipsShapesAndMovesTextPicturesAndRegionsRigidly) {
  rtl_set_direction(true);  // before the first frame: at once
  EXPECT_TRUE(rtl_is_mirroring());
  Snapshot before;
  frame(scene, &before);
  const ImDrawData* data = ImGui::GetDrawData();
  const int l = list_index(data, window_list());
  ASSERT_GE(l, 0);
  const std::vector<ImDrawVert>& old = before.verts[l];
  const ImVector<ImDrawVert>& now = data->CmdLists[l]->VtxBuffer;
  ASSERT_EQ(old.size(), static_cast<size_t>(now.Size));

  // Shift of each rigidly moved colour: S - left - right of its run.
  struct Case {
    ImU32 col;
    bool rigid;
    float shift;
  } cases[] = {
      {kBox, false, 0},
      {kPicture, true, kWidth - 200 - 300},
      {kPage, true, kWidth - 100 - 300},
      {kInner, true, kWidth - 100 - 300},  // moves with its outer region
      {kClipped, true, kWidth - 60 - 100},  // the visible part fills the mirrored clip
  };
  for (const Case& c : cases) {
    int count = 0;
    for (size_t i = 0; i < old.size(); ++i) {
      if (old[i].col != c.col) continue;
      ++count;
      const float want = c.rigid ? old[i].pos.x + c.shift : kWidth - old[i].pos.x;
      EXPECT_FLOAT_EQ(now[i].pos.x, want) << std::hex << c.col << " vertex " << i;
      EXPECT_EQ(now[i].pos.y, old[i].pos.y);
      EXPECT_EQ(now[i].uv.x, old[i].uv.x);
    }
    EXPECT_GT(count, 0) << std::hex << c.col;
  }

  // The label keeps reading left to right at the mirrored place of its run.
  float left = FLT_MAX, right = -FLT_MAX, new_left = FLT_MAX, new_right = -FLT_MAX;
  for (size_t i = 0; i < old.size(); ++i) {
    if (old[i].col != kLabel) continue;
    left = std::min(left, old[i].pos.x);
    right = std::max(right, old[i].pos.x);
    new_left = std::min(new_left, now[i].pos.x);
    new_right = std::max(new_right, now[i].pos.x);
  }
  for (size_t i = 0; i < old.size(); ++i) {
    if (old[i].col != kLabel) continue;
    EXPECT_FLOAT_EQ(now[i].pos.x - old[i].pos.x, kWidth - left - right) << i;
  }
  EXPECT_FLOAT_EQ(new_left, kWidth - right);
  EXPECT_FLOAT_EQ(new_right, kWidth - left);

  // The box at 10..110 is drawn at 890..990.
  float box0 = FLT_MAX, box1 = -FLT_MAX;
  for (int i = 0; i < now.Size; ++i) {
    if (now[i].col != kBox) continue;
    box0 = std::min(box0, now[i].pos.x);
    box1 = std::max(box1, now[i].pos.x);
  }
  EXPECT_FLOAT_EQ(box0, 890);
  EXPECT_FLOAT_EQ(box1, 990);

  // Clip rectangles flip.
  for (int c = 0; c < data->CmdLists[l]->CmdBuffer.Size; ++c) {
    const ImVec4 was = before.clips[l][c];
    const ImVec4 is = data->CmdLists[l]->CmdBuffer[c].ClipRect;
    EXPECT_FLOAT_EQ(is.x, kWidth - was.z);
    EXPECT_FLOAT_EQ(is.z, kWidth - was.x);
    EXPECT_EQ(is.y, was.y);
    EXPECT_EQ(is.w, was.w);
  }
}

TEST_F(RtlMirror, ChildWindowsOpenedInsideARegionMoveWithIt) {
  rtl_set_direction(true);
  Snapshot before;
  ImDrawList* child_list = nullptr;
  frame(
      [&](ImDrawList*) {
        ImGui::SetCursorScreenPos(ImVec2(100, 100));
        rtl_keep_ltr_begin();
        ImGui::BeginChild("c", ImVec2(200, 100));
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(110, 110), ImVec2(130, 120), kPage);
        child_list = ImGui::GetWindowDrawList();
        ImGui::EndChild();
        rtl_keep_ltr_end(ImVec2(100, 100), ImVec2(300, 200));
      },
      &before);
  const ImDrawData* data = ImGui::GetDrawData();
  const int l = list_index(data, child_list);
  ASSERT_GE(l, 0);
  int count = 0;
  for (size_t i = 0; i < before.verts[l].size(); ++i) {
    ++count;
    EXPECT_FLOAT_EQ(data->CmdLists[l]->VtxBuffer[i].pos.x, before.verts[l][i].pos.x + kWidth - 400);
  }
  EXPECT_GT(count, 0);
}

TEST_F(RtlMirror, WindowsNestedDeepInARegionMoveWithItClipsAndAll) {
  rtl_set_direction(true);
  Snapshot before;
  ImDrawList* inner = nullptr;
  frame(
      [&](ImDrawList*) {
        ImGui::SetCursorScreenPos(ImVec2(100, 100));
        rtl_keep_ltr_begin();
        ImGui::BeginChild("c", ImVec2(400, 300));
        ImGui::BeginChild("g", ImVec2(300, 200));
        // Off the middle of the region: flipping its clip would cut it away.
        ImGui::BeginChild("t", ImVec2(100, 100));
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(120, 120), ImVec2(140, 130), kPage);
        inner = ImGui::GetWindowDrawList();
        ImGui::EndChild();
        ImGui::EndChild();
        ImGui::EndChild();
        rtl_keep_ltr_end(ImVec2(100, 100), ImVec2(500, 400));
      },
      &before);
  const ImDrawData* data = ImGui::GetDrawData();
  const int l = list_index(data, inner);
  ASSERT_GE(l, 0);
  const float shift = kWidth - 100 - 500;
  ASSERT_GT(before.verts[l].size(), 0u);
  for (size_t i = 0; i < before.verts[l].size(); ++i)
    EXPECT_FLOAT_EQ(data->CmdLists[l]->VtxBuffer[i].pos.x, before.verts[l][i].pos.x + shift) << i;
  for (int c = 0; c < data->CmdLists[l]->CmdBuffer.Size; ++c) {
    EXPECT_FLOAT_EQ(data->CmdLists[l]->CmdBuffer[c].ClipRect.x, before.clips[l][c].x + shift);
    EXPECT_FLOAT_EQ(data->CmdLists[l]->CmdBuffer[c].ClipRect.z, before.clips[l][c].z + shift);
  }
}

TEST_F(RtlMirror, RegionsTakeThePointerOnlyWhereTheirWindowShowsThem) {
  rtl_set_direction(true);
  // A field in a child window 100 high that runs on below the child's edge.
  auto field_in_child = [](ImDrawList*) {
    ImGui::SetCursorScreenPos(ImVec2(0, 0));
    ImGui::BeginChild("list", ImVec2(kWidth, 100));
    rtl_keep_ltr_begin();
    rtl_keep_ltr_end(ImVec2(100, 50), ImVec2(300, 200));
    ImGui::EndChild();
  };
  frame(field_in_child);
  ImGuiIO& io = ImGui::GetIO();
  // Below the child (a button of the window there): a plain flip.
  io.AddMousePosEvent(850, 150);
  frame(field_in_child);
  EXPECT_EQ(io.MousePos.x, 150);
  // On the field's part on show: reflected inside it.
  io.AddMousePosEvent(850, 80);
  frame(field_in_child);
  EXPECT_EQ(io.MousePos.x, 250);
}

TEST_F(RtlMirror, PointerIsMirroredOnceAndReflectedInsideLastFramesRegions) {
  rtl_set_direction(true);
  auto region = [](ImDrawList*) {
    rtl_keep_ltr_begin();
    rtl_keep_ltr_end(ImVec2(100, 100), ImVec2(300, 200));
  };
  frame(region);
  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent(850, 150);
  io.AddMouseWheelEvent(2, 1);
  rtl_mirror_input();
  ImVector<ImGuiInputEvent>& queue = GImGui->InputEventsQueue;
  ASSERT_EQ(queue.Size, 2);
  // Screen 850 is layout 150, inside the region shown at 700..900: the page
  // point under the pointer is 100 + (850 - 700).
  EXPECT_EQ(queue[0].MousePos.PosX, 250);
  EXPECT_EQ(queue[0].MousePos.PosY, 150);
  EXPECT_EQ(queue[1].MouseWheel.WheelX, -2);
  EXPECT_EQ(queue[1].MouseWheel.WheelY, 1);
  frame([&](ImDrawList* dl) {  // rtl_mirror_input again: nothing is mirrored twice
    region(dl);
    EXPECT_EQ(io.MousePos.x, 250);
    EXPECT_EQ(io.MouseWheelH, -2);
  });

  // Outside the region: a plain flip; the region of two frames ago is gone.
  io.AddMousePosEvent(50, 150);
  frame([](ImDrawList*) {});
  EXPECT_EQ(io.MousePos.x, 950);
  io.AddMousePosEvent(850, 150);
  frame([](ImDrawList*) {});
  EXPECT_EQ(io.MousePos.x, 150);

  // A missing position stays missing.
  io.AddMousePosEvent(-FLT_MAX, -FLT_MAX);
  frame([](ImDrawList*) {});
  EXPECT_FALSE(ImGui::IsMousePosValid());
}

TEST_F(RtlMirror, DirectionChangesAtTheNextFrame) {
  frame([](ImDrawList*) {});
  Snapshot before;
  frame(
      [](ImDrawList* dl) {
        rtl_set_direction(true);
        EXPECT_FALSE(rtl_is_mirroring());  // not in this frame
        dl->AddRectFilled(ImVec2(10, 10), ImVec2(110, 40), kBox);
      },
      &before);
  const Snapshot after = snapshot(ImGui::GetDrawData());
  const int l = list_index(ImGui::GetDrawData(), window_list());
  for (size_t i = 0; i < before.verts[l].size(); ++i) EXPECT_EQ(after.verts[l][i].pos.x, before.verts[l][i].pos.x);

  frame([](ImDrawList* dl) {
    EXPECT_TRUE(rtl_is_mirroring());
    dl->AddRectFilled(ImVec2(10, 10), ImVec2(110, 40), kBox);
  });
  for (const ImDrawVert& v : window_list()->VtxBuffer) {
    if (v.col != kBox) continue;
    EXPECT_GE(v.pos.x, 890);
  }

  // And back to left to right at the following frame.
  frame([](ImDrawList*) { rtl_set_direction(false); });
  frame([](ImDrawList*) { EXPECT_FALSE(rtl_is_mirroring()); });
}

// A tick in its box moves with the box instead of being flipped (a flipped
// tick reads like a chevron); a shape reaching past the box is flipped. Also
// when the tick is drawn in a later channel of a split list (a table's
// column), whose indices move when the channels are merged.
TEST_F(RtlMirror, TicksKeptUprightMoveWithTheirBox) {
  rtl_set_direction(true);
  for (bool split : {false, true})
    for (bool anti_aliased : {true, false}) {
      ImGui::GetStyle().AntiAliasedLines = anti_aliased;
      Snapshot before;
      frame(
          [split](ImDrawList* dl) {
            if (split) {
              dl->ChannelsSplit(2);
              dl->ChannelsSetCurrent(1);
            }
            const int vertices = dl->VtxBuffer.Size;
            dl->AddRectFilled(ImVec2(10, 10), ImVec2(30, 30), kBox);
            ImGui::RenderCheckMark(dl, ImVec2(12, 12), kInner, 16);
            rtl_keep_upright(dl, vertices, 10, 30);
            if (split) dl->ChannelsSetCurrent(0);
            dl->AddLine(ImVec2(5, 50), ImVec2(200, 60), kPage, 2);  // reaches past the box
            if (split) dl->ChannelsMerge();
          },
          &before);
      const int l = list_index(ImGui::GetDrawData(), window_list());
      const ImVector<ImDrawVert>& after = window_list()->VtxBuffer;
      int ticks = 0, lines = 0;
      for (int i = 0; i < after.Size; ++i) {
        const float x = before.verts[l][i].pos.x;
        if (after[i].col == kInner) {
          EXPECT_FLOAT_EQ(after[i].pos.x, x + kWidth - 10 - 30) << anti_aliased << split;
          ++ticks;
        } else if (after[i].col == kPage) {
          EXPECT_FLOAT_EQ(after[i].pos.x, kWidth - x) << anti_aliased << split;
          ++lines;
        } else if (after[i].col == kBox) {
          EXPECT_GE(after[i].pos.x, kWidth - 30) << anti_aliased << split;
          EXPECT_LE(after[i].pos.x, kWidth - 10) << anti_aliased << split;
        }
      }
      EXPECT_GT(ticks, 0);
      EXPECT_GT(lines, 0);
    }
}

TEST_F(RtlMirror, UnbalancedRegionEndOnlyExcludesItsRectangle) {
  rtl_set_direction(true);
  frame([](ImDrawList*) {
    rtl_keep_ltr_end(ImVec2(0, 0), ImVec2(50, 50));
    EXPECT_TRUE(rtl_is_mirroring());
    rtl_capture_add(ImGui::GetWindowDrawList(), ImVec4(10, 10, 40, 20), "x");
    EXPECT_FALSE(rtl_select_at(ImVec2(20, 15)));
  });
}

}  // namespace

// A window over a left-to-right region (a list opened over a text field)
// takes the pointer plainly flipped; beside it the region still reflects it.
TEST_F(RtlMirror, WindowOverARegionTakesThePointerPlainlyFlipped) {
  rtl_set_direction(true);
  auto scene_with_list = [](ImDrawList*) {
    rtl_keep_ltr_begin();
    rtl_keep_ltr_end(ImVec2(100, 100), ImVec2(300, 200));
    ImGui::SetNextWindowPos(ImVec2(120, 120));
    ImGui::SetNextWindowSize(ImVec2(160, 60));
    ImGui::Begin("list", nullptr, kFixed);
    ImGui::End();
  };
  frame(scene_with_list);
  frame(scene_with_list);
  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent(850, 150);  // layout 150, 150: over the list
  frame(scene_with_list);
  EXPECT_EQ(io.MousePos.x, 150);
  io.AddMousePosEvent(850, 190);  // below the list, still in the region
  frame(scene_with_list);
  EXPECT_EQ(io.MousePos.x, 250);
}
