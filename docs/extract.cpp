/*
 * Turns a file's bytes into one plain string, stopping at the first step that settles the result.
 * Size limits come first, then the optional PDF tool, then doc_open, whose pages are flattened and
 * joined. Failures come back in the result's error field.
 */
#include "docs/extract.h"

#include <algorithm>

#include "core/json_util.h"
#include "core/text.h"
#include "docs/open.h"
#include "docs/pdftext.h"

namespace {

std::string_view base_name(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Either sign is enough, so a PDF with a wrong extension still matches; substr from 0 is fine on
// shorter input.
bool is_pdf(std::string_view bytes, std::string_view path) {
  return bytes.substr(0, 5) == "%PDF-" || doc_kind_from_extension(path) == kDocPdf;
}

// Blank pages add no separator, so gaps never pile up.
void append_page(std::string& out, std::string_view page) {
  const std::string text = text_trim(page);
  if (text.empty()) return;
  if (!out.empty()) out += "\n\n";
  out += text;
}

std::string page_text(const DocPage& page) {
  if (page.rows.empty()) return page.text;
  std::string out;
  for (const std::vector<std::string>& row : page.rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      // Empty cells keep their separators: "a", "", "b" gives "a |  | b".
      if (i > 0) line += " | ";
      line += row[i];
    }
    if (text_trim(line).empty()) continue;
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

}  // namespace

ExtractedText doc_read_text(std::string_view bytes, std::string_view path, bool allow_pdf_tool) {
  ExtractedText out;
  if (bytes.empty()) {
    out.error = "The file is empty.";
    return out;
  }
  if (bytes.size() > kDocReadCap) {
    out.error = "That file is too big to read here (over 512 MB).";
    return out;
  }
  std::string tool_text;
  if (allow_pdf_tool && is_pdf(bytes, path) && pdftext_read_with_tool(bytes, tool_text))
    return pdftext_extracted(tool_text);
  const Document doc = doc_open(bytes, base_name(path), kDocPreviewWidth);
  out.kind = doc.kind;
  if (!doc.error.empty()) {
    // Matched by exact wording, so this literal must change together with the reader's message.
    out.error = doc.error == "This kind of file can't be read here." ? "This file type isn't supported for reading text."
                                                                     : doc.error;
    return out;
  }
  out.pages = static_cast<int>(doc.pages.size());
  // Starts false without pages, otherwise an empty document would be reported as unsupported.
  bool pictures_only = !doc.pages.empty();
  for (const DocPage& page : doc.pages) {
    // A single picture with an empty name marks a picture file; one page of another shape clears
    // the flag.
    if (!(page.pictures.size() == 1 && page.pictures[0].empty())) pictures_only = false;
  }
  if (pictures_only) {
    // A picture file has no text to give.
    out.pages = 0;
    out.error = "This file type isn't supported for reading text.";
    return out;
  }
  for (const DocPage& page : doc.pages) append_page(out.text, page_text(page));
  // For an encrypted document without text, the first note serves as the error.
  if (out.text.empty() && json_get_bool(doc.info, "encrypted", false) && !doc.notes.empty()) out.error = doc.notes.front();
  return out;
}
