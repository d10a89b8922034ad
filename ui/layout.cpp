#include "ui/layout.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "ui/theme.h"

namespace {

bool g_narrow = false;
bool g_touch = false;
float g_keyboard_inset = 0;
int g_flow_suspended = 0;
std::vector<bool> g_columns;  // one per open ui_columns_begin: true when a table began

struct NotedField {
  ImGuiWindow* window = nullptr;
  ImRect rect;
  ImGuiID id = 0;
  int frame = -1;
};
NotedField g_noted;
ImGuiID g_kept_id = 0;
float g_kept_height = 0;

// One per open ui_pinned_begin.
struct Pinned {
  bool on = false;    // a footer child was begun
  ImGuiID key = 0;    // where its measured height is kept (the page window's storage)
  ImVec2 flow;        // its place in the page's flow
  float height = 0;   // its height this frame, padding included
  ImVec2 max_before;  // the page's content extent before it
};
std::vector<Pinned> g_pinned;

// Windows whose width follows their content, or that lay out horizontally:
// wrapping inside them would fight their own sizing.
bool window_allows_flow(ImGuiWindow* window) {
  if (window->SkipItems) return false;
  if (g_flow_suspended > 0) return false;
  // A child fitted to its content in height only (a card) keeps its width.
  const bool child = (window->Flags & ImGuiWindowFlags_ChildWindow) != 0;
  if (!child && (window->Flags & ImGuiWindowFlags_AlwaysAutoResize)) return false;
  if (window->Flags & ImGuiWindowFlags_HorizontalScrollbar) return false;
  if (child && (window->ChildFlags & ImGuiChildFlags_AutoResizeX)) return false;
  if (window->DC.LayoutType == ImGuiLayoutType_Horizontal) return false;
  ImGuiTable* table = GImGui->CurrentTable;
  if (table && table->InnerWindow == window && table->CurrentColumn >= 0 &&
      !(table->Columns[table->CurrentColumn].Flags & ImGuiTableColumnFlags_WidthStretch))
    return false;
  return true;
}

}  // namespace

void ui_set_narrow(bool narrow) { g_narrow = narrow; }
bool ui_is_narrow() { return g_narrow; }
void ui_set_touch(bool touch) { g_touch = touch; }
bool ui_is_touch() { return g_touch; }
void ui_set_keyboard_inset(float height) { g_keyboard_inset = std::max(height, 0.0f); }

ImGuiID rtl_note_text_field(const ImVec2& min, const ImVec2& max) {
  ImGuiContext& g = *GImGui;
  ImGuiID active = g.ActiveId;
  if (active != 0 && active == g.InputTextState.ID && min.x < max.x && min.y < max.y) {
    g_noted.window = g.CurrentWindow;
    g_noted.rect = ImRect(min, max);
    g_noted.id = active;
    g_noted.frame = g.FrameCount;
  }
  return active;
}

void ui_keep_field_visible(float height) {
  ImGuiContext& g = *GImGui;
  bool noted_now = g_noted.id != 0 && g_noted.frame == g.FrameCount && g_noted.window &&
                   g.ActiveId == g_noted.id;
  if (!noted_now) {
    g_kept_id = 0;
    g_kept_height = 0;
    return;
  }
  if (height <= 0) {
    g_kept_height = 0;
    return;
  }
  if (g_noted.id == g_kept_id && std::fabs(height - g_kept_height) < 0.5f) return;
  g_kept_id = g_noted.id;
  g_kept_height = height;

  ImGuiWindow* window = g_noted.window;
  float pad = ui_em(0.6f);
  float top = g_noted.rect.Min.y - pad;
  float bottom = g_noted.rect.Max.y + pad;
  const ImRect& view = window->InnerRect;
  float delta = 0;
  if (top < view.Min.y)
    delta = top - view.Min.y;
  else if (bottom > view.Max.y)
    delta = std::min(bottom - view.Max.y, top - view.Min.y);  // keep the top in view
  if (delta != 0) ImGui::SetScrollY(window, window->Scroll.y + delta);
}

