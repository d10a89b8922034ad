// WebDAV replies: any bytes give a tree no deeper than the open-element limit
// allows, with at most one element per three bytes; every response's prop is
// a prop element of the tree, and the two lookups agree.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_util.h"
#include "plan/calexchange/dav_xml.h"

namespace {

size_t count(const XmlNode& n, size_t depth, size_t& deepest) {
  if (depth > deepest) deepest = depth;
  size_t total = 0;
  for (const XmlNode& c : n.children) total += 1 + count(c, depth + 1, deepest);
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const XmlNode root = xml_parse(bytes);
  fuzz_check(root.name.empty());
  size_t deepest = 0;
  fuzz_check(count(root, 0, deepest) <= size / 3);
  fuzz_check(deepest <= xml_max_depth);
  const auto responses = xml_find_all(root, "response");
  const XmlNode* first = xml_find(root, "response");
  fuzz_check(responses.empty() ? first == nullptr : first == responses.front());
  const auto entries = dav_multistatus(root);
  fuzz_check(entries.size() == responses.size());
  for (const DavResponse& r : entries) {
    fuzz_check(!r.prop || r.prop->name == "prop");
    (void)dav_is_calendar(r.prop);
  }
  return 0;
}
