/*
 * Gives the zip-based readers their access to a package: open it, look up entries, read them whole
 * or in pieces, and walk the XML inside. Opening lists the names and keeps one zip reader, which
 * the later reads share together with a running byte total and a failure flag in the package.
 * Relationship lookups build on the rest: they read a .rels entry, parse it and resolve its
 * targets to entry names. The XML helpers match local names, so a file's choice of namespace
 * prefix doesn't matter.
 */
#include "docs/package.h"

#include "core/text.h"

#include <algorithm>

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void add_note_once(Document& doc, const char* note) {
  if (std::find(doc.notes.begin(), doc.notes.end(), note) == doc.notes.end()) doc.notes.push_back(note);
}

}  // namespace

bool doc_package_open(DocPackage& pkg, std::string_view bytes) {
  // Starting from a fresh package also clears the byte total and the failure flag of an earlier
  // use.
  pkg = DocPackage{};
  pkg.bytes = bytes;
  // 22 bytes is the size of a zip's end record, the least an archive can have.
  if (bytes.size() < 22 || bytes.substr(0, 2) != "PK") return false;
  pkg.names = zip_list_names(bytes);
  // An archive that lists no names leaves zip null, so opening fails.
  if (!pkg.names.empty()) pkg.zip = zip_reader_open(bytes);
  return pkg.zip != nullptr;
}

bool doc_package_has(const DocPackage& pkg, std::string_view name) {
  for (const std::string& n : pkg.names) {
    if (text_equal_nocase(n, name)) return true;
  }
  return false;
}

bool doc_package_read(DocPackage& pkg, std::string_view name, std::string& out) {
  out.clear();
  if (name.empty() || !doc_package_has(pkg, name)) return false;
  // The min keeps the unsigned subtraction from wrapping around if the total is ever past the
  // limit; then nothing is left.
  const size_t left = kZipTotalLimit - std::min(pkg.read_total, kZipTotalLimit);
  const size_t limit = std::min(kZipEntryLimit, left);
  if (!pkg.zip || !zip_reader_read(*pkg.zip, name, out, limit)) {
    pkg.failed = true;
    out.clear();
    return false;
  }
  pkg.read_total += out.size();
  return true;
}

ZipStream doc_package_stream(DocPackage& pkg, std::string_view name,
                             const std::function<bool(std::string_view)>& sink) {
  if (name.empty() || !pkg.zip || !doc_package_has(pkg, name)) return ZipStream::missing;
  const size_t left = kZipTotalLimit - std::min(pkg.read_total, kZipTotalLimit);
  const ZipStream end = zip_reader_stream(*pkg.zip, name, std::min(kZipEntryLimit, left), [&](std::string_view piece) {
    // Counted piece by piece, so a stream that ends early still pays for what it delivered.
    pkg.read_total += piece.size();
    return sink(piece);
  });
  if (end == ZipStream::damaged || end == ZipStream::cut) pkg.failed = true;
  return end;
}

