#include "docs/html.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/text.h"

namespace {

bool named(const xmlNode* n, const char* name) {
  return n->name && xmlStrcasecmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

bool named_any(const xmlNode* n, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (named(n, name)) return true;
  }
  return false;
}

int heading_level(const xmlNode* n) {
  const char* s = reinterpret_cast<const char*>(n->name);
  if (s && (s[0] == 'h' || s[0] == 'H') && s[1] >= '1' && s[1] <= '6' && s[2] == '\0') return s[1] - '0';
  return 0;
}

bool skipped(const xmlNode* n) { return named_any(n, {"script", "style", "head", "template", "title"}); }

// Blocks set apart by a blank line, and blocks that only start a new line.
bool paragraph_block(const xmlNode* n) {
  return named_any(n, {"p", "blockquote", "pre", "figure", "hr", "dl", "address", "fieldset", "form"});
}

bool line_block(const xmlNode* n) {
  return named_any(n, {"div",     "section", "article", "header", "footer",   "nav",  "aside",   "main",
                       "dt",      "dd",      "center",  "details", "summary", "caption", "figcaption", "body",
                       "noscript", "legend", "option",  "tbody",  "thead",    "tfoot"});
}

std::string attribute(const xmlNode* n, const char* name) {
  std::string out;
  xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
  if (v) {
    out = reinterpret_cast<const char*>(v);
    xmlFree(v);
  }
  return out;
}

bool breaks_page(const xmlNode* n) {
  if (!n->properties) return false;
  std::string style;
  for (const char c : attribute(n, "style")) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') style += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return style.find("page-break-before:always") != std::string::npos || style.find("break-before:page") != std::string::npos;
}

std::string node_text(const xmlNode* n) {
  std::string out;
  for (const xmlNode* c = n->children; c; c = c->next) {
    if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content) out += reinterpret_cast<const char*>(c->content);
  }
  return out;
}

std::string collapse(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    if (blank) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return text_trim(out);
}

struct Walk {
  MarkupWriter w;
  int pre = 0;  // open <pre> elements
  const HtmlPictureName* picture = nullptr;  // null: pictures are left out
};

// The href of an SVG <image>, whatever its prefix ("xlink:href" or "href").
std::string image_href(const xmlNode* n) {
  for (const xmlAttr* a = n->properties; a; a = a->next) {
    std::string_view name = a->name ? reinterpret_cast<const char*>(a->name) : "";
    const size_t colon = name.rfind(':');
    if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
    if (name != "href") continue;
    xmlChar* v = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a));
    std::string out = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return out;
  }
  return {};
}

// A picture as a marker line of its own; in a table cell it is left out, so
// that every marker stays a whole line.
void picture_marker(Walk& k, const xmlNode* n) {
  if (k.w.in_cell || k.w.out.cut) return;
  const bool img = named(n, "img");
  const std::string src = img ? attribute(n, "src") : image_href(n);
  const std::string name = collapse(utf8_sanitize((*k.picture)(src, collapse(img ? attribute(n, "alt") : ""))));
  if (name.empty()) return;
  markup_break(k.w, 1);
  markup_text(k.w, "[Picture: " + name + "]", false);
  markup_break(k.w, 1);
}

