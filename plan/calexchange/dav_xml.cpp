/*
 * Turns the XML text of a WebDAV reply into a tree of nodes and reads multistatus answers out of
 * it. Parsing is lenient: it reports no errors, and input that breaks off gives the tree built so
 * far. Namespace prefixes and attributes are dropped, so lookups go by local name alone. The
 * lookups hand out pointers into the tree, DavResponse's `prop` among them, so the root must
 * outlive what was read from it.
 */
#include "plan/calexchange/dav_xml.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/text.h"

namespace {

int digit_value(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A character reference name ("#233", "#xE9"); false when it isn't one.
bool append_char_ref(std::string& out, std::string_view name) {
  if (name.size() < 2 || name[0] != '#') return false;
  int base = 10;
  std::string_view digits = name.substr(1);
  if (digits[0] == 'x' || digits[0] == 'X') {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return false;
  uint64_t cp = 0;  // at most 8 digits: no overflow
  for (const char c : digits) {
    const int d = digit_value(c, base);
    if (d < 0) return false;
    // "#xE9" gives 14 * 16 + 9 = 233, the same character as "#233".
    cp = cp * uint64_t(base) + uint64_t(d);
  }
  // NUL, surrogates and values past Unicode can't be written as UTF-8 text.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  utf8_append_codepoint(out, uint32_t(cp));
  return true;
}

// Decodes each reference once: "&amp;lt;" becomes "&lt;" and stays so, because reading goes on
// after the semicolon. An unknown name is copied as it stands, with its "&" and ";".
void append_decoded(std::string& out, std::string_view data) {
  size_t i = 0;
  while (i < data.size()) {
    const size_t amp = data.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(data.substr(i));
      return;
    }
    out.append(data.substr(i, amp - i));
    // The semicolon must come within ten characters of the "&", which leaves a name of nine at
    // most: "#" and eight digits. Without one the "&" is plain text.
    const size_t semi = data.substr(0, std::min(data.size(), amp + 11)).find(';', amp + 1);
    if (semi == std::string_view::npos) {
      out += '&';
      i = amp + 1;
      continue;
    }
    const std::string_view name = data.substr(amp + 1, semi - amp - 1);
    if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "amp") out += '&';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (!append_char_ref(out, name)) out.append(data.substr(amp, semi - amp + 1));
    i = semi + 1;
  }
}

const XmlNode* first_child(const XmlNode& node, std::string_view name) {
  for (const XmlNode& c : node.children)
    if (c.name == name) return &c;
  return nullptr;
}

std::string child_text_trimmed(const XmlNode& node, std::string_view name) {
  const XmlNode* c = first_child(node, name);
  return c ? text_trim(c->text) : std::string();
}

// Goes on below a match too, so nested elements of the same name are all found, in document order.
void find_all(const XmlNode& node, std::string_view name, std::vector<const XmlNode*>& out) {
  for (const XmlNode& c : node.children) {
    if (c.name == name) out.push_back(&c);
    find_all(c, name, out);
  }
}

}  // namespace

XmlNode xml_parse(std::string_view text) {
  XmlNode root;
  // Pointers stay valid: only the top element's children grow, and every
  // element below it on the stack is an ancestor, not a sibling.
  std::vector<XmlNode*> stack{&root};
  size_t elements = 0;
  size_t i = 0;
  while (i < text.size()) {
    XmlNode& top = *stack.back();
    if (text[i] != '<') {
      const size_t lt = text.find('<', i);
      const size_t end = lt == std::string_view::npos ? text.size() : lt;
      append_decoded(top.text, text.substr(i, end - i));
      i = end;
      continue;
    }
    const std::string_view rest = text.substr(i);
    // CDATA and comments come before the general tag case because they may hold ">" themselves.
    // CDATA text is added undecoded, so "&amp;" in it keeps its five characters.
    if (rest.starts_with("<![CDATA[")) {
      const size_t close = text.find("]]>", i + 9);
      if (close == std::string_view::npos) {
        top.text.append(text.substr(i + 9));
        break;
      }
      top.text.append(text.substr(i + 9, close - i - 9));
      i = close + 3;
      continue;
    }
    if (rest.starts_with("<!--")) {
      const size_t close = text.find("-->", i + 4);
      if (close == std::string_view::npos) break;
      i = close + 3;
      continue;
    }
    const size_t gt = text.find('>', i + 1);
    if (gt == std::string_view::npos) break;
    std::string_view tag = text.substr(i + 1, gt - i - 1);
    i = gt + 1;
    if (tag.empty() || tag[0] == '!' || tag[0] == '?') continue;
    // The closing name isn't compared with the open element's; the size check keeps the root on
    // the stack when there is one closing tag too many.
    if (tag[0] == '/') {
      if (stack.size() > 1) stack.pop_back();
      continue;
    }
    // Bounds the size of the tree: at the limit parsing ends and what was read so far is returned.
    if (elements == xml_max_elements) break;
    ++elements;
    const bool self_closing = tag.back() == '/';
    if (self_closing) tag.remove_suffix(1);
    // The name ends at the first white space, or with the tag when there is none. "D:href" then
    // loses its prefix and is stored as "href".
    std::string_view name = tag.substr(0, std::min(tag.size(), tag.find_first_of("\t\n\r ")));
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
    top.children.push_back(XmlNode{std::string(name), {}, {}});
    if (!self_closing && stack.size() < xml_max_depth) stack.push_back(&top.children.back());
  }
  return root;
}

// Depth first: everything below an earlier child is searched before a later child is looked at, so
// a deep match can win over a shallower one. The node itself isn't tested.
const XmlNode* xml_find(const XmlNode& node, std::string_view name) {
  for (const XmlNode& c : node.children) {
    if (c.name == name) return &c;
    if (const XmlNode* below = xml_find(c, name)) return below;
  }
  return nullptr;
}

std::vector<const XmlNode*> xml_find_all(const XmlNode& node, std::string_view name) {
  std::vector<const XmlNode*> out;
  find_all(node, name, out);
  return out;
}

std::vector<DavResponse> dav_multistatus(const XmlNode& root) {
  std::vector<DavResponse> out;
  for (const XmlNode* response : xml_find_all(root, "response")) {
    DavResponse entry;
    entry.href = child_text_trimmed(*response, "href");
    for (const XmlNode& propstat : response->children) {
      if (propstat.name != "propstat") continue;
      const std::string status = child_text_trimmed(propstat, "status");
      // A status line such as "HTTP/1.1 200 OK" passes, and so does a propstat without a status.
      // The first that passes supplies `prop`; a response where none does is still listed with its
      // href.
      if (!status.empty() && status.find(" 200") == std::string::npos) continue;
      entry.prop = first_child(propstat, "prop");
      break;
    }
    out.push_back(std::move(entry));
  }
  return out;
}

// Takes null, so the `prop` of a response can be passed unchecked. Only a "calendar" directly
// inside "resourcetype" counts.
bool dav_is_calendar(const XmlNode* prop) {
  if (!prop) return false;
  const XmlNode* type = first_child(*prop, "resourcetype");
  return type && first_child(*type, "calendar");
}
