// The printable quiz as one self-contained HTML page: an inline style sheet,
// one element per layout line, every text escaped; no script.
#include "exchange/print/print.h"

std::string quizprint_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Going byte by byte keeps UTF-8 intact, because the bytes of a multi-byte character never equal
  // one of these ASCII characters. Line feeds become breaks, since HTML would otherwise show them
  // as blanks.
  for (const char c : text) {
    switch (c) {
      case '\n': out += "<br>"; break;
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

// dir="auto" lets the browser pick the text direction for each element from its own content. Level
// 2 options, which the layout uses for the lettered side of a match question, are indented
// further.
const char* element_open(const PrintLine& line) {
  switch (line.kind) {
    case PrintLineKind::title: return "<h1>";
    case PrintLineKind::subtitle: return "<p class=\"sub\">";
    case PrintLineKind::group: return "<p class=\"q\">";
    case PrintLineKind::paragraph:
      return line.emphasis ? "<p dir=\"auto\" class=\"q\">" : "<p dir=\"auto\" class=\"\">";
    case PrintLineKind::option:
      return line.level > 1 ? "<div dir=\"auto\" class=\"opt2\">" : "<div dir=\"auto\" class=\"opt\">";
    case PrintLineKind::answer_line: return "<div class=\"line\">";
    case PrintLineKind::key: return "<p dir=\"auto\" class=\"key\">";
    case PrintLineKind::page_break: return "<div class=\"break\">";
  }
  return "<p>";
}

// Has to name the same element as element_open for every kind, so a new kind needs both switches
// checked.
const char* element_close(PrintLineKind kind) {
  switch (kind) {
    case PrintLineKind::title: return "</h1>\n";
    case PrintLineKind::option:
    case PrintLineKind::answer_line:
    case PrintLineKind::page_break: return "</div>\n";
    default: return "</p>\n";
  }
}

}  // namespace

std::string quizprint_html(Store& s, const std::vector<std::string>& question_ids, const PrintOptions& options) {
  const std::vector<PrintLine> lines = quizprint_layout(s, question_ids, options);
  std::string out;
  // An estimate that saves regrowth: 4096 bytes for the head and 80 a line, so 50 lines reserve
  // 8096.
  out.reserve(4096 + lines.size() * 80);
  out += "<!doctype html>\n";
  out += "<html><head><meta charset=\"utf-8\"><title>";
  out += quizprint_escape(options.title);
  out += "</title>\n<style>\n";
  out +=
      "body{font-family:-apple-system,Segoe UI,Roboto,Noto Sans,Arial,sans-serif;max-width:46em;margin:2em auto;"
      "padding:0 1em;color:#111;line-height:1.45}\n"
      "h1{font-size:1.5em;margin:.2em 0}.sub{color:#555;margin:.1em 0}.q{margin:1.1em 0 .3em;font-weight:600;"
      "break-inside:avoid}\n"
      ".opt{margin:.15em 0 .15em 1.6em}.opt2{margin:.15em 0 .15em 3.2em}.line{border-bottom:1px solid #999;"
      "height:1.8em;margin:.3em 0 .3em 1.6em}\n"
      ".key{margin:.35em 0}.break{break-before:page;page-break-before:always;height:0}\n"
      "@media print{body{margin:0;max-width:none}.noprint{display:none}}\n"
      ".noprint{background:#eef;padding:.5em 1em;border-radius:6px}\n";
  out += "</style></head><body dir=\"auto\">\n";
  // Shown on screen only: the print rule above hides the noprint class.
  out +=
      "<p class=\"noprint\">Print with your browser (Ctrl+P / \xE2\x8C\x98P). The answer key starts on a new "
      "page.</p>\n";
  for (const PrintLine& line : lines) {
    out += element_open(line);
    // A page break stays an empty element of no height; its style alone starts the new page.
    if (line.kind != PrintLineKind::page_break) out += quizprint_escape(line.text);
    out += element_close(line.kind);
  }
  out += "</body></html>\n";
  return out;
}
