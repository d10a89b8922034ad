// The "Fill in the form" side panel.
#include <imgui.h>

#include <cfloat>
#include <exception>
#include <future>
#include <memory>
#include <thread>

#include "app/app.h"
#include "docs/screens/reader.h"
#include "docs/screens/pdftools_form_model.h"
#include "docs/screens/pdftools.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

// Reads the open document's fields on a detached thread; the runner's poll
// takes the list (and drops it when another document is open by then).
void start_reading(DocsScreenState& s) {
  // Taken here on the main thread and moved into the worker, which then has no need of the screen
  // state while it reads.
  PdfSource source = reader_document_ref(s);
  // Shared because the thread is detached: its own copy keeps the promise alive until a value or
  // an exception has been stored.
  auto promise = std::make_shared<std::promise<std::vector<PdfFormField>>>();
  s.form_job = promise->get_future();
  s.form_job_entry = s.entry.id;
  // Set before the thread starts, so the next frame shows the waiting text and doesn't begin a
  // second read.
  s.form_loading = true;
  std::thread([promise, source = std::move(source)] {
    try {
      promise->set_value(pdf_read_form_fields(pdf_engine(), source));
    } catch (...) {
      // Kept in the future and rethrown by its get(), since an exception leaving a thread would
      // end the program.
      promise->set_exception(std::current_exception());
    }
  }).detach();
}

void text_field(DocsScreenState& s, PdfFormField& f, const char* label) {
  ui_textf_disabled("%s", label);
  if (f.multi_line)
    ui_input_string_multiline("##v", f.value, ImVec2(-FLT_MIN, ui_em(3.5f)));
  else {
    ImGui::SetNextItemWidth(-FLT_MIN);
    ui_input_string("##v", nullptr, f.value);
  }
  // True only on the frame the input gains focus, so the reader jumps to the field's page once and
  // can be scrolled away while typing goes on.
  if (ImGui::IsItemActivated()) reader_go_to_page(s, f.page);
}

void choice_field(PdfFormField& f, const char* label) {
  ui_textf_disabled("%s", label);
  // A selected index of -1, or one past the options, gives an empty preview, and nothing is
  // written to it until an option is clicked.
  const bool in_range = f.selected >= 0 && static_cast<size_t>(f.selected) < f.options.size();
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (!ui_begin_combo("##c", in_range ? f.options[static_cast<size_t>(f.selected)].c_str() : "")) return;
  for (size_t j = 0; j < f.options.size(); ++j) {
    // The index as ID keeps two options with the same text apart.
    ImGui::PushID(static_cast<int>(j));
    const bool chosen = static_cast<int32_t>(j) == f.selected;
    if (ImGui::Selectable(f.options[j].c_str(), chosen)) f.selected = static_cast<int32_t>(j);
    if (chosen) ImGui::SetItemDefaultFocus();
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

}  // namespace

// Draws one of three states each frame: reading, no fields, or the list with its save button. The
// first frame starts the read and falls straight through to the waiting text. The widgets edit
// s.form_fields in place, so what is typed stays there between frames.
void pdftools_form_page(App& app, DocsScreenState& s) {
  ui_section_label("Fill in the form");
  if (!s.form_loaded && !s.form_loading) start_reading(s);
  if (s.form_loading) {
    ui_muted_textf("%s", "Looking for its fields...");
    return;
  }
  if (s.form_fields.empty()) {
    ui_muted_textf("%s", "This PDF has no form fields to fill in. You can still sign it, or add notes.");
    return;
  }

  bool any_shown = false;
  int32_t last_page = 0;
  // Points into s.form_fields, which keeps its size during this loop; the widgets change only
  // values inside it.
  const PdfFormField* last_shown = nullptr;
  for (size_t i = 0; i < s.form_fields.size(); ++i) {
    PdfFormField& f = s.form_fields[i];
    if (f.kind == "button") continue;
    ImGui::PushID(static_cast<int>(i));
    // A heading goes in wherever the page differs from the field shown before: fields on pages 0,
    // 0, 2 give "Page 1" and "Page 3".
    if (!any_shown || f.page != last_page) {
      ImGui::Spacing();
      ui_push_font(1, 1.0f);
      ui_textf("Page %d", f.page + 1);
      ui_pop_font();
    }
    // Must be worked out before the two lines below overwrite what it compares; the radio branch
    // needs it.
    const bool new_page = !any_shown || f.page != last_page;
    any_shown = true;
    last_page = f.page;
    const char* label = form_field_label(f.name);
    ImGui::BeginDisabled(f.read_only);
    if (f.kind == "text") {
      text_field(s, f, label);
    } else if (f.kind == "list" || f.kind == "combo") {
      choice_field(f, label);
    } else if (f.kind == "radio") {
      // The first button of a group gets the label, and a later one joins the line only if the
      // field shown just before is of the same group and page. With radio A, radio A, a text
      // field, radio A, the last one starts its own line without a label.
      if (form_radio_starts_group(s.form_fields, i))
        ui_textf_disabled("%s", label);
      else if (!new_page && last_shown && last_shown->kind == "radio" && last_shown->name == f.name)
        ImGui::SameLine();
      if (ui_radio(f.export_value.empty() ? "option" : f.export_value.c_str(), f.checked))
        form_radio_choose(s.form_fields, i);
    } else if (f.kind == "checkbox") {
      ui_checkbox(label, &f.checked);
    } else if (f.kind == "signature") {
      ui_textf_disabled("%s: a signature field", label);
      if (ui_small_button("Sign here")) {
        s.sign_open_request = true;
        reader_go_to_page(s, f.page);
      }
    }
    ImGui::EndDisabled();
    last_shown = &f;
    ImGui::PopID();
  }

  ImGui::Spacing();
  ui_checkbox("Flatten (it can't be changed after)", &s.form_flatten);
  const bool allowed = pdf_permits(s.pdf_pages.permissions, PdfRight::fill);
  char label[96];
  ImGui::BeginDisabled(s.tool_job.valid() || !allowed);
  const bool save = ui_primary_button(icon_text(label, Icon::save, "Save the filled-in copy"));
  ImGui::EndDisabled();
  // Looks at the last item drawn, so it has to follow the save button directly; without the flag a
  // disabled button never counts as hovered.
  if (!allowed && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", kPdfNotAllowed);
  if (save) {
    PdfSource source = reader_document_ref(s);
    // The job gets copies of the fields and the flatten choice, so edits made while it runs don't
    // reach it.
    pdftools_start_job(app, s, "Filling it in", "filled",
                       [source = std::move(source), fields = s.form_fields, flatten = s.form_flatten] {
                         return pdf_fill_form(pdf_engine(), source, fields, flatten);
                       });
  }
}
