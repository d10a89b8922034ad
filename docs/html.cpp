#include "docs/html.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/text.h"
#include "docs/package.h"

namespace {

// Element names, ASCII case ignored; a null name matches nothing.
bool tag_is(const xmlChar* tag, const char* name) {
  return tag && xmlStrcasecmp(tag, reinterpret_cast<const xmlChar*>(name)) == 0;
}

bool tag_any(const xmlChar* tag, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (tag_is(tag, name)) return true;
  }
  return false;
}

bool named(const xmlNode* n, const char* name) { return tag_is(n->name, name); }

int heading_level(const xmlChar* tag) {
  const char* s = reinterpret_cast<const char*>(tag);
  if (s && (s[0] == 'h' || s[0] == 'H') && s[1] >= '1' && s[1] <= '6' && s[2] == '\0') return s[1] - '0';
  return 0;
}

int heading_level(const xmlNode* n) { return heading_level(n->name); }

bool skipped(const xmlChar* tag) { return tag_any(tag, {"script", "style", "head", "template", "title"}); }
bool skipped(const xmlNode* n) { return skipped(n->name); }

// Blocks set apart by a blank line, and blocks that only start a new line.
bool paragraph_block(const xmlChar* tag) {
  return tag_any(tag, {"p", "blockquote", "pre", "figure", "hr", "dl", "address", "fieldset", "form"});
}
bool paragraph_block(const xmlNode* n) { return paragraph_block(n->name); }

bool line_block(const xmlChar* tag) {
  return tag_any(tag, {"div",     "section", "article", "header", "footer",   "nav",  "aside",   "main",
                       "dt",      "dd",      "center",  "details", "summary", "caption", "figcaption", "body",
                       "noscript", "legend", "option",  "tbody",  "thead",    "tfoot"});
}
bool line_block(const xmlNode* n) { return line_block(n->name); }

