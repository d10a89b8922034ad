// The small, forgiving XML reader of QTI 1.2 files (no DTD, no outside or
// declared entities: only the five names and numeric references), the walks
// the QTI reader uses, and the pieces the QTI writer builds its XML from.
// Pure functions, any thread. Parsing, every walk and the destruction of a
// tree use explicit stacks, so depth is bounded by memory only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// One element. The root of a document has an empty name and owns the
// top-level elements.
struct QtiNode {
  std::string name;                                            // the tag name without its namespace prefix
  std::map<std::string, std::string, std::less<>> attributes;  // a repeated name keeps its last value
  std::vector<QtiNode> children;                               // in document order
  std::string text;                                            // the character data and CDATA directly inside, joined
  // The names of qti_name_bits found anywhere below this node, so that a walk
  // can pass over subtrees without the name it looks for. qti_parse_xml fills
  // it; a node built by hand keeps "every name".
  uint32_t below = UINT32_MAX;

  QtiNode() = default;
  QtiNode(QtiNode&&) noexcept = default;
  QtiNode& operator=(QtiNode&&) noexcept = default;
  QtiNode(const QtiNode&) = delete;
  QtiNode& operator=(const QtiNode&) = delete;
  ~QtiNode();  // iterative: a deep tree can't overflow the call stack
};

// The bit of one of the element names the QTI reader looks for; 0 for any
// other name (a walk for it looks everywhere).
uint32_t qti_name_bit(std::string_view name);

// The work one document's walks may do: a visited node takes one unit, text
// copied one unit per 16 bytes. Once spent, walks stop early with what they
// have; the reader then leaves the rest of the document. Null: no limit.
struct QtiBudget {
  uint64_t left = UINT64_MAX;
  bool spent = false;
  // False (and spent) when the units are not there.
  bool take(uint64_t units);
};

// Elements past this many in one document are not read (as if the document
// ended there): about 160 bytes each, so a small, well-packed file can't ask
// for gigabytes.
inline constexpr size_t kQtiMaxElements = size_t{1} << 21;

// The tree of one decoded document; the number of elements read goes to
// `elements` when asked for.
QtiNode qti_parse_xml(std::string_view text, size_t* elements = nullptr);
// "&lt;" "&gt;" "&amp;" "&quot;" "&apos;" and numeric references; other
// names stay as written. A reference to 0, a surrogate or past U+10FFFF
// gives U+FFFD.
std::string qti_decode_entities(std::string_view text);
// The node's own text, then the text content of each child in order.
std::string qti_text_content(const QtiNode& node, QtiBudget* budget = nullptr);
// The text of the first `mattext` below (or of the node itself without one),
// made plain when it is HTML, trimmed; empty for null.
std::string qti_material_text(const QtiNode* node, QtiBudget* budget = nullptr);
// Every descendant (not the node) of that name, in document order.
std::vector<const QtiNode*> qti_find_all(const QtiNode& node, std::string_view name, QtiBudget* budget = nullptr);
// The first of them; null without one.
const QtiNode* qti_find_first(const QtiNode& node, std::string_view name, QtiBudget* budget = nullptr);
// The first direct child of that name; null without one.
const QtiNode* qti_child(const QtiNode& node, std::string_view name);
// The attribute's value; empty when absent.
std::string qti_attr(const QtiNode& node, std::string_view name);

// A `varequal` that names a right answer.
struct QtiRightPair {
  std::string respident;
  std::string value;  // trimmed text content
  bool operator==(const QtiRightPair&) const = default;
};
// Appends the right pairs below node: each `varequal` not under an odd
// number of `not` elements (counting from node, negated flips the start).
void qti_collect_right_pairs(const QtiNode& node, bool negated, std::vector<QtiRightPair>& out,
                             QtiBudget* budget = nullptr);

// ---- the writer's pieces (qti_export.cpp)

// '&', '<', '>' and '"' as entities; the apostrophe stays.
std::string qti_xml_escape(std::string_view text);
// `material` with a "text/html" `mattext`: the text as HTML, then escaped.
std::string qti_html_material(std::string_view text);
// A choice `response_lid`: one `response_label` per option, idents
// label_prefix + "_" + index.
std::string qti_choice_lid(std::string_view response_ident, std::string_view label_prefix,
                           const std::vector<std::string>& options, bool multiple);
// One `qtimetadatafield`; the entry escaped, the label as given.
std::string qti_meta_field(std::string_view label, std::string_view entry);
