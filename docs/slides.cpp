/*
 * Turns a presentation into one text page per slide, with a contents entry for each slide that
 * yields a title. Both readers open the package, find the slides in show order, build a SlideText
 * for the body and another for the notes, and hand the two to deck_add_slide. PowerPoint keeps
 * slides in separate parts reached through relationships, and their shapes are sorted by position;
 * OpenDocument has all slides in content.xml, walked in document order. One Deck carries the caps
 * across slides and collects flags, which deck_notes turns into notes after the last slide.
 */
#include "docs/slides.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <map>
#include <system_error>
#include <vector>

#include "core/text.h"
#include "docs/markup.h"
#include "docs/package.h"

namespace {

constexpr const char* kPptxNotZip =
    "This isn't a PowerPoint (.pptx) file - it may be an old .ppt; save it as .pptx first.";
constexpr const char* kPptxNotDeck = "This zip isn't a PowerPoint presentation.";
constexpr const char* kOdpNotZip = "This isn't an OpenDocument presentation (.odp) file.";
constexpr const char* kOdpNotDeck = "This zip isn't an OpenDocument presentation.";
constexpr const char* kNoSlides = "The presentation has no slides that could be read.";

// What the whole deck has used of the caps.
struct Deck {
  // Bytes of page text added so far, notes included; deck_add_slide compares it with
  // kMarkupTextCap.
  size_t text = 0;
  size_t cells_left = kDocCellCap;
  // The flags are set wherever a limit or failure is met and reported once by deck_notes, so many
  // cut tables still give a single note.
  bool cells_cut = false;
  bool depth_cut = false;
  bool part_failed = false;
};

// The text of a slide or of its notes as it is built.
struct SlideText {
  MarkupWriter w;
  std::string title;
};


// Adds a table cell while the deck's cells last.
bool deck_cell(Deck& deck, MarkupWriter& w) {
  // When this returns true a cell has been opened in the writer, and the caller has to end it.
  if (deck.cells_left == 0) {
    deck.cells_cut = true;
    return false;
  }
  --deck.cells_left;
  markup_cell_begin(w);
  return true;
}

// Adds slide `number` as a page: its text, the notes after a blank line, and
// its title (else its first line that isn't a table) as a contents entry.
// False once the deck's pages or text are used up.
bool deck_add_slide(Document& doc, Deck& deck, int number, const SlideText& body, const SlideText& notes) {
  // The page cap is tested before the slide is added, while the text cap below is tested after it,
  // so the slide that reaches the text cap is still kept.
  if (doc.pages.size() >= kDocPageCap) {
    doc_note_pages_cut(doc);
    return false;
  }
  DocPage page;
  page.label = "Slide " + std::to_string(number);
  page.text = text_trim(body.w.out.text);
  std::string title = body.title;
  for (size_t at = 0; title.empty() && at < page.text.size();) {
    const size_t end = std::min(page.text.find('\n', at), page.text.size());
    const std::string_view line = std::string_view(page.text).substr(at, end - at);
    if (line.empty() || line[0] != '|') title = doc_one_line(line);
    at = end + 1;
  }
  const std::string notes_text = text_trim(notes.w.out.text);
  if (!notes_text.empty()) page.text += (page.text.empty() ? "" : "\n\n") + notes_text;
  if (!utf8_is_valid(page.text)) page.text = utf8_sanitize(page.text);
  if (!title.empty()) {
    TocEntry t;
    t.title = utf8_is_valid(title) ? title : utf8_sanitize(title);
    // The zero-based index the page is about to get, so this must run before the push_back below.
    // It can differ from the label: if slide 2 can't be read, "Slide 3" is page 1.
    t.page = static_cast<int>(doc.pages.size());
    doc.toc.push_back(std::move(t));
  }
  deck.text += page.text.size();
  doc.pages.push_back(std::move(page));
  if (body.w.out.cut || notes.w.out.cut || deck.text >= kMarkupTextCap) {
    doc.notes.push_back("The text was cut at 64 MB; the rest of the file isn't shown.");
    return false;
  }
  return true;
}

void deck_notes(Document& doc, const Deck& deck) {
  if (deck.cells_cut) doc_note_cells_cut(doc);
  if (deck.depth_cut) doc_note_depth_cut(doc);
  if (deck.part_failed) doc_note_part_failed(doc);
  // A deck whose slides all failed is an error, not just an empty document.
  if (doc.pages.empty()) doc.error = kNoSlides;
}

// PowerPoint

bool attr_int64(const pugi::xml_node& node, std::string_view name, long long& out) {
  // The whole value must be a number: "12pt" and an empty value fail. On failure out may already
  // have been written, so callers should ignore it then.
  const std::string_view s = doc_xml_attr(node, name);
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

// The shape's offset on the slide (or in its group), when it has one.
bool pptx_offset(const pugi::xml_node& shape, long long& x, long long& y) {
  const std::string_view name = doc_xml_local(shape);
  // A graphic frame holds its xfrm directly, while a shape or group keeps it inside its properties
  // element.
  const pugi::xml_node xfrm = name == "graphicFrame"
                                  ? doc_xml_child(shape, "xfrm")
                                  : doc_xml_child(doc_xml_child(shape, name == "grpSp" ? "grpSpPr" : "spPr"), "xfrm");
  const pugi::xml_node off = doc_xml_child(xfrm, "off");
  return attr_int64(off, "x", x) && attr_int64(off, "y", y);
}

// The placeholder type of a shape: empty when it is none, "obj" when unnamed.
std::string_view pptx_placeholder(const pugi::xml_node& sp) {
  const pugi::xml_node ph = doc_xml_child(doc_xml_child(doc_xml_child(sp, "nvSpPr"), "nvPr"), "ph");
  if (!ph) return {};
  const std::string_view type = doc_xml_attr(ph, "type");
  // A placeholder without a type still gives a non-empty result, which tells it apart from a plain
  // text box.
  return type.empty() ? "obj" : type;
}

// Paragraphs as lines (as blanks inside a table cell).
void pptx_text_body(MarkupWriter& w, const pugi::xml_node& body) {
  bool first = true;
  for (const pugi::xml_node& p : body.children()) {
    if (doc_xml_local(p) != "p") continue;
    // In a table cell the paragraphs are joined by blanks.
    if (w.in_cell && !first) markup_text(w, " ", false);
    first = false;
    markup_break(w, 1);
    for (const pugi::xml_node& run : p.children()) {
      const std::string_view name = doc_xml_local(run);
      if (name == "r" || name == "fld") {
        for (const pugi::xml_node& t : run.children()) {
          if (doc_xml_local(t) != "t") continue;
          // The parser can split one text element into several character nodes, for instance
          // around a CDATA section, so all of them are appended in turn.
          for (const pugi::xml_node& c : t.children()) {
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) markup_text(w, c.value(), false);
          }
        }
      } else if (name == "br") {
        markup_line_feed(w);
      }
    }
    markup_break(w, 1);
  }
}

void pptx_table(Deck& deck, MarkupWriter& w, const pugi::xml_node& tbl) {
  markup_table_begin(w);
  for (const pugi::xml_node& tr : tbl.children()) {
    if (doc_xml_local(tr) != "tr") continue;
    markup_row_begin(w);
    for (const pugi::xml_node& tc : tr.children()) {
      // Once the cells have run out, every later cell is skipped here, but the table is still
      // walked and closed properly.
      if (doc_xml_local(tc) != "tc" || !deck_cell(deck, w)) continue;
      pptx_text_body(w, doc_xml_child(tc, "txBody"));
      markup_cell_end(w);
    }
  }
  markup_table_end(w);
}

void pptx_shape(SlideText& s, const pugi::xml_node& sp, bool notes) {
  const std::string_view ph = pptx_placeholder(sp);
  // From a notes part only the body placeholder is wanted; on a slide the number, date and slide
  // image are dropped and everything else is kept.
  if (notes ? ph != "body" : (ph == "sldNum" || ph == "dt" || ph == "sldImg")) return;
  const pugi::xml_node body = doc_xml_child(sp, "txBody");
  if (!body) return;
  markup_break(s.w, 1);
  // Taken after the line break, so the title cut out below starts with the shape's own text.
  const size_t from = s.w.out.text.size();
  pptx_text_body(s.w, body);
  // A blank title leaves s.title empty, so a later title shape can still supply it.
  if (!notes && s.title.empty() && (ph == "title" || ph == "ctrTitle")) {
    s.title = doc_one_line(std::string_view(s.w.out.text).substr(from));
  }
}

// The shapes of a shape tree or group, top to bottom and then left to right;
// a shape without an offset keeps its place after the one before it.
void pptx_shapes(Deck& deck, SlideText& s, const pugi::xml_node& tree, bool notes, int depth) {
  if (depth > kDocXmlDepthCap) {
    deck.depth_cut = true;
    return;
  }
  struct Placed {
    pugi::xml_node node;
    long long y, x;
  };
  std::vector<Placed> shapes;
  // The smallest values put shapes that come before any known offset at the top.
  long long y = LLONG_MIN, x = LLONG_MIN;
  const auto add = [&](const pugi::xml_node& n) {
    const std::string_view name = doc_xml_local(n);
    if (name != "sp" && name != "grpSp" && name != "graphicFrame") return;
    // Read into temporaries, so a failed or partial read leaves the last good position in x and y.
    // With A at y 100, B without an offset and C at y 50, B takes A's place and the order is C, A,
    // B.
    long long nx = 0, ny = 0;
    if (pptx_offset(n, nx, ny)) {
      x = nx;
      y = ny;
    }
    shapes.push_back({n, y, x});
  };
  for (const pugi::xml_node& c : tree.children()) {
    if (doc_xml_local(c) != "AlternateContent") {
      add(c);
      continue;
    }
    // The branches are alternative forms of the same content, so just one is read; reading both
    // would repeat the text.
    pugi::xml_node branch = doc_xml_child(c, "Fallback");
    if (!branch) branch = doc_xml_child(c, "Choice");
    for (const pugi::xml_node& b : branch.children()) add(b);
  }
  // Shapes with equal positions keep their document order, which is what holds a shape without an
  // offset behind the one it follows.
  std::stable_sort(shapes.begin(), shapes.end(),
                   [](const Placed& a, const Placed& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  for (const Placed& p : shapes) {
    const std::string_view name = doc_xml_local(p.node);
    if (name == "sp") {
      pptx_shape(s, p.node, notes);
    } else if (name == "grpSp") {
      // A group is sorted as one item by its own offset. Its children are then sorted among
      // themselves, since their offsets belong to the group's coordinates.
      pptx_shapes(deck, s, p.node, notes, depth + 1);
    } else if (!notes) {
      const pugi::xml_node tbl = doc_xml_child(doc_xml_child(doc_xml_child(p.node, "graphic"), "graphicData"), "tbl");
      if (tbl) pptx_table(deck, s.w, tbl);
    }
  }
}

// A slide or notes part read into s; false when it can't be read.
bool pptx_part(DocPackage& pkg, Deck& deck, const std::string& part, bool notes, SlideText& s) {
  std::string bytes;
  pugi::xml_document xml;
  if (part.empty() || !doc_package_read(pkg, part, bytes) || !doc_xml_load(xml, bytes)) return false;
  // Frees the raw XML before the walk, which relies on the parsed tree not pointing into it.
  bytes = std::string();
  const pugi::xml_node tree = doc_xml_child(doc_xml_child(xml.document_element(), "cSld"), "spTree");
  pptx_shapes(deck, s, tree, notes, 1);
  return true;
}

// OpenDocument

// Walks the elements below root in document order without recursion, to
// kDocXmlDepthCap levels. enter(node) returns whether to go into the node;
// leave(node) follows every enter. False when deeper levels were left out.
template <class Enter, class Leave>
bool xml_walk(const pugi::xml_node& root, Enter&& enter, Leave&& leave) {
  // For a root holding a, which holds b, and then c, the calls are enter a, enter b, leave b,
  // leave a, enter c, leave c. The root itself gets neither call.
  bool whole = true;
  int depth = 1;
  pugi::xml_node n = root.first_child();
  while (n) {
    if (enter(n) && n.first_child()) {
      if (depth < kDocXmlDepthCap) {
        n = n.first_child();
        ++depth;
        continue;
      }
      whole = false;
    }
    // Climbs until a node has a next sibling, leaving each parent on the way once its children are
    // done; reaching the root ends the walk.
    for (;;) {
      leave(n);
      if (const pugi::xml_node next = n.next_sibling()) {
        n = next;
        break;
      }
      n = n.parent();
      --depth;
      if (n == root) {
        n = pugi::xml_node();
        break;
      }
    }
  }
  return whole;
}

// The text of a page or its notes: paragraphs as lines, tables as pipe
// tables; page numbers, dates, thumbnails, alt texts and (on a page) its
// notes left out.
void odp_text(Deck& deck, SlideText& s, const pugi::xml_node& root) {
  MarkupWriter& w = s.w;
  // Counts the open paragraphs rather than using a flag, because a paragraph can hold a frame with
  // paragraphs of its own. Text outside them, such as indentation between elements, is ignored.
  int paragraphs = 0;
  pugi::xml_node title;
  size_t title_from = 0;
  const auto enter = [&](const pugi::xml_node& n) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
      if (paragraphs > 0) markup_text(w, n.value(), true);
      return false;
    }
    if (n.type() != pugi::node_element) return false;
    const std::string_view name = doc_xml_local(n);
    const std::string_view cls = doc_xml_attr(n, "class");
    // This also skips the notes below a page. When odp_read passes the notes element as root they
    // are read, because the walk never calls enter for the root.
    if (name == "notes" || name == "page-thumbnail" || name == "title" || name == "desc" || cls == "page-number" ||
        cls == "date-time" || cls == "page") {
      return false;
    }
    // While one title element is open, another inside it can't move the start.
    if (cls == "title" && s.title.empty() && !title) {
      title = n;
      markup_break(w, 1);
      title_from = w.out.text.size();
    }
    if (name == "p" || name == "h") {
      markup_break(w, 1);
      ++paragraphs;
    } else if (name == "s") {
      // The count stays 1 when the attribute is missing or unreadable. The clamp turns "0" into
      // one blank and "999999" into 1024, so a tiny file can't ask for huge text.
      int count = 1;
      const std::string_view c = doc_xml_attr(n, "c");
      std::from_chars(c.data(), c.data() + c.size(), count);
      if (paragraphs > 0) markup_text(w, std::string(static_cast<size_t>(std::clamp(count, 1, 1024)), ' '), false);
      return false;
    } else if (name == "tab") {
      if (paragraphs > 0) markup_text(w, "\t", false);
      return false;
    } else if (name == "line-break") {
      if (paragraphs > 0) markup_line_feed(w);
      return false;
    } else if (name == "table") {
      markup_table_begin(w);
    } else if (name == "table-row") {
      // Covered cells, hidden under a merged one, are added as cells too, which keeps the columns
      // lined up.
      markup_row_begin(w);
    } else if (name == "table-cell" || name == "covered-table-cell") {
      return deck_cell(deck, w);
    }
    return true;
  };
  const auto leave = [&](const pugi::xml_node& n) {
    if (n.type() != pugi::node_element) return;
    const std::string_view name = doc_xml_local(n);
    if (name == "p" || name == "h") {
      --paragraphs;
      if (w.in_cell) markup_text(w, " ", false);
      markup_break(w, 1);
    } else if (name == "table") {
      markup_table_end(w);
    } else if (name == "table-cell" || name == "covered-table-cell") {
      markup_cell_end(w);
    }
    if (n == title) {
      // The min keeps substr from throwing should the text have become shorter than the recorded
      // start.
      s.title = doc_one_line(std::string_view(w.out.text).substr(std::min(title_from, w.out.text.size())));
      title = pugi::xml_node();
    }
  };
  if (!xml_walk(root, enter, leave)) deck.depth_cut = true;
}

}  // namespace

