// The library home in its first form (header, engine status, a typed path to
// open and the library's documents as a list) and the PDF password prompt.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdint>
#include <future>
#include <system_error>
#include <thread>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/files.h"
#include "docs/screens/docs_screen.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

std::string trimmed(const std::string& text) {
  const char* const blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void open_typed_path(App& app, DocsScreenState& s) {
  const std::string path = trimmed(s.open_dialog_file);
  if (!path.empty()) docs_screen_open_file(app, s, path, -1, std::string());
}

// One row: the name as a button, then the kind and pages, which move under
// the name together when the row is too narrow for them; true when clicked.
bool entry_row(const LibraryEntry& entry) {
  ImGui::PushID(entry.id.c_str());
  const bool clicked = ImGui::Selectable(entry.name.c_str(), false, 0,
                                         ImVec2(ImGui::GetContentRegionAvail().x * 0.6f, 0));
  ImGui::SameLine();
  const std::string pages = tr_count(entry.pages, "%d page", "%d pages");
  ui_flow_wrap(ImGui::CalcTextSize(entry.kind.c_str()).x + ImGui::GetStyle().ItemSpacing.x +
               ImGui::CalcTextSize(pages.c_str()).x);
  ImGui::PushStyleColor(ImGuiCol_Text, ui_muted_color());
  ui_text(entry.kind.c_str());
  ImGui::SameLine();
  ui_text(pages.c_str());
  ImGui::PopStyleColor();
  ImGui::PopID();
  return clicked;
}

// Opens the PDF at pdf_path with the typed password; true when it opened.
// Reads the file and opens it in the engine with the typed password, on a
// worker; the prompt takes the result.
void start_password_try(App& app, DocsScreenState& s) {
  std::promise<DocsPasswordTry> promise;
  std::shared_future<DocsPasswordTry> job = promise.get_future().share();
  try {
    // Ready only once the thread has ended (nothing outlives the state).
    std::thread([promise = std::move(promise), path = s.pdf_path, password = s.password_input]() mutable {
      DocsPasswordTry out;
      std::string bytes;
      if (file_read_all(path, bytes)) {
        out.read = true;
        bool needs_password = false;
        out.pdf_doc = pdf_open(pdf_engine(), bytes, password, &needs_password, &out.message, &out.pdf_pages);
      }
      promise.set_value_at_thread_exit(std::move(out));
    }).detach();
  } catch (const std::system_error&) {
    app_show_toast(app.toasts, "The PDF couldn't be opened.", true, app.app_time);
    return;
  }
  s.password_tried = s.password_input;
  s.password_job = std::move(job);
}

// The finished try: true when it opened the pages. A result nobody waits
// for any more (the prompt closed, the document changed) is closed.
bool take_password_try(DocsScreenState& s, bool still_wanted) {
  if (!s.password_job.valid() || s.password_job.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return false;
  DocsPasswordTry tried = std::move(const_cast<DocsPasswordTry&>(s.password_job.get()));
  s.password_job = {};
  if (!still_wanted) {
    if (tried.pdf_doc != 0) pdf_close(pdf_engine(), tried.pdf_doc);
    return false;
  }
  if (tried.pdf_doc == 0) {
    if (tried.read) s.password_error = tried.message;
    return false;
  }
  s.pdf_doc = tried.pdf_doc;
  s.pdf_pages = std::move(tried.pdf_pages);
  s.pdf_password = s.password_tried;
  s.scroll_to_page = s.page;
  return true;
}

}  // namespace

void docs_library_home(App& app, DocsScreenState& s) {
  ui_page_header(icon(Icon::documents), "Books and PDFs",
                 "Read your PDFs, slides, sheets and notes - search them all at once");
  const PdfEngine& engine = pdf_engine();
  if (!pdf_engine_available(engine)) {
    char line[256];
    std::snprintf(line, sizeof line, "%s  %s", icon(Icon::warning), pdf_engine_status(engine).c_str());
    ui_text_wrapped_colored(ui_warning_color(), line);
  }

  // The field leaves the button its width and the spacing before it, so both stay on one line.
  const float button = ui_em(5);
  ImGui::SetNextItemWidth(
      std::max(ImGui::GetContentRegionAvail().x - button - ImGui::GetStyle().ItemSpacing.x, ui_em(6)));
  const bool enter = ui_input_string("##docpath", "Type the path of a document", s.open_dialog_file,
                                     ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SameLine();
  char open_label[64];
  if (ui_primary_button(icon_text(open_label, Icon::folder, "Open"), ImVec2(button, 0)) || enter)
    open_typed_path(app, s);
  ImGui::Separator();

  const std::vector<LibraryEntry> entries = library_sorted_entries(*docs_screen_library_read(app, s));
  if (entries.empty()) {
    ui_muted_textf("%s", "No documents yet");
    return;
  }
  int clicked = -1;
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(entries.size()));
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
      if (entry_row(entries[static_cast<size_t>(i)])) clicked = i;
  }
  // Opens where the student stopped, after the list: opening changes the library.
  if (clicked >= 0) docs_open_entry(app, s, entries[static_cast<size_t>(clicked)], -1, std::string());
}

void reader_password_prompt(App& app, DocsScreenState& s) {
  const char* const id = "This PDF has a password";
  // The document it was asked for is still the one shown as text.
  const bool same_document = s.doc_open && s.pdf_doc == 0 && s.entry.path == s.pdf_path;
  const bool opened = take_password_try(s, same_document && ImGui::IsPopupOpen(id));
  bool appearing = false;
  if (s.password_prompt) {
    s.password_prompt = false;
    ImGui::OpenPopup(id);
    appearing = true;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowSize(ImVec2(std::min(ui_em(24), vp->WorkSize.x - ui_em(1)), 0));
  if (!ui_begin_modal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  if (opened || !same_document) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  ui_textf_wrapped("%s", "Type its password to see the pages as they look.");
  if (!s.password_error.empty()) ui_text_wrapped_colored(ui_danger_color(), s.password_error.c_str());
  if (appearing) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(-FLT_MIN);
  const bool enter = ui_input_string("##pw", "password", s.password_input,
                                     ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue);
  const bool trying = s.password_job.valid();
  ImGui::BeginDisabled(trying);
  const bool open = ui_primary_button("Open") || (enter && !trying);
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ui_button("Show the text instead"))
    ImGui::CloseCurrentPopup();
  else if (open)
    start_password_try(app, s);
  ImGui::EndPopup();
}
