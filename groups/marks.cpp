/*
 * Stores the marks made on documents as "docmarks" records and reads them back in reading order:
 * by page, then by the top of the highest rectangle, then by creation time. A mark is tied to its
 * document by a key hashed from the file's name and size, which callers pass both when adding and
 * when reading. Reading goes through a full scan of the store or through a cache that follows the
 * store's journal and patches its list; both end in the same sort, so they agree on the order. The
 * Markdown export relies on that order for its page headings.
 */
#include "groups/marks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <set>

#include "core/text.h"
#include "core/timeid.h"
#include "docs/diff.h"

namespace {

// Both numbers shape the document keys saved in the records; with other values, marks already
// stored would no longer be found.
constexpr uint64_t kHashStart = 0x14650fb0739d0383ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr size_t kMaxQuoteBytes = 2000;
// The last index of marks_palette(), so it has to change together with that list.
constexpr int kLastColor = 4;
// The top of a mark without rectangles: below every page position.
constexpr float kNoRectTop = 2.0f;

// In 0..1 at four decimals; not-a-number counts as 0. The value written is
// the decimal one (0.1235, not the float's 0.12349999...), which reads back
// as the same float.
double round_fraction(float v) {
  // Written as a negation because every comparison with not-a-number is false, so v <= 0 would let
  // it through.
  if (!(v > 0)) return 0;
  // The cap comes before the scaling, so infinity ends as 1. 0.12346 scales to 1234.6, rounds to
  // 1235 and gives 0.1235.
  const float scaled = std::round(std::min(v, 1.0f) * 10000.0f);
  return static_cast<double>(scaled) / 10000.0;
}

// A JSON number in single precision; one beyond its range is an infinity
// (a plain cast of it would be undefined).
float to_float(const json& v) {
  const double d = v.get<double>();
  if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

float top_of(const std::vector<MarkRect>& rects) {
  float top = kNoRectTop;
  bool any = false;
  for (const MarkRect& r : rects) {
    // A not-a-number top would make key_before inconsistent, which the sort doesn't allow.
    if (std::isnan(r.y0)) continue;
    // The first usable rectangle replaces the start value instead of being compared with it;
    // otherwise a stored top above 2 would come out as 2.
    top = any ? std::min(top, r.y0) : r.y0;
    any = true;
  }
  return top;
}

// What the order compares, read once per mark.
struct OrderKey {
  int64_t page;
  float top;
  int64_t created;
};

OrderKey order_key(const json& mark) {
  return {json_get_int(mark, "page", 0), top_of(marks_rects_of(mark)), json_get_int64(mark, "created", 0)};
}

bool key_before(const OrderKey& a, const OrderKey& b) {
  if (a.page != b.page) return a.page < b.page;
  if (a.top != b.top) return a.top < b.top;
  return a.created < b.created;
}

// Sorts indices against keys read once, since reading a key walks the mark's JSON. Marks with
// equal keys keep their incoming order, which marks_for_doc_cached depends on.
void sort_marks(std::vector<json>& marks) {
  std::vector<OrderKey> keys;
  keys.reserve(marks.size());
  for (const json& m : marks) keys.push_back(order_key(m));
  std::vector<size_t> order(marks.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key_before(keys[a], keys[b]); });
  std::vector<json> sorted;
  sorted.reserve(marks.size());
  // Each index occurs once in the order, so no mark is moved from twice.
  for (size_t i : order) sorted.push_back(std::move(marks[i]));
  marks = std::move(sorted);
}

}  // namespace

uint64_t marks_hash64(std::string_view bytes) {
  uint64_t h = kHashStart;
  for (const char c : bytes) {
    // The cast keeps bytes from 0x80 up from being sign-extended, which would flip the upper bits
    // of the hash where char is signed.
    h ^= static_cast<unsigned char>(c);
    h *= kFnvPrime;
  }
  return h;
}

// The folder doesn't count: "/docs/Open.pdf" with 1000 bytes hashes "open.pdf|1000", so a moved
// file keeps its marks, while one whose size changes gets another key. The result is "d" and 16
// hex digits.
std::string marks_doc_key(std::string_view path, uint64_t size) {
  const size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::string text = text_lower(name) + "|" + std::to_string(size);
  char buf[20];
  std::snprintf(buf, sizeof buf, "d%016llx", static_cast<unsigned long long>(marks_hash64(text)));
  return buf;
}

const std::vector<PaletteColor>& marks_palette() {
  static const std::vector<PaletteColor> palette = {
      {"Yellow", 0xFFD54F}, {"Green", 0x81C784}, {"Blue", 0x64B5F6}, {"Pink", 0xF48FB1}, {"Orange", 0xFFB74D}};
  return palette;
}

// An index out of range takes the nearest end: -1 gives Yellow, 9 gives Orange.
const PaletteColor& marks_palette_at(int64_t index) {
  return marks_palette()[static_cast<size_t>(std::clamp<int64_t>(index, 0, kLastColor))];
}

json marks_add(Store& s, std::string_view doc_key, std::string_view doc_name, int page,
               const std::vector<MarkRect>& rects, std::string_view quote, std::string_view note, int color) {
  json stored_rects = json::array();
  for (const MarkRect& r : rects) {
    const double ax = round_fraction(r.x0), bx = round_fraction(r.x1);
    const double ay = round_fraction(r.y0), by = round_fraction(r.y1);
    // The corners may come in any order, as from a drag upwards; x values 0.8 and 0.2 are stored
    // as 0.2 and 0.8. top_of reads only the first y, so the smaller has to come first.
    stored_rects.push_back(json::array({std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)}));
  }
  json record = json::object();
  record["doc"] = std::string(doc_key);
  record["doc_name"] = std::string(doc_name);
  record["page"] = std::max(page, 0);
  record["rects"] = std::move(stored_rects);
  // Trimmed before the cut, so outer blanks don't use up the byte limit. The note is stored at
  // full length.
  record["quote"] = utf8_truncate(text_trim_view(quote), kMaxQuoteBytes);
  record["note"] = std::string(note);
  record["color"] = std::clamp(color, 0, kLastColor);
  record["created"] = time_now_ms();
  return store_put(s, "docmarks", record);
}