void pptx_read(Document& doc, std::string_view bytes) {
  DocPackage pkg;
  if (!doc_package_open(pkg, bytes)) {
    doc.error = kPptxNotZip;
    return;
  }
  const std::string part = doc_package_main_part(pkg, "ppt/presentation.xml");
  std::string xml_bytes;
  pugi::xml_document xml;
  if (part.empty() || !doc_package_read(pkg, part, xml_bytes) || !doc_xml_load(xml, xml_bytes) ||
      doc_xml_local(xml.document_element()) != "presentation") {
    doc.error = kPptxNotDeck;
    return;
  }
  const std::vector<DocRel> rels = doc_package_rels(pkg, part);
  // The keys are views into the strings of rels, so rels must outlive the map and stay unchanged.
  // For a repeated id the first relationship wins.
  std::map<std::string_view, const DocRel*> by_id;
  for (const DocRel& r : rels) by_id.emplace(r.id, &r);
  Deck deck;
  int number = 0;
  for (const pugi::xml_node& id : doc_xml_child(xml.document_element(), "sldIdLst").children()) {
    if (doc_xml_local(id) != "sldId") continue;
    // Counted before the slide is read, so a slide that fails still uses up its number and the
    // labels match the show order.
    ++number;
    const auto rel = by_id.find(doc_xml_rel_id(id));
    SlideText body, notes;
    if (rel == by_id.end() || rel->second->kind != "slide" ||
        !pptx_part(pkg, deck, rel->second->target, false, body)) {
      deck.part_failed = true;
      continue;
    }
    for (const DocRel& r : doc_package_rels(pkg, rel->second->target)) {
      if (r.kind == "notesSlide") {
        // The result is ignored on purpose of the flow: a slide whose notes can't be read is still
        // added, without setting part_failed.
        pptx_part(pkg, deck, r.target, true, notes);
        break;
      }
    }
    if (!deck_add_slide(doc, deck, number, body, notes)) break;
  }
  deck_notes(doc, deck);
}

void odp_read(Document& doc, std::string_view bytes) {
  DocPackage pkg;
  if (!doc_package_open(pkg, bytes)) {
    doc.error = kOdpNotZip;
    return;
  }
  std::string xml_bytes;
  pugi::xml_document xml;
  if (!doc_package_read(pkg, "content.xml", xml_bytes) || !doc_xml_load(xml, xml_bytes)) {
    doc.error = kOdpNotDeck;
    return;
  }
  // The whole deck is in this one part, so its raw bytes are freed before the slides are built.
  xml_bytes = std::string();
  const pugi::xml_node presentation = doc_xml_child(doc_xml_child(xml.document_element(), "body"), "presentation");
  if (!presentation) {
    doc.error = kOdpNotDeck;
    return;
  }
  Deck deck;
  int number = 0;
  for (const pugi::xml_node& page : presentation.children()) {
    if (doc_xml_local(page) != "page") continue;
    ++number;
    SlideText body, notes;
    odp_text(deck, body, page);
    if (const pugi::xml_node n = doc_xml_child(page, "notes")) odp_text(deck, notes, n);
    if (!deck_add_slide(doc, deck, number, body, notes)) break;
  }
  deck_notes(doc, deck);
}
