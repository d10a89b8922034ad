// Reading scanned pages with the AI and the "Read with the AI" window.
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "app/app.h"
#include "core/files.h"
#include "core/picture.h"
#include "core/store.h"
#include "core/text.h"
#include "docs/search.h"
#include "docs/screens/docs_screen.h"
#include "docs/screens/reader.h"
#include "docs/screens/pdftools.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// Sends page pictures to the AI one by one and puts the text that comes back into the document's
// pages. The start call picks the pages, checks the settings and copies all the job needs; the job
// then runs on its own thread and returns JSON. The poll, on the main thread, takes that JSON,
// updates the open document or the cached one, and raises a flag that makes the result window
// open. The origin saved at the start decides which document gets the text, whatever is open by
// then. A failure part way keeps the pages read before it.
constexpr const char* kOcrSystem = "You read scanned documents accurately.";
constexpr const char* kOcrAsk =
    "This is a scanned page. Write out all of its text exactly as it is, in its own language, keeping headings, "
    "lists and paragraphs (use Markdown for tables). Only the page's text - nothing else.";
constexpr int kOcrMaxTokens = 4000;
// Used only for drawing PDF pages; a picture document is sent without this step. An A4 page of
// 8.27 by 11.69 inches comes to about 1240 by 1754 pixels.
constexpr int32_t kOcrDpi = 150;
// Both the title and the popup's ID: opening and drawing must use the same string or the window
// never appears.
constexpr const char* kWindow = "Read with the AI";

void toast(App& app, const std::string& text, bool error) { app_show_toast(app.toasts, text, error, app.app_time); }

// The pages of the result in page order, with their text; empty texts left out.
std::vector<std::pair<int32_t, std::string>> read_pages(const json& result) {
  std::vector<std::pair<int32_t, std::string>> out;
  const json* pages = result.is_object() && result.contains("pages") ? &result.at("pages") : nullptr;
  if (!pages || !pages->is_object()) return out;
  for (const auto& [key, value] : pages->items()) {
    std::string text = value.is_string() ? value.get<std::string>() : std::string();
    // A blank answer is dropped here, so it can't replace text the page already has.
    if (text_trim(text).empty()) continue;
    out.emplace_back(std::atoi(key.c_str()), std::move(text));
  }
  // The keys are strings, where "10" sorts before "2"; ordering by the number puts page 2 first.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

// Puts the read texts into the document's pages; the number changed.
int32_t apply_pages(Document& doc, const std::vector<std::pair<int32_t, std::string>>& pages) {
  int32_t changed = 0;
  const bool picture = doc.kind == "Picture";
  for (const auto& [page, text] : pages) {
    // Pages the document has no slot for are skipped and not counted, so a result of 0 tells the
    // callers there is nothing to save.
    if (page < 0 || page >= static_cast<int32_t>(doc.pages.size())) continue;
    doc.pages[static_cast<size_t>(page)].text = picture ? "[Picture]\n\n" + text : text;
    ++changed;
  }
  return changed;
}

}  // namespace

std::vector<int32_t> pdftools_ocr_candidates(const Document& doc, int32_t page_count, int32_t page, bool every) {
  if (!every) return {page};
  std::vector<int32_t> out;
  // Counts pages found, not pages looked at: with 45 textless pages it returns 0 to 29, and pages
  // with text in between don't use up the limit. A trimmed text of 19 bytes still makes a page a
  // candidate, one of 20 doesn't.
  for (int32_t p = 0; p < page_count && static_cast<int32_t>(out.size()) < kOcrMaxPages; ++p) {
    const bool has_text = p < static_cast<int32_t>(doc.pages.size()) &&
                          static_cast<int32_t>(text_trim(doc.pages[static_cast<size_t>(p)].text).size()) >
                              kOcrHasTextBytes;
    if (!has_text) out.push_back(p);
  }
  return out;
}

