#include "docs/epub.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "core/text.h"
#include "docs/html.h"
#include "docs/package.h"

namespace {

constexpr const char* kUnreadable = "This EPUB book couldn't be read.";
// Contents entries kept at most.
constexpr size_t kTocCap = 10000;
// Entries read one by one times the entries of the archive: each such read
// opens the archive again, so a book that can't be read whole (past the zip
// caps) and has very many parts stops here (about ten seconds of reading)
// instead of taking minutes.
constexpr size_t kScanBudget = size_t{2} << 20;

struct ManifestItem {
  std::string href;   // as written
  std::string entry;  // resolved entry name; empty when it points outside
  std::string media_type;
  std::string properties;
};

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

bool has_token(std::string_view list, std::string_view token) {
  size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && (list[at] == ' ' || list[at] == '\t' || list[at] == '\n' || list[at] == '\r')) ++at;
    size_t end = at;
    while (end < list.size() && list[end] != ' ' && list[end] != '\t' && list[end] != '\n' && list[end] != '\r') ++end;
    if (end > at && list.substr(at, end - at) == token) return true;
    at = end;
  }
  return false;
}

// White space runs made one blank, trimmed; valid UTF-8.
std::string one_line(std::string_view s) {
  std::string out;
  bool blank = false;
  for (const char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return utf8_sanitize(out);
}

// All text below the node, walked without recursion.
std::string node_text(const pugi::xml_node& root) {
  std::string out;
  pugi::xml_node n = root.first_child();
  while (n && n != root) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != root && !n.next_sibling()) n = n.parent();
    if (n && n != root) n = n.next_sibling();
  }
  return one_line(out);
}

struct Book {
  DocPackage pkg;
  // The whole archive read at once when it fits the zip caps, so that a book
  // of many parts opens the archive once, not once a part.
  std::vector<ZipEntry> loaded;
  std::unordered_map<std::string, size_t> loaded_at;  // lower-cased name -> index in loaded
  bool whole = false;
  std::string opf;  // entry name of the package file
  std::unordered_map<std::string, ManifestItem> manifest;
  std::vector<ManifestItem> spine;  // entry "" for a reference that points nowhere
  std::unordered_map<std::string, int> page_of;  // lower-cased entry name -> first page showing it
  std::string ncx_id;
  size_t scanned = 0;
  bool depth_cut = false;
};

bool read_entry(Book& b, std::string_view name, std::string& out) {
  out.clear();
  if (name.empty()) return false;
  if (b.whole) {
    const auto it = b.loaded_at.find(lower_ascii(name));
    if (it == b.loaded_at.end()) return false;
    out = b.loaded[it->second].second;
    return true;
  }
  b.scanned += b.pkg.names.size();
  if (b.scanned > kScanBudget) {
    b.pkg.failed = true;
    return false;
  }
  return doc_package_read(b.pkg, name, out);
}

// The package file's name from META-INF/container.xml, else the first ".opf"
// entry.
std::string find_opf(Book& b) {
  std::string bytes;
  pugi::xml_document xml;
  if (read_entry(b, "META-INF/container.xml", bytes) && doc_xml_load(xml, bytes)) {
    std::string found;
    doc_xml_walk(
        xml, [&](const pugi::xml_node& n, int) {
          if (found.empty() && doc_xml_local(n) == "rootfile") found = doc_package_resolve("", doc_xml_attr(n, "full-path"));
          return found.empty();
        },
        [](const pugi::xml_node&) {}, &b.depth_cut);
    if (!found.empty()) return found;
  }
  for (const std::string& n : b.pkg.names) {
    if (n.size() > 4 && lower_ascii(n.substr(n.size() - 4)) == ".opf") return n;
  }
  return {};
}