// Any element that the walk turns into a line or a cell of its own.
bool block_like(const xmlChar* tag) {
  return heading_level(tag) || paragraph_block(tag) || line_block(tag) ||
         tag_any(tag, {"br", "li", "ul", "ol", "table", "tr", "td", "th"});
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

// libxml2 builds its tree through its SAX handlers and stops the whole parse
// at the 257th level, losing the rest of the page. The handlers below build
// the tree only kDocXmlDepthCap levels deep; the text of deeper elements goes
// to the deepest element kept, in order, with a blank between blocks, so
// it is read flattened. The parser still keeps every open element on a stack
// and searches it for an end tag that doesn't close the innermost element (or
// a misplaced <body>), which it reports as an error: below the kept levels
// each such error counts the stack's depth as work, and past kStackWork steps
// the parse ends there, the rest of the page left out with a note.
constexpr size_t kStackWork = size_t{1} << 27;
constexpr size_t kKeptLevels = static_cast<size_t>(kDocXmlDepthCap);

struct Depth {
  xmlParserCtxtPtr ctxt = nullptr;
  xmlSAXHandler tree{};  // libxml2's own handlers, which build the tree
  size_t open = 0;       // elements open
  size_t hidden = 0;     // open script, style, head... below the kept levels
  size_t work = 0;
  bool stopped = false;
};

Depth& depth_of(void* ctx) { return *static_cast<Depth*>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

// The parser's error channel. It may be inside any of its steps, so the parse
// is ended only by marking it finished (as its own stop does), with nothing
// freed under it; the handlers below take nothing more from then on.
void deep_error(void* data, xmlErrorPtr) {
  Depth& d = *static_cast<Depth*>(data);
  const int stack = d.ctxt->nameNr;
  if (d.stopped || stack <= static_cast<int>(kKeptLevels)) return;
  d.work += static_cast<size_t>(stack);
  if (d.work <= kStackWork) return;
  d.stopped = true;
  d.ctxt->instate = XML_PARSER_EOF;
  d.ctxt->disableSAX = 1;
}

// Text into the deepest element kept.
void deep_text(const Depth& d, void* ctx, const xmlChar* ch, int len) {
  if (d.tree.characters) d.tree.characters(ctx, ch, len);
}

void deep_start(void* ctx, const xmlChar* name, const xmlChar** atts) {
  Depth& d = depth_of(ctx);
  if (d.stopped) return;
  if (++d.open <= kKeptLevels) {
    if (d.tree.startElement) d.tree.startElement(ctx, name, atts);
  } else if (skipped(name)) {
    ++d.hidden;
  } else if (block_like(name) && d.hidden == 0) {
    deep_text(d, ctx, reinterpret_cast<const xmlChar*>("\n"), 1);
  }
}

void deep_end(void* ctx, const xmlChar* name) {
  Depth& d = depth_of(ctx);
  if (d.stopped || d.open == 0) return;
  if (d.open <= kKeptLevels) {
    if (d.tree.endElement) d.tree.endElement(ctx, name);
  } else if (skipped(name)) {
    if (d.hidden > 0) --d.hidden;
  } else if (block_like(name) && d.hidden == 0) {
    deep_text(d, ctx, reinterpret_cast<const xmlChar*>("\n"), 1);
  }
  --d.open;
}

void deep_characters(void* ctx, const xmlChar* ch, int len) {
  const Depth& d = depth_of(ctx);
  if (!d.stopped && (d.open <= kKeptLevels || d.hidden == 0)) deep_text(d, ctx, ch, len);
}

// Script and style bodies; below the kept levels they are dropped.
void deep_cdata(void* ctx, const xmlChar* value, int len) {
  const Depth& d = depth_of(ctx);
  if (d.stopped || d.open > kKeptLevels) return;
  if (d.tree.cdataBlock) {
    d.tree.cdataBlock(ctx, value, len);
  } else {
    deep_text(d, ctx, value, len);
  }
}

}  // namespace

void html_note_nesting_cut(Document& doc) {
  const char* note = "The page is nested too deeply to be read whole; the text after that point was left out.";
  if (std::find(doc.notes.begin(), doc.notes.end(), note) == doc.notes.end()) doc.notes.push_back(note);
}

MarkupText html_read_text(std::string_view bytes) { return html_read_text(bytes, HtmlPictureName()); }

MarkupText html_read_text(std::string_view bytes, const HtmlPictureName& picture) {
  Walk k;
  if (picture) k.picture = &picture;
  bytes = text_skip_bom(bytes);
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return std::move(k.w.out);
  // The parser is set up once for every thread; its messages (kept per
  // thread) would otherwise go to stderr.
  static std::once_flag init;
  std::call_once(init, [] { xmlInitParser(); });
  xmlSetGenericErrorFunc(nullptr, quiet);
  const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
  htmlParserCtxtPtr ctxt = htmlNewParserCtxt();
  if (!ctxt) return std::move(k.w.out);
  Depth depth;
  depth.ctxt = ctxt;
  depth.tree = *ctxt->sax;
  ctxt->_private = &depth;
  ctxt->sax->startElement = deep_start;
  ctxt->sax->endElement = deep_end;
  ctxt->sax->characters = deep_characters;
  ctxt->sax->cdataBlock = deep_cdata;
  xmlSetStructuredErrorFunc(&depth, deep_error);
  htmlDocPtr doc = htmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                      declares_charset(bytes) ? nullptr : "UTF-8", options);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (doc) {
    if (xmlNode* root = xmlDocGetRootElement(doc)) walk(k, root);
    xmlFreeDoc(doc);
  }
  htmlFreeParserCtxt(ctxt);
  k.w.out.title = utf8_sanitize(k.w.out.title);
  k.w.out.nesting_cut = depth.stopped;
  return std::move(k.w.out);
}

void html_read(Document& doc, std::string_view bytes) {
  const MarkupText m = html_read_text(bytes);
  markup_to_document(doc, m);
  if (m.nesting_cut) html_note_nesting_cut(doc);
}
