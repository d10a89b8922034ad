// PDF reading: page text and labels through poppler-cpp, the outline through
// poppler-glib. Each call opens its own poppler documents over the caller's
// bytes (never copied) and closes them before it returns.
#include "docs/pdf.h"

#include <glib.h>
#include <poppler-document.h>
#include <poppler-page.h>
#include <poppler.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "docs/markup.h"
#include "docs/package.h"

namespace {

constexpr size_t kPdfTocCap = 10000;
constexpr size_t kPdfLabelBytes = 120;
constexpr size_t kPdfTitleBytes = 300;
constexpr size_t kPdfInfoBytes = 1000;

constexpr const char* kPdfDamaged = "This PDF couldn't be read; it may be damaged.";
constexpr const char* kPdfNotPdf = "This file isn't a PDF.";

void pdf_quiet_cpp(const std::string&, void*) {}
void pdf_quiet_glib(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// poppler reports every syntax problem of a file on stderr unless told not to.
void pdf_silence_poppler() {
  static std::once_flag once;
  std::call_once(once, [] {
    poppler::set_debug_error_function(pdf_quiet_cpp, nullptr);
    g_log_set_handler("Poppler", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                      pdf_quiet_glib, nullptr);
  });
}

// Always valid UTF-8: a lone surrogate becomes U+FFFD.
std::string pdf_utf8(const poppler::ustring& s) {
  return utf16_to_utf8(std::u16string(s.begin(), s.end()));
}

// One line of display text: white space made blanks, trimmed, held to `cap` bytes.
std::string pdf_one_line(std::string_view s, size_t cap) {
  return text_trim(text_one_line(utf8_sanitize(s), cap));
}

// "\r\n" and "\r" made "\n", form feeds dropped, blanks at line ends and
// empty lines at the end removed.
std::string pdf_page_text(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  auto end_line = [&out] {
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  };
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\f') continue;
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      end_line();
      out += '\n';
      continue;
    }
    out += c;
  }
  end_line();
  while (!out.empty() && out.back() == '\n') {
    out.pop_back();
    end_line();
  }
  return out;
}

void pdf_read_info(Document& doc, const poppler::document& pdf) {
  const std::pair<const char*, poppler::ustring> facts[] = {
      {"title", pdf.get_title()},     {"author", pdf.get_author()},     {"subject", pdf.get_subject()},
      {"creator", pdf.get_creator()}, {"producer", pdf.get_producer()},
  };
  for (const auto& [key, value] : facts) {
    std::string text = pdf_one_line(pdf_utf8(value), kPdfInfoBytes);
    if (!text.empty()) doc.info[key] = std::move(text);
  }
}

// The pages' labels and text; false when no page could be read at all. A page
// that can't be read stays as an empty page, so the pages after it keep their
// numbers, unless no page after it reads (poppler puts bad pages last).
bool pdf_read_pages(Document& doc, const poppler::document& pdf) {
  const int count = pdf.pages();
  const size_t keep = std::min(static_cast<size_t>(std::max(count, 0)), kDocPageCap);
  if (static_cast<size_t>(std::max(count, 0)) > keep) doc_note_pages_cut(doc);
  doc.pages.reserve(keep);
  std::vector<std::string> labels;
  labels.reserve(keep);
  bool own_labels = false;  // the file labels its pages otherwise than 1, 2, 3...
  size_t read_end = 0;  // after the last page that read
  size_t total = 0;
  for (size_t i = 0; i < keep; ++i) {
    const std::string number = std::to_string(i + 1);
    std::unique_ptr<poppler::page> page(pdf.create_page(static_cast<int>(i)));
    DocPage out;
    if (!page) {
      doc_note_part_failed(doc);
      labels.emplace_back();
    } else {
      read_end = doc.pages.size() + 1;
      labels.push_back(pdf_one_line(pdf_utf8(page->label()), kPdfLabelBytes));
      if (labels.back() != number) own_labels = true;
      out.text = pdf_page_text(pdf_utf8(page->text(poppler::rectf(), poppler::page::physical_layout)));
    }
    if (out.text.size() > kMarkupTextCap - total) {
      out.text = utf8_truncate(out.text, kMarkupTextCap - total);
      doc.pages.push_back(std::move(out));
      doc.notes.push_back("The text was cut at 64 MB; the rest of the file isn't shown.");
      break;
    }
    total += out.text.size();
    doc.pages.push_back(std::move(out));
  }
  doc.pages.resize(read_end);
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    doc.pages[i].label = own_labels && !labels[i].empty() ? labels[i] : "Page " + std::to_string(i + 1);
  }
  return read_end > 0;
}

