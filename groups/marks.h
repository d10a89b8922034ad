// Document marks and the reader's marks state; main thread (the Store's).
// The "docmarks" records (highlights, pinned notes, page notes), the
// document key, the highlight palette, the order of marks and their
// Markdown export.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

// A rectangle in fractions of the page's width and height, origin top left.
struct MarkRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A point in page fractions.
struct MarkPoint {
  float x = 0, y = 0;
};

struct PaletteColor {
  std::string name;
  uint32_t rgb = 0;  // 0xRRGGBB
};

// The own marks of one document, read again only when "docmarks" changed or
// another document is asked for.
struct MarksCache {
  StoreCursor cursor;
  std::string doc_key;
  bool built = false;
  std::vector<json> marks;  // in the order of marks_before
};

// The marks part of the documents screen's state.
struct MarksUiState {
  std::string doc_key;  // empty until a library document is applied
  int tool = 0;         // 0 none, 1 highlight, 2 pin a note, 3 redaction box, 4 signature
  int color = 0;        // palette index for new marks
  bool just_for_me = false;
  bool dragging = false;
  int drag_page = 0;
  MarkPoint drag_start;
  MarkPoint drag_now;
  int drag_seen_frame = -1;  // the last UI frame in which the drag's page was drawn
  std::string note_mark_id;
  bool note_open = false;
  bool note_focus = false;
  std::string note_text;
  std::string reply_text;
  int note_color = 0;
  bool typed_open = false;
  std::string typed_words;
  std::string typed_note;
  std::map<int, std::vector<MarkRect>> redaction_boxes;  // by page
  MarksCache own;  // the open document's own marks
};

// "d" and 16 hex digits of the hash of the lower-cased file name, "|" and
// the size: the same for a file wherever it lies.
std::string marks_doc_key(std::string_view path, uint64_t size);
// 64-bit FNV-1a from the marks' own start value.
uint64_t marks_hash64(std::string_view bytes);

// Yellow, Green, Blue, Pink, Orange.
const std::vector<PaletteColor>& marks_palette();
// The entry of a stored index, clamped to the palette's ends.
const PaletteColor& marks_palette_at(int64_t index);

// Stores a new mark in "docmarks": corners ordered, values rounded to four
// decimals in 0..1, page at least 0, quote trimmed and cut to 2000 bytes on
// a character boundary, colour clamped to the palette. Returns the record as
// stored.
json marks_add(Store& s, std::string_view doc_key, std::string_view doc_name, int page,
               const std::vector<MarkRect>& rects, std::string_view quote, std::string_view note, int color);

// The elements of the mark's "rects" that are four numbers, in order.
std::vector<MarkRect> marks_rects_of(const json& mark);
// Page, then the topmost rectangle (a page note counts as 2), then creation.
bool marks_before(const json& a, const json& b);
// Live marks whose "doc" is the key, in the order above.
std::vector<json> marks_for_doc(const Store& s, std::string_view doc_key);
// The same through the cache: a frame that finds "docmarks" unchanged reads
// no record.
const std::vector<json>& marks_for_doc_cached(MarksCache& cache, const Store& s, std::string_view doc_key);

// The Markdown notes of the marks, headed by page; page_labels are the
// document's page labels in page order.
std::string marks_export_markdown(const std::vector<json>& marks, std::string_view doc_name,
                                  const std::vector<std::string>& page_labels);
