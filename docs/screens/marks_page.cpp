// Marks over the page pictures, the four page tools and the tool bar above
// the page view.
#include "docs/screens/marks_page.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "app/app.h"
#include "docs/screens/marks_hooks.h"
#include "docs/screens/pdftools.h"
#include "docs/screens/reader.h"
#include "groups/marks_tools.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/touch.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

constexpr ImU32 kRedactOutline = IM_COL32(230, 60, 60, 255);
constexpr ImU32 kDiscLetter = IM_COL32(40, 30, 0, 255);

// Splits a 0xRRGGBB palette value into channels, because ImGui packs its colours in its own byte
// order: 0xFFD54F becomes 255, 213, 79, with `alpha` added.
ImU32 palette_u32(int64_t index, int alpha) {
  const uint32_t rgb = marks_palette_at(index).rgb;
  return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, alpha);
}

// A missing note, one that isn't a string and one of white space alone all count as no text. The
// cast matters: isspace is undefined for negative chars, which UTF-8 bytes can be.
bool has_text(const json* note) {
  if (!note || !note->is_string()) return false;
  const std::string& t = note->get_ref<const std::string&>();
  return std::any_of(t.begin(), t.end(), [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
}

// Points into the mark itself, so the result is good only while the list holding the mark stays
// unchanged; null when there is no string id.
const std::string* id_of(const json& mark) {
  const json* id = json_find_member(mark, "id");
  return id && id->is_string() ? &id->get_ref<const std::string&>() : nullptr;
}

bool inside(const ImVec2& m, float x0, float y0, float x1, float y1) {
  return m.x >= x0 && m.x <= x1 && m.y >= y0 && m.y <= y1;
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

void marks_draw_page(DocsScreenState& s, App& app, int32_t page, float left, float top, float width, float height,
                     bool visible) {
  // Written as !(x > 0) so that NaN is refused too; the pointer's position is divided by both
  // sizes below.
  if (!visible || !(width > 0) || !(height > 0)) return;
  MarksUiState& mk = s.marks;
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 m = io.MousePos;
  const bool window_hovered = ImGui::IsWindowHovered();
  // The window test comes first so that a popup or another window lying over the page keeps the
  // pointer to itself.
  const bool page_hovered = window_hovered && inside(m, left, top, left + width, top + height);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ThemeColors& theme = ui_theme();
  const float em = ImGui::GetFontSize();

  // The marks of this page, in list order; a later hovered one wins.
  const std::vector<json>& list = together_group_marks(s, app);
  const auto [first, end] = marks_tool_page_range(list, page);
  const json* hovered = nullptr;
  static std::vector<MarkRect> rects;  // reused from mark to mark (main thread only)
  for (size_t i = first; i < end; ++i) {
    const json& mark = list[i];
    marks_tool_rects_into(mark, rects);
    const int64_t color = json_get_int64(mark, "color", 0);
    const bool shared = json_get_bool(mark, "shared", false);
    const std::string* id = id_of(mark);
    // An empty note_mark_id means that nothing is selected, so a mark whose id is empty never
    // looks selected.
    const bool selected = id && !mk.note_mark_id.empty() && *id == mk.note_mark_id;
    if (marks_tool_is_disc(rects)) {
      // Without a rectangle the disc goes to the page's top right: it starts 1.6 em from the right
      // edge and is 1.4 em wide, which leaves a 0.2 em gap.
      const ImVec2 corner = rects.empty() ? ImVec2(left + width - 1.6f * em, top + 0.4f * em)
                                          : ImVec2(left + rects[0].x0 * width, top + rects[0].y0 * height);
      const float r = 0.7f * em;
      const ImVec2 centre(corner.x + r, corner.y + r);
      dl->AddCircleFilled(centre, r, palette_u32(color, 255));
      dl->AddCircle(centre, r, IM_COL32(0, 0, 0, 120), 0, selected ? 2.5f : 1.0f);
      {
        TrOwnText own;
        dl->AddText(ImVec2(corner.x + 0.45f * r, corner.y + 0.3f * r), kDiscLetter, shared ? "@" : "i");
      }
      // Tests the window, not the page: a disc hangs right and down from its corner, so one placed
      // at the page's right edge lies outside the page and must still be clickable.
      if (window_hovered && inside(m, corner.x, corner.y, corner.x + 2 * r, corner.y + 2 * r)) hovered = &mark;
      continue;
    }
    const ImU32 fill = palette_u32(color, selected ? 140 : 95);
    for (const MarkRect& q : rects) {
      // Mark rectangles are fractions of the page, so they follow any zoom: with left 100 and
      // width 800, x0 = 0.25 lands at 300.
      const float x0 = left + q.x0 * width, y0 = top + q.y0 * height;
      const float x1 = left + q.x1 * width, y1 = top + q.y1 * height;
      dl->AddRectFilled(ImVec2(x0 - 1, y0 - 1), ImVec2(x1 + 1, y1 + 1), fill, 2);
      if (shared) dl->AddLine(ImVec2(x0 - 1, y1 + 1), ImVec2(x1 + 1, y1 + 1), palette_u32(color, 255), 1.5f);
      if (page_hovered && inside(m, x0, y0, x1, y1 + 1)) hovered = &mark;
    }
    // The corner flag reads rects[0], so a mark without rectangles must have taken the disc branch
    // above.
    if (has_text(json_find_member(mark, "note"))) {
      const float fx = left + rects[0].x0 * width, fy = top + rects[0].y0 * height;
      dl->AddTriangleFilled(ImVec2(fx - 7, fy - 1), ImVec2(fx - 1, fy - 1), ImVec2(fx - 1, fy + 6),
                            palette_u32(color, 255));
    }
  }
  // Taken now: a finished drag below may change the list.
  std::string hovered_id;
  if (hovered)
    if (const std::string* id = id_of(*hovered)) hovered_id = *id;

  // Uses find, not [], so that drawing a page doesn't add an empty box list for it.
  if (auto it = mk.redaction_boxes.find(page); it != mk.redaction_boxes.end())
    for (const MarkRect& q : it->second) {
      const ImVec2 a(left + q.x0 * width, top + q.y0 * height), b(left + q.x1 * width, top + q.y1 * height);
      dl->AddRectFilled(a, b, IM_COL32(0, 0, 0, 200));
      dl->AddRect(a, b, kRedactOutline, 0, 0, 1.5f);
    }

  if (s.panel == 5) {
    const ImU32 accent = ui_color_u32(theme.accent);
    for (const PdfFormField& f : s.form_fields) {
      if (f.page != page) continue;
      dl->AddRect(ImVec2(left + f.rect.x0 * width, top + f.rect.y0 * height),
                  ImVec2(left + f.rect.x1 * width, top + f.rect.y1 * height), accent, 2, 0, 1.5f);
    }
  }

  // The page tools. A release that ends a tool's drag (the signature puts
  // its tool away at once) never also opens a mark's note.
  const bool tool_was_on = mk.tool != 0;
  // Needed beside tool_was_on: Escape in the tool bar can set the tool to 0 in the middle of a
  // drag, and the release that follows must not open the note under the pointer.
  bool drag_ended = false;
  // Not clamped yet: 50 pixels past the right edge of a page 800 wide gives x = 1.0625. A drag can
  // start only with the pointer on the page, so drag_start needs no clamping; drag_now gets it
  // below.
  const MarkPoint at{(m.x - left) / width, (m.y - top) / height};
  if (mk.tool != 0 && (page_hovered || mk.dragging)) {
    ui_block_touch_scroll();
    if (page_hovered) ImGui::SetMouseCursor(mk.tool == 2 ? ImGuiMouseCursor_Hand : ImGuiMouseCursor_TextInput);
    if (page_hovered && !mk.dragging && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
      mk.dragging = true;
      mk.drag_page = page;
      mk.drag_start = at;
      mk.drag_now = at;
    }
  }
  // Only the page where the drag began follows it. Over a neighbouring page the point stays
  // clamped to the edge of the first one, so a mark never spans two pages.
  if (mk.dragging && mk.drag_page == page) {
    // Tells marks_end_unseen_drag that this frame has already dealt with the drag.
    mk.drag_seen_frame = ImGui::GetFrameCount();
    mk.drag_now = {clamp01(at.x), clamp01(at.y)};
    const MarksDrag d = marks_tool_drag(mk.drag_start.x, mk.drag_start.y, mk.drag_now.x, mk.drag_now.y);
    const ImVec2 a(left + d.box.x0 * width, top + d.box.y0 * height);
    const ImVec2 b(left + d.box.x1 * width, top + d.box.y1 * height);
    const ImU32 accent = ui_color_u32(theme.accent);
    if (mk.tool == 3) {
      dl->AddRectFilled(a, b, IM_COL32(0, 0, 0, 120));
      dl->AddRect(a, b, kRedactOutline);
    } else if (mk.tool == 4) {
      dl->AddRectFilled(a, b, IM_COL32(40, 60, 160, 40));
      dl->AddRect(a, b, accent);
    } else {
      dl->AddRectFilled(a, b, palette_u32(mk.color, 70));
      dl->AddRect(a, b, accent);
    }
    // Looks at the button's state rather than at the release event, so a release that went by
    // while this page wasn't drawn still ends the drag.
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
      mk.dragging = false;
      drag_ended = true;
      marks_finish_drag(s, app, page, mk.drag_start.x, mk.drag_start.y, mk.drag_now.x, mk.drag_now.y);
    }
  }

  if (!tool_was_on && !drag_ended && mk.tool == 0 && !hovered_id.empty()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // Opens on release, not on press, and compares the heights of both points, so that a press
    // which moved up or down can be told from a click.
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
        marks_tool_release_opens(io.MouseClickedPos[ImGuiMouseButton_Left].y, m.y)) {
      mk.note_mark_id = hovered_id;
      mk.note_open = true;
    }
  }
}

// Call it after the pages are drawn. Earlier in the frame the stamp would still be the last
// frame's, and a drag just released would end here at its old point instead of the current one.
void marks_end_unseen_drag(DocsScreenState& s, App& app) {
  MarksUiState& mk = s.marks;
  if (!mk.dragging || mk.drag_seen_frame == ImGui::GetFrameCount() || ImGui::IsMouseDown(ImGuiMouseButton_Left))
    return;
  mk.dragging = false;
  marks_finish_drag(s, app, mk.drag_page, mk.drag_start.x, mk.drag_start.y, mk.drag_now.x, mk.drag_now.y);
}

// Acts on the tool selected when the drag ends, not when it began. With the tool already back at
// 0, as after Escape, the drag is dropped without a trace.
void marks_finish_drag(DocsScreenState& s, App& app, int32_t page, float x0, float y0, float x1, float y1) {
  MarksUiState& mk = s.marks;
  const MarksDrag d = marks_tool_drag(x0, y0, x1, y1);
  switch (mk.tool) {
    case 1: {
      const MarkRect box = marks_tool_highlight_box(d, x0, y0);
      const MarkPageRects found = pdf_text_in_rect(pdf_engine(), s.pdf_doc, page, PageRect{box.x0, box.y0, box.x1, box.y1});
      // Text under the box gives the mark its rectangles and quote. Where none is found, a real
      // drag keeps the box itself as the highlight, while a mere click adds nothing.
      if (!found.rects.empty()) {
        std::vector<MarkRect> rects;
        rects.reserve(found.rects.size());
        for (const PageRect& r : found.rects) rects.push_back({r.x0, r.y0, r.x1, r.y1});
        marks_add_and_share(s, app, page, rects, found.text, "");
      } else if (!d.click) {
        marks_add_and_share(s, app, page, {box}, found.text, "");
      }
      break;
    }
    case 2:
      // A zero-size rectangle at the release point: pressing, moving and then letting go puts the
      // note where the button came up.
      marks_add_and_share(s, app, page, {MarkRect{x1, y1, x1, y1}}, "", "");
      break;
    case 3:
      // A click has no area worth hiding, so only a real drag adds a box.
      if (!d.click) mk.redaction_boxes[page].push_back(d.box);
      break;
    case 4:
      // Sets the tool back to 0, placed or not.
      pdftools_signature_place(app, s, page, x0, y0, x1, y1);
      break;
    default:
      break;
  }
}

// Starts the redaction as a background job and returns whether it was accepted. Boxes and source
// are moved into the job, so it doesn't depend on the screen's state, which may change meanwhile.
bool marks_redact_copy(DocsScreenState& s, App& app) {
  PdfRedactBoxes boxes;
  for (const auto& [page, list] : s.marks.redaction_boxes) {
    std::vector<PageRect>& out = boxes[page];
    for (const MarkRect& r : list) out.push_back({r.x0, r.y0, r.x1, r.y1});
  }
  PdfSource source = reader_document_ref(s);
  // Refused (another tool still works, with its own notice): the boxes stay
  // so that the student can try again.
  if (!pdftools_start_job(app, s, "Redacting", "redacted",
                          [source = std::move(source), boxes = std::move(boxes)] {
                            return pdf_redact(pdf_engine(), source, boxes, 150);
                          }))
    return false;
  // Only once the job is accepted: with no boxes and no tool, the tool bar disappears from the
  // next frame on.
  s.marks.redaction_boxes.clear();
  s.marks.tool = 0;
  return true;
}

void marks_redaction_toolbar(DocsScreenState& s, App& app) {
  MarksUiState& mk = s.marks;
  const bool boxes = marks_tool_box_count(mk.redaction_boxes) > 0;
  if (mk.tool == 0 && !boxes) return;
  const ThemeColors& theme = ui_theme();
  // One buffer serves every icon label in turn, so each text must be used before the next
  // icon_text call overwrites it.
  char label[160];

  ImGui::PushStyleColor(ImGuiCol_ChildBg, theme.accent_tint);
  ImGui::BeginChild("toolbar2", ImVec2(0, 0),
                    ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding);
  // BeginChild has already taken the background colour, so popping here keeps it from children
  // opened inside.
  ImGui::PopStyleColor();

  switch (mk.tool) {
    case 1: icon_text(label, Icon::highlights, "Highlight: drag over the words (or click one)"); break;
    case 2: icon_text(label, Icon::pin_note, "Note: click where it goes"); break;
    case 3: icon_text(label, Icon::redact, "Redact: drag a box over what to hide"); break;
    case 4: icon_text(label, Icon::sign_pdf, "Signature: click or drag where it goes"); break;
    // No tool is on, but boxes are still waiting to be redacted or cancelled.
    default: icon_text(label, Icon::redact, "Redaction boxes"); break;
  }
  ui_textf_wrapped("%s", label);

  bool on_line = false;  // something stands on the current line
  if (mk.tool == 1 || mk.tool == 2) {
    const float side = ImGui::GetFrameHeight();
    const ImU32 ring = ui_color_u32(theme.text);
    const std::vector<PaletteColor>& palette = marks_palette();
    for (size_t i = 0; i < palette.size(); ++i) {
      if (i > 0) ImGui::SameLine(0, 4);
      else if (!ui_is_narrow()) ImGui::SameLine();
      // All swatches share one button name; the index in the ID stack keeps them apart.
      ImGui::PushID(static_cast<int>(i));
      // Taken before the button, which moves the cursor on; the circles are then drawn over the
      // invisible button's square.
      const ImVec2 p = ImGui::GetCursorScreenPos();
      if (ImGui::InvisibleButton("swatch", ImVec2(side, side))) mk.color = static_cast<int>(i);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", palette[i].name.c_str());
      ImGui::PopID();
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const ImVec2 c(p.x + side / 2, p.y + side / 2);
      dl->AddCircleFilled(c, 0.36f * side, palette_u32(static_cast<int64_t>(i), 255));
      if (static_cast<int>(i) == mk.color) dl->AddCircle(c, 0.46f * side, ring, 0, 2.0f);
    }
    on_line = true;
    if (!s.together.link.doc.empty()) {
      ImGui::SameLine();
      ui_checkbox("Just for me", &mk.just_for_me);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Off: the group sees your highlights and notes");
    }
  }

  if (boxes) {
    const std::string count = marks_tool_count_text(mk.redaction_boxes);
    ui_textf("%s", count.c_str());
    ImGui::SameLine();
    if (ui_button(icon_text(label, Icon::undo, "Undo"))) marks_tool_undo(mk.redaction_boxes, s.page);
    ImGui::SameLine();
    // One tool job at a time: the button stays disabled while tool_job holds a future, and its
    // tooltip is still shown then.
    ImGui::BeginDisabled(s.tool_job.valid());
    const bool redact = ui_danger_button(icon_text(label, Icon::check, "Redact a copy"));
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("%s",
                        "A copy where those pages become pictures with the boxes painted in - nothing under a box "
                        "survives, and the original stays as it is");
    if (redact) marks_redact_copy(s, app);
    on_line = true;
  }

  // Counted again because Undo or the redaction may have just emptied the boxes: with one box and
  // Undo pressed, `boxes` is still true but the label is already "Done".
  const bool any = marks_tool_box_count(mk.redaction_boxes) > 0;
  if (on_line) ImGui::SameLine();
  if (ui_ghost_button(any ? "Cancel" : "Done")) {
    mk.tool = 0;
    mk.redaction_boxes.clear();
  }

  // Escape puts away the tool but keeps the boxes, unlike Cancel, which drops both. While a text
  // field has the keyboard, the key is left to it.
  if (!ImGui::GetIO().WantTextInput && ImGui::IsKeyPressed(ImGuiKey_Escape, false)) mk.tool = 0;
  ImGui::EndChild();
}
