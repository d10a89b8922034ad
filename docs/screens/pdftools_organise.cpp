// The organise view: the pages of one or more PDFs as thumbnails to pick,
// turn, move and save as new PDFs.
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "docs/screens/page_layout.h"
#include "docs/screens/pdftools_organise_model.h"
#include "docs/screens/pdftools.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Tells why a greyed save button is greyed, when that is the owner's refusal.
void refused_tooltip(bool allowed) {
  if (!allowed && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", kPdfNotAllowed);
}

// Adds a PDF by path, either with Enter in the field or with the button.
void add_row(App& app, DocsScreenState& s) {
  char hint[96];
  ImGui::SetNextItemWidth(ui_is_narrow() ? -FLT_MIN : ui_em(22));
  bool add = ui_input_string("##addpdf", icon_text(hint, Icon::add_pdf, "Add a PDF: its full path"),
                             s.organise_add_path, ImGuiInputTextFlags_EnterReturnsTrue);
  ui_same_line_wide();
  // Reading a PDF's pages waits for the engine, which a running job holds.
  const bool busy = s.tool_job.valid();
  ImGui::BeginDisabled(busy);
  if (ui_secondary_button("Add its pages")) add = true;
  ImGui::EndDisabled();
  // Disabling the button doesn't stop Enter in the field, so the busy state is tested again here.
  if (add && !busy) organise_add_pdf(app, s);
}

// The turn buttons stay usable with nothing picked; moving and taking out need at least one picked
// page.
void tool_row(DocsScreenState& s, int32_t picked) {
  if (ui_tool_button(icon(Icon::turn_left), organise_turn_tooltip(false, picked))) organise_turn(s.organise_pages, false);
  ImGui::SameLine(0, 2);
  if (ui_tool_button(icon(Icon::turn_right), organise_turn_tooltip(true, picked))) organise_turn(s.organise_pages, true);
  ImGui::SameLine(0, 2);
  ImGui::BeginDisabled(picked == 0);
  if (ui_tool_button(icon(Icon::move_earlier), "Move the picked pages earlier")) organise_move_earlier(s.organise_pages);
  ImGui::SameLine(0, 2);
  if (ui_tool_button(icon(Icon::move_later), "Move the picked pages later")) organise_move_later(s.organise_pages);
  ImGui::SameLine(0, 2);
  if (ui_tool_button(icon(Icon::delete_item), "Take the picked pages out")) organise_take_out(s.organise_pages);
  ImGui::EndDisabled();
}

// All three ways of saving hand the runner a job made from the sources and the list of picks. The
// outer disabled block spans the whole row, so a running job, an empty list or a refused
// permission greys everything, the split count included.
void save_row(App& app, DocsScreenState& s, int32_t picked) {
  const bool allowed = organise_allowed(s.organise_sizes);
  PdfEngine& engine = pdf_engine();
  char label[96];
  ImGui::BeginDisabled(s.tool_job.valid() || s.organise_pages.empty() || !allowed);
  if (ui_primary_button(icon_text(label, Icon::save, "Save as a new PDF")))
    pdftools_start_job(app, s, "Making the PDF", organise_save_suffix(s.organise_sources.size()),
                       organise_save_job(engine, s.organise_sources, organise_picks(s.organise_pages, false), allowed));
  // Has to come straight after its button, since it asks about the last item drawn; the same goes
  // for the two calls further down.
  refused_tooltip(allowed);
  ImGui::SameLine();
  // Nested in the outer block, it can only disable further: this button needs picked pages besides
  // all the conditions above.
  ImGui::BeginDisabled(picked == 0);
  if (ui_secondary_button(icon_text(label, Icon::export_file, "Only the picked pages")))
    pdftools_start_job(app, s, "Making the PDF", "extract",
                       organise_save_job(engine, s.organise_sources, organise_picks(s.organise_pages, true), allowed));
  refused_tooltip(allowed);
  ImGui::EndDisabled();
  ui_same_line_wide();
  ImGui::AlignTextToFramePadding();
  ui_text("Split into files of");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(ui_em(4));
  // Edited as a local copy, so the state only ever receives the clamped number. The zero steps
  // leave out the plus and minus buttons.
  int32_t every = s.organise_split_every;
  if (ImGui::InputInt("##every", &every, 0, 0)) s.organise_split_every = organise_clamp_every(every);
  ImGui::SameLine();
  ui_text(s.organise_split_every == 1 ? "page" : "pages");
  ImGui::SameLine();
  if (ui_secondary_button(icon_text(label, Icon::split_pages, "Split")))
    pdftools_run_job(app, s, "Splitting", "part",
                     organise_split_job(engine, s.organise_sources, organise_picks(s.organise_pages, false),
                                        s.organise_split_every, allowed));
  refused_tooltip(allowed);
  ImGui::EndDisabled();
}

PdfPageSize source_page_size(const DocsScreenState& s, int32_t source, int32_t page) {
  // A source or page outside the lists gives a default size instead of an error; the two lookups
  // below treat a bad source alike, with 0 and an empty name.
  if (source < 0 || static_cast<size_t>(source) >= s.organise_sizes.size()) return {};
  const std::vector<PdfPageSize>& pages = s.organise_sizes[static_cast<size_t>(source)].pages;
  if (page < 0 || static_cast<size_t>(page) >= pages.size()) return {};
  return pages[static_cast<size_t>(page)];
}

int32_t source_doc(const DocsScreenState& s, int32_t source) {
  if (source < 0 || static_cast<size_t>(source) >= s.organise_doc_ids.size()) return 0;
  return s.organise_doc_ids[static_cast<size_t>(source)];
}

const std::string& source_name(const DocsScreenState& s, int32_t source) {
  // Static because the function returns a reference, which must outlive the call.
  static const std::string kNone;
  if (source < 0 || static_cast<size_t>(source) >= s.organise_names.size()) return kNone;
  return s.organise_names[static_cast<size_t>(source)];
}

// One thumbnail at the cursor; sets from/to when a page is dropped on it.
void cell(DocsScreenState& s, int32_t i, float w, float h, int32_t& from, int32_t& to) {
  OrganisePage& p = s.organise_pages[static_cast<size_t>(i)];
  ImGui::PushID(i);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Read before the button: letting go of a dragged page over its own cell would otherwise count
  // as a click and flip its pick.
  const bool dragging = ImGui::GetDragDropPayload() != nullptr;
  if (ImGui::InvisibleButton("pg", ImVec2(w, h)) && !dragging) p.picked = !p.picked;
  if (ImGui::BeginDragDropSource()) {
    const int32_t index = i;
    // ImGui keeps its own copy of these bytes, so pointing at a local is fine.
    ImGui::SetDragDropPayload("ORGPAGE", &index, sizeof index);
    ui_textf("Page %d", i + 1);
    ImGui::EndDragDropSource();
  }
  if (ImGui::BeginDragDropTarget()) {
    // Gives a payload only when the mouse is released over this cell, so from and to are set on
    // the one frame of the drop.
    if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("ORGPAGE")) {
      if (payload->DataSize == static_cast<int>(sizeof from)) {
        std::memcpy(&from, payload->Data, sizeof from);
        to = i;
      }
    }
    ImGui::EndDragDropTarget();
  }

  const int32_t doc = source_doc(s, p.source);
  const PdfPageSize size = doc != 0 ? source_page_size(s, p.source, p.page) : PdfPageSize{};
  const OrganiseBox box = organise_picture_box(w, size.width, size.height, p.turn);
  // Centres the picture across the cell, 4 pixels below its top: a box 90 wide in a cell of 120
  // starts 15 in.
  const ImVec2 min(at.x + (w - box.width) / 2, at.y + 4);
  const ImVec2 max(min.x + box.width, min.y + box.height);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // White paper goes down first, so a page whose picture isn't there yet still shows as a blank
  // sheet.
  dl->AddRectFilled(min, max, IM_COL32_WHITE);
  if (doc != 0) {
    const float scale = ImGui::GetIO().DisplayFramebufferScale.x;
    // The texture holds the page unturned, so its width is asked for along the page's own width.
    // After an odd number of quarter turns that side runs down the box: a box 140 wide and 100
    // high asks for 100.
    const float side = (p.turn & 1) != 0 ? box.height : box.width;
    const PdfTexture* picture = pdf_page_texture(pdf_engine(), doc, p.page, page_layout_picture_width(side, scale, 1));
    if (picture && picture->id != 0) {
      static const ImVec2 kUv[4] = {ImVec2(0, 0), ImVec2(1, 0), ImVec2(1, 1), ImVec2(0, 1)};
      // The turn is made by choosing which texture corner lands on each box corner, clockwise from
      // the top left, so turning a page needs no new rendering for its direction.
      auto uv = [&](int32_t corner) { return kUv[organise_texture_corner(corner, p.turn)]; };
      dl->AddImageQuad(ImTextureRef(static_cast<ImTextureID>(picture->id)), min, ImVec2(max.x, min.y), max,
                       ImVec2(min.x, max.y), uv(0), uv(1), uv(2), uv(3), IM_COL32_WHITE);
    }
  }
  const ImU32 accent = ui_color_u32(ui_accent_color());
  const ImU32 colour = p.picked ? accent : ui_color_u32(ui_theme().text_muted);
  dl->AddRect(min, max, p.picked ? accent : ui_color_u32(ui_theme().border), 0, ImDrawFlags_None,
              p.picked ? 3.0f : 1.0f);
  if (p.picked) dl->AddCircleFilled(ImVec2(max.x - 9, min.y + 9), 7, accent);

  const std::string label = organise_cell_label(i, s.organise_sources.size(), source_name(s, p.source), p.page);
  TrOwnText own;
  const float tw = ImGui::CalcTextSize(label.c_str()).x;
  // A label wider than the cell starts at the left edge instead of before it: width 100 and text
  // 130 would give -15, which becomes 0.
  dl->AddText(ImVec2(at.x + std::max(0.0f, (w - tw) / 2), max.y + 3), colour, label.c_str());
  ImGui::PopID();
}

