/*
 * Turns XML text into a tree of QtiNode and searches that tree for elements, text, attributes and
 * right answers. The parser is lenient: it matches no closing names and keeps what it has read
 * when the input breaks off. It records in each node's `below` which known names occur among the
 * descendants, and the searches use those bits to skip whole subtrees. Walks can charge a
 * QtiBudget; once it is spent they return partial results without an error, so callers have to
 * check `spent`. Walking and destroying use explicit stacks, so deep nesting does not consume the
 * call stack.
 */
#include "exchange/questions/qti_xml.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/text.h"

namespace {

// The names the QTI reader looks for, one bit each.
constexpr std::array<std::string_view, 23> kKnownNames = {
    "item",    "qtimetadatafield", "fieldlabel",   "fieldentry",   "presentation",   "flow",          "material",
    "mattext", "response_lid",     "response_str", "response_num", "response_label", "resprocessing", "respcondition",
    "setvar",  "conditionvar",     "varequal",     "not",          "vargte",         "vargt",         "varlte",
    "varlt",   "itemfeedback"};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code point of a name that starts with '#': digits as far as they go.
uint32_t numeric_reference(std::string_view name) {
  // "#65" and "#x41" both give 65. qti_decode_entities passes names of at most 9 characters, so
  // the sum cannot overflow 64 bits.
  uint64_t v = 0;
  if (name.size() > 1 && (name[1] == 'x' || name[1] == 'X')) {
    for (size_t i = 2; i < name.size() && hex_digit(name[i]) >= 0; ++i)
      v = v * 16 + static_cast<uint64_t>(hex_digit(name[i]));
  } else {
    for (size_t i = 1; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
      v = v * 10 + static_cast<uint64_t>(name[i] - '0');
  }
  // Zero (also the result when no digits follow), surrogates and values past the Unicode range
  // become the replacement character.
  if (v == 0 || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return 0xFFFD;
  return static_cast<uint32_t>(v);
}

void append_decoded(std::string& out, std::string_view text) {
  if (text.find('&') == std::string_view::npos) {
    out.append(text);
    return;
  }
  out += qti_decode_entities(text);
}

// One unit per 16 bytes, rounded down, so shorter texts cost only the step to their node.
uint64_t text_units(size_t bytes) { return bytes / 16; }

// Pre-order over the descendants of `node`. visit(child) returns whether to
// go below the child, and sets `stop` to end the walk. Subtrees that hold no
// element named by `bit` are passed over (bit 0: none are).
template <class Visit>
void walk_below(const QtiNode& node, uint32_t bit, QtiBudget* budget, Visit&& visit) {
  if (bit != 0 && !(node.below & bit)) return;
  struct Frame {
    const QtiNode* node;
    size_t next;
  };
  std::vector<Frame> stack{{&node, 0}};
  bool stop = false;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.node->children.size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before a push, because push_back may reallocate the stack and leave `top`
    // dangling; `top` is not used after that.
    const QtiNode& child = top.node->children[top.next++];
    if (budget && !budget->take(1)) return;
    const bool down = visit(child, stop);
    if (stop) return;
    if (down && !child.children.empty() && (bit == 0 || (child.below & bit))) stack.push_back({&child, 0});
  }
}

}  // namespace

// All or nothing: with 3 units left, take(4) fails and drops the rest. From then on every request
// fails, even for 0 units, so a walk cannot resume with smaller steps.
bool QtiBudget::take(uint64_t units) {
  if (spent || units > left) {
    spent = true;
    left = 0;
    return false;
  }
  left -= units;
  return true;
}

// The default destructor would recurse once per nesting level, and a deeply nested document could
// overflow the call stack.
QtiNode::~QtiNode() {
  if (children.empty()) return;
  // Child lists are taken out before their nodes die, so each node dies with
  // no children of its own.
  std::vector<std::vector<QtiNode>> pending;
  pending.push_back(std::move(children));
  while (!pending.empty()) {
    std::vector<QtiNode> list = std::move(pending.back());
    pending.pop_back();
    for (QtiNode& c : list) {
      if (!c.children.empty()) pending.push_back(std::move(c.children));
    }
  }
}

// The 23 names fit the 32 bits of the mask. A name outside the table gives 0, which makes
// walk_below visit everything: the search is slower but still finds its elements.
uint32_t qti_name_bit(std::string_view name) {
  for (size_t i = 0; i < kKnownNames.size(); ++i) {
    if (kKnownNames[i] == name) return uint32_t{1} << i;
  }
  return 0;
}

// Decodes in a single pass, so "&amp;lt;" becomes "&lt;" and not "<".
std::string qti_decode_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    // The semicolon must lie within 10 bytes of the ampersand. This keeps a long run of bare
    // ampersands from rescanning the text each time, and in "a & b" the ampersand stays literal.
    const size_t semi = text.substr(0, std::min(text.size(), amp + 11)).find(';', amp + 1);
    if (semi == std::string_view::npos) {
      out += '&';
      i = amp + 1;
      continue;
    }
    const std::string_view name = text.substr(amp + 1, semi - amp - 1);
    i = semi + 1;
    if (name == "lt") {
      out += '<';
    } else if (name == "gt") {
      out += '>';
    } else if (name == "amp") {
      out += '&';
    } else if (name == "quot") {
      out += '"';
    } else if (name == "apos") {
      out += '\'';
    } else if (!name.empty() && name[0] == '#') {
      utf8_append_codepoint(out, numeric_reference(name));
    } else {
      // Other names, such as "&nbsp;", are put back as written.
      out += '&';
      out.append(name);
      out += ';';
    }
  }
  return out;
}