// Keeps a stack of folder names, where ".." pops one. From "word/document.xml",
// "../media/a%20b.png" starts with [word], pops it and gives "media/a b.png".
std::string doc_package_resolve(std::string_view from, std::string_view ref) {
  // Cut before decoding, so that an escaped "%23" stays in the name as "#" and doesn't start a
  // fragment.
  const size_t cut = ref.find_first_of("#?");
  if (cut != std::string_view::npos) ref = ref.substr(0, cut);
  if (ref.empty()) return {};
  // A scheme: letters, digits, '+', '-', '.' and then ':' before any '/'.
  const size_t colon = ref.find(':');
  if (colon != std::string_view::npos && ref.substr(0, colon).find('/') == std::string_view::npos) return {};
  std::string decoded;
  for (size_t i = 0; i < ref.size(); ++i) {
    // An incomplete or non-hex escape such as "%2" or "%zz" is kept as it stands.
    if (ref[i] == '%' && i + 2 < ref.size() && hex_value(ref[i + 1]) >= 0 && hex_value(ref[i + 2]) >= 0) {
      decoded += static_cast<char>(hex_value(ref[i + 1]) * 16 + hex_value(ref[i + 2]));
      i += 2;
    } else {
      decoded += ref[i];
    }
  }
  // Checked after decoding, so "%00" and "%5C" are refused too. The split below also sees decoded
  // text, so "%2e%2e" counts as "..".
  if (decoded.find('\0') != std::string::npos || decoded.find('\\') != std::string::npos) return {};
  std::vector<std::string> parts;
  if (decoded[0] != '/') {
    const size_t slash = from.rfind('/');
    if (slash != std::string_view::npos) {
      std::string_view base = from.substr(0, slash);
      size_t at = 0;
      // With <= an empty rest still gets one pass; at then becomes end + 1, past the size, which
      // ends the loop.
      while (at <= base.size()) {
        const size_t end = std::min(base.find('/', at), base.size());
        const std::string_view part = base.substr(at, end - at);
        if (part == "..") return {};
        if (!part.empty() && part != ".") parts.emplace_back(part);
        at = end + 1;
      }
    }
  }
  size_t at = 0;
  while (at <= decoded.size()) {
    const size_t end = std::min(decoded.find('/', at), decoded.size());
    const std::string_view part = std::string_view(decoded).substr(at, end - at);
    if (part == "..") {
      if (parts.empty()) return {};
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    at = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

bool doc_xml_load(pugi::xml_document& xml, std::string_view bytes) {
  // parse_default without parse_doctype: a DOCTYPE is skipped, never read.
  const unsigned options = (pugi::parse_default | pugi::parse_ws_pcdata) & ~pugi::parse_doctype;
  const pugi::xml_parse_result r = xml.load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_auto);
  return static_cast<bool>(r);
}

// The view points into the parsed document, so it is valid only while that document lives and the
// name isn't changed.
std::string_view doc_xml_local(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view doc_xml_attr(const pugi::xml_node& node, std::string_view local) {
  for (const pugi::xml_attribute& a : node.attributes()) {
    std::string_view name = a.name();
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos) name = name.substr(colon + 1);
    if (name == local) return a.value();
  }
  return {};
}

pugi::xml_node doc_xml_child(const pugi::xml_node& node, std::string_view local) {
  for (const pugi::xml_node& c : node.children()) {
    if (c.type() == pugi::node_element && doc_xml_local(c) == local) return c;
  }
  return {};
}

// Climbs back through parent links instead of a call stack, so deep nesting can't exhaust it. Text
// nodes are passed over without a call; enter has to read them from its element. *cut is only ever
// set, so the caller must start it at false and can share it between walks.
void doc_xml_walk(const pugi::xml_node& root, const std::function<bool(const pugi::xml_node&, int)>& enter,
                  const std::function<void(const pugi::xml_node&)>& leave, bool* cut) {
  int depth = 1;
  pugi::xml_node n = root.first_child();
  while (n && n != root) {
    const bool element = n.type() == pugi::node_element;
    if (element && depth > kDocXmlDepthCap) *cut = true;
    const bool walked = element && depth <= kDocXmlDepthCap;
    if (walked && enter(n, depth) && n.first_child()) {
      n = n.first_child();
      ++depth;
      continue;
    }
    if (walked) leave(n);
    // Last sibling: climb until a node has a next one. Each parent on the way was entered, so its
    // leave is due now; root itself gets none.
    while (!n.next_sibling()) {
      n = n.parent();
      --depth;
      if (!n || n == root) return;
      leave(n);
    }
    n = n.next_sibling();
  }
}

void doc_note_pages_cut(Document& doc) {
  // The numbers in these notes are written out by hand and must change along with kDocPageCap,
  // kDocCellCap and kDocXmlDepthCap.
  add_note_once(doc, "Only the first 20000 pages were read; the rest of the file isn't shown.");
}

void doc_note_cells_cut(Document& doc) {
  add_note_once(doc, "The tables were cut at 2000000 cells; the rest isn't shown.");
}

void doc_note_depth_cut(Document& doc) {
  add_note_once(doc, "Parts nested deeper than 256 levels were left out.");
}

void doc_note_part_failed(Document& doc) {
  add_note_once(doc, "Part of the file couldn't be read (damaged or too big) and was left out.");
}

std::vector<DocRel> doc_package_rels(DocPackage& pkg, std::string_view part) {
  std::vector<DocRel> rels;
  const size_t slash = part.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
  const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
  std::string bytes;
  // "word/document.xml" reads "word/_rels/document.xml.rels".
  if (!doc_package_read(pkg, std::string(folder) + "_rels/" + std::string(file) + ".rels", bytes)) return rels;
  pugi::xml_document xml;
  if (!doc_xml_load(xml, bytes)) return rels;
  for (const pugi::xml_node& r : xml.document_element().children()) {
    if (r.type() != pugi::node_element || doc_xml_local(r) != "Relationship") continue;
    DocRel rel;
    rel.id = doc_xml_attr(r, "Id");
    const std::string_view type = doc_xml_attr(r, "Type");
    // Without a "/" rfind gives npos, and npos + 1 is 0, so the whole type is kept.
    rel.kind = type.substr(type.rfind('/') + 1);
    // Targets are relative to the part, not to the _rels folder. An external one keeps its entry
    // with an empty target, so its id can still be found.
    if (doc_xml_attr(r, "TargetMode") != "External") rel.target = doc_package_resolve(part, doc_xml_attr(r, "Target"));
    rels.push_back(std::move(rel));
  }
  return rels;
}

std::string doc_package_main_part(DocPackage& pkg, std::string_view usual) {
  for (const DocRel& r : doc_package_rels(pkg, "")) {
    if (r.kind == "officeDocument" && !r.target.empty() && doc_package_has(pkg, r.target)) return r.target;
  }
  return doc_package_has(pkg, usual) ? std::string(usual) : std::string();
}

// Unlike doc_xml_attr this insists on a prefix: in <p:sldId id="256" r:id="rId2"> the plain id is
// a different number, and "rId2" is the one wanted.
std::string_view doc_xml_rel_id(const pugi::xml_node& node) {
  for (const pugi::xml_attribute& a : node.attributes()) {
    const std::string_view name = a.name();
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos && name.substr(colon + 1) == "id") return a.value();
  }
  return {};
}