void pdftools_ocr_start(App& app, DocsScreenState& s, int32_t page, bool every) {
  // One reading at a time: the future stays valid until the poll has taken its result.
  if (s.ocr_job.valid()) return;
  PdfOcrInput input;
  input.pages = pdftools_ocr_candidates(s.doc, reader_page_count(s), page, every);
  if (input.pages.empty()) {
    toast(app, "Every page has its text already.", false);
    return;
  }
  if (app.settings.ai_provider == 1 && app.settings.ai_key.empty()) {
    toast(app, "Reading a scan uses the AI - set it up in Settings > AI first.", true);
    return;
  }
  input.config = ai_config_from_settings(app.settings);
  input.source = reader_document_ref(s);
  if (s.doc.kind == "Picture") {
    // A format whose type isn't recognised is decoded to four-channel pixels and sent as PNG
    // instead; if decoding fails, no job starts.
    if (image_mime_type(input.source.bytes).empty()) {
      std::vector<uint8_t> pixels;
      int width = 0, height = 0;
      std::string message;
      if (!image_decode_rgba(input.source.bytes, pixels, width, height, &message)) {
        toast(app, message.empty() ? "The picture couldn't be read." : message, true);
        return;
      }
      input.source.bytes = image_png_encode(pixels.data(), width, height, 4);
    }
    // A picture is read as the single page 0, whichever page was asked for, and that is the index
    // its text is stored under later.
    input.pages = {0};
    input.picture = true;
  }
  s.ocr_page_count = static_cast<int32_t>(input.pages.size());
  // Recorded now because another document may be open when the job ends.
  s.ocr_origin = pdftools_origin(s);
  // The input is moved into the job, which then reads nothing from the screen state. If no thread
  // can start, the fallback gives the same JSON shape, so the poll treats it like any other
  // failure.
  s.ocr_job = pdftools_detach<json>([input = std::move(input)] { return pdftools_ocr_pages(input); },
                                    [] { return json{{"pages", json::object()}, {"error", "The tool stopped unexpectedly."}}; });
}

json pdftools_ocr_pages(const PdfOcrInput& input) {
  json result = {{"pages", json::object()}};
  // Stops at the first page that fails. With pages 3, 5 and 8 and a failure on 5, the result holds
  // the text of 3 and the error, and 8 is never sent.
  for (const int32_t p : input.pages) {
    std::string error;
    std::string picture =
        input.picture ? input.source.bytes : pdf_render_page_picture(pdf_engine(), input.source, p, kOcrDpi, &error);
    if (picture.empty()) {
      result["error"] = error.empty() ? std::string("The page couldn't be drawn.") : error;
      break;
    }
    std::string mime = image_mime_type(picture);
    // An unrecognised picture is labelled PNG, and the file name's ending follows the same choice.
    // Both are settled before the bytes are moved into the message.
    if (mime.empty()) mime = "image/png";
    const std::string name = "page-" + std::to_string(p + 1) + (mime == "image/jpeg" ? ".jpg" : ".png");
    AiMessage message{"user", kOcrAsk, {AiAttachment{mime, std::move(picture), name}}};
    const AiReply reply = ai_job_start(input.config, kOcrSystem, {std::move(message)}, kOcrMaxTokens);
    if (!reply.ok) {
      result["error"] = reply.error.empty() ? std::string("The AI couldn't read it.") : reply.error;
      break;
    }
    result["pages"][std::to_string(p)] = reply.text;
  }
  return result;
}

