#include "core/store.h"

#include "core/store_doc.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/files.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// What a load puts into the store, built aside so that a failure leaves the
// store as it was.
struct LoadedContent {
  std::map<std::string, StoreCollection, std::less<>> collections;
  std::set<std::string, std::less<>> dirty;
  int64_t sync_cursor = 0;
  StoreLoadDrops drops;
};

// "dirty" and "sync_cursor"; a "collections" member here is counted when it
// is no object (an object is read by the caller).
void read_head(const json& document, LoadedContent& out) {
  out.sync_cursor = json_get_int64(document, "sync_cursor", 0);
  if (!document.is_object()) return;
  auto dirty = document.find("dirty");
  if (dirty != document.end()) {
    if (!dirty->is_array()) {
      ++out.drops.bad_dirty;
    } else {
      for (const json& key : *dirty) {
        if (key.is_string()) {
          out.dirty.insert(key.get<std::string>());
        } else {
          ++out.drops.bad_dirty;
        }
      }
    }
  }
  auto cols = document.find("collections");
  if (cols != document.end() && !cols->is_object()) ++out.drops.bad_collections;
}

// Puts a record under its id; of two versions of one id the newer stays.
void place_record(StoreCollection& coll, std::string&& id, json&& value, SharedText&& written,
                  StoreLoadDrops& drops) {
  auto [it, fresh] = coll.try_emplace(std::move(id));
  if (!fresh) {
    ++drops.duplicates;
    if (!record_is_newer(value, it->second)) return;
  }
  it->second = std::move(value);
  it->second.written = std::move(written);
}

// Reads a whole parsed document, moving the records out of it.
void read_document(json& document, LoadedContent& out) {
  read_head(document, out);
  if (!document.is_object()) return;
  auto cols = document.find("collections");
  if (cols == document.end() || !cols->is_object()) return;
  for (auto it = cols->begin(); it != cols->end(); ++it) {
    if (!it.value().is_array()) {
      ++out.drops.bad_collections;
      continue;
    }
    StoreCollection& coll = out.collections[it.key()];
    for (json& element : it.value()) {
      std::string id = json_get_string(element, "id");
      if (id.empty()) {
        ++(element.is_object() ? out.drops.without_id : out.drops.not_objects);
        continue;
      }
      SharedText written(json_dump(element, -1));
      place_record(coll, std::move(id), std::move(element), std::move(written), out.drops);
    }
  }
}

void commit(Store& s, LoadedContent& content) noexcept {
  s.collections.swap(content.collections);
  s.dirty.swap(content.dirty);
  s.sync_cursor = content.sync_cursor;
  s.changed = false;
  s.generation = store_next_generation();
  s.epoch = s.generation;
  s.journal.clear();
  s.journal_base = 0;
}

// ---- The fast read of a document file.
// One scan finds where each record of each collection array starts and ends;
// workers parse the records and write their compact texts; the records then
// go into the maps in document order. Whatever the scan doesn't expect makes
// the caller parse the whole text instead, so odd documents load exactly as a
// whole parse would have them.

constexpr size_t kNone = std::string_view::npos;

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

size_t skip_space(std::string_view t, size_t i) {
  while (i < t.size() && is_space(t[i])) ++i;
  return i;
}