void grid(DocsScreenState& s) {
  const OrganiseGrid g =
      organise_grid(ImGui::GetContentRegionAvail().x, ui_is_narrow(), ui_em(), ImGui::GetFontSize());
  const int32_t n = static_cast<int32_t>(s.organise_pages.size());
  const int32_t c = g.columns;
  // Both stay -1 unless a cell reports a drop on this frame.
  int32_t from = -1, to = -1;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
  ImGuiListClipper clipper;
  // Rounds up to whole rows: 10 pages in 4 columns give 13 / 4 = 3. The 8 added to the height must
  // equal the vertical spacing pushed above, or the clipper misplaces the rows. Only rows it lets
  // through are drawn, so only their page pictures are requested.
  clipper.Begin((n + c - 1) / c, g.cell_height + 8);
  while (clipper.Step()) {
    for (int32_t row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
      for (int32_t k = 0; k < c; ++k) {
        const int32_t i = row * c + k;
        // The last row may be short.
        if (i >= n) break;
        if (k > 0) ImGui::SameLine();
        cell(s, i, g.cell_width, g.cell_height, from, to);
      }
    }
  }
  ImGui::PopStyleVar();
  // Done after the loop, because reordering the list while cells are being drawn would shift pages
  // under the indices still to come.
  if (from >= 0 && to >= 0) organise_drag_move(s.organise_pages, from, to);
}

}  // namespace

