// Sections: shared (the XML walk, parts, caps); Word (styles, numbering,
// notes, paragraphs, runs, tables); OpenDocument (styles, paragraphs, lists,
// notes, repeated cells and rows); docx_read and odt_read.
#include "docs/office.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/text.h"
#include "docs/markup.h"
#include "docs/package.h"

namespace {

// A repeated ODT cell or row is copied at most this many times; LibreOffice
// writes repeats of a million for the empty end of a table.
constexpr size_t kRepeatCap = 64;
// Style chains (based-on, parent) followed at most this far.
constexpr int kStyleChainCap = 32;

bool is_element(const pugi::xml_node& n) { return n.type() == pugi::node_element; }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// The text of the element's own text children, made valid UTF-8.
std::string own_text(const pugi::xml_node& n) {
  std::string out;
  for (const pugi::xml_node& c : n.children()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
  }
  return utf8_is_valid(out) ? out : utf8_sanitize(out);
}

void put_text(MarkupWriter& w, std::string_view s) {
  if (utf8_is_valid(s)) {
    markup_text(w, s, false);
  } else {
    markup_text(w, utf8_sanitize(s), false);
  }
}

void set_info(Document& doc, const char* key, const std::string& value) {
  std::string v = text_trim(value);
  if (!v.empty()) doc.info[key] = utf8_truncate(v, 1000);
}

// Depth first over the element's children without recursion. enter(node)
// says whether to walk its children; leave(node) follows them. Elements below
// kDocXmlDepthCap are left out with a note.
template <typename Enter, typename Leave>
void walk(Document& doc, const pugi::xml_node& root, const MarkupWriter& w, const bool& stop, Enter enter,
          Leave leave) {
  pugi::xml_node n = root.first_child();
  int depth = 1;
  while (n && !w.out.cut && !stop) {
    bool down = enter(n);
    if (down && n.first_child() && depth >= kDocXmlDepthCap) {
      doc_note_depth_cut(doc);
      down = false;
    }
    if (down && n.first_child()) {
      n = n.first_child();
      ++depth;
      continue;
    }
    while (n) {
      if (is_element(n)) leave(n);
      if (n.next_sibling()) {
        n = n.next_sibling();
        break;
      }
      n = n.parent();
      if (--depth == 0 || n == root) return;
    }
  }
}

// Reads and parses an entry; false when it is missing. A damaged or capped
// entry gives a note; XML that breaks off keeps what came before it.
bool load_part(Document& doc, DocPackage& pkg, const std::string& name, pugi::xml_document& xml) {
  std::string bytes;
  if (!doc_package_read(pkg, name, bytes)) {
    if (pkg.failed) doc_note_part_failed(doc);
    return false;
  }
  if (!doc_xml_load(xml, bytes)) doc_note_part_failed(doc);
  return true;
}

// The first element below node (node included) with that local name, looked
// for breadth first among the top levels only.
pugi::xml_node find_near(const pugi::xml_node& node, std::string_view local) {
  std::vector<pugi::xml_node> level{node};
  for (int d = 0; d < 4 && !level.empty(); ++d) {
    std::vector<pugi::xml_node> next;
    for (const pugi::xml_node& n : level) {
      if (is_element(n) && doc_xml_local(n) == local) return n;
      for (const pugi::xml_node& c : n.children()) {
        if (next.size() >= 64) break;
        if (is_element(c)) next.push_back(c);
      }
    }
    level = std::move(next);
  }
  return {};
}

// A page break while the pages stay within kDocPageCap; past it the reading
// stops with a note.
void page_break(Document& doc, MarkupWriter& w, bool& stop) {
  if (w.out.breaks.size() + 2 > kDocPageCap) {
    doc_note_pages_cut(doc);
    stop = true;
    return;
  }
  markup_page_break(w);
}

// Counts table cells against kDocCellCap; false once the cap is passed.
bool count_cell(Document& doc, size_t& cells) {
  if (++cells <= kDocCellCap) return true;
  doc_note_cells_cut(doc);
  return false;
}

// ---------------------------------------------------------------- Word

struct WordStyle {
  std::string based_on;
  int level = 0;  // heading level, 0 when none
  bool has_level = false;
  bool page_break = false;
};

// Heading level of a style by its name: "heading 3" gives 3. A "Title" is
// not a heading, as in OpenDocument and RTF.
int heading_level_of_name(std::string_view name) {
  const std::string n = ascii_lower(name);
  if (n.size() == 9 && n.starts_with("heading ") && n[8] >= '1' && n[8] <= '9') return n[8] - '0';
  return 0;
}

// w:outlineLvl 0..8 gives levels 1..9; 9 is body text.
int level_of_outline(std::string_view val) {
  const int v = text_to_int(val, -1);
  return v >= 0 && v <= 8 ? v + 1 : 0;
}

bool on_value(std::string_view val) { return val.empty() || (val != "0" && val != "false" && val != "off"); }

using WordStyles = std::unordered_map<std::string, WordStyle>;

WordStyles word_styles(const pugi::xml_document& xml) {
  WordStyles styles;
  const pugi::xml_node root = doc_xml_child(xml, "styles");
  for (const pugi::xml_node& s : root.children()) {
    if (!is_element(s) || doc_xml_local(s) != "style" || doc_xml_attr(s, "type") != "paragraph") continue;
    WordStyle st;
    st.based_on = doc_xml_attr(doc_xml_child(s, "basedOn"), "val");
    st.level = heading_level_of_name(doc_xml_attr(doc_xml_child(s, "name"), "val"));
    st.has_level = st.level > 0;
    const pugi::xml_node ppr = doc_xml_child(s, "pPr");
    if (const pugi::xml_node o = doc_xml_child(ppr, "outlineLvl")) {
      st.level = level_of_outline(doc_xml_attr(o, "val"));
      st.has_level = true;
    }
    if (const pugi::xml_node b = doc_xml_child(ppr, "pageBreakBefore")) {
      st.page_break = on_value(doc_xml_attr(b, "val"));
    }
    styles[std::string(doc_xml_attr(s, "styleId"))] = std::move(st);
  }
  return styles;
}

// The style's heading level and page break, through its based-on chain.
void word_style_props(const WordStyles& styles, std::string_view id, int& level, bool& page_break) {
  level = 0;
  page_break = false;
  bool level_known = false;
  for (int i = 0; i < kStyleChainCap && !id.empty(); ++i) {
    const auto it = styles.find(std::string(id));
    if (it == styles.end()) break;
    if (!level_known && it->second.has_level) {
      level = it->second.level;
      level_known = true;
    }
    page_break = page_break || it->second.page_break;
    id = it->second.based_on;
  }
}

// The relationships of a part: their types and the entries they point to
// inside the package (resolved against the part).
using Rels = std::vector<std::pair<std::string, std::string>>;

Rels rels_read(DocPackage& pkg, Document& doc, const std::string& rels, const std::string& from) {
  Rels out;
  pugi::xml_document xml;
  if (!doc_package_has(pkg, rels) || !load_part(doc, pkg, rels, xml)) return out;
  for (const pugi::xml_node& r : doc_xml_child(xml, "Relationships").children()) {
    if (!is_element(r) || doc_xml_attr(r, "TargetMode") == "External") continue;
    std::string name = doc_package_resolve(from, doc_xml_attr(r, "Target"));
    if (!name.empty() && doc_package_has(pkg, name)) out.emplace_back(doc_xml_attr(r, "Type"), std::move(name));
  }
  return out;
}

// The target of the first relationship whose type ends so, else `fallback`.
std::string rels_find(const Rels& rels, std::string_view type_end, std::string fallback) {
  for (const auto& [type, name] : rels) {
    if (type.ends_with(type_end)) return name;
  }
  return fallback;
}

// The rels part of an entry: "word/document.xml" gives "word/_rels/document.xml.rels".
std::string rels_of(const std::string& part) {
  const size_t slash = part.rfind('/');
  if (slash == std::string::npos) return "_rels/" + part + ".rels";
  return part.substr(0, slash) + "/_rels/" + part.substr(slash + 1) + ".rels";
}

// A numbering style of Word (w:numFmt) as markup_counter's letter; 0 for
// bullets and styles without numbers.
char word_counter_style(std::string_view fmt) {
  if (fmt == "decimal" || fmt == "decimalZero") return '1';
  if (fmt == "lowerLetter") return 'a';
  if (fmt == "upperLetter") return 'A';
  if (fmt == "lowerRoman") return 'i';
  if (fmt == "upperRoman") return 'I';
  return 0;
}

// One level of a Word list: its first number (0 where the level shows no
// number), style and label pattern ("%1.", "%1)", "%1.%2.").
struct WordLevel {
  unsigned start = 0;
  char style = 0;
  std::string text;
};

// The levels of each numId of word/numbering.xml.
using WordNumbering = std::unordered_map<std::string, std::array<WordLevel, 9>>;

WordNumbering word_numbering(const pugi::xml_document& xml) {
  const pugi::xml_node root = doc_xml_child(xml, "numbering");
  WordNumbering abstract;
  for (const pugi::xml_node& a : root.children()) {
    if (!is_element(a) || doc_xml_local(a) != "abstractNum") continue;
    std::array<WordLevel, 9> levels{};
    for (const pugi::xml_node& l : a.children()) {
      const int ilvl = text_to_int(doc_xml_attr(l, "ilvl"), -1);
      if (!is_element(l) || doc_xml_local(l) != "lvl" || ilvl < 0 || ilvl > 8) continue;
      WordLevel& level = levels[static_cast<size_t>(ilvl)];
      level.style = word_counter_style(doc_xml_attr(doc_xml_child(l, "numFmt"), "val"));
      if (level.style == 0) continue;
      const int start = text_to_int(doc_xml_attr(doc_xml_child(l, "start"), "val"), 1);
      level.start = static_cast<unsigned>(std::clamp(start, 1, 1000000));
      level.text = utf8_sanitize(utf8_truncate(doc_xml_attr(doc_xml_child(l, "lvlText"), "val"), 64));
    }
    abstract[std::string(doc_xml_attr(a, "abstractNumId"))] = levels;
  }
  WordNumbering out;
  for (const pugi::xml_node& n : root.children()) {
    if (!is_element(n) || doc_xml_local(n) != "num") continue;
    const auto it = abstract.find(std::string(doc_xml_attr(doc_xml_child(n, "abstractNumId"), "val")));
    if (it != abstract.end()) out[std::string(doc_xml_attr(n, "numId"))] = it->second;
  }
  return out;
}

// The label of a list item at level `ilvl`: its pattern with %1..%9 the
// numbers of that level and those above it ("1.", "a)", "2.1."); "N." when
// the pattern is empty.
std::string word_item_label(const std::array<WordLevel, 9>& levels, const std::array<unsigned, 9>& numbers,
                            size_t ilvl) {
  const std::string pattern = levels[ilvl].text.empty() ? "%" + std::to_string(ilvl + 1) + "." : levels[ilvl].text;
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = i + 1 < pattern.size() ? pattern[i + 1] : 0;
    if (pattern[i] != '%' || c < '1' || c > '9' || static_cast<size_t>(c - '1') > ilvl) {
      out += pattern[i];
      continue;
    }
    const size_t d = static_cast<size_t>(c - '1');
    out += markup_counter(numbers[d], levels[d].style ? levels[d].style : '1');
    ++i;
  }
  return out;
}

