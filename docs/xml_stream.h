// Big XML parts (the sheets of a workbook) read as a stream of events while
// they are inflated, so that neither the part nor a tree of it is ever held
// whole: libxml2's SAX parser with no DTD (a DOCTYPE ends the read), no
// entity but the five predefined ones, no network, nesting capped. Pure: any
// thread.
#pragma once

#include <cstddef>
#include <string_view>

#include "docs/package.h"

// An attribute by its local name (prefix dropped), its value decoded.
struct XmlStreamAttr {
  std::string_view local;
  std::string_view value;
};

// What a streamed read calls, in document order. Names are local; depth is 1
// for the root element; text may come in several pieces, with the depth of
// the element that holds it. Nothing below kDocXmlDepthCap is given.
struct XmlStreamSink {
  virtual ~XmlStreamSink() = default;
  virtual void start(std::string_view local, const XmlStreamAttr* attrs, size_t count, int depth) = 0;
  virtual void end(std::string_view local, int depth) = 0;
  virtual void text(std::string_view text, int depth) = 0;
  bool stop = false;  // set by the sink to end the read
};

enum class XmlStreamEnd {
  done,     // well-formed to its end
  stopped,  // the sink set stop
  missing,  // no such entry
  damaged,  // not well-formed, a DOCTYPE, nested too deep, or a damaged entry
  cut,      // the entry passed the package's caps (doc_package_stream)
};

// The entry's events; whatever the end, the events before it were given.
XmlStreamEnd doc_xml_stream(DocPackage& pkg, std::string_view entry, XmlStreamSink& sink);
// The same over XML held in memory.
XmlStreamEnd doc_xml_stream_bytes(std::string_view xml, XmlStreamSink& sink);
