/*
 * Feeds XML to libxml2's push parser piece by piece and passes its callbacks on to an
 * XmlStreamSink as start, end and text events. A Stream owns the parser: feed is called for each
 * piece until it returns false, then finish tells how the read ended. The callbacks share a Parse,
 * which tracks the depth and holds the attribute buffers, and they halt the parser as soon as the
 * sink sets stop or a DOCTYPE appears.
 */
#include "docs/xml_stream.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// libxml2 keeps a pointer to this as the callbacks' user data, so it must stay in place while the
// parser lives.
struct Parse {
  XmlStreamSink* sink = nullptr;
  xmlParserCtxtPtr ctxt = nullptr;
  int depth = 0;
  bool refused = false;  // a DOCTYPE
  std::vector<XmlStreamAttr> attrs;
  std::vector<std::string> decoded;
};

std::string_view view(const xmlChar* s) { return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view(); }

void halt(Parse& p) {
  // The context is null until its creation call has returned.
  if (p.ctxt) xmlStopParser(p.ctxt);
}

// Without entity substitution libxml2 hands every '&' of an attribute value
// on as "&#38;"; the other predefined entities and character references
// come decoded.
std::string_view attr_value(Parse& p, size_t slot, const xmlChar* begin, const xmlChar* end) {
  // The value is not null-terminated; only the two pointers bound it.
  const std::string_view raw(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
  if (raw.find('&') == std::string_view::npos) return raw;
  std::string& out = p.decoded[slot];
  out.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    out += raw[i];
    // "a&#38;b" comes out as "a&b": the ampersand is copied and the other four characters are
    // skipped. The view returned points into this slot and holds until the next element reuses it.
    if (raw.compare(i, 5, "&#38;") == 0) i += 4;
  }
  return out;
}

void on_start(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*, int, const xmlChar**,
              int nb_attributes, int, const xmlChar** attributes) {
  Parse& p = *static_cast<Parse*>(ctx);
  // Counted even when the element is withheld from the sink, because on_end always counts down;
  // otherwise depths would drift after a subtree past the cap.
  ++p.depth;
  if (p.sink->stop || p.depth > kDocXmlDepthCap) return;
  const size_t n = nb_attributes > 0 ? static_cast<size_t>(nb_attributes) : 0;
  // Sized before any value is taken, so that the views stay put.
  if (p.decoded.size() < n) p.decoded.resize(n);
  p.attrs.clear();
  for (size_t i = 0; i < n; ++i) {
    // libxml2 gives five pointers per attribute: local name, prefix, namespace URI, and the begin
    // and end of the value.
    const xmlChar** a = attributes + 5 * i;
    p.attrs.push_back({view(a[0]), attr_value(p, i, a[3], a[4])});
  }
  p.sink->start(view(localname), p.attrs.data(), p.attrs.size(), p.depth);
  if (p.sink->stop) halt(p);
}

void on_end(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*) {
  Parse& p = *static_cast<Parse*>(ctx);
  if (!p.sink->stop && p.depth <= kDocXmlDepthCap) {
    p.sink->end(view(localname), p.depth);
    if (p.sink->stop) halt(p);
  }
  // Lowered only after the sink was called, so that an element's end carries the same depth as its
  // start.
  --p.depth;
}

void on_text(void* ctx, const xmlChar* ch, int len) {
  Parse& p = *static_cast<Parse*>(ctx);
  if (p.sink->stop || p.depth < 1 || p.depth > kDocXmlDepthCap || len <= 0) return;
  p.sink->text(std::string_view(reinterpret_cast<const char*>(ch), static_cast<size_t>(len)), p.depth);
  if (p.sink->stop) halt(p);
}

void on_doctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  Parse& p = *static_cast<Parse*>(ctx);
  p.refused = true;
  halt(p);
}

// Takes the place of libxml2's default reporting, which prints to stderr. Errors are noticed
// through wellFormed instead.
void quiet(void*, xmlErrorPtr) {}