// The foot- or endnotes of word/footnotes.xml or word/endnotes.xml by id,
// without the separators, and how they are numbered.
struct WordNotes {
  pugi::xml_document xml;
  std::unordered_map<std::string, pugi::xml_node> by_id;
  char style = '1';
  unsigned count = 0;
  std::unordered_map<std::string, std::string> marks;  // of the notes already referred to
};

void word_notes_load(const pugi::xml_node& root, WordNotes& notes) {
  for (const pugi::xml_node& n : root.children()) {
    const std::string_view type = doc_xml_attr(n, "type");
    if (!is_element(n) || (doc_xml_local(n) != "footnote" && doc_xml_local(n) != "endnote")) continue;
    if (type == "separator" || type == "continuationSeparator" || type == "continuationNotice") continue;
    notes.by_id.emplace(std::string(doc_xml_attr(n, "id")), n);
  }
}

// How foot- and endnotes are numbered, from w:settings or a w:sectPr.
void word_note_styles(const pugi::xml_node& props, std::array<WordNotes, 2>& notes) {
  for (size_t i = 0; i < 2; ++i) {
    const pugi::xml_node pr = doc_xml_child(props, i == 0 ? "footnotePr" : "endnotePr");
    const char style = word_counter_style(doc_xml_attr(doc_xml_child(pr, "numFmt"), "val"));
    if (style) notes[i].style = style;
  }
}