// Just past the closing quote of the text that opens at i: the first quote
// after an even number of backslashes.
size_t text_end(std::string_view t, size_t i) {
  const char* p = t.data();
  const size_t n = t.size();
  for (++i; i < n; ++i) {
    const void* q = std::memchr(p + i, '"', n - i);
    if (!q) return kNone;
    i = static_cast<size_t>(static_cast<const char*>(q) - p);
    size_t slashes = 0;
    while (slashes < i && p[i - 1 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 0) return i + 1;
  }
  return kNone;
}

// Just past the value that starts at i. Brackets are only counted, not
// matched: the parse of the value finds any other fault.
size_t value_end(std::string_view t, size_t i) {
  const char* p = t.data();
  const size_t n = t.size();
  if (i >= n) return kNone;
  if (p[i] == '"') return text_end(t, i);
  if (p[i] == '{' || p[i] == '[') {
    size_t depth = 0;
    for (; i < n; ++i) {
      const char c = p[i];
      if (c == '"') {
        i = text_end(t, i);
        if (i == kNone) return kNone;
        --i;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    return kNone;
  }
  size_t j = i;
  while (j < n && !is_space(p[j]) && p[j] != ',' && p[j] != ']' && p[j] != '}') ++j;
  return j == i ? kNone : j;
}

struct Span {
  size_t begin, end;
};

struct CollectionSpans {
  std::string name;
  size_t first, last;  // its records in DocumentOutline::records
};

struct ParsedRecord {
  std::string id;  // empty: not stored
  bool not_object = false;  // with no id: the element is no object
  json value;
  SharedText written;
};

// The records found so far, in blocks that never move, so that workers parse
// the ones already found while the scan goes on. Only the scanning thread
// adds; `count` publishes what it added.
struct RecordBlocks {
  static constexpr size_t kBlock = 4096;
  struct Block {
    Span spans[kBlock];
    ParsedRecord parsed[kBlock];
  };
  // A text of n bytes holds at most n / 2 + 1 array elements.
  explicit RecordBlocks(size_t text_size)
      : max_blocks((text_size / 2 + 1) / kBlock + 2), blocks(new std::unique_ptr<Block>[max_blocks]) {}

  size_t size() const { return count.load(std::memory_order_acquire); }
  bool push(Span span) {
    const size_t k = count.load(std::memory_order_relaxed);
    if (k / kBlock >= max_blocks) return false;
    if (k % kBlock == 0) blocks[k / kBlock] = std::make_unique<Block>();
    blocks[k / kBlock]->spans[k % kBlock] = span;
    count.store(k + 1, std::memory_order_release);
    return true;
  }
  const Span& span(size_t k) const { return blocks[k / kBlock]->spans[k % kBlock]; }
  ParsedRecord& parsed(size_t k) { return blocks[k / kBlock]->parsed[k % kBlock]; }

  size_t max_blocks;
  std::unique_ptr<std::unique_ptr<Block>[]> blocks;
  std::atomic<size_t> count{0};
};

// What the scan finds. The members beside the records are few and small:
// the scan parses them as it passes, so that once it has passed a part of the
// text only the records in it are read again.
struct DocumentOutline {
  json head = json::object();  // the top-level members but "collections"
  int64_t other_values = 0;    // collection values that are no arrays
  std::vector<CollectionSpans> collections;
  RecordBlocks* records;
};

// The key of a member (a text that starts at i), decoded; false when it is
// no valid text.
bool read_key(std::string_view t, size_t& i, std::string& key) {
  if (i >= t.size() || t[i] != '"') return false;
  const size_t end = text_end(t, i);
  if (end == kNone) return false;
  json parsed = json_parse_safe(t.substr(i, end - i), 1);
  if (!parsed.is_string()) return false;
  key = std::move(parsed.get_ref<std::string&>());
  i = skip_space(t, end);
  if (i >= t.size() || t[i] != ':') return false;
  i = skip_space(t, i + 1);
  return true;
}

// After a member or element: true with i past the separator, or at the
// closing bracket with `closed` set.
bool next_item(std::string_view t, size_t& i, char close, bool& closed) {
  i = skip_space(t, i);
  if (i >= t.size()) return false;
  if (t[i] == ',') {
    i = skip_space(t, i + 1);
    return true;
  }
  if (t[i] != close) return false;
  ++i;
  closed = true;
  return true;
}

// The "collections" object that opens at i.
bool outline_collections(std::string_view t, size_t& i, DocumentOutline& out) {
  std::set<std::string, std::less<>> names;
  i = skip_space(t, i + 1);
  if (i < t.size() && t[i] == '}') {
    ++i;
    return true;
  }
  for (bool closed = false; !closed;) {
    std::string name;
    if (!read_key(t, i, name)) return false;
    if (!names.insert(name).second) return false;  // a repeated name replaces the earlier value
    if (i < t.size() && t[i] == '[') {
      CollectionSpans coll{std::move(name), out.records->size(), out.records->size()};
      i = skip_space(t, i + 1);
      if (i < t.size() && t[i] == ']') {
        ++i;
      } else {
        for (bool done = false; !done;) {
          const size_t end = value_end(t, i);
          if (end == kNone) return false;
          if (!out.records->push({i, end})) return false;
          i = end;
          if (!next_item(t, i, ']', done)) return false;
        }
      }
      coll.last = out.records->size();
      out.collections.push_back(std::move(coll));
    } else {
      const size_t end = value_end(t, i);
      if (end == kNone) return false;
      if (json_parse_safe(t.substr(i, end - i), 200 - 2).is_discarded()) return false;
      ++out.other_values;
      i = end;
    }
    if (!next_item(t, i, '}', closed)) return false;
  }
  return true;
}

bool outline_document(std::string_view t, DocumentOutline& out) {
  size_t i = skip_space(t, 0);
  if (i >= t.size() || t[i] != '{') return false;
  i = skip_space(t, i + 1);
  bool closed = i < t.size() && t[i] == '}';
  if (closed) ++i;
  bool seen_collections = false;
  while (!closed) {
    std::string key;
    if (!read_key(t, i, key)) return false;
    if (key == "collections") {
      if (seen_collections) return false;
      seen_collections = true;
      if (i < t.size() && t[i] == '{') {
        if (!outline_collections(t, i, out)) return false;
        if (!next_item(t, i, '}', closed)) return false;
        continue;
      }
    }
    const size_t end = value_end(t, i);
    if (end == kNone) return false;
    json value = json_parse_safe(t.substr(i, end - i), 200 - 1);
    if (value.is_discarded()) return false;
    out.head[key] = std::move(value);
    i = end;
    if (!next_item(t, i, '}', closed)) return false;
  }
  return skip_space(t, i) == t.size();
}

// Reports the share of the work done, rising, at most once per thousandth.
struct LoadProgress {
  explicit LoadProgress(const StoreLoadProgress* r) : report(r) {}
  const StoreLoadProgress* report;
  std::mutex mutex;
  int last = -1;

  void set(double fraction) {
    if (!*report) return;
    const int permille = static_cast<int>(fraction * 1000);
    std::lock_guard<std::mutex> hold(mutex);
    if (permille <= last) return;
    last = permille;
    (*report)(fraction);
  }
};

// Gives the text's pages back while the records are parsed: a page goes once
// every record that starts in it or before it is parsed and the scan has
// passed it (the scan reads nothing behind the last record it found, and the
// records are all that is read again). Batches of records end out of order;
// the pages go up to the first record not parsed yet. The worker that moves
// the mark gives the pages back, outside the lock: that takes as long as the
// system needs to free them.
struct TextRelease {
  static constexpr size_t kStep = size_t{1} << 19;  // the least given back at once
  const FilePages* pages = nullptr;  // null: nothing is given back
  std::mutex mutex;
  std::vector<bool> done;  // by batch
  size_t parsed = 0;       // the batches below this one are all parsed
  size_t given = 0;        // the text below this offset is given back, or on its way

  void batch_parsed(size_t batch, size_t batch_size, const RecordBlocks& records) {
    if (!pages) return;
    size_t from = 0, upto = 0;
    {
      std::lock_guard<std::mutex> hold(mutex);
      if (done.size() <= batch) done.resize(batch + 1);
      done[batch] = true;
      while (parsed < done.size() && done[parsed]) ++parsed;
      const size_t next = parsed * batch_size;
      const size_t found = records.size();
      if (found == 0) return;
      upto = next < found ? records.span(next).begin : records.span(found - 1).end;
      if (upto < given + kStep) return;
      from = std::exchange(given, upto);
    }
    file_pages_release(*pages, from, upto);
  }
};

constexpr double kScanShare = 0.1;
constexpr double kParseShare = 0.85;

// Scans the text and parses its records: the calling thread scans and then
// parses too, `threads` - 1 workers parse the records as they are found.
// False when the text is not of the form the scan expects or any record isn't
// valid JSON within the depth left to it (the caller then parses the whole
// text).
bool read_outlined(std::string_view t, TextRelease& release, unsigned threads, LoadProgress& progress,
                   LoadedContent& out) {
  RecordBlocks records(t.size());
  DocumentOutline outline;
  outline.records = &records;
  constexpr size_t kBatch = 256;
  constexpr int kRecordDepth = 200 - 3;  // document, "collections", the array
  std::atomic<size_t> next{0};
  std::atomic<size_t> bytes_done{0};
  std::atomic<bool> scanned{false}, bad{false}, no_memory{false};
  const double total = static_cast<double>(std::max<size_t>(t.size(), 1));

  auto work = [&] {
    try {
      for (;;) {
        const size_t first = next.fetch_add(kBatch);
        // Wait until the scan has found the batch or ended.
        size_t found = records.size();
        while (found < first + kBatch && !scanned.load(std::memory_order_acquire)) {
          if (bad.load(std::memory_order_relaxed)) return;
          std::this_thread::yield();
          found = records.size();
        }
        found = records.size();
        if (first >= found || bad.load(std::memory_order_relaxed)) return;
        const size_t last = std::min(found, first + kBatch);
        size_t bytes = 0;
        for (size_t k = first; k < last; ++k) {
          const Span span = records.span(k);
          bytes += span.end - span.begin;
          ParsedRecord& rec = records.parsed(k);
          rec.value = json_parse_safe(t.substr(span.begin, span.end - span.begin), kRecordDepth);
          if (rec.value.is_discarded()) {
            bad = true;
            return;
          }
          rec.id = json_get_string(rec.value, "id");
          if (rec.id.empty()) {
            rec.not_object = !rec.value.is_object();
            rec.value = json();
            continue;
          }
          rec.written = SharedText(json_dump(rec.value, -1));
        }
        release.batch_parsed(first / kBatch, kBatch, records);
        const size_t done = bytes_done.fetch_add(bytes) + bytes;
        progress.set(kScanShare + kParseShare * static_cast<double>(done) / total);
      }
    } catch (const std::bad_alloc&) {
      no_memory = true;
      bad = true;
    } catch (...) {
      bad = true;
    }
  };

  std::vector<std::thread> helpers;
  for (unsigned k = 1; k < threads; ++k) {
    try {
      helpers.emplace_back(work);
    } catch (const std::exception&) {
      break;  // fewer helpers then
    }
  }
  bool form_ok = false;
  try {
    form_ok = outline_document(t, outline);
  } catch (const std::bad_alloc&) {
    no_memory = true;
  }
  if (!form_ok) bad = true;
  scanned.store(true, std::memory_order_release);
  progress.set(kScanShare);
  if (form_ok) work();
  for (std::thread& h : helpers) h.join();
  if (no_memory) throw std::bad_alloc();
  if (bad) return false;

  read_head(outline.head, out);
  out.drops.bad_collections += outline.other_values;
  for (const CollectionSpans& c : outline.collections) {
    StoreCollection& coll = out.collections[c.name];
    for (size_t k = c.first; k < c.last; ++k) {
      // The collections take the records in order: a block whose records
      // have all moved goes at once.
      if (k % RecordBlocks::kBlock == 0 && k > 0) records.blocks[k / RecordBlocks::kBlock - 1].reset();
      ParsedRecord& rec = records.parsed(k);
      if (rec.id.empty()) {
        ++(rec.not_object ? out.drops.not_objects : out.drops.without_id);
        continue;
      }
      // Our own files list the ids in order: each one goes at the end.
      if (coll.empty() || coll.rbegin()->first < rec.id) {
        auto it = coll.emplace_hint(coll.end(), std::move(rec.id), std::move(rec.value));
        it->second.written = std::move(rec.written);
      } else {
        place_record(coll, std::move(rec.id), std::move(rec.value), std::move(rec.written), out.drops);
      }
    }
  }
  return true;
}

// The bytes that matter to the conversion: the quote and the backslash (for
// telling texts apart) and the six structural characters.
constexpr std::array<bool, 256> special_bytes() {
  std::array<bool, 256> t{};
  for (unsigned char c : {'"', '\\', ',', ':', '{', '}', '[', ']'}) t[c] = true;
  return t;
}
constexpr std::array<bool, 256> kSpecial = special_bytes();

// Bit i set: block[i] is a special byte (n bytes, at most 16).
inline uint32_t special_mask(const char* block, size_t n) {
#if defined(__SSE2__)
  if (n == 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    __m128i hit = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(',')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(':')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('{')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('}')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('[')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(']')));
    return static_cast<uint32_t>(_mm_movemask_epi8(hit));
  }
#endif
  uint32_t mask = 0;
  for (size_t i = 0; i < n; ++i) mask |= static_cast<uint32_t>(kSpecial[static_cast<uint8_t>(block[i])]) << i;
  return mask;
}

}  // namespace