struct Stream {
  Parse p;
  xmlSAXHandler sax{};
  bool broken = false;

  // Only event handlers are set, none that builds a tree. The magic number makes libxml2 use the
  // namespace-aware callbacks, and call_once keeps its global setup to a single run across
  // threads.
  explicit Stream(XmlStreamSink& sink) {
    static std::once_flag init;
    std::call_once(init, [] { xmlInitParser(); });
    p.sink = &sink;
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = on_start;
    sax.endElementNs = on_end;
    sax.characters = on_text;
    sax.cdataBlock = on_text;
    sax.ignorableWhitespace = on_text;
    sax.internalSubset = on_doctype;
    sax.serror = quiet;
  }
  ~Stream() {
    if (p.ctxt) {
      // xmlFreeParserCtxt does not free a document attached to the context, so that goes first.
      if (p.ctxt->myDoc) xmlFreeDoc(p.ctxt->myDoc);
      xmlFreeParserCtxt(p.ctxt);
    }
  }

  bool running() const {
    // Needs an existing context: feed creates it first, and finish returns early without one.
    return !broken && !p.refused && !p.sink->stop && p.ctxt->wellFormed && p.ctxt->instate != XML_PARSER_EOF;
  }

  // False once the parse can't go on.
  bool feed(std::string_view piece) {
    if (!p.ctxt) {
      // The first bytes tell the encoding.
      const size_t head = std::min<size_t>(piece.size(), 4);
      p.ctxt = xmlCreatePushParserCtxt(&sax, &p, piece.data(), static_cast<int>(head), nullptr);
      if (!p.ctxt) {
        broken = true;
        return false;
      }
      xmlCtxtUseOptions(p.ctxt, XML_PARSE_NONET);
      piece.remove_prefix(head);
    }
    while (!piece.empty() && running()) {
      // Bounded pieces keep the length within an int and let running be checked between them.
      const size_t n = std::min<size_t>(piece.size(), 1 << 20);
      xmlParseChunk(p.ctxt, piece.data(), static_cast<int>(n), 0);
      piece.remove_prefix(n);
    }
    return running();
  }

  XmlStreamEnd finish() {
    if (!p.ctxt) return XmlStreamEnd::damaged;  // nothing at all
    // The closing call tells libxml2 that no more input follows, which exposes a document that
    // ends with elements still open.
    if (running()) xmlParseChunk(p.ctxt, nullptr, 0, 1);
    // Tested before well-formedness, because a read the sink ended itself counts as stopped
    // whatever state the parser is in.
    if (p.sink->stop) return XmlStreamEnd::stopped;
    if (broken || p.refused || !p.ctxt->wellFormed) return XmlStreamEnd::damaged;
    return XmlStreamEnd::done;
  }
};

}  // namespace

XmlStreamEnd doc_xml_stream(DocPackage& pkg, std::string_view entry, XmlStreamSink& sink) {
  Stream s(sink);
  const ZipStream end = doc_package_stream(pkg, entry, [&](std::string_view piece) { return s.feed(piece); });
  switch (end) {
    case ZipStream::missing: return XmlStreamEnd::missing;
    case ZipStream::damaged: return XmlStreamEnd::damaged;
    // A sink that has what it wanted is reported as stopped, even if the entry was cut.
    case ZipStream::cut: return sink.stop ? XmlStreamEnd::stopped : XmlStreamEnd::cut;
    default: return s.finish();
  }
}

XmlStreamEnd doc_xml_stream_bytes(std::string_view xml, XmlStreamSink& sink) {
  Stream s(sink);
  while (!xml.empty()) {
    const size_t n = std::min<size_t>(xml.size(), 65536);
    // Leaves the loop without a verdict; finish then tells a stop from damage. Empty input never
    // creates a parser and counts as damaged.
    if (!s.feed(xml.substr(0, n))) break;
    xml.remove_prefix(n);
  }
  return s.finish();
}