std::vector<MarkRect> marks_rects_of(const json& mark) {
  std::vector<MarkRect> out;
  const json* rects = json_find_member(mark, "rects");
  if (!rects || !rects->is_array()) return out;
  for (const json& r : *rects) {
    // A malformed rectangle is skipped and the others are kept. The number test has to come before
    // to_float, whose get would throw on another type.
    if (!r.is_array() || r.size() != 4) continue;
    if (!std::all_of(r.begin(), r.end(), [](const json& v) { return v.is_number(); })) continue;
    out.push_back({to_float(r[0]), to_float(r[1]), to_float(r[2]), to_float(r[3])});
  }
  return out;
}

bool marks_before(const json& a, const json& b) { return key_before(order_key(a), order_key(b)); }

std::vector<json> marks_for_doc(const Store& s, std::string_view doc_key) {
  std::vector<json> marks;
  store_for_each_live(s, "docmarks", [&](const json& r) {
    const json* doc = json_find_member(r, "doc");
    if (doc && doc->is_string() && doc->get_ref<const std::string&>() == doc_key) marks.push_back(r);
  });
  sort_marks(marks);
  return marks;
}

// The returned reference points into the cache, so its contents can change with the next call on
// the same cache.
const std::vector<json>& marks_for_doc_cached(MarksCache& cache, const Store& s, std::string_view doc_key) {
  // The changed marks, when the journal reaches back to the cursor.
  std::set<std::string, std::less<>> changed;
  const bool followed = store_follow(s, cache.cursor, [&](const std::string& collection, std::string_view id) {
    if (collection == "docmarks") changed.emplace(id);
  });
  // A full read is needed when the journal can't tell all changes, on first use, and when the
  // cache holds another document's marks.
  if (!followed || !cache.built || cache.doc_key != doc_key) {
    cache.marks = marks_for_doc(s, doc_key);
    cache.doc_key = std::string(doc_key);
    cache.built = true;
    return cache.marks;
  }
  if (changed.empty()) return cache.marks;
  // Only marks of this document, before or after the change, matter: they
  // are taken out and put back as they are now, in the order a full read
  // gives (id order, then marks_before).
  bool touched = false;
  // Every changed mark is taken out first, so an edited one isn't listed twice and a deleted one,
  // or one now under another document, disappears.
  std::erase_if(cache.marks, [&](const json& m) {
    const bool hit = changed.count(json_get_string(m, "id")) > 0;
    touched = touched || hit;
    return hit;
  });
  for (const std::string& id : changed) {
    const json* r = store_get(s, "docmarks", id);
    if (!r || !r->is_object() || json_get_bool(*r, "deleted", false)) continue;
    const json* doc = json_find_member(*r, "doc");
    if (!doc || !doc->is_string() || doc->get_ref<const std::string&>() != doc_key) continue;
    cache.marks.push_back(*r);
    touched = true;
  }
  if (touched) {
    // Sorting by id first settles ties: sort_marks is stable, so marks with equal keys stay in id
    // order.
    std::sort(cache.marks.begin(), cache.marks.end(),
              [](const json& a, const json& b) { return json_get_string(a, "id") < json_get_string(b, "id"); });
    sort_marks(cache.marks);
  }
  return cache.marks;
}

// Expects marks sorted by page, since a heading is written whenever the page differs from the
// previous mark's; an unsorted list would repeat headings.
std::string marks_export_markdown(const std::vector<json>& marks, std::string_view doc_name,
                                  const std::vector<std::string>& page_labels) {
  std::string out = "# Notes on " + std::string(doc_name) + "\n";
  bool headed = false;
  int heading_page = 0;
  for (const json& mark : marks) {
    const int page = json_get_int(mark, "page", 0);
    // The flag is needed because heading_page starts at 0, which is also the first page's number.
    if (!headed || page != heading_page) {
      headed = true;
      heading_page = page;
      // Pages count from 0, so page 0 without a label becomes "Page 1". The sign is tested before
      // the cast, which would turn a negative page into a huge index.
      const bool labelled = page >= 0 && static_cast<size_t>(page) < page_labels.size() &&
                            !page_labels[static_cast<size_t>(page)].empty();
      out += "\n## " + (labelled ? page_labels[static_cast<size_t>(page)] : "Page " + std::to_string(page + 1)) + "\n";
    }
    const std::string quote = text_trim(json_get_string(mark, "quote"));
    const std::string note = text_trim(json_get_string(mark, "note"));
    const std::string author = json_get_string(mark, "author");
    if (!quote.empty()) {
      out += "\n";
      // Every line of the quote needs its own marker to stay inside the block quote.
      for (const std::string& piece : text_split_at_newlines(quote)) out += "> " + piece + "\n";
    }
    if (!note.empty()) {
      // The blank line before an entry comes from whichever part is written first; after a quote
      // it is already there.
      if (quote.empty()) out += "\n";
      out += note;
      if (!author.empty()) out += " (" + author + ")";
      out += "\n";
    } else if (!quote.empty() && !author.empty()) {
      out += "(" + author + ")\n";
    }
  }
  return out;
}
