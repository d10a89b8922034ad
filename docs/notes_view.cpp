/*
 * Prepares what the notes screen shows and takes in. Rows start from notes_list, which does the
 * search and the newest-first order; the course filter and another order are applied on top and
 * kept in the caller's cache. The read view cuts a body into lines and gives each a kind, both as
 * views into the caller's text, so that text must outlive them. Files become note text either by
 * direct decoding or through the document reader, and a note's first piece is cut out for a
 * summary.
 */
#include "docs/notes_view.h"

#include <algorithm>

#include "core/files.h"
#include "core/json_util.h"
#include "core/text.h"
#include "core/timeid.h"
#include "docs/extract.h"
#include "docs/notes.h"
#include "docs/text_split.h"

namespace {

// Callers pass a line known to start with a marker and a blank, so this drops the marker: "##
// Plan" gives "Plan".
std::string_view after_first_blank(std::string_view t) {
  const size_t blank = t.find(' ');
  return blank == std::string_view::npos ? std::string_view() : t.substr(blank + 1);
}

// A note with its sort key, worked out once before sorting. Only the key the chosen order needs is
// filled in, so words are counted for "Longest" alone.
struct Keyed {
  const json* note;
  std::string title;  // lower-cased, for "A-Z"
  int64_t number;     // words
};

}  // namespace

const std::vector<const json*>& notes_rows(NotesRows& cache, Store& store, const std::string& search,
                                           const std::string& course_filter, int sort) {
  // A fresh cache has a null store and so misses. The reference returned is the cache's own list,
  // which the next miss overwrites.
  if (cache.store == &store && cache.generation == store.generation && cache.search == search &&
      cache.course_filter == course_filter && cache.sort == sort)
    return cache.rows;
  cache.store = &store;
  cache.generation = store.generation;
  cache.search = search;
  cache.course_filter = course_filter;
  cache.sort = sort;
  const std::vector<const json*> found = notes_list(store, search);
  // Taken before the course filter, so that a search without hits can be told from a course
  // without hits.
  cache.any_note = !found.empty();
  const bool every = course_filter == kNotesEveryCourse;
  std::vector<Keyed> keyed;
  keyed.reserve(found.size());
  for (const json* note : found) {
    // A note without a "subject_id" reads as empty here, which is what the empty filter matches.
    if (!every && notes_field(*note, "subject_id") != course_filter) continue;
    Keyed k{note, std::string(), 0};
    if (sort == kNotesAtoZ)
      k.title = text_lower(notes_field(*note, "title"));
    else if (sort == kNotesLongest)
      k.number = note_word_count(*note);
    keyed.push_back(std::move(k));
  }
  // "Recent" is the order notes_list gives already.
  if (sort == kNotesAtoZ)
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.title < b.title; });
  else if (sort == kNotesLongest)
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.number > b.number; });
  cache.rows.clear();
  cache.rows.reserve(keyed.size());
  for (const Keyed& k : keyed) cache.rows.push_back(k.note);
  return cache.rows;
}

std::string notes_row_title(std::string_view title) {
  if (text_trim_view(title).empty()) return "Untitled";
  return text_one_line(title, 46);
}

std::string notes_row_detail(std::string_view course, std::string_view words, int64_t updated_at, bool rtl) {
  // Put before each part rather than once in front, so every part is anchored by itself.
  const char* mark = rtl ? "\xE2\x80\x8F" : "";  // U+200F
  std::string out;
  if (!course.empty()) out.append(mark).append(course).append("  -  ");
  out.append(mark).append(words);
  // A stamp of 0 or less counts as no date: "Biology", "120 words" and 0 give "Biology  -  120
  // words".
  if (updated_at > 0) out.append("  -  ").append(mark).append(day_to_text(day_from_ms(updated_at)));
  return out;
}

// The first matching test wins, so "- a :: b" is a bullet and not a card line. A lone "#" is
// plain, since its blank went with the trimming, and so is "#### x".
NoteLine notes_line_kind(std::string_view line) {
  const std::string_view t = text_trim_view(line);
  if (t.empty()) return {NoteLineKind::blank, t, 0};
  if (t.starts_with("# ")) return {NoteLineKind::heading1, after_first_blank(t), 0};
  if (t.starts_with("## ")) return {NoteLineKind::heading2, after_first_blank(t), 0};
  if (t.starts_with("### ")) return {NoteLineKind::heading3, after_first_blank(t), 0};
  if (t.starts_with("- ") || t.starts_with("* ") || (t.size() >= 4 && t.starts_with("\xE2\x80\xA2 "))) {
    int blanks = 0;
    // Counts on the untrimmed line, as `t` has lost its indent. A tab counts as one like a blank:
    // four in front give 2 steps, three give 1.
    for (const char c : line) {
      if (c != ' ' && c != '\t') break;
      ++blanks;
    }
    return {NoteLineKind::bullet, after_first_blank(t), blanks / 2};
  }
  if (t.find(" :: ") != std::string_view::npos || t.starts_with("Q:") || t.starts_with("A:") ||
      t.find("{{c") != std::string_view::npos)
    return {NoteLineKind::card_line, t, 0};
  // A plain line keeps its outer blanks, unlike the other kinds.
  return {NoteLineKind::plain, line, 0};
}

// An empty body gives one empty line, and a carriage return before a line feed stays at the end of
// its line.
std::vector<std::string_view> notes_body_lines(std::string_view body) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    const size_t lf = body.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(body.substr(start));
      return lines;
    }
    lines.push_back(body.substr(start, lf - start));
    start = lf + 1;
  }
}

std::string notes_typed_path(std::string_view typed) {
  std::string_view t = text_trim_view(typed);
  // The size test keeps a lone quote mark, which is its own front and back, from being taken for a
  // pair.
  if (t.size() > 1 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front())
    t = t.substr(1, t.size() - 2);
  return std::string(t);
}

// Narrower than what notes_read_file decodes: ".csv" and names without an extension are read there
// but not taken here.
bool notes_drop_takes(std::string_view path) {
  const std::string ext = file_extension_lower(path);
  for (const char* kind : {".md", ".txt", ".pdf", ".odt", ".rtf", ".docx", ".pptx", ".html", ".markdown"})
    if (ext == kind) return true;
  return false;
}

NoteFileText notes_read_file(const std::string& path) {
  NoteFileText out;
  std::string bytes;
  if (!file_read_all(path, bytes)) return out;
  out.read = true;
  const std::string ext = file_extension_lower(path);
  // Plain text skips the document reader and succeeds even when empty; the other kinds need some
  // text to make a note.
  if (ext.empty() || ext == ".md" || ext == ".txt" || ext == ".csv" || ext == ".markdown") {
    out.text = text_decode_file_bytes(bytes);
    out.ok = true;
    return out;
  }
  ExtractedText read = doc_read_text(bytes, path, true);
  if (read.text.empty()) {
    out.error = read.error.empty() ? std::string("No text could be read from that file.") : read.error;
    return out;
  }
  out.text = std::move(read.text);
  out.ok = true;
  return out;
}

std::string notes_summary_piece(std::string_view title, std::string_view body) {
  std::string text(title);
  text += "\n\n";
  text += body;
  // Made valid before the split, so the limit applies to the bytes that are handed on.
  std::vector<std::string> pieces = doc_split_text(utf8_sanitize(text), 14000);
  return pieces.empty() ? std::string() : std::move(pieces.front());
}

// Counts bytes, not letters: 20 letters of two bytes each make 40 and pass.
bool notes_summary_too_short(std::string_view piece) { return text_trim_view(piece).size() <= 39; }
