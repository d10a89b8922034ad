// WebDAV multistatus replies: a small forgiving XML reader (no validation, no
// namespaces, never fails), two lookups over its tree, and the reading of a
// multistatus reply into one entry per response. Pure; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One element. The root has an empty name; its children are the top-level
// elements of the text.
struct XmlNode {
  std::string name;  // local name: prefix up to the first ":" removed
  std::string text;  // character data directly inside, decoded, not trimmed
  std::vector<XmlNode> children;
};

// One response of a multistatus reply. `prop` points into the parsed tree and
// stays valid while its root lives.
struct DavResponse {
  std::string href;               // trimmed text of the first direct "href"
  const XmlNode* prop = nullptr;  // prop of the first successful propstat
};

// Open elements deeper than this (the root counted) are appended but not entered.
inline constexpr size_t xml_max_depth = 64;
// Reading stops once this many elements were read: about 370 MB of tree, where
// a hostile reply at the HTTP body limit would make 3 GB. Sane replies of that
// size hold fewer elements.
inline constexpr size_t xml_max_elements = size_t{1} << 22;

XmlNode xml_parse(std::string_view text);
// First element named `name` below `node`, depth first in document order;
// `node` itself is not tested. Null when absent.
const XmlNode* xml_find(const XmlNode& node, std::string_view name);
// Every element named `name` below `node`, in the same order; the subtree of
// a match is searched too.
std::vector<const XmlNode*> xml_find_all(const XmlNode& node, std::string_view name);
// One entry per "response" element anywhere in the tree, in document order.
std::vector<DavResponse> dav_multistatus(const XmlNode& root);
// The prop's first direct "resourcetype" has a direct "calendar" child.
bool dav_is_calendar(const XmlNode* prop);