// The text of a note as one line: its paragraphs and breaks become blanks.
std::string word_note_text(Document& doc, const pugi::xml_node& note) {
  std::string out;
  bool cut = false;
  static constexpr std::string_view skipped[] = {"pPr",       "rPr",         "del",         "moveFrom", "delText",
                                                 "instrText", "footnoteRef", "endnoteRef", "Fallback", "sdtPr"};
  doc_xml_walk(
      note,
      [&](const pugi::xml_node& n, int) {
        const std::string_view name = doc_xml_local(n);
        if (name == "t") {
          out += own_text(n);
          return false;
        }
        if (name == "tab" || name == "br" || name == "cr" || name == "p") out += ' ';
        return std::find(std::begin(skipped), std::end(skipped), name) == std::end(skipped);
      },
      [](const pugi::xml_node&) {}, &cut);
  if (cut) doc_note_depth_cut(doc);
  return out;
}

struct WordWalk {
  Document& doc;
  const WordStyles& styles;
  const WordNumbering& numbering;
  std::array<WordNotes, 2>& notes;  // footnotes, endnotes
  std::unordered_map<std::string, std::array<unsigned, 9>> next;  // the next number of each list's levels
  MarkupWriter w;
  size_t cells = 0;
  bool stop = false;  // the page cap was reached
  // One entry per open paragraph: the heading it opened (0 for none), -1 for a list item.
  std::vector<int> paragraphs;
  std::vector<bool> cells_open;  // per open w:tc: whether it became a cell
};