// Title, author, manifest and spine of the package file; false without a spine.
bool read_package(Book& b, Document& doc) {
  std::string bytes;
  pugi::xml_document xml;
  if (!read_entry(b, b.opf, bytes) || !doc_xml_load(xml, bytes)) return false;
  const pugi::xml_node package = doc_xml_child(xml, "package");
  if (!package) return false;
  if (const pugi::xml_node meta = doc_xml_child(package, "metadata")) {
    for (const pugi::xml_node& c : meta.children()) {
      const std::string_view local = doc_xml_local(c);
      const char* key = local == "title" ? "title" : local == "creator" ? "author" : nullptr;
      if (!key || doc.info.contains(key)) continue;
      std::string text = node_text(c);
      if (!text.empty()) doc.info[key] = std::move(text);
    }
  }
  if (const pugi::xml_node manifest = doc_xml_child(package, "manifest")) {
    for (const pugi::xml_node& c : manifest.children()) {
      if (doc_xml_local(c) != "item") continue;
      ManifestItem item;
      item.href = doc_xml_attr(c, "href");
      item.entry = doc_package_resolve(b.opf, item.href);
      item.media_type = lower_ascii(doc_xml_attr(c, "media-type"));
      item.properties = doc_xml_attr(c, "properties");
      b.manifest.emplace(std::string(doc_xml_attr(c, "id")), std::move(item));
    }
  }
  const pugi::xml_node spine = doc_xml_child(package, "spine");
  if (!spine) return false;
  b.ncx_id = doc_xml_attr(spine, "toc");
  for (const pugi::xml_node& c : spine.children()) {
    if (doc_xml_local(c) != "itemref") continue;
    const auto it = b.manifest.find(std::string(doc_xml_attr(c, "idref")));
    b.spine.push_back(it == b.manifest.end() ? ManifestItem() : it->second);
  }
  return !b.spine.empty();
}

std::string file_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Trailing blanks and leading line feeds of a page's text dropped.
void trim_page(std::string& s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t')) s.pop_back();
  size_t lead = 0;
  while (lead < s.size() && s[lead] == '\n') ++lead;
  s.erase(0, lead);
}

// The note that names the spine items left out for pointing outside the book.
void note_outside(Document& doc, const std::vector<std::string>& hrefs) {
  if (hrefs.empty()) return;
  constexpr size_t kNamed = 10;
  std::string names;
  for (size_t i = 0; i < hrefs.size() && i < kNamed; ++i) {
    if (i > 0) names += ", ";
    names += utf8_truncate(one_line(hrefs[i]), 200);
  }
  if (hrefs.size() > kNamed) names += " and " + std::to_string(hrefs.size() - kNamed) + " more";
  doc.notes.push_back(hrefs.size() == 1 ? "A part of the book that points outside it was left out: " + names + "."
                                        : "Parts of the book that point outside it were left out: " + names + ".");
}

// One page per spine item; an item that points outside the book gives none.
// A picture's name is its resolved entry; one that points outside the archive
// keeps its reference as written, so it shows as missing from the book.
void read_pages(Book& b, Document& doc) {
  bool cut_text = false;
  std::vector<std::string> outside;
  for (size_t i = 0; i < b.spine.size(); ++i) {
    if (doc.pages.size() >= kDocPageCap) {
      doc_note_pages_cut(doc);
      break;
    }
    const std::string& entry = b.spine[i].entry;
    const std::string& media_type = b.spine[i].media_type;
    if (entry.empty() && !b.spine[i].href.empty()) {
      outside.push_back(b.spine[i].href);
      continue;
    }
    DocPage page;
    page.label = "Page " + std::to_string(doc.pages.size() + 1);
    if (!entry.empty()) b.page_of.emplace(lower_ascii(entry), static_cast<int>(doc.pages.size()));
    std::string bytes;
    if (!read_entry(b, entry, bytes)) {
      doc_note_part_failed(doc);
      doc.pages.push_back(std::move(page));
      continue;
    }
    if (media_type.starts_with("image/") && media_type != "image/svg+xml") {
      page.text = "[Picture: " + one_line(file_name(entry)) + "]";
      page.pictures.push_back(utf8_sanitize(entry));
    } else {
      std::vector<std::string>& pictures = page.pictures;
      const MarkupText m = html_read_text(bytes, [&](std::string_view src, std::string_view alt) {
        std::string target = doc_package_resolve(entry, src);
        if (target.empty()) {
          const size_t cut = src.find_first_of("#?");
          target = std::string(src.substr(0, cut));
        }
        std::string name = one_line(alt.empty() ? file_name(target) : alt);
        if (!target.empty() && !name.empty()) pictures.push_back(utf8_sanitize(target));
        return target.empty() ? std::string() : name;
      });
      page.text = m.text;
      trim_page(page.text);
      cut_text = cut_text || m.cut;
      if (m.nesting_cut) html_note_nesting_cut(doc);
    }
    doc.pages.push_back(std::move(page));
  }
  if (cut_text) doc.notes.push_back("The text was cut at 64 MB; the rest of the file isn't shown.");
  note_outside(doc, outside);
}