ImGuiWindowFlags ui_popup_fit(ImGuiWindowFlags flags) {
  if (!g_narrow) return flags;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  float work_h = vp->WorkSize.y;
  float h = std::max(work_h - g_keyboard_inset, work_h * 0.3f);
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, FLT_MAX));
  if (flags & ImGuiWindowFlags_NoTitleBar) {
    ImVec2 centre(vp->WorkPos.x + vp->WorkSize.x / 2, vp->WorkPos.y + h / 2);
    ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0),
                                        ImVec2(vp->WorkSize.x - ui_em(1), h - ui_em(1)));
    return flags | ImGuiWindowFlags_NoMove;
  }
  ImGui::SetNextWindowPos(vp->WorkPos, ImGuiCond_Always, ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(vp->WorkSize.x, h), ImGuiCond_Always);
  flags &= ~(ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize);
  return flags | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
         ImGuiWindowFlags_NoSavedSettings;
}

bool ui_begin_modal(const char* name, bool* open, ImGuiWindowFlags flags) {
  ImGuiContext& g = *GImGui;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  if (!ImGui::BeginPopupModal(name, open, ui_popup_fit(flags))) return false;
  // A dialog that grew below the window's bottom (a section opened in it)
  // moves up until its buttons are in view again.
  ImGuiWindow* window = g.CurrentWindow;
  const float bottom = vp->WorkPos.y + vp->WorkSize.y;
  if (!g_narrow && window->Pos.y + window->Size.y > bottom + 0.5f)
    ImGui::SetWindowPos(ImVec2(window->Pos.x, std::max(vp->WorkPos.y, bottom - window->Size.y)));
  // Escape closes the dialog when it was the top one at the start of the
  // frame: the Escape that closes a list or menu open over it keeps it.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID top_key = ImGui::GetID("##top_frame");
  const bool top = !g.OpenPopupStack.empty() && g.OpenPopupStack.back().Window == g.CurrentWindow;
  const bool was_top = storage->GetInt(top_key, -10) == g.FrameCount - 1;
  storage->SetInt(top_key, top ? g.FrameCount : -10);
  if (top && was_top && ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
    if (open) *open = false;
    ImGui::CloseCurrentPopup();
  }
  return true;
}

void ui_columns_begin(const char* id, float left_weight) {
  if (g_narrow) {
    g_columns.push_back(false);
    return;
  }
  bool began = ImGui::BeginTable(id, 2, ImGuiTableFlags_Resizable | ImGuiTableFlags_SizingStretchProp,
                                 ImVec2(0, 0), 0.0f);
  g_columns.push_back(began);
  if (began) {
    ImGui::TableSetupColumn("a", ImGuiTableColumnFlags_WidthStretch, left_weight);
    ImGui::TableSetupColumn("b", ImGuiTableColumnFlags_WidthStretch, 1.0f - left_weight);
    ImGui::TableNextColumn();
  }
}

void ui_columns_next() {
  if (g_columns.empty()) return;
  if (g_columns.back()) {
    ImGui::TableNextColumn();
  } else {
    ImGui::Spacing();
    ImGui::Spacing();
  }
}

void ui_columns_end() {
  if (g_columns.empty()) return;
  if (g_columns.back()) ImGui::EndTable();
  g_columns.pop_back();
}

