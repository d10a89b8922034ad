#include "docs/open.h"

#include <algorithm>
#include <cstring>

#include "core/files.h"
#include "core/text.h"
#include "docs/code.h"
#include "docs/html.h"
#include "docs/markdown.h"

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
    {".csv", kDocTable},     {".tsv", kDocTable},
};

const char* kind_label(int kind) {
  switch (kind) {
    case kDocPdf: return "PDF";
    case kDocDocx: return "Word";
    case kDocPptx: return "PowerPoint";
    case kDocXlsx: return "Spreadsheet";
    case kDocOdt: return "OpenDocument text";
    case kDocOdp: return "OpenDocument slides";
    case kDocRtf: return "RTF";
    case kDocEpub: return "EPUB book";
    case kDocHtml: return "Web page";
    case kDocMarkdown: return "Markdown";
    case kDocCode: return "Code";
    case kDocSvg: return "SVG drawing";
    case kDocDxf: return "DXF drawing";
    case kDocDwg: return "DWG drawing";
    case kDocPicture: return "Picture";
    case kDocTable: return "Table";
    default: return "Text";
  }
}

// No NUL byte near the start: what a binary file almost always has.
bool looks_like_text(std::string_view bytes) {
  return bytes.substr(0, size_t{64} << 10).find('\0') == std::string_view::npos;
}

// "\r\n" and a lone "\r" become "\n".
std::string unix_lines(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r') {
      out += s[i];
    } else {
      out += '\n';
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    }
  }
  return out;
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
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const std::string text = unix_lines(utf8_sanitize(bytes));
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
  (void)preview_width;  // for the drawing readers
  Document doc;
  doc.name = utf8_sanitize(name);
  const int kind = doc_kind_from_extension(name);
  doc.kind = kind_label(kind);
  doc.info["size"] = static_cast<uint64_t>(bytes.size());
  if (kind == kDocText || (kind == kDocUnknown && looks_like_text(bytes))) {
    read_text(doc, bytes);
  } else if (kind == kDocCode) {
    code_read(doc, bytes, code_language_from_extension(name));
  } else if (kind == kDocMarkdown) {
    markdown_read(doc, bytes);
  } else if (kind == kDocHtml) {
    html_read(doc, bytes);
  } else {
    doc.error = "This file type can't be opened here yet.";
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
      doc = doc_open(bytes, slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1), 80);
    }
  }
  if (message && !doc.error.empty()) *message = doc.error;
  return doc;
}