bool word_enter(WordWalk& k, const pugi::xml_node& n) {
  MarkupWriter& w = k.w;
  if (!is_element(n)) return false;
  const std::string_view name = doc_xml_local(n);
  if (name == "p") {
    const pugi::xml_node ppr = doc_xml_child(n, "pPr");
    int level = 0;
    bool break_before = false;
    word_style_props(k.styles, doc_xml_attr(doc_xml_child(ppr, "pStyle"), "val"), level, break_before);
    if (const pugi::xml_node o = doc_xml_child(ppr, "outlineLvl")) level = level_of_outline(doc_xml_attr(o, "val"));
    if (const pugi::xml_node b = doc_xml_child(ppr, "pageBreakBefore")) break_before = on_value(doc_xml_attr(b, "val"));
    const pugi::xml_node num = doc_xml_child(ppr, "numPr");
    const std::string_view num_id = doc_xml_attr(doc_xml_child(num, "numId"), "val");
    const bool item = num && !num_id.empty() && num_id != "0" && level == 0;
    if (break_before) page_break(k.doc, w, k.stop);
    if (level > 0 && !w.heading && !w.in_cell) {
      markup_heading_begin(w, level);
      k.paragraphs.push_back(level);
    } else if (item && !w.in_cell) {
      const int level_of_item = text_to_int(doc_xml_attr(doc_xml_child(num, "ilvl"), "val"), 0);
      const size_t ilvl = static_cast<size_t>(std::clamp(level_of_item, 0, 8));
      w.numbers.assign(ilvl + 1, 0);
      std::string label;
      const auto list = k.numbering.find(std::string(num_id));
      if (list != k.numbering.end() && list->second[ilvl].start > 0) {
        const std::array<WordLevel, 9>& levels = list->second;
        const auto [it, added] = k.next.try_emplace(list->first);
        std::array<unsigned, 9>& next = it->second;
        if (added) {
          for (size_t d = 0; d < next.size(); ++d) next[d] = levels[d].start;
        }
        // The numbers shown: this level's next one, the last ones above it.
        std::array<unsigned, 9> shown{};
        for (size_t d = 0; d < ilvl; ++d) shown[d] = next[d] > levels[d].start ? next[d] - 1 : levels[d].start;
        shown[ilvl] = next[ilvl];
        if (next[ilvl] < 1000000000u) ++next[ilvl];
        // Deeper levels start again.
        for (size_t d = ilvl + 1; d < next.size(); ++d) next[d] = levels[d].start;
        label = word_item_label(levels, shown, ilvl);
      }
      markup_item_label(w, label);
      k.paragraphs.push_back(-1);
    } else {
      if (!w.in_cell) w.numbers.clear();
      markup_break(w, 2);
      k.paragraphs.push_back(0);
    }
    return true;
  }
  if (name == "t") {
    put_text(w, own_text(n));
    return false;
  }
  if (name == "footnoteReference" || name == "endnoteReference") {
    WordNotes& notes = k.notes[name == "footnoteReference" ? 0 : 1];
    const std::string id(doc_xml_attr(n, "id"));
    const auto note = notes.by_id.find(id);
    if (note == notes.by_id.end()) return false;
    // A note referred to again keeps its mark and is written once.
    if (const auto seen = notes.marks.find(id); seen != notes.marks.end()) {
      markup_text(w, "[" + seen->second + "]", false);
      return false;
    }
    if (notes.count < 1000000) ++notes.count;
    const std::string mark = markup_counter(notes.count, notes.style);
    markup_note(w, mark, word_note_text(k.doc, note->second));
    notes.marks.emplace(id, mark);
    return false;
  }
  if (name == "tab") {
    markup_text(w, "\t", false);
  } else if (name == "br" || name == "cr") {
    const std::string_view type = doc_xml_attr(n, "type");
    if (type == "page") {
      page_break(k.doc, w, k.stop);
    } else {
      markup_line_feed(w);
    }
  } else if (name == "noBreakHyphen") {
    markup_text(w, "-", false);
  } else if (name == "tbl") {
    markup_table_begin(w);
  } else if (name == "tr") {
    markup_row_begin(w);
  } else if (name == "tc") {
    const bool cell = count_cell(k.doc, k.cells);
    k.cells_open.push_back(cell);
    if (!cell) return false;
    markup_cell_begin(w);
  }
  // Properties, deleted and moved-away text, field codes, and the second
  // copy of content that has a fallback.
  static constexpr std::string_view skipped[] = {"pPr",    "rPr",      "tblPr",     "tblGrid",   "trPr",
                                                 "tcPr",   "sectPr",   "del",       "moveFrom",  "delText",
                                                 "instrText", "sdtPr", "sdtEndPr", "Fallback", "commentReference"};
  return std::find(std::begin(skipped), std::end(skipped), name) == std::end(skipped);
}

