// The root window: navigation beside (or above) the current screen.
#include <imgui.h>

#include <algorithm>

#include "app/app.h"
#include "ui/layout.h"
#include "ui/theme.h"

namespace {

// A plain list of the listed screens; the full navigation chrome replaces it.
void draw_simple_navigation(App& app, bool compact) {
  const ThemeColors& theme = ui_theme();
  if (compact) {
    // The bar keeps one row's height; buttons that don't fit the width are reached by scrolling
    // sideways.
    ImGui::BeginChild("topbar", ImVec2(0, ImGui::GetFrameHeightWithSpacing() + ui_em(0.6f)),
                      ImGuiChildFlags_AlwaysUseWindowPadding, ImGuiWindowFlags_HorizontalScrollbar);
  } else {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, theme.surface);
    ImGui::BeginChild("sidebar", ImVec2(ui_em(13.0f), 0), ImGuiChildFlags_AlwaysUseWindowPadding);
    // BeginChild has already taken the colour, so it is popped here and doesn't reach children
    // opened later.
    ImGui::PopStyleColor();
  }
  for (size_t i = 0; i < app.screens.size(); ++i) {
    Screen& screen = *app.screens[i];
    // Unlisted screens get no button but still count in i, which has to match current_screen.
    if (!screen.listed()) continue;
    if (compact && i > 0) ImGui::SameLine();
    const bool current = i == app.current_screen;
    ImGui::PushID(static_cast<int>(i));
    // Both branches push one colour, so the single pop below fits either.
    if (current) ImGui::PushStyleColor(ImGuiCol_Button, theme.accent_tint);
    else ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(0.0f, 0.5f));
    // Zero fits the button to its title; -FLT_MIN stretches it to the right edge of the sidebar.
    const float width = compact ? 0.0f : -FLT_MIN;
    if (ImGui::Button(screen.title(), ImVec2(width, 0))) app_open_screen(app, screen.id());
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    ImGui::PopID();
  }
  ImGui::EndChild();
}

}  // namespace

void app_draw_root(App& app, float keyboard) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Leaves at least 30% of the work area: of 800 high, a keyboard of 300 leaves 500, but one of
  // 700 leaves 240 rather than 100.
  const float height = std::max(vp->WorkSize.y - keyboard, 0.3f * vp->WorkSize.y);
  ImGui::SetNextWindowPos(vp->WorkPos);
  ImGui::SetNextWindowSize(ImVec2(vp->WorkSize.x, height));
  // Only for the root window, so that navigation and content reach its edges; the content sets its
  // own padding below.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("##root", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::PopStyleVar();

  const bool compact = ui_is_narrow();
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
  float pad_x = 2.0f, pad_y = 1.6f;
  if (compact) {
    draw_simple_navigation(app, true);
    pad_x = pad_y = 0.8f;
  } else {
    draw_simple_navigation(app, false);
    // Puts the content beside the sidebar without a gap; in the compact layout it falls below the
    // bar instead.
    ImGui::SameLine(0, 0);
  }

  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::GetStyle().Colors[ImGuiCol_WindowBg]);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ui_em(pad_x), ui_em(pad_y)));
  ImGui::BeginChild("content", ImVec2(0, 0), ImGuiChildFlags_AlwaysUseWindowPadding);
  // Read after the navigation is drawn, so a click there shows the new screen in the same frame.
  if (!app.screens.empty() && app.current_screen < app.screens.size()) {
    Screen& screen = *app.screens[app.current_screen];
    // Scopes widget IDs to the screen, so equal labels on two screens don't share state.
    ImGui::PushID(screen.id());
    screen.draw(app);
    ImGui::PopID();
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  // Takes off the child rounding and border pushed before the navigation, which had to last
  // through the content too.
  ImGui::PopStyleVar(2);
  ImGui::End();
}