void add_toc(Book& b, Document& doc, std::string_view from, std::string_view href, int level, std::string title) {
  if (doc.toc.size() >= kTocCap || title.empty()) return;
  const std::string target = doc_package_resolve(from, href);
  const auto it = b.page_of.find(lower_ascii(target));
  if (target.empty() || it == b.page_of.end()) return;
  TocEntry t;
  t.level = level;
  t.title = std::move(title);
  t.page = it->second;
  doc.toc.push_back(std::move(t));
}

// EPUB 3: <nav epub:type="toc"> with <ol><li><a href> lists, a nested list one
// level deeper.
void read_nav(Book& b, Document& doc, const std::string& entry) {
  std::string bytes;
  pugi::xml_document xml;
  if (!read_entry(b, entry, bytes) || !doc_xml_load(xml, bytes)) return;
  int in_nav = 0;  // depth of the toc <nav>, 0 outside it
  int lists = 0;   // open <ol> inside it
  bool done = false;
  doc_xml_walk(
      xml,
      [&](const pugi::xml_node& n, int depth) {
        if (done) return false;
        const std::string_view local = doc_xml_local(n);
        if (!in_nav) {
          if (local == "nav" && has_token(doc_xml_attr(n, "type"), "toc")) in_nav = depth;
          return true;
        }
        if (local == "ol" || local == "ul") {
          ++lists;
        } else if (local == "a" && lists > 0) {
          add_toc(b, doc, entry, doc_xml_attr(n, "href"), lists, node_text(n));
          return false;
        }
        return true;
      },
      [&](const pugi::xml_node& n) {
        if (!in_nav) return;
        const std::string_view local = doc_xml_local(n);
        if (local == "ol" || local == "ul") --lists;
        if (local == "nav" && lists == 0) done = true;
      },
      &b.depth_cut);
}

// EPUB 2: the NCX navMap of navPoints, a nested navPoint one level deeper.
void read_ncx(Book& b, Document& doc, const std::string& entry) {
  std::string bytes;
  pugi::xml_document xml;
  if (!read_entry(b, entry, bytes) || !doc_xml_load(xml, bytes)) return;
  int points = 0;
  doc_xml_walk(
      xml,
      [&](const pugi::xml_node& n, int) {
        const std::string_view local = doc_xml_local(n);
        if (local != "navPoint") return local == "ncx" || local == "navMap";
        ++points;
        const pugi::xml_node label = doc_xml_child(n, "navLabel");
        add_toc(b, doc, entry, doc_xml_attr(doc_xml_child(n, "content"), "src"), points, node_text(doc_xml_child(label, "text")));
        return true;
      },
      [&](const pugi::xml_node& n) {
        if (doc_xml_local(n) == "navPoint") --points;
      },
      &b.depth_cut);
}

void read_contents(Book& b, Document& doc) {
  for (const auto& [id, item] : b.manifest) {
    if (has_token(item.properties, "nav")) {
      read_nav(b, doc, item.entry);
      break;
    }
  }
  if (!doc.toc.empty()) return;
  std::string ncx;
  const auto it = b.manifest.find(b.ncx_id);
  if (it != b.manifest.end()) ncx = it->second.entry;
  for (const auto& [id, item] : b.manifest) {
    if (!ncx.empty()) break;
    if (item.media_type == "application/x-dtbncx+xml") ncx = item.entry;
  }
  if (!ncx.empty()) read_ncx(b, doc, ncx);
}

}  // namespace

void epub_read(Document& doc, std::string_view bytes) {
  Book b;
  if (!doc_package_open(b.pkg, bytes)) {
    doc.error = kUnreadable;
    return;
  }
  b.whole = zip_read_all(bytes, b.loaded);
  for (size_t i = 0; i < b.loaded.size(); ++i) b.loaded_at.emplace(lower_ascii(b.loaded[i].first), i);
  b.opf = find_opf(b);
  if (b.opf.empty() || !read_package(b, doc)) {
    doc.info.erase("title");
    doc.info.erase("author");
    doc.error = kUnreadable;
    return;
  }
  read_pages(b, doc);
  if (doc.pages.empty()) {  // every item points outside the book
    doc.info.erase("title");
    doc.info.erase("author");
    doc.error = kUnreadable;
    return;
  }
  read_contents(b, doc);
  if (b.depth_cut) doc_note_depth_cut(doc);
  if (b.pkg.failed) doc_note_part_failed(doc);
}