void word_leave(WordWalk& k, const pugi::xml_node& n) {
  MarkupWriter& w = k.w;
  const std::string_view name = doc_xml_local(n);
  if (name == "p") {
    const int kind = k.paragraphs.empty() ? 0 : k.paragraphs.back();
    if (!k.paragraphs.empty()) k.paragraphs.pop_back();
    // Paragraphs of one cell stay apart by a blank.
    if (w.in_cell) markup_text(w, " ", false);
    if (kind > 0) {
      markup_heading_end(w);
    } else {
      markup_break(w, kind < 0 ? 1 : 2);
    }
  } else if (name == "tbl") {
    markup_table_end(w);
  } else if (name == "tc") {
    const bool cell = !k.cells_open.empty() && k.cells_open.back();
    if (!k.cells_open.empty()) k.cells_open.pop_back();
    if (cell) markup_cell_end(w);
  }
}

// ---------------------------------------------------------------- OpenDocument

struct OdfStyle {
  std::string parent;
  bool before = false;  // fo:break-before="page"
  bool after = false;
  int level = 0;  // style:default-outline-level
};

using OdfStyles = std::unordered_map<std::string, OdfStyle>;

// One level of a list style: its first number (0 where the level shows no
// number), the markup_counter style and what comes before and after.
struct OdfLevel {
  unsigned start = 0;
  char style = '1';
  std::string prefix, suffix;
};

using OdfLists = std::unordered_map<std::string, std::array<OdfLevel, 10>>;

void odf_list_style(const pugi::xml_node& s, OdfLists& lists) {
  std::array<OdfLevel, 10> levels{};
  for (const pugi::xml_node& l : s.children()) {
    const int level = text_to_int(doc_xml_attr(l, "level"), 0);
    if (doc_xml_local(l) != "list-level-style-number" || level < 1 || level > 10) continue;
    const std::string_view format = doc_xml_attr(l, "num-format");
    if (format.size() != 1 || std::string_view("1aAiI").find(format[0]) == std::string_view::npos) continue;
    OdfLevel& out = levels[static_cast<size_t>(level - 1)];
    const int start = text_to_int(doc_xml_attr(l, "start-value"), 1);
    out.start = static_cast<unsigned>(std::clamp(start, 1, 1000000));
    out.style = format[0];
    out.prefix = utf8_sanitize(utf8_truncate(doc_xml_attr(l, "num-prefix"), 16));
    out.suffix = utf8_sanitize(utf8_truncate(doc_xml_attr(l, "num-suffix"), 16));
  }
  lists[std::string(doc_xml_attr(s, "name"))] = levels;
}

// Paragraph and table styles (keyed by family and name) and list styles of
// office:styles and office:automatic-styles.
void odf_styles(const pugi::xml_node& root, OdfStyles& styles, OdfLists& lists) {
  for (const pugi::xml_node& group : root.children()) {
    const std::string_view g = doc_xml_local(group);
    if (g != "styles" && g != "automatic-styles") continue;
    for (const pugi::xml_node& s : group.children()) {
      if (is_element(s) && doc_xml_local(s) == "list-style") odf_list_style(s, lists);
      if (!is_element(s) || doc_xml_local(s) != "style") continue;
      const std::string_view family = doc_xml_attr(s, "family");
      if (family != "paragraph" && family != "table") continue;
      OdfStyle st;
      st.parent = doc_xml_attr(s, "parent-style-name");
      st.level = text_to_int(doc_xml_attr(s, "default-outline-level"), 0);
      for (const pugi::xml_node& p : s.children()) {
        const std::string_view local = doc_xml_local(p);
        if (local != "paragraph-properties" && local != "table-properties") continue;
        st.before = doc_xml_attr(p, "break-before") == "page";
        st.after = doc_xml_attr(p, "break-after") == "page";
      }
      styles[std::string(family) + '\n' + std::string(doc_xml_attr(s, "name"))] = std::move(st);
    }
  }
}

// The page breaks of a style, through its parents; the nearest style that
// sets a break decides.
void odf_style_breaks(const OdfStyles& styles, std::string_view family, std::string_view name, bool& before,
                      bool& after) {
  before = after = false;
  for (int i = 0; i < kStyleChainCap && !name.empty(); ++i) {
    const auto it = styles.find(std::string(family) + '\n' + std::string(name));
    if (it == styles.end()) return;
    if (it->second.before || it->second.after) {
      before = it->second.before;
      after = it->second.after;
      return;
    }
    name = it->second.parent;
  }
}

int odf_style_level(const OdfStyles& styles, std::string_view name) {
  for (int i = 0; i < kStyleChainCap && !name.empty(); ++i) {
    const auto it = styles.find("paragraph\n" + std::string(name));
    if (it == styles.end()) return 0;
    if (it->second.level > 0) return it->second.level;
    name = it->second.parent;
  }
  return 0;
}