QtiNode qti_parse_xml(std::string_view text, size_t* elements) {
  QtiNode root;
  root.below = 0;
  std::vector<QtiNode*> stack{&root};
  size_t count = 0;
  // A closed element's names join its parent's.
  const auto pop = [&] {
    // Needs a parent on the stack, so callers check that more than the root is open.
    const uint32_t below = stack.back()->below;
    stack.pop_back();
    stack.back()->below |= below;
  };
  size_t pos = 0;
  while (true) {
    const size_t lt = text.find('<', pos);
    const std::string_view run = text.substr(pos, lt == std::string_view::npos ? std::string_view::npos : lt - pos);
    // Text goes to the innermost open element, and runs split by children are joined: "a<b/>c"
    // leaves "ac" in the outer one.
    if (!run.empty()) append_decoded(stack.back()->text, run);
    if (lt == std::string_view::npos) break;

    const std::string_view at = text.substr(lt);
    if (at.starts_with("<!--")) {
      const size_t end = text.find("-->", lt);
      if (end == std::string_view::npos) break;
      pos = end + 3;
      continue;
    }
    if (at.starts_with("<![CDATA[")) {
      const size_t start = lt + 9;
      const size_t end = text.find("]]>", start);
      if (end == std::string_view::npos) {
        stack.back()->text.append(text.substr(start));
        break;
      }
      // CDATA content is taken as it stands, without entity decoding.
      stack.back()->text.append(text.substr(start, end - start));
      pos = end + 3;
      continue;
    }
    const size_t gt = text.find('>', lt + 1);
    if (gt == std::string_view::npos) break;
    std::string_view tag = text.substr(lt + 1, gt - lt - 1);
    pos = gt + 1;
    if (tag.empty() || tag[0] == '!' || tag[0] == '?') continue;
    if (tag[0] == '/') {
      // The closing name is not compared; whatever element is innermost gets closed. Surplus
      // closing tags are ignored so that the root stays on the stack.
      if (stack.size() > 1) pop();
      continue;
    }
    // At the cap parsing stops, and the tree built so far is returned.
    if (count >= kQtiMaxElements) break;
    ++count;

    const bool empty = tag.back() == '/';
    if (empty) tag.remove_suffix(1);
    size_t name_end = 0;
    while (name_end < tag.size() && !is_space(tag[name_end])) ++name_end;
    std::string_view name = tag.substr(0, name_end);
    // Drops a namespace prefix, so "qti:item" is found as "item".
    if (const size_t colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);

    QtiNode& parent = *stack.back();
    // Growing this list may move the earlier siblings, but they are closed by now. The stack holds
    // only ancestors, so its pointers stay valid.
    QtiNode& node = parent.children.emplace_back();
    node.name = name;
    node.below = 0;
    parent.below |= qti_name_bit(node.name);

    size_t p = name_end;
    while (p < tag.size()) {
      const size_t eq = tag.find('=', p);
      if (eq == std::string_view::npos) break;
      const size_t quote = tag.find_first_of("\"'", eq + 1);
      if (quote == std::string_view::npos) break;
      // The value ends at the same kind of quote that opened it, so the other kind may occur
      // inside. A malformed rest of the tag is dropped, and the attributes read before it are
      // kept.
      const size_t close = tag.find(tag[quote], quote + 1);
      if (close == std::string_view::npos) break;
      node.attributes[text_trim(tag.substr(p, eq - p))] = qti_decode_entities(tag.substr(quote + 1, close - quote - 1));
      p = close + 1;
    }
    if (!empty) stack.push_back(&node);
  }
  while (stack.size() > 1) pop();
  if (elements) *elements = count;
  return root;
}

