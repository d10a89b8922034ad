// What the zip-based readers share (Word, OpenDocument, PowerPoint, Excel,
// EPUB): entries read under one archive-wide budget, names resolved so they
// stay inside the archive, and XML parsed without DTDs or entities. Pure: any
// thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "core/archive.h"
#include "docs/document.h"

// A zip held in memory. Every entry read counts against kZipTotalLimit; one
// entry may give at most kZipEntryLimit bytes.
struct DocPackage {
  std::string_view bytes;  // must outlive the package
  std::vector<std::string> names;
  std::shared_ptr<ZipReader> zip;  // kept open for the reads
  size_t read_total = 0;
  bool failed = false;  // an entry that exists couldn't be read: damaged or over the caps
};

// False when the bytes are not a readable zip.
bool doc_package_open(DocPackage& pkg, std::string_view bytes);
// True when the archive has the entry (ASCII case ignored).
bool doc_package_has(const DocPackage& pkg, std::string_view name);
// The entry's bytes. False (out emptied) when it is missing, damaged, or
// passes the entry cap or what is left of the total; all but missing set
// `failed`, which a reader turns into doc_note_part_failed.
bool doc_package_read(DocPackage& pkg, std::string_view name, std::string& out);

// The entry handed to `sink` in pieces as it is inflated (zip_reader_stream),
// under the same caps as doc_package_read: `cut` when it passes the entry cap
// or what is left of the total. Damaged and cut set `failed`.
ZipStream doc_package_stream(DocPackage& pkg, std::string_view name,
                             const std::function<bool(std::string_view)>& sink);

// The entry name a reference from inside entry `from` points to: relative to
// from's folder ("" for the root), "%XX" decoded, "#fragment" and "?query"
// dropped, "." parts skipped. A leading "/" starts from the root. Empty when
// the reference climbs above the root, has a scheme ("http:", "file:"...) or
// is empty.
std::string doc_package_resolve(std::string_view from, std::string_view ref);

// Parses XML without DOCTYPE processing (so no entity of a DTD is ever
// expanded and nothing outside is read), keeping white space in text. False
// when the bytes are not well-formed XML.
bool doc_xml_load(pugi::xml_document& xml, std::string_view bytes);
// The element's name without its namespace prefix ("w:p" gives "p").
std::string_view doc_xml_local(const pugi::xml_node& node);
// The attribute by its local name, whatever its prefix; empty when absent.
std::string_view doc_xml_attr(const pugi::xml_node& node, std::string_view local);
// The first child element with that local name; null when none.
pugi::xml_node doc_xml_child(const pugi::xml_node& node, std::string_view local);

// Depth first over the elements below `root` without recursion: enter(node,
// depth), depth 1 for root's children, says whether to walk the node's
// children; leave(node) follows them (also for a node not walked into).
// Elements deeper than kDocXmlDepthCap are skipped and set *cut.
void doc_xml_walk(const pugi::xml_node& root, const std::function<bool(const pugi::xml_node&, int)>& enter,
                  const std::function<void(const pugi::xml_node&)>& leave, bool* cut);

// Caps of what one document keeps; a reader that stops at one adds the
// matching note (doc_note_pages_cut / doc_note_cells_cut).
inline constexpr size_t kDocPageCap = 20000;
inline constexpr size_t kDocCellCap = 2000000;
// XML elements deeper than this are not walked (their text is left out).
inline constexpr int kDocXmlDepthCap = 256;

void doc_note_pages_cut(Document& doc);
void doc_note_cells_cut(Document& doc);
void doc_note_depth_cut(Document& doc);
void doc_note_part_failed(Document& doc);

// One relationship of an Office Open XML part.
struct DocRel {
  std::string id;
  std::string kind;    // last segment of the type: "officeDocument", "worksheet", "slide"...
  std::string target;  // the entry it points to; empty when external or outside the archive
};

// The relationships of entry `part` from "<folder>/_rels/<name>.rels"; an
// empty part gives the package's own ("_rels/.rels"). Empty when missing or
// unreadable.
std::vector<DocRel> doc_package_rels(DocPackage& pkg, std::string_view part);
// The relationship id of an element: its prefixed "id" attribute (r:id).
std::string_view doc_xml_rel_id(const pugi::xml_node& node);
// The package's main part: the officeDocument relationship's target when that
// entry exists, else `usual` when it exists, else empty.
std::string doc_package_main_part(DocPackage& pkg, std::string_view usual);
