// The Planner's task lists and course page drawn headless: records made in
// a line, the texts each frame drew with their colours, presses by id path,
// typing into a field, and mouse drags.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/timeid.h"
#include "plan/screens/planner_task_rows.h"
#include "support/planner_screen_fixture.h"
#include "ui/rtl_hooks.h"
#include "ui/theme.h"

// A text the last frame drew, with the colour of its first glyph (0 when it
// had none).
struct DrawnText {
  std::string text;
  ImVec2 pos;
  ImDrawList* list = nullptr;
  int first_vertex = 0;
  ImU32 colour = 0;
};

inline std::vector<DrawnText>& planner_drawn_texts() {
  static std::vector<DrawnText> texts;
  return texts;
}

inline void planner_note_drawn(ImDrawList* list, float, const ImVec2& pos, float, const ImVec4&, const char* begin,
                               const char* end) {
  planner_drawn_texts().push_back({std::string(begin, end), pos, list, list ? list->VtxBuffer.Size : 0, 0});
}

class PlannerTasksFixture : public PlannerScreenFixture {
 protected:
  // Wednesday 4 March 2026: the week runs Monday 2 to Sunday 8.
  static constexpr int kToday = 20516;

  void SetUp() override {
    PlannerScreenFixture::SetUp();
    app_.today = kToday;
    planner_collapsed_tasks().clear();
    ImGui::GetIO().DisplaySize = ImVec2(1200, 800);
    rtl_install_hooks();
    rtl_capture_hook = planner_note_drawn;
  }

  json& course(const char* id, const char* name, int exam_day = -1) {
    return put_record("subjects", {{"id", id}, {"name", name}, {"exam_day", exam_day}});
  }
  // A task with these fields besides its id and title.
  json& task(const char* id, const char* title, json fields = json::object()) {
    fields["id"] = id;
    fields["title"] = title;
    if (!fields.contains("done")) fields["done"] = false;
    return put_record("tasks", fields);
  }
  std::string field(const char* id, const char* key) { return json_get_string(*get("tasks", id), key, "?"); }

  // One frame of `body`, noting what it drew.
  template <class F>
  void show(F&& body, float width = 1000) {
    planner_drawn_texts().clear();
    draw(body, width);
    for (DrawnText& t : planner_drawn_texts())
      if (t.list && t.first_vertex < t.list->VtxBuffer.Size) t.colour = t.list->VtxBuffer[t.first_vertex].col;
  }
  // The last drawn text equal to `text` (or holding it, when `part`).
  static const DrawnText* drawn(std::string_view text, bool part = false) {
    const DrawnText* found = nullptr;
    for (const DrawnText& t : planner_drawn_texts())
      if (part ? t.text.find(text) != std::string::npos : t.text == text) found = &t;
    return found;
  }
  // The colour the text was last drawn in; 0 when it wasn't drawn.
  static ImU32 drawn_colour(std::string_view text) {
    const DrawnText* t = drawn(text);
    return t ? t->colour : 0;
  }
  static ImU32 colour(const ImVec4& c) { return ImGui::GetColorU32(c); }

  // The id of an item under pushed ids, in the named window.
  static ImGuiID id_in(const char* window, std::initializer_list<const char*> path) {
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    ImGuiID id = w ? w->ID : 0;
    for (const char* part : path) id = ImHashStr(part, 0, id);
    return id;
  }
  // Presses the item at that id path: a frame to settle, then two with the press.
  template <class F>
  void press_at(const char* window, std::initializer_list<const char*> path, F&& body, float width = 1000) {
    show(body, width);
    ASSERT_NE(ImGui::FindWindowByName(window), nullptr) << window;
    ImGui::ActivateItemByID(id_in(window, path));
    show(body, width);
    show(body, width);
  }
  // Types the text into the field at that id path and presses Enter.
  template <class F>
  void type_at(const char* window, std::initializer_list<const char*> path, const char* text, F&& body,
               float width = 1000) {
    show(body, width);
    ImGui::ActivateItemByID(id_in(window, path));
    show(body, width);
    ImGui::GetIO().AddInputCharactersUTF8(text);
    show(body, width);
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Enter, true);
    show(body, width);
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Enter, false);
    show(body, width);
  }
  // Presses the mouse at `from`, drags to `to` and lets go there.
  template <class F>
  void drag(ImVec2 from, ImVec2 to, F&& body, float width = 1000) {
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(from.x, from.y);
    show(body, width);
    io.AddMouseButtonEvent(0, true);
    show(body, width);
    io.AddMousePosEvent(from.x + 10, from.y + 10);
    show(body, width);
    io.AddMousePosEvent(to.x, to.y);
    show(body, width);
    show(body, width);
    io.AddMouseButtonEvent(0, false);
    show(body, width);
    show(body, width);
  }
  static ImVec2 inside(const DrawnText& t) { return ImVec2(t.pos.x + 4, t.pos.y + 4); }
};