// The node's own text comes first, then that of its descendants in document order, so the pieces
// are not interleaved: "a<b>x</b>c" gives "acx".
std::string qti_text_content(const QtiNode& node, QtiBudget* budget) {
  std::string out = node.text;
  if (budget && !budget->take(text_units(node.text.size()))) return out;
  walk_below(node, 0, budget, [&](const QtiNode& child, bool& stop) {
    if (budget && !budget->take(text_units(child.text.size()))) {
      stop = true;
      return false;
    }
    out += child.text;
    return true;
  });
  return out;
}

std::string qti_material_text(const QtiNode* node, QtiBudget* budget) {
  if (!node) return "";
  // Only the first mattext is read; without one, all text below the node is used.
  const QtiNode* mattext = qti_find_first(*node, "mattext", budget);
  const QtiNode& from = mattext ? *mattext : *node;
  std::string text = qti_text_content(from, budget);
  // HTML by its look, or by what the mattext says it is: a writer that
  // escapes "&" as HTML gives "&amp;" with nothing else to see.
  const bool html = html_looks_like(text) || text_lower(qti_attr(from, "texttype")) == "text/html";
  if (html) {
    // Conversion is charged at double the rate of reading. If the budget cannot cover it, the
    // result is empty rather than raw markup.
    if (budget && !budget->take(text_units(text.size()) * 2)) return "";
    text = html_to_text(text);
  }
  return text_trim(text);
}

// Matches inside other matches are returned too, but `node` itself is not tested. The pointers
// lead into the tree and hold only while it is alive and unchanged.
std::vector<const QtiNode*> qti_find_all(const QtiNode& node, std::string_view name, QtiBudget* budget) {
  std::vector<const QtiNode*> out;
  walk_below(node, qti_name_bit(name), budget, [&](const QtiNode& child, bool&) {
    if (child.name == name) out.push_back(&child);
    return true;
  });
  return out;
}

// Null means either that there is no such element or that the budget ran out first.
const QtiNode* qti_find_first(const QtiNode& node, std::string_view name, QtiBudget* budget) {
  const QtiNode* found = nullptr;
  walk_below(node, qti_name_bit(name), budget, [&](const QtiNode& child, bool& stop) {
    if (child.name == name) {
      found = &child;
      stop = true;
    }
    return true;
  });
  return found;
}

const QtiNode* qti_child(const QtiNode& node, std::string_view name) {
  for (const QtiNode& c : node.children) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::string qti_attr(const QtiNode& node, std::string_view name) {
  const auto it = node.attributes.find(name);
  return it == node.attributes.end() ? std::string() : it->second;
}

// Collects varequal elements under an even number of `not` elements, counting `negated` as the
// starting state. One `not` excludes its content, and a second one inside it brings the content
// back in.
void qti_collect_right_pairs(const QtiNode& node, bool negated, std::vector<QtiRightPair>& out, QtiBudget* budget) {
  const uint32_t bit = qti_name_bit("varequal");
  if (!(node.below & bit)) return;
  struct Frame {
    const QtiNode* node;
    size_t next;
    bool negated;
  };
  std::vector<Frame> stack{{&node, 0, negated}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.node->children.size()) {
      stack.pop_back();
      continue;
    }
    const QtiNode& child = top.node->children[top.next++];
    const bool neg = top.negated;
    if (budget && !budget->take(1)) return;
    if (child.name == "varequal" && !neg) {
      out.push_back({qti_attr(child, "respident"), text_trim(qti_text_content(child, budget))});
      // The pair just added may hold a shortened value, so the list must not be used once the
      // budget is spent.
      if (budget && budget->spent) return;
      continue;
    }
    if (child.children.empty() || !(child.below & bit)) continue;
    stack.push_back({&child, 0, child.name == "not" ? !neg : neg});
  }
}