struct OdfWalk {
  Document& doc;
  const OdfStyles& styles;
  const OdfLists& lists;
  std::vector<std::string> list_styles;  // of the open lists; inner lists without one take the outer's
  std::vector<OdfLevel> list_levels;      // the level of each open list
  MarkupWriter w;
  unsigned notes[2] = {0, 0};  // footnotes and endnotes so far
  size_t cells = 0;
  bool stop = false;  // the page cap was reached
  int items = 0;       // open list items
  int paragraphs = 0;  // open text:p and text:h
  // Per open paragraph, heading or table: whether a page break follows it.
  std::vector<bool> break_after;
  // Per open cell: its repeat count, 0 when it didn't become a cell.
  std::vector<size_t> cell_repeats;
  size_t row_keep = 0;  // cells of the open row before its trailing repeated empty ones
  std::vector<size_t> row_repeats;
};

size_t repeat_of(const pugi::xml_node& n, std::string_view attr) {
  const int r = text_to_int(doc_xml_attr(n, attr), 1);
  return r > 1 ? static_cast<size_t>(r) : 1;
}

// A text:note: its citation ("1", "i", or a counter of its class when it has
// none) where it stands, its body as one line at the end of the page.
void odf_note(OdfWalk& k, const pugi::xml_node& note) {
  const bool endnote = doc_xml_attr(note, "note-class") == "endnote";
  unsigned& count = k.notes[endnote ? 1 : 0];
  if (count < 1000000) ++count;
  const pugi::xml_node citation = doc_xml_child(note, "note-citation");
  std::string mark = text_trim(own_text(citation));
  if (mark.empty()) mark = text_trim(utf8_sanitize(doc_xml_attr(citation, "label")));
  if (mark.empty()) mark = markup_counter(count, endnote ? 'i' : '1');
  std::string text;
  const bool no_stop = false;
  walk(
      k.doc, doc_xml_child(note, "note-body"), k.w, no_stop,
      [&](const pugi::xml_node& n) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
        if (!is_element(n)) return false;
        const std::string_view name = doc_xml_local(n);
        if (name == "p" || name == "h" || name == "s" || name == "tab" || name == "line-break") text += ' ';
        return name != "annotation" && name != "tracked-changes";
      },
      [](const pugi::xml_node&) {});
  markup_note(k.w, utf8_truncate(mark, 32), utf8_is_valid(text) ? text : utf8_sanitize(text));
}

bool odf_enter(OdfWalk& k, const pugi::xml_node& n) {
  MarkupWriter& w = k.w;
  if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
    // White space in ODT text is collapsed; text:s, text:tab give the rest.
    // Text outside paragraphs is only the layout of the XML.
    if (k.paragraphs == 0) return false;
    std::string_view t = n.value();
    std::string valid;
    if (!utf8_is_valid(t)) t = valid = utf8_sanitize(t);
    markup_text(w, t, true);
    return false;
  }
  if (!is_element(n)) return false;
  const std::string_view name = doc_xml_local(n);
  const bool paragraph = name == "p" || name == "h";
  if (paragraph) ++k.paragraphs;
  if (paragraph || name == "table") {
    bool before = false;
    bool after = false;
    odf_style_breaks(k.styles, paragraph ? "paragraph" : "table", doc_xml_attr(n, "style-name"), before, after);
    if (before) page_break(k.doc, w, k.stop);
    k.break_after.push_back(after);
  }
  if (name == "h") {
    int level = text_to_int(doc_xml_attr(n, "outline-level"), 0);
    if (level <= 0) level = odf_style_level(k.styles, doc_xml_attr(n, "style-name"));
    markup_heading_begin(w, std::max(level, 1));
  } else if (name == "p") {
    markup_break(w, 2);
  } else if (name == "s") {
    const int c = std::clamp(text_to_int(doc_xml_attr(n, "c"), 1), 1, 100);
    markup_text(w, std::string(static_cast<size_t>(c), ' '), false);
  } else if (name == "tab") {
    markup_text(w, "\t", false);
  } else if (name == "line-break") {
    markup_line_feed(w);
  } else if (name == "list") {
    std::string style(doc_xml_attr(n, "style-name"));
    if (style.empty() && !k.list_styles.empty()) style = k.list_styles.back();
    k.list_styles.push_back(std::move(style));
    const auto it = k.lists.find(k.list_styles.back());
    const size_t level = std::min<size_t>(k.list_styles.size(), 10) - 1;
    k.list_levels.push_back(it == k.lists.end() ? OdfLevel{0, '1', {}, {}} : it->second[level]);
    markup_list_begin(w, k.list_levels.back().start);
  } else if (name == "list-item") {
    ++k.items;
    // "3." when the style has neither prefix nor suffix.
    std::string label;
    if (!w.numbers.empty() && w.numbers.back() > 0 && !k.list_levels.empty()) {
      const OdfLevel& level = k.list_levels.back();
      const bool plain = level.prefix.empty() && level.suffix.empty();
      label = level.prefix + markup_counter(w.numbers.back(), level.style) + (plain ? "." : level.suffix);
      if (w.numbers.back() < 1000000000u) ++w.numbers.back();
    }
    markup_item_label(w, label);
  } else if (name == "note") {
    odf_note(k, n);
    return false;
  } else if (name == "table") {
    markup_table_begin(w);
  } else if (name == "table-row") {
    markup_row_begin(w);
    k.row_keep = w.rows.empty() ? 0 : w.rows.back().size();
    k.row_repeats.push_back(repeat_of(n, "number-rows-repeated"));
  } else if (name == "table-cell" || name == "covered-table-cell") {
    const bool cell = count_cell(k.doc, k.cells);
    k.cell_repeats.push_back(cell ? repeat_of(n, "number-columns-repeated") : 0);
    if (!cell) return false;
    markup_cell_begin(w);
  }
  // Comments, deleted text kept for tracked changes, and the descriptions of
  // pictures.
  static constexpr std::string_view skipped[] = {"annotation",    "tracked-changes",
                                                 "table-column", "table-columns", "sequence-decls"};
  if (std::string_view(n.name()) == "svg:desc" || std::string_view(n.name()) == "svg:title") return false;
  return std::find(std::begin(skipped), std::end(skipped), name) == std::end(skipped);
}

