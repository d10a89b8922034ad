// The PDF tools' job runner, its poll and the reader menu's "PDF tools".
#include <imgui.h>

#include <chrono>
#include <exception>
#include <memory>
#include <thread>

#include "app/app.h"
#include "core/files.h"
#include "docs/screens/docs_screen.h"
#include "docs/screens/pdftools.h"
#include "docs/screens/pdftools_output.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

// Stands in for a job's own error, both when taking its result throws and as the fallback result
// given to pdftools_detach.
constexpr const char* kStoppedUnexpectedly = "The tool stopped unexpectedly.";

void toast(App& app, const std::string& text, bool error) { app_show_toast(app.toasts, text, error, app.app_time); }

std::string name_in_folder(const std::string& path) {
  // "/a/b.pdf" gives "b.pdf"; a path without a slash is returned whole.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Takes a finished job's results, frees the job slot, then saves each result and tells the
// outcome. While the job is still running it returns at once.
void poll_tool_job(App& app, DocsScreenState& s) {
  if (!pdftools_future_ready(s.tool_job)) return;
  std::vector<PdfEditResult> results;
  try {
    // get() rethrows what the job threw; turning that into one failed result lets the loop below
    // report it like other errors.
    results = s.tool_job.get();
  } catch (...) {
    results = {PdfEditResult{false, {}, kStoppedUnexpectedly}};
  }
  s.tool_job = {};
  // Copied out before the fields are reset, as the saving below still needs them.
  const std::string suffix = s.tool_job_suffix;
  const PdfToolOrigin origin = s.tool_job_origin;
  s.tool_job_label.clear();
  s.tool_job_suffix.clear();
  s.tool_job_origin = PdfToolOrigin{};

  std::vector<std::string> saved;
  std::string message;
  const size_t n = results.size();
  // One failed result doesn't keep the others from being saved, and of several errors the last is
  // the one shown. A split that hit its file limit ends with such a result, so its files are saved
  // and the notice appears too.
  for (size_t i = 0; i < n; ++i) {
    const PdfEditResult& r = results[i];
    if (!r.ok) {
      message = r.error;
      continue;
    }
    // A single result keeps the plain suffix. With more, the number is the place in the results:
    // if the second of three fails, the files are "pages 1" and "pages 3".
    const std::string file_suffix = n == 1 ? suffix : suffix + " " + std::to_string(i + 1);
    std::string path = pdftools_write_output(app, origin, r.bytes, file_suffix);
    if (path.empty()) message = "The new PDF couldn't be saved.";
    else saved.push_back(std::move(path));
  }
  if (!message.empty()) toast(app, message, true);
  // With nothing saved, the organise view and its edits stay, so the user can try again.
  if (saved.empty()) return;
  if (s.tool_page == 1) pdftools_close_documents(s);
  if (saved.size() == 1) {
    toast(app, "Saved " + name_in_folder(saved[0]), false);
    docs_screen_open_file(app, s, saved[0], -1, "");
  } else {
    toast(app, "Saved " + std::to_string(saved.size()) + " files in " + file_parent(saved[0]), false);
  }
}

// A late list for a document no longer open is dropped, and the panel reads
// the open one's fields again.
void poll_form_job(DocsScreenState& s) {
  // Returns while the list is still being read, without waiting for it.
  if (!pdftools_future_ready(s.form_job)) return;
  std::vector<PdfFormField> fields;
  try {
    fields = s.form_job.get();
  } catch (...) {
    fields.clear();
  }
  s.form_job = {};
  // The reader may have moved on meanwhile: a list read for entry 7 is not put on entry 9.
  const bool current = s.form_loading && s.doc_open && s.form_job_entry == s.entry.id;
  if (!current) {
    s.form_loading = false;
    s.form_loaded = false;
    return;
  }
  // After an exception this is an empty list that still counts as loaded.
  s.form_fields = std::move(fields);
  s.form_loading = false;
  s.form_loaded = true;
}

// A menu item greyed out unless enabled; when only the owner's rights stand
// in the way, hovering it says so.
bool tool_item(const char* label, bool selected, bool enabled, bool permitted) {
  const bool on = enabled && permitted;
  bool chosen = false;
  // The check item is called without an enabled argument, so the disabled block greys it out
  // instead.
  if (selected) {
    ImGui::BeginDisabled(!on);
    chosen = ui_menu_check_item(label, true);
    ImGui::EndDisabled();
  } else {
    chosen = ImGui::MenuItem(label, nullptr, false, on);
  }
  // Asks about the item drawn last, so it has to follow the menu item directly. The tip stays away
  // when a running job or an absent engine blocks the item too.
  if (enabled && !permitted && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", kPdfNotAllowed);
  return chosen && on;
}

}  // namespace

PdfToolOrigin pdftools_origin(const DocsScreenState& s) {
  return PdfToolOrigin{s.entry.id, s.doc.name, s.entry.path};
}

bool pdftools_run_job(App& app, DocsScreenState& s, const std::string& label, const std::string& suffix,
                      std::function<std::vector<PdfEditResult>()> job) {
  // The future stays valid from the start of a job until poll_tool_job takes its results, so there
  // is one job at a time and a finished one still counts until then.
  if (s.tool_job.valid()) {
    toast(app, "Another PDF tool is still working.", true);
    return false;
  }
  s.tool_job = pdftools_detach<std::vector<PdfEditResult>>(std::move(job), [] {
    return std::vector<PdfEditResult>{PdfEditResult{false, {}, kStoppedUnexpectedly}};
  });
  s.tool_job_label = label;
  s.tool_job_suffix = suffix;
  // Recorded at the start, so the output is named and placed after the document the job began
  // with, even if another is open when it ends.
  s.tool_job_origin = pdftools_origin(s);
  return true;
}

bool pdftools_start_job(App& app, DocsScreenState& s, const std::string& label, const std::string& suffix,
                        std::function<PdfEditResult()> job) {
  // Wraps the single result in a list, so both kinds of job share one slot and one poll.
  return pdftools_run_job(app, s, label, suffix,
                   [job = std::move(job)] { return std::vector<PdfEditResult>{job()}; });
}

void pdftools_poll_jobs(App& app, DocsScreenState& s) {
  poll_tool_job(app, s);
  poll_form_job(s);
  pdftools_ocr_poll(app, s);
}

std::string pdftools_write_output(App& app, const PdfToolOrigin& origin, const std::string& bytes,
                                  const std::string& suffix) {
  // When the platform has a hook for saved files, the file goes to the exports folder alone and
  // the hook is told of it.
  const bool hook = static_cast<bool>(app.platform.file_saved);
  std::vector<std::string> folders;
  // The source's own folder is tried first and the exports folder second, since tool_output_write
  // stops at the first that takes the file.
  if (!origin.path.empty() && !hook) folders.push_back(file_parent(origin.path));
  folders.push_back(app_exports_folder(app));
  const std::string path = tool_output_write(folders, tool_output_name(origin.name, suffix), bytes);
  if (!path.empty() && hook) app_notify_saved(app, path, "application/pdf");
  return path;
}

void pdftools_close_documents(DocsScreenState& s) {
  // Index 0 is the reader's own document and must stay open; an id of 0 is an added PDF that
  // couldn't be opened, so it has nothing to close.
  for (size_t i = 1; i < s.organise_doc_ids.size(); ++i)
    if (s.organise_doc_ids[i] != 0) pdf_close(pdf_engine(), s.organise_doc_ids[i]);
  s.organise_doc_ids.clear();
  s.organise_sources.clear();
  s.organise_names.clear();
  s.organise_pages.clear();
  if (s.tool_page == 1) s.tool_page = 0;
}

void pdftools_menu(App& app, DocsScreenState& s) {
  // One buffer for all the labels: each icon_text call writes over the last, so a label has to be
  // used before the next is made.
  char label[160];
  if (s.doc.kind == "Picture") {
    ImGui::Separator();
    if (ImGui::MenuItem(icon_text(label, Icon::read_scan, "Read it with the AI (its text)"), nullptr, false,
                        !s.ocr_job.valid()))
      pdftools_ocr_start(app, s, 0, false);
  }
  if (s.pdf_doc == 0) return;
  ImGui::Separator();
  ui_textf_disabled("%s", "PDF tools");
  const bool available = pdf_tools_available(pdf_engine());
  // The tools share one job slot, so their items are greyed out while it is taken.
  const bool free = available && !s.tool_job.valid();
  const uint32_t rights = s.pdf_pages.permissions;
  if (tool_item(icon_text(label, Icon::organise_pages, "Organise pages (merge, split, rotate)..."), false, free,
                pdf_permits(rights, PdfRight::organise)))
    pdftools_organise_open(app, s);
  if (tool_item(icon_text(label, Icon::fill_form, "Fill in the form"), s.panel == 5, free,
                pdf_permits(rights, PdfRight::fill))) {
    // Panel 5 is the form panel: choosing the item again closes it.
    s.panel = s.panel == 5 ? 0 : 5;
    s.pdf_as_text = false;
  }
  const bool may_sign = pdf_permits(rights, PdfRight::sign);
  if (tool_item(icon_text(label, Icon::sign_pdf, "Sign..."), false, free, may_sign)) {
    s.sign_open_request = true;
    s.pdf_as_text = false;
  }
  if (tool_item(icon_text(label, Icon::redact, "Redact (black out)..."), s.marks.tool == 3, free, may_sign)) {
    s.marks.tool = 3;
    s.pdf_as_text = false;
  }
  // The dialog decides which of its copies the owner's rights allow.
  if (tool_item(icon_text(label, Icon::pdf_password, "Password..."), false, free, true)) {
    // The dialog itself is opened by pdftools_password_page; emptying the fields here makes it
    // start blank.
    s.password_open_request = true;
    s.password_new.clear();
    s.password_again.clear();
    s.password_owner.clear();
  }
  // Reading has its own job, so it can be started while another tool is working.
  const bool may_read = available && !s.ocr_job.valid();
  if (ImGui::MenuItem(icon_text(label, Icon::read_scan, "Read this page with the AI (a scan)"), nullptr, false,
                      may_read))
    pdftools_ocr_start(app, s, s.page, false);
  if (ImGui::MenuItem(icon_text(label, Icon::read_scan, "Read every page without text"), nullptr, false, may_read))
    pdftools_ocr_start(app, s, s.page, true);
  if (!available) ui_textf_disabled("%s", "(the PDF engine isn't there)");
}