json store_to_json(const Store& s) {
  json doc = json::object();
  json cols = json::object();
  for (const auto& [name, coll] : s.collections) {
    json arr = json::array();
    arr.get_ref<json::array_t&>().reserve(coll.size());
    for (const auto& [id, rec] : coll) arr.push_back(rec);
    cols.emplace(name, std::move(arr));
  }
  json dirty = json::array();
  for (const std::string& key : s.dirty) dirty.push_back(key);
  doc["collections"] = std::move(cols);
  doc["dirty"] = std::move(dirty);
  doc["format"] = 1;
  doc["sync_cursor"] = s.sync_cursor;
  return doc;
}

StoreLoadDrops store_load_json(Store& s, const json& document) {
  json copy = document;
  LoadedContent content;
  read_document(copy, content);
  commit(s, content);
  return content.drops;
}

bool store_load_file(Store& s, const std::string& path, const StoreLoadProgress& progress, unsigned threads,
                     StoreLoadDrops* drops, uint64_t max_bytes) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  LoadProgress report(&progress);
  try {
    LoadedContent content;
    {
      // The file's pages go back to the system as its records are parsed, so
      // that the bytes and the records parsed from them never take the
      // memory twice over.
      FilePages pages;
      if (file_read_pages(path, pages, max_bytes) != FileRead::ok) return false;
      TextRelease release;
      release.pages = &pages;
      if (!read_outlined(file_pages_text(pages), release, threads, report, content)) {
        content = LoadedContent{};
        // The whole text again, for the parse of the whole document; read
        // anew when pages were given back already.
        if (release.given > 0 && file_read_pages(path, pages, max_bytes) != FileRead::ok) return false;
        json doc = json_parse_safe(file_pages_text(pages), 200);
        pages = FilePages{};
        if (!doc.is_object()) return false;
        read_document(doc, content);
      }
    }
    commit(s, content);
    if (drops) *drops = content.drops;
  } catch (const std::bad_alloc&) {
    return false;
  }
  report.set(1.0);
  return true;
}