// Copies the cell just ended for its repeats, except at the end of the row
// where repeated empty cells are dropped.
void odf_repeat_cell(OdfWalk& k, size_t repeats) {
  MarkupWriter& w = k.w;
  if (w.table_depth != 1 || w.rows.empty() || w.rows.back().empty()) return;
  std::vector<std::string>& row = w.rows.back();
  if (text_trim(row.back()).empty() && repeats > 1) {
    row.resize(row.size() + std::min(repeats, kRepeatCap) - 1);
    return;
  }
  const std::string cell = row.back();
  for (size_t i = 1; i < std::min(repeats, kRepeatCap) && count_cell(k.doc, k.cells); ++i) {
    w.table_bytes += cell.size();
    row.push_back(cell);
  }
  k.row_keep = row.size();
}

void odf_repeat_row(OdfWalk& k, size_t repeats) {
  MarkupWriter& w = k.w;
  if (w.table_depth != 1 || w.rows.empty()) return;
  std::vector<std::string>& row = w.rows.back();
  row.resize(std::min(row.size(), k.row_keep));
  const bool empty = std::all_of(row.begin(), row.end(), [](const std::string& c) { return text_trim(c).empty(); });
  if (empty) {
    if (repeats > 1) w.rows.pop_back();
    return;
  }
  const std::vector<std::string> copy = row;
  for (size_t i = 1; i < std::min(repeats, kRepeatCap); ++i) {
    if (k.cells + copy.size() > kDocCellCap) {
      doc_note_cells_cut(k.doc);
      break;
    }
    k.cells += copy.size();
    for (const std::string& c : copy) w.table_bytes += c.size();
    w.rows.push_back(copy);
  }
}

void odf_leave(OdfWalk& k, const pugi::xml_node& n) {
  MarkupWriter& w = k.w;
  const std::string_view name = doc_xml_local(n);
  if (name == "h") {
    markup_heading_end(w);
  } else if (name == "p") {
    if (w.in_cell) markup_text(w, " ", false);
    markup_break(w, k.items > 0 ? 1 : 2);
  } else if (name == "list") {
    if (!k.list_styles.empty()) k.list_styles.pop_back();
    if (!k.list_levels.empty()) k.list_levels.pop_back();
    markup_list_end(w);
  } else if (name == "list-item") {
    --k.items;
    markup_break(w, 1);
  } else if (name == "table") {
    markup_table_end(w);
  } else if (name == "table-row") {
    const size_t repeats = k.row_repeats.empty() ? 1 : k.row_repeats.back();
    if (!k.row_repeats.empty()) k.row_repeats.pop_back();
    odf_repeat_row(k, repeats);
  } else if (name == "table-cell" || name == "covered-table-cell") {
    const size_t repeats = k.cell_repeats.empty() ? 0 : k.cell_repeats.back();
    if (!k.cell_repeats.empty()) k.cell_repeats.pop_back();
    if (repeats > 0) {
      markup_cell_end(w);
      odf_repeat_cell(k, repeats);
    }
  }
  if (name == "p" || name == "h") --k.paragraphs;
  if (name == "p" || name == "h" || name == "table") {
    const bool after = !k.break_after.empty() && k.break_after.back();
    if (!k.break_after.empty()) k.break_after.pop_back();
    if (after) page_break(k.doc, w, k.stop);
  }
}

}  // namespace