// Draws the view from top to bottom, letting each row change the page list before the next one
// reads it. The grid comes last and so already shows this frame's turns, moves and removals.
void pdftools_organise_page(App& app, DocsScreenState& s) {
  // Its tool buttons share glyphs with the reader's top bar.
  ImGui::PushID("organise");
  const int32_t picked = organise_picked_count(s.organise_pages);
  ui_push_font(1, 1.12f);
  ui_text("Organise pages");
  ui_pop_font();
  ui_text_wrapped_colored(ui_muted_color(),
                          organise_summary(static_cast<int32_t>(s.organise_pages.size()),
                                           static_cast<int32_t>(s.organise_sources.size()), picked)
                              .c_str());
  add_row(app, s);
  tool_row(s, picked);
  if (ui_ghost_button(organise_pick_label(s.organise_pages))) organise_pick_all_or_none(s.organise_pages);
  // Counted anew, since the tool row and the pick button above may have changed the picks after
  // the first count.
  save_row(app, s, organise_picked_count(s.organise_pages));
  // Leaves before the grid is drawn, as the lists it reads have just been emptied. The ID pushed
  // at the top must be popped on this path too.
  if (ui_ghost_button("Cancel")) {
    pdftools_close_documents(s);
    s.organise_sizes.clear();
    ImGui::PopID();
    return;
  }
  ImGui::Dummy(ImVec2(0, ui_em(0.3f)));
  if (ImGui::BeginChild("org", ImVec2(0, 0), ImGuiChildFlags_Borders)) grid(s);
  // Called whether or not the child is visible, as ImGui requires; only the grid depends on the
  // result.
  ImGui::EndChild();
  ImGui::PopID();
}