// The zero-based page an outline entry goes to; -1 when it goes nowhere in
// this file.
int pdf_action_page(PopplerDocument* pdf, const PopplerAction* action) {
  if (action == nullptr || action->type != POPPLER_ACTION_GOTO_DEST || action->goto_dest.dest == nullptr) return -1;
  const PopplerDest* dest = action->goto_dest.dest;
  int page_num = dest->page_num;
  if (dest->type == POPPLER_DEST_NAMED) {
    page_num = 0;
    if (dest->named_dest != nullptr) {
      if (PopplerDest* found = poppler_document_find_dest(pdf, dest->named_dest)) {
        page_num = found->page_num;
        poppler_dest_free(found);
      }
    }
  }
  return page_num >= 1 ? page_num - 1 : -1;
}

// The outline, walked with a stack of iterators: level 1 at the top, entries
// deeper than kDocXmlDepthCap or past kPdfTocCap left out with a note. An
// entry that goes nowhere takes the page of the one before it.
void pdf_read_outline(Document& doc, std::string_view bytes) {
  GBytes* data = g_bytes_new_static(bytes.data(), bytes.size());
  PopplerDocument* pdf = poppler_document_new_from_bytes(data, nullptr, nullptr);
  g_bytes_unref(data);
  if (pdf == nullptr) return;
  struct Level {
    PopplerIndexIter* iter;
    int level;
  };
  std::vector<Level> stack;
  if (PopplerIndexIter* top = poppler_index_iter_new(pdf)) stack.push_back({top, 1});
  const int last_page = static_cast<int>(doc.pages.size()) - 1;
  int page = 0;
  while (!stack.empty()) {
    if (doc.toc.size() >= kPdfTocCap) {
      doc.notes.push_back("Only the first 10000 entries of the outline were read.");
      break;
    }
    const Level at = stack.back();
    PopplerAction* action = poppler_index_iter_get_action(at.iter);
    if (action != nullptr) {
      const int target = pdf_action_page(pdf, action);
      if (target >= 0) page = std::min(target, last_page);
      std::string title = action->any.title != nullptr ? pdf_one_line(action->any.title, kPdfTitleBytes) : std::string();
      if (!title.empty()) doc.toc.push_back({at.level, std::move(title), page, 0});
      poppler_action_free(action);
    }
    PopplerIndexIter* child = poppler_index_iter_get_child(at.iter);
    if (child != nullptr && at.level >= kDocXmlDepthCap) {
      poppler_index_iter_free(child);
      child = nullptr;
      doc_note_depth_cut(doc);
    }
    if (!poppler_index_iter_next(at.iter)) {
      poppler_index_iter_free(at.iter);
      stack.pop_back();
    }
    if (child != nullptr) stack.push_back({child, at.level + 1});
  }
  for (const Level& open : stack) poppler_index_iter_free(open.iter);
  g_object_unref(pdf);
  if (!doc.toc.empty()) doc.info["bookmarks"] = static_cast<int>(doc.toc.size());
}

}  // namespace

void pdf_read(Document& doc, std::string_view bytes) {
  // poppler looks for the header in the first 1024 bytes; anything else is
  // not a PDF (a picture or a page saved under a PDF's name) and never
  // reaches it.
  if (bytes.substr(0, 1024).find("%PDF") == std::string_view::npos) {
    doc.error = kPdfNotPdf;
    return;
  }
  if (bytes.size() > static_cast<size_t>(INT_MAX)) {
    doc.error = kPdfDamaged;
    return;
  }
  pdf_silence_poppler();
  std::unique_ptr<poppler::document> pdf(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (!pdf) {
    doc.error = kPdfDamaged;
    return;
  }
  // A locked document answers nothing else (poppler crashes on some asks).
  if (pdf->is_locked()) {
    doc.info["encrypted"] = true;
    doc.notes.push_back("This PDF is locked with a password.");
    return;
  }
  if (!pdf_read_pages(doc, *pdf)) {
    doc.error = kPdfDamaged;
    return;
  }
  doc.info["pages"] = pdf->pages();
  pdf_read_info(doc, *pdf);
  // Still open, so poppler's global tables are not built a second time.
  pdf_read_outline(doc, bytes);
}