// What an element does before its children; false leaves them out.
bool enter(Walk& k, const xmlNode* n) {
  MarkupWriter& w = k.w;
  if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
    if (n->content) {
      // The parser gives UTF-8, but a wrong charset can still leave odd bytes.
      std::string_view t = reinterpret_cast<const char*>(n->content);
      std::string valid;
      if (!utf8_is_valid(t)) t = valid = utf8_sanitize(t);
      if (k.pre > 0) {
        markup_text(w, doc_unix_lines(t), false);
      } else {
        markup_text(w, t, true);
      }
    }
    return false;
  }
  if (n->type != XML_ELEMENT_NODE) return false;
  if (named(n, "title") && w.out.title.empty()) w.out.title = collapse(node_text(n));
  if (named(n, "head")) {
    for (const xmlNode* c = n->children; c; c = c->next) {
      if (c->type == XML_ELEMENT_NODE && named(c, "title") && w.out.title.empty()) w.out.title = collapse(node_text(c));
    }
  }
  if (skipped(n)) return false;
  if (breaks_page(n)) markup_page_break(w);
  if (const int level = heading_level(n)) {
    markup_heading_begin(w, level);
  } else if (named(n, "br")) {
    markup_line_feed(w);
  } else if (k.picture && (named(n, "img") || named(n, "image"))) {
    picture_marker(k, n);
  } else if (named(n, "pre")) {
    ++k.pre;
    markup_break(w, 2);
  } else if (named(n, "ul")) {
    markup_list_begin(w, 0);
  } else if (named(n, "ol")) {
    const int start = text_to_int(attribute(n, "start"), 1);
    markup_list_begin(w, start > 0 ? static_cast<unsigned>(start) : 1);
  } else if (named(n, "li")) {
    markup_item(w);
  } else if (named(n, "table")) {
    markup_table_begin(w);
  } else if (named(n, "tr")) {
    markup_row_begin(w);
  } else if (named(n, "td") || named(n, "th")) {
    markup_cell_begin(w);
  } else if (paragraph_block(n)) {
    markup_break(w, 2);
  } else if (line_block(n)) {
    markup_break(w, 1);
  }
  return true;
}

// What an element does after its children.
void leave(Walk& k, const xmlNode* n) {
  MarkupWriter& w = k.w;
  if (n->type != XML_ELEMENT_NODE || skipped(n)) return;
  if (heading_level(n)) {
    markup_heading_end(w);
  } else if (named(n, "pre")) {
    --k.pre;
    markup_break(w, 2);
  } else if (named(n, "ul") || named(n, "ol")) {
    markup_list_end(w);
  } else if (named(n, "li")) {
    markup_break(w, 1);
  } else if (named(n, "table")) {
    markup_table_end(w);
  } else if (named(n, "td") || named(n, "th")) {
    markup_cell_end(w);
  } else if (paragraph_block(n)) {
    markup_break(w, 2);
  } else if (line_block(n)) {
    markup_break(w, 1);
  }
}

// Depth first without recursion: a page of a million nested tags is walked
// in a loop, not on the stack.
void walk(Walk& k, xmlNode* root) {
  xmlNode* n = root;
  while (n && !k.w.out.cut) {
    if (enter(k, n) && n->children) {
      n = n->children;
      continue;
    }
    while (n) {
      leave(k, n);
      if (n == root) return;
      if (n->next) {
        n = n->next;
        break;
      }
      n = n->parent;
    }
  }
}

// No charset declared near the start: the bytes are taken as UTF-8.
bool declares_charset(std::string_view bytes) {
  return text_lower(bytes.substr(0, 4096)).find("charset") != std::string::npos ||
         bytes.substr(0, 5) == "<?xml";
}

void quiet(void*, const char*, ...) {}

}  // namespace

MarkupText html_read_text(std::string_view bytes) { return html_read_text(bytes, HtmlPictureName()); }

MarkupText html_read_text(std::string_view bytes, const HtmlPictureName& picture) {
  Walk k;
  if (picture) k.picture = &picture;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return std::move(k.w.out);
  // The parser is set up once for every thread; its messages (kept per
  // thread) would otherwise go to stderr.
  static std::once_flag init;
  std::call_once(init, [] { xmlInitParser(); });
  xmlSetGenericErrorFunc(nullptr, quiet);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
  htmlDocPtr doc = htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                  declares_charset(bytes) ? nullptr : "UTF-8", options);
  if (!doc) return std::move(k.w.out);
  if (xmlNode* root = xmlDocGetRootElement(doc)) walk(k, root);
  xmlFreeDoc(doc);
  k.w.out.title = utf8_sanitize(k.w.out.title);
  return std::move(k.w.out);
}

void html_read(Document& doc, std::string_view bytes) { markup_to_document(doc, html_read_text(bytes)); }