void pdftools_ocr_poll(App& app, DocsScreenState& s) {
  if (!pdftools_future_ready(s.ocr_job)) return;
  json result;
  try {
    // Rethrows what the job threw; the handler turns it into a normal result with an error, so the
    // code below has one shape to deal with.
    result = s.ocr_job.get();
  } catch (...) {
    result = json{{"pages", json::object()}, {"error", "The tool stopped unexpectedly."}};
  }
  s.ocr_job = {};
  s.ocr_page_count = 0;
  s.ocr_error = result.is_object() && result.contains("error") && result.at("error").is_string()
                    ? result.at("error").get<std::string>()
                    : std::string();
  s.ocr_text.clear();
  const auto pages = read_pages(result);
  for (const auto& [page, text] : pages) {
    if (!s.ocr_text.empty()) s.ocr_text += "\n\n";
    s.ocr_text += "[Page " + std::to_string(page + 1) + "]\n" + text;
  }
  if (!pages.empty()) {
    const PdfToolOrigin& origin = s.ocr_origin;
    if (s.doc_open && s.entry.id == origin.entry_id) {
      // The open document changes in memory first; then the search index and the saved copy are
      // brought in line with it. None of this runs if no page took its text.
      if (apply_pages(s.doc, pages) > 0) {
        search_index_add_document(s.index, s.entry.id, s.doc);
        library_save_document(*docs_screen_library(app, s), s.entry, s.doc);
        s.all_index_stale = true;
      }
    } else if (!origin.entry_id.empty()) {
      // The job's own document is no longer open: its cached text changes.
      LockedLibrary lib = docs_screen_library(app, s);
      const LibraryEntry* entry = library_find_entry(*lib, origin.entry_id);
      Document doc;
      // Goes on only if the entry still exists, its cached text loads and at least one page
      // changed; otherwise the library stays as it was and the text is still shown in the window.
      if (entry && library_load_document(*lib, origin.entry_id, doc) && apply_pages(doc, pages) > 0) {
        library_save_document(*lib, *entry, doc);
        s.all_index_stale = true;
      }
    }
  }
  // Raised after a failure too, so the window can show the error, with or without text.
  s.ocr_show_result = true;
}

void pdftools_ocr_result_page(App& app, DocsScreenState& s) {
  // The popup is opened here, not in the poll, because ImGui ties a popup to the ID stack it is
  // opened under, which must match where it is drawn.
  if (s.ocr_show_result) {
    s.ocr_show_result = false;
    ImGui::OpenPopup(kWindow);
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowSize(ImVec2(std::min(ui_em(36), vp->WorkSize.x - ui_em(1)), 0));
  if (!ui_begin_modal(kWindow, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  if (!s.ocr_error.empty()) ui_text_wrapped_colored(ui_danger_color(), s.ocr_error.c_str());
  char label[96];
  const bool has_text = !s.ocr_text.empty();
  if (has_text) {
    ui_text_wrapped_colored(ui_muted_color(),
                            "The text is now part of the page here: it can be searched, highlighted and turned "
                            "into cards. Check it - the AI can misread.");
    // The AI's text, wrapped and never translated.
    if (ImGui::BeginChild("##ocr", ImVec2(-FLT_MIN, ui_em(16)), ImGuiChildFlags_Borders)) {
      TrOwnText own;
      ImGui::PushTextWrapPos(0.0f);
      // Takes the text by its two ends with no format string, so a percent sign in it prints as it
      // is.
      ImGui::TextUnformatted(s.ocr_text.data(), s.ocr_text.data() + s.ocr_text.size());
      ImGui::PopTextWrapPos();
    }
    ImGui::EndChild();
    if (ui_primary_button(icon_text(label, Icon::save_pages, "Save to Materials"))) {
      // The note is named after the document the job started from; the open one's name serves only
      // when that is empty.
      const std::string name = s.ocr_origin.name.empty() ? s.doc.name : s.ocr_origin.name;
      json note = {{"title", file_stem(name) + " (read with the AI)"}, {"body", s.ocr_text}};
      store_put(app.store, "notes", note);
      app_save_data(app);
      toast(app, "Saved to Materials", false);
    }
    ImGui::SameLine();
    if (ui_secondary_button(icon_text(label, Icon::copy, "Copy"))) ImGui::SetClipboardText(s.ocr_text.c_str());
    ImGui::SameLine();
  } else {
    ui_text_wrapped_colored(ui_muted_color(), "No text came back.");
  }
  if (ui_button("Close")) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
