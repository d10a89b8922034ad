#include "core/store.h"

#include "core/store_doc.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "core/files.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Loads a document into the store, moving the records out of it.
void load_document(Store& s, json& document) {
  s.collections.clear();
  s.dirty.clear();
  s.generation = store_next_generation();
  s.epoch = s.generation;
  s.journal.clear();
  s.journal_base = 0;
  s.sync_cursor = json_get_int64(document, "sync_cursor", 0);
  s.changed = false;
  if (!document.is_object()) return;

  auto dirty = document.find("dirty");
  if (dirty != document.end() && dirty->is_array()) {
    for (const json& key : *dirty) {
      if (key.is_string()) s.dirty.insert(key.get<std::string>());
    }
  }

  auto cols = document.find("collections");
  if (cols == document.end() || !cols->is_object()) return;
  for (auto it = cols->begin(); it != cols->end(); ++it) {
    if (!it.value().is_array()) continue;
    const std::string& name = it.key();
    StoreCollection& coll = s.collections[name];
    for (json& element : it.value()) {
      std::string id = json_get_string(element, "id");
      if (id.empty()) continue;
      StoreSlot& slot = coll[id];
      slot = std::move(element);
      slot.written = SharedText(json_dump(slot, -1));
    }
  }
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

void store_load_json(Store& s, const json& document) {
  json copy = document;
  load_document(s, copy);
}

bool store_load_file(Store& s, const std::string& path) {
  std::string text;
  if (!file_read_all(path, text)) return false;
  json doc = json_parse_safe(text, 200);
  text.clear();
  text.shrink_to_fit();
  if (!doc.is_object()) return false;
  load_document(s, doc);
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