void ui_pinned_begin(const char* id) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  Pinned p;
  if (!g_narrow || window->SkipItems) {
    g_pinned.push_back(p);
    return;
  }
  p.on = true;
  p.key = window->GetID(id);
  p.flow = window->DC.CursorPos;
  p.max_before = window->DC.CursorMaxPos;
  const float pad_y = ui_em(0.5f);
  const float content = window->StateStorage.GetFloat(p.key, 0.0f);
  p.height = content + 2 * pad_y;
  // Pinned while its place is below the fold, unless it would take most of
  // the window.
  const ImRect& view = window->InnerRect;
  const float top = view.Max.y - p.height;
  const bool pinned = p.flow.y > top + 0.5f && content > 0 && p.height < view.GetHeight() * 0.5f;
  ImGui::SetCursorScreenPos(ImVec2(view.Min.x, pinned ? top : p.flow.y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(std::max(0.0f, p.flow.x - view.Min.x), pad_y));
  ImGui::BeginChild(id, ImVec2(view.GetWidth(), p.height),
                    ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_NavFlattened,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar();
  // Its background in its own draw list: the library may paint a child's
  // background in the parent's list, under the cards it must cover.
  const ThemeColors& t = ui_theme();
  ImGuiWindow* footer = ImGui::GetCurrentWindow();
  const ImVec2 corner(footer->Pos.x + footer->Size.x, footer->Pos.y + footer->Size.y);
  footer->DrawList->AddRectFilled(footer->Pos, corner, ui_color_u32(t.background));
  // The edge the content scrolls under.
  if (pinned)
    footer->DrawList->AddLine(footer->Pos, ImVec2(corner.x, footer->Pos.y), ui_color_u32(t.border));
  ImGui::BeginGroup();
  g_pinned.push_back(p);
}

void ui_pinned_end() {
  if (g_pinned.empty()) return;
  const Pinned p = g_pinned.back();
  g_pinned.pop_back();
  if (!p.on) return;
  ImGui::EndGroup();
  const float content = ImGui::GetItemRectSize().y;
  ImGui::EndChild();
  // Its place in the flow, whether it was drawn there or pinned: what
  // follows comes after it, and the pinned child widens nothing.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->StateStorage.SetFloat(p.key, content);
  window->DC.CursorMaxPos = p.max_before;
  ImGui::SetCursorScreenPos(p.flow);
  ImGui::Dummy(ImVec2(0, p.height));
}

void ui_same_line_wide(float spacing) {
  if (!g_narrow) ImGui::SameLine(0.0f, spacing);
}

void ui_flow_suspend() { ++g_flow_suspended; }

void ui_flow_resume() {
  if (g_flow_suspended > 0) --g_flow_suspended;
}

bool ui_flow_wrap(float width) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (!window->DC.IsSameLine) return false;
  if (!window_allows_flow(window)) return false;
  if (width <= ImGui::GetContentRegionAvail().x + 1.0f) return false;
  float line_start = window->Pos.x + window->DC.Indent.x + window->DC.ColumnsOffset.x;
  if (window->DC.CursorPos.x <= line_start + 1.0f) return false;
  // End the line as if an empty item stood here; the abandoned same-line
  // position must not widen the window's content.
  float max_x = window->DC.CursorMaxPos.x;
  ImGui::ItemSize(ImVec2(0, 0));
  window->DC.CursorMaxPos.x = max_x;
  return true;
}

bool ui_auto_wrap_allowed() {
  if (!g_narrow) return false;
  return window_allows_flow(ImGui::GetCurrentWindow());
}

float ui_label_extra_width(const char* label) {
  if (!label) return 0;
  float w = ImGui::CalcTextSize(label, nullptr, true).x;
  return w > 0 ? w + ImGui::GetStyle().ItemInnerSpacing.x : 0.0f;
}

const char* ui_field_label(const char* label, float width_em) {
  static std::string buffer;
  if (!label) label = "";
  // One rule for every form and layout: the label on its own line above the
  // field, wrapped rather than cut; the field as wide as asked but never
  // past the content edge (the whole line in the narrow layout).
  const char* visible_end = ImGui::FindRenderedTextEnd(label);
  if (visible_end > label) {
    ImGui::PushStyleColor(ImGuiCol_Text, ui_muted_color());
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(label, visible_end);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
  const float room = ImGui::GetContentRegionAvail().x;
  ImGui::SetNextItemWidth(g_narrow ? -FLT_MIN : std::max(std::min(ui_em(width_em), room), 1.0f));
  buffer = "##";
  buffer += label;
  return buffer.c_str();
}

float ui_fit_width(float a_em, float reserve_em) {
  float w = ui_em(a_em);
  if (!g_narrow) return w;
  float room = ImGui::GetContentRegionAvail().x - ui_em(reserve_em);
  return std::max(std::min(w, room), ui_em(6));
}

float ui_row_item_width(float width_em, int count) {
  if (!g_narrow || count <= 0) return ui_em(width_em);
  float avail = ImGui::GetContentRegionAvail().x;
  return (avail - (count - 1) * ImGui::GetStyle().ItemSpacing.x) / count;
}
