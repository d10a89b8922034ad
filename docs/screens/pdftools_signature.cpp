// The "Your signature" dialog and placing the signature on a page.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <vector>

#include "app/app.h"
#include "core/files.h"
#include "docs/screens/reader.h"
#include "docs/screens/pdftools.h"
#include "docs/screens/pdftools_signature_model.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/rtl_mirror.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

// Runs a modal in which strokes are drawn as fractions of a pad, then turns a press and release on
// a page into a background job that puts them in the PDF. Both halves share the strokes, the
// caption, the aspect and marks.tool, which the dialog sets to 4 and the placing step sets back to
// 0. pdftools_signature_page has to run each frame, because it handles the open request and also
// ends a stroke when the modal goes away.
constexpr const char* kTitle = "Your signature";

std::string signature_file(const App& app) { return app.data_dir + "/reader/signature.json"; }

// With no data directory, or a file that can't be read, the strokes stay as they were. A file that
// reads but doesn't parse gives an empty list, so the pad starts blank.
void load_signature(const App& app, DocsScreenState& s) {
  if (app.data_dir.empty()) return;
  std::string text;
  if (file_read_all(signature_file(app), text)) s.sign_strokes = signature_from_json(text);
}

// A failed write isn't reported: the signature is placed from memory all the same.
void save_signature(const App& app, const DocsScreenState& s) {
  if (app.data_dir.empty()) return;
  file_make_dir(app.data_dir + "/reader");
  file_write_atomic(signature_file(app), signature_to_json(s.sign_strokes));
}

void pad(DocsScreenState& s) {
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // A pad 300 wide at aspect 3 is 100 high; an aspect of zero or less is taken as 3. Both sides
  // are at least 1 because the pointer position is divided by them below.
  const float h = std::max(w / (s.sign_aspect > 0 ? s.sign_aspect : 3.0f), 1.0f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  rtl_keep_ltr_begin();
  ImGui::InvisibleButton("pad", ImVec2(w, h));
  const ImVec2 m = ImGui::GetIO().MousePos;
  // The button stays active while the mouse is held, even outside the pad, so these fractions can
  // leave 0..1; the callee clamps them. Doing this before the drawing shows a new point in the
  // same frame.
  signature_pad_input(s.sign_strokes, s.sign_drawing, ImGui::IsItemActive(), (m.x - p.x) / w, (m.y - p.y) / h);

  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(p, ImVec2(p.x + w, p.y + h), IM_COL32_WHITE, 6);
  const float base = p.y + 0.78f * h;
  dl->AddLine(ImVec2(p.x + 0.06f * w, base), ImVec2(p.x + 0.94f * w, base), IM_COL32(180, 180, 190, 255), 1);
  static std::vector<ImVec2> points;  // reused from frame to frame (main thread only)
  for (const SignStroke& stroke : s.sign_strokes) {
    // A stroke that has just begun holds one point, which makes no line yet.
    if (stroke.size() < 2) continue;
    points.clear();
    for (const SignPoint& q : stroke) points.emplace_back(p.x + q.x * w, p.y + q.y * h);
    dl->AddPolyline(points.data(), static_cast<int>(points.size()), IM_COL32(22, 38, 110, 255), ImDrawFlags_None,
                    2.2f);
  }
  if (s.sign_strokes.empty()) {
    const char* hint = "sign here";
    const ImVec2 size = ImGui::CalcTextSize(hint);
    dl->AddText(ImVec2(p.x + (w - size.x) / 2, base - 4 - size.y), IM_COL32(170, 170, 180, 255), hint);
  }
  rtl_keep_ltr_end(p, ImVec2(p.x + w, p.y + h));
}

}  // namespace

void pdftools_signature_page(App& app, DocsScreenState& s) {
  if (s.sign_open_request) {
    s.sign_open_request = false;
    ImGui::OpenPopup(kTitle);
    // Strokes in memory win over the file. "Clear" empties only the memory, so opening the dialog
    // again after it brings back the saved signature.
    if (s.sign_strokes.empty()) load_signature(app, s);
    if (s.sign_caption.empty()) s.sign_caption = signature_caption_today();
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowSize(ImVec2(std::min(ui_em(32), vp->WorkSize.x - ui_em(1)), 0));
  bool open = true;
  // Closed while a stroke is being drawn: it ends there (dropped when it is
  // still a single point).
  if (!ui_begin_modal(kTitle, &open, ImGuiWindowFlags_AlwaysAutoResize)) {
    if (s.sign_drawing) signature_pad_input(s.sign_strokes, s.sign_drawing, false, 0, 0);
    return;
  }
  if (!open) {
    signature_pad_input(s.sign_strokes, s.sign_drawing, false, 0, 0);
    // The modal has begun on this path, so EndPopup is owed before returning.
    ImGui::EndPopup();
    return;
  }
  ui_textf_wrapped("%s", "Draw your signature in the box, then click on the page where it goes.");
  pad(s);
  ImGui::SetNextItemWidth(-FLT_MIN);
  ui_input_string("##cap", "A line under it (optional), e.g. your name and the date", s.sign_caption);

  ImGui::Spacing();
  char label[96];
  ImGui::BeginDisabled(s.sign_strokes.empty());
  const bool place = ui_primary_button(icon_text(label, Icon::edit, "Put it on a page"));
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ui_ghost_button("Clear")) {
    s.sign_strokes.clear();
    s.sign_drawing = false;
  }
  ImGui::SameLine();
  const bool cancel = ui_button("Cancel");
  ui_muted_textf("%s", "This is a signature people can see, not a certificate-based digital signature.");
  if (place) {
    // Saved only here: "Cancel" leaves the file alone but keeps the strokes in memory.
    save_signature(app, s);
    s.marks.tool = 4;
    ImGui::CloseCurrentPopup();
  } else if (cancel) {
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void pdftools_signature_place(App& app, DocsScreenState& s, int32_t page, float press_x, float press_y,
                              float release_x, float release_y) {
  // Reset before the checks, so a press that is turned down also ends the placing.
  s.marks.tool = 0;
  if (page < 0 || static_cast<size_t>(page) >= s.pdf_pages.pages.size() || s.sign_strokes.empty()) return;
  const PdfPageSize& size = s.pdf_pages.pages[static_cast<size_t>(page)];
  const PageRect box =
      signature_place_box(press_x, press_y, release_x, release_y, size.width, size.height, s.sign_aspect);
  PdfSource source = reader_document_ref(s);
  // The job captures its own copies of the strokes and caption, so drawing or clearing while it
  // runs doesn't change what is placed.
  pdftools_start_job(app, s, "Signing", "signed",
                     [source = std::move(source), page, box, strokes = s.sign_strokes, caption = s.sign_caption] {
                       return pdf_place_signature(pdf_engine(), source, page, box, strokes, caption);
                     });
}
