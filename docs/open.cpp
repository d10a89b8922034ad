#include "docs/open.h"

#include <algorithm>
#include <cstring>

#include "core/files.h"
#include "core/picture.h"
#include "core/text.h"
#include "docs/code.h"
#include "docs/drawing.h"
#include "docs/epub.h"
#include "docs/html.h"
#include "docs/markdown.h"
#include "docs/markup.h"
#include "docs/ods.h"
#include "docs/office.h"
#include "docs/package.h"
#include "docs/pdf.h"
#include "docs/rtf.h"
#include "docs/slides.h"
#include "docs/xlsx.h"
#include "exchange/csv.h"

namespace {

struct KindName {
  const char* ext;
  int kind;
};

constexpr KindName kExtensions[] = {
    {".pdf", kDocPdf},       {".docx", kDocDocx},     {".pptx", kDocPptx},    {".xlsx", kDocXlsx},
    {".odt", kDocOdt},       {".odp", kDocOdp},       {".rtf", kDocRtf},      {".epub", kDocEpub},
    {".html", kDocHtml},     {".htm", kDocHtml},      {".xhtml", kDocHtml},   {".md", kDocMarkdown},
    {".markdown", kDocMarkdown}, {".txt", kDocText},  {".text", kDocText},    {".log", kDocText},
    {".c", kDocCode},        {".h", kDocCode},        {".cc", kDocCode},      {".cpp", kDocCode},
    {".cxx", kDocCode},      {".hpp", kDocCode},      {".cs", kDocCode},      {".java", kDocCode},
    {".kt", kDocCode},       {".py", kDocCode},       {".js", kDocCode},      {".ts", kDocCode},
    {".go", kDocCode},       {".rs", kDocCode},       {".rb", kDocCode},      {".php", kDocCode},
    {".swift", kDocCode},    {".lua", kDocCode},      {".sh", kDocCode},      {".sql", kDocCode},
    {".css", kDocCode},      {".json", kDocCode},     {".xml", kDocCode},     {".yaml", kDocCode},
    {".yml", kDocCode},      {".toml", kDocCode},     {".ini", kDocCode},     {".svg", kDocSvg},
    {".dxf", kDocDxf},       {".dwg", kDocDwg},       {".png", kDocPicture},  {".jpg", kDocPicture},
    {".jpeg", kDocPicture},  {".gif", kDocPicture},   {".bmp", kDocPicture},  {".webp", kDocPicture},
    {".csv", kDocTable},     {".tsv", kDocTable},     {".ods", kDocOds},
};

const char* kind_label(int kind, std::string_view name) {
  if (kind == kDocTable) return file_extension_lower(name) == ".tsv" ? "TSV sheet" : "CSV sheet";
  switch (kind) {
    case kDocPdf: return "PDF";
    case kDocDocx: return "Word";
    case kDocPptx: return "PowerPoint";
    case kDocXlsx: return "Spreadsheet";
    case kDocOdt: return "OpenDocument text";
    case kDocOdp: return "OpenDocument slides";
    case kDocOds: return "OpenDocument spreadsheet";
    case kDocRtf: return "RTF";
    case kDocEpub: return "EPUB book";
    case kDocHtml: return "Web page";
    case kDocMarkdown: return "Markdown";
    case kDocCode: return "Code";
    case kDocSvg: return "SVG drawing";
    case kDocDxf: return "DXF drawing";
    case kDocDwg: return "DWG drawing";
    case kDocPicture: return "Picture";
    default: return "Text";
  }
}

// No NUL byte near the start: what a binary file almost always has.
bool looks_like_text(std::string_view bytes) {
  return bytes.substr(0, size_t{64} << 10).find('\0') == std::string_view::npos;
}

void trim_trailing_lines(std::string& s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
}

// Where the page starting at `at` ends: after the last blank line within the
// page size, else after the first one within twice the size, else at the last
// line end, else at a character boundary near the size.
size_t text_page_end(std::string_view text, size_t at) {
  const size_t size = kDocTextPageBytes;
  if (text.size() - at <= size) return text.size();
  const std::string_view window = text.substr(at, size);
  size_t blank = window.rfind("\n\n");
  if (blank != std::string_view::npos && blank > 0) return at + blank + 2;
  blank = text.substr(at, 2 * size).find("\n\n", size);
  if (blank != std::string_view::npos) return at + blank + 2;
  const size_t line = window.rfind('\n');
  if (line != std::string_view::npos && line > 0) return at + line + 1;
  size_t cut = at + size;
  while (cut > at && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut > at ? cut : at + size;
}

void add_page(Document& doc, std::string text) {
  trim_trailing_lines(text);
  DocPage p;
  p.label = "Page " + std::to_string(doc.pages.size() + 1);
  p.text = std::move(text);
  doc.pages.push_back(std::move(p));
}

void read_text(Document& doc, std::string_view bytes) {
  const std::string text = doc_unix_lines(text_decode_file_bytes(bytes));
  if (text.find('\f') != std::string::npos) {
    size_t at = 0;
    while (true) {
      const size_t end = text.find('\f', at);
      const std::string_view part = std::string_view(text).substr(at, end == std::string::npos ? std::string::npos : end - at);
      // A form feed at the very end starts no page.
      if (end != std::string::npos || !text_trim(part).empty() || doc.pages.empty()) add_page(doc, std::string(part));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return;
  }
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text_page_end(text, at);
    add_page(doc, text.substr(at, end - at));
    at = end;
  }
  if (doc.pages.empty()) add_page(doc, std::string());
}

// Word, Excel and PowerPoint files of before 2007: known, not read.
constexpr int kOldOffice = -1;

// The kind the bytes show, whatever the name says: PDF, RTF, the zip
// packages by their parts, the old binary Office files (refused). kDocUnknown
// when the bytes don't tell.
int kind_from_content(std::string_view bytes) {
  // A PDF with bytes before its header is still known by its extension.
  if (bytes.substr(0, 5) == "%PDF-") return kDocPdf;
  if (text_skip_bom(bytes).substr(0, 5) == "{\\rtf") return kDocRtf;
  if (bytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return kOldOffice;
  if (bytes.substr(0, 4) != std::string_view("PK\x03\x04", 4)) return kDocUnknown;
  DocPackage pkg;
  if (!doc_package_open(pkg, bytes)) return kDocUnknown;
  if (doc_package_has(pkg, "word/document.xml")) return kDocDocx;
  if (doc_package_has(pkg, "ppt/presentation.xml")) return kDocPptx;
  if (doc_package_has(pkg, "xl/workbook.xml")) return kDocXlsx;
  std::string mimetype;
  if (doc_package_has(pkg, "mimetype") && zip_read_entry(bytes, "mimetype", mimetype, 256)) {
    mimetype = std::string(text_trim(mimetype));
    if (mimetype == "application/epub+zip") return kDocEpub;
    if (mimetype == "application/vnd.oasis.opendocument.text") return kDocOdt;
    if (mimetype == "application/vnd.oasis.opendocument.presentation") return kDocOdp;
    if (mimetype == "application/vnd.oasis.opendocument.spreadsheet") return kDocOds;
  }
  if (doc_package_has(pkg, "META-INF/container.xml")) return kDocEpub;
  return kDocUnknown;
}

// The error of a file whose name says a zip package or an RTF while its bytes
// are no such thing at all (a picture or a page saved under that name): that
// it isn't one, rather than that it couldn't be read. Null when the bytes
// could be one, damaged.
const char* wrong_kind_error(int kind, std::string_view bytes) {
  const bool zip = bytes.starts_with("PK");
  switch (kind) {
    case kDocDocx: return zip ? nullptr : "This file isn't a Word document (.docx).";
    case kDocOdt: return zip ? nullptr : "This file isn't an OpenDocument text (.odt).";
    case kDocEpub: return zip ? nullptr : "This file isn't an EPUB book.";
    case kDocRtf: return text_skip_bom(bytes).starts_with("{\\rtf") ? nullptr : "This file isn't an RTF document.";
    default: return nullptr;
  }
}

// A picture file: one page holding only the marker of the file itself.
void read_picture(Document& doc, std::string_view bytes) {
  DocPage page;
  page.label = "Page 1";
  page.text = "[Picture]";
  page.pictures.push_back("");
  doc.pages.push_back(std::move(page));
  const std::string mime = image_mime_type(bytes);
  if (!mime.empty()) doc.info["format"] = mime;
}

// A CSV or TSV file: one page labelled with the file's name, holding its rows.
void read_table(Document& doc, std::string_view bytes, std::string_view name) {
  const char separator = file_extension_lower(name) == ".tsv" ? '\t' : 0;
  std::vector<CsvRow> rows = csv_split_rows(text_decode_file_bytes(bytes), separator);
  size_t cells = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    cells += rows[i].size();
    if (cells > kDocCellCap) {
      rows.resize(i);
      doc_note_cells_cut(doc);
      break;
    }
  }
  DocPage page;
  const size_t slash = name.find_last_of("/\\");
  page.label = utf8_sanitize(slash == std::string_view::npos ? name : name.substr(slash + 1));
  page.rows = std::move(rows);
  doc.pages.push_back(std::move(page));
}

}  // namespace

size_t doc_text_page_end(std::string_view text, size_t at) { return text_page_end(text, at); }

int doc_kind_from_extension(std::string_view path) {
  const std::string ext = file_extension_lower(path);
  for (const KindName& k : kExtensions) {
    if (ext == k.ext) return k.kind;
  }
  return code_language_from_extension(path).empty() ? kDocUnknown : kDocCode;
}

Document doc_open(std::string_view bytes, std::string_view name, int preview_width) {
  Document doc;
  doc.name = utf8_sanitize(name);
  int kind = doc_kind_from_extension(name);
  // Packages and PDFs are told by their bytes; so are the old binary Office
  // files, which no reader here knows. A text of a known kind stays that kind.
  const int content = kind_from_content(bytes);
  if (content == kOldOffice) {
    kind = kDocUnknown;
  } else if (content != kDocUnknown) {
    kind = content;
  }
  doc.kind = kind_label(kind, name);
  doc.info["size"] = static_cast<uint64_t>(bytes.size());
  if (bytes.empty()) {
    doc.error = "The file is empty.";
    return doc;
  }
  if (bytes.size() > kDocReadCap) {
    doc.error = "That file is too big to read here (over 512 MB).";
    return doc;
  }
  switch (kind) {
    case kDocPdf: pdf_read(doc, bytes); break;
    case kDocDocx: docx_read(doc, bytes); break;
    case kDocOdt: odt_read(doc, bytes); break;
    case kDocRtf: rtf_read(doc, text_skip_bom(bytes)); break;
    case kDocPptx: pptx_read(doc, bytes); break;
    case kDocOdp: odp_read(doc, bytes); break;
    case kDocXlsx: xlsx_read_document(doc, bytes); break;
    case kDocOds: ods_read(doc, bytes); break;
    case kDocEpub: epub_read(doc, bytes); break;
    case kDocHtml: html_read(doc, bytes); break;
    case kDocMarkdown: markdown_read(doc, bytes); break;
    case kDocCode: code_read(doc, bytes, code_language_from_extension(name)); break;
    case kDocSvg: drawing_read(doc, bytes, false, preview_width); break;
    case kDocDxf: drawing_read(doc, bytes, true, preview_width); break;
    case kDocPicture: read_picture(doc, bytes); break;
    case kDocTable: read_table(doc, bytes, name); break;
    case kDocText: read_text(doc, bytes); break;
    default:
      if (kind == kDocUnknown && content == kDocUnknown && looks_like_text(bytes)) {
        read_text(doc, bytes);
      } else {
        doc.error = "This kind of file can't be read here.";
      }
  }
  if (!doc.error.empty()) {
    if (const char* wrong = wrong_kind_error(kind, bytes)) doc.error = wrong;
    doc.pages.clear();
  }
  return doc;
}

Document doc_read_file(const std::string& path, uint64_t size, std::string* message) {
  Document doc;
  std::string bytes;
  if (size > kDocReadCap) {
    doc.error = "That file is too big to read here (over 512 MB).";
  } else {
    const FileRead r = file_read(path, bytes, kDocReadCap);
    if (r == FileRead::too_large) {
      doc.error = "That file is too big to read here (over 512 MB).";
    } else if (r != FileRead::ok) {
      doc.error = "Couldn't read that file.";
    } else {
      size_t slash = path.find_last_of('/');
      doc = doc_open(bytes, slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1), kDocPreviewWidth);
    }
  }
  if (message && !doc.error.empty()) *message = doc.error;
  return doc;
}