// The compact text is copied in spans; a line break and indentation go in
// after `{` `[` `,` and before `}` `]`, a blank after `:`. The special bytes
// are found sixteen at a time; inside a text only the closing quote counts,
// and a backslash takes the byte after it along.
void store_doc_indent(FileWriter& w, std::string_view compact, int depth) {
  const char* const s = compact.data();
  const char* const e = s + compact.size();
  char* p = w.data + w.used;
  char* lim = w.data + w.cap;
  auto room = [&](size_t n) __attribute__((always_inline)) {
    if (static_cast<size_t>(lim - p) >= n) return;
    w.used = static_cast<size_t>(p - w.data);
    file_writer_room(w, n);
    p = w.data + w.used;
    lim = w.data + w.cap;
  };
  const char* span = s;  // not copied yet
  // Copies the span up to `to`; the room asked for leaves 16 bytes spare, so
  // that a short span goes in one 16-byte move when the text has them.
  auto copy_span = [&](const char* to, size_t extra) __attribute__((always_inline)) {
    const size_t n = static_cast<size_t>(to - span);
    room(n + extra + 16);
#if defined(__SSE2__)
    if (n <= 16 && e - span >= 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_loadu_si128(reinterpret_cast<const __m128i*>(span)));
    } else {
      std::memcpy(p, span, n);
    }
#else
    std::memcpy(p, span, n);
#endif
    p += n;
    span = to;
  };
  // The span up to `to`, then a line break and the indentation.
  auto copy_and_break = [&](const char* to) __attribute__((always_inline)) {
    copy_span(to, 1 + static_cast<size_t>(depth));
    *p++ = '\n';
    if (depth <= 16) {
      std::memcpy(p, "                ", 16);  // the room leaves 16 bytes spare
    } else {
      std::memset(p, ' ', static_cast<size_t>(depth));
    }
    p += depth;
  };
  bool in_text = false;
  const char* skip = s;  // a special byte before this one was escaped, or closes an empty `{}` `[]`
  for (const char* block = s; block < e; block += 16) {
    uint32_t mask = special_mask(block, std::min<size_t>(16, static_cast<size_t>(e - block)));
    while (mask != 0) {
      const char* at = block + std::countr_zero(mask);
      mask &= mask - 1;
      if (at < skip) continue;
      const char c = *at;
      if (in_text) {
        if (c == '\\') {
          skip = at + 2;
        } else if (c == '"') {
          in_text = false;
        }
        continue;
      }
      switch (c) {
        case '"':
          in_text = true;
          break;
        case ':':
          copy_span(at + 1, 1);
          *p++ = ' ';
          break;
        case ',':
          copy_and_break(at + 1);
          break;
        case '{':
        case '[':
          if (at + 1 < e && at[1] == (c == '{' ? '}' : ']')) {
            skip = at + 2;  // an empty object or array stays on its line
            break;
          }
          ++depth;
          copy_and_break(at + 1);
          break;
        case '}':
        case ']':
          if (depth > 0) --depth;
          copy_and_break(at);
          break;
        default:
          break;
      }
    }
  }
  const size_t n = static_cast<size_t>(e - span);
  if (n != 0) {
    room(n);
    std::memcpy(p, span, n);
    p += n;
  }
  w.used = static_cast<size_t>(p - w.data);
}

void store_doc_string(FileWriter& w, std::string_view text) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
      file_writer_put(w, json_dump(json(std::string(text)), -1));
      return;
    }
  }
  file_writer_room(w, text.size() + 2);
  char* p = w.data + w.used;
  *p++ = '"';
  std::memcpy(p, text.data(), text.size());
  p += text.size();
  *p++ = '"';
  w.used = static_cast<size_t>(p - w.data);
}

bool store_save_file(const Store& s, const std::string& path) {
  return file_write_atomic_with(path, [&](FileWriter& w) {
    std::string unwritten;
    store_doc_write(
        w, s.collections,
        [&](const StoreSlot& slot) -> std::string_view {
          if (slot.written) return slot.written.view();
          unwritten = json_dump(slot, -1);  // a slot filled around the store's operations
          return unwritten;
        },
        s.dirty, s.sync_cursor);
  });
}