void docx_read(Document& doc, std::string_view bytes) {
  const char* error = "This Word file couldn't be read.";
  DocPackage pkg;
  if (!doc_package_open(pkg, bytes)) {
    doc.error = error;
    return;
  }
  const Rels package_rels = rels_read(pkg, doc, "_rels/.rels", "");
  const std::string main = rels_find(package_rels, "/officeDocument", "word/document.xml");
  pugi::xml_document xml;
  if (!load_part(doc, pkg, main, xml)) {
    doc.error = error;
    return;
  }
  const pugi::xml_node body = find_near(xml, "body");
  if (!body) {
    doc.error = error;
    return;
  }

  const Rels main_rels = rels_read(pkg, doc, rels_of(main), main);
  WordStyles styles;
  WordNumbering numbering;
  {
    const std::string name = rels_find(main_rels, "/styles", doc_package_resolve(main, "styles.xml"));
    pugi::xml_document sx;
    if (doc_package_has(pkg, name) && load_part(doc, pkg, name, sx)) styles = word_styles(sx);
  }
  {
    const std::string name = rels_find(main_rels, "/numbering", doc_package_resolve(main, "numbering.xml"));
    pugi::xml_document nx;
    if (doc_package_has(pkg, name) && load_part(doc, pkg, name, nx)) numbering = word_numbering(nx);
  }

  // Foot- and endnotes: numbered 1, 2... and i, ii... unless the section
  // or the settings say otherwise.
  std::array<WordNotes, 2> notes;
  notes[1].style = 'i';
  {
    const std::string name = rels_find(main_rels, "/settings", doc_package_resolve(main, "settings.xml"));
    pugi::xml_document settings;
    if (doc_package_has(pkg, name) && load_part(doc, pkg, name, settings)) {
      word_note_styles(doc_xml_child(settings, "settings"), notes);
    }
    word_note_styles(doc_xml_child(body, "sectPr"), notes);
    for (size_t i = 0; i < 2; ++i) {
      const char* part = i == 0 ? "footnotes" : "endnotes";
      const std::string name =
          rels_find(main_rels, std::string("/") + part, doc_package_resolve(main, std::string(part) + ".xml"));
      if (doc_package_has(pkg, name) && load_part(doc, pkg, name, notes[i].xml)) {
        word_notes_load(doc_xml_child(notes[i].xml, part), notes[i]);
      }
    }
  }

  WordWalk k{doc, styles, numbering, notes, {}, {}, 0, false, {}, {}};
  walk(doc, body, k.w, k.stop, [&](const pugi::xml_node& n) { return word_enter(k, n); },
       [&](const pugi::xml_node& n) { word_leave(k, n); });
  // Whatever a capped walk left open.
  while (k.w.table_depth > 0) markup_table_end(k.w);
  markup_heading_end(k.w);
  markup_notes_end(k.w);
  markup_to_document(doc, k.w.out);

  const std::string core = rels_find(package_rels, "/core-properties", "docProps/core.xml");
  pugi::xml_document cx;
  if (doc_package_has(pkg, core) && load_part(doc, pkg, core, cx)) {
    const pugi::xml_node props = cx.document_element();
    set_info(doc, "title", own_text(doc_xml_child(props, "title")));
    set_info(doc, "author", own_text(doc_xml_child(props, "creator")));
  }
}

void odt_read(Document& doc, std::string_view bytes) {
  const char* error = "This OpenDocument file couldn't be read.";
  DocPackage pkg;
  pugi::xml_document xml;
  if (!doc_package_open(pkg, bytes) || !load_part(doc, pkg, "content.xml", xml)) {
    doc.error = error;
    return;
  }
  const pugi::xml_node content = xml.document_element();
  const pugi::xml_node text = doc_xml_child(doc_xml_child(content, "body"), "text");
  if (!text) {
    doc.error = error;
    return;
  }
  OdfStyles styles;
  OdfLists lists;
  {
    pugi::xml_document sx;
    if (doc_package_has(pkg, "styles.xml") && load_part(doc, pkg, "styles.xml", sx)) {
      odf_styles(sx.document_element(), styles, lists);
    }
  }
  odf_styles(content, styles, lists);

  OdfWalk k{doc, styles, lists, {}, {}, {}, {0, 0}, 0, false, 0, 0, {}, {}, 0, {}};
  walk(doc, text, k.w, k.stop, [&](const pugi::xml_node& n) { return odf_enter(k, n); },
       [&](const pugi::xml_node& n) { odf_leave(k, n); });
  while (k.w.table_depth > 0) markup_table_end(k.w);
  markup_heading_end(k.w);
  markup_notes_end(k.w);
  markup_to_document(doc, k.w.out);

  pugi::xml_document mx;
  if (doc_package_has(pkg, "meta.xml") && load_part(doc, pkg, "meta.xml", mx)) {
    const pugi::xml_node meta = doc_xml_child(mx.document_element(), "meta");
    set_info(doc, "title", own_text(doc_xml_child(meta, "title")));
    std::string author = own_text(doc_xml_child(meta, "initial-creator"));
    if (text_trim(author).empty()) author = own_text(doc_xml_child(meta, "creator"));
    set_info(doc, "author", author);
  }
}
