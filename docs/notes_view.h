// What the Notes screen shows and reads, without a window: its rows (through
// a cache per store generation, search, course filter and order), the row
// texts, the read view's line kinds, typed and dropped paths, a file read as
// a note's text, and the piece of a note an AI summary is made from. The row
// cache is the caller's and belongs to the Store's thread; the rest is pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

// The course filter that lets every note through (one byte 0x01); the empty
// filter keeps the notes without a course.
inline constexpr const char kNotesEveryCourse[] = "\x01";

enum NotesSort : int { kNotesRecent = 0, kNotesAtoZ = 1, kNotesLongest = 2 };

// The rows of the last call and what they were made from.
struct NotesRows {
  const Store* store = nullptr;
  int64_t generation = -1;
  std::string search;
  std::string course_filter;
  int sort = -1;
  bool any_note = false;  // the search alone (before the course filter) found notes
  std::vector<const json*> rows;
};

// The notes of the search (notes_list), kept to the course filter and
// sorted: "Recent" newest first, "A-Z" by the lower-cased title, "Longest"
// most words first. Made again only when a key changed.
const std::vector<const json*>& notes_rows(NotesRows& cache, Store& store, const std::string& search,
                                           const std::string& course_filter, int sort);

// A row's first line: the title on one line, cut after 46 bytes with "...",
// "Untitled" when blank.
std::string notes_row_title(std::string_view title);
// A row's second line: "<course>  -  <words>  -  YYYY-MM-DD", where `words`
// is the count as shown ("120 words"); course and day are left out when
// missing. With `rtl` each part starts with a right-to-left mark, so that a
// Latin course name or the day keeps its place in a right-to-left line.
std::string notes_row_detail(std::string_view course, std::string_view words, int64_t updated_at,
                             bool rtl = false);

// How the read view draws one line of a body.
enum class NoteLineKind { blank, heading1, heading2, heading3, bullet, card_line, plain };
struct NoteLine {
  NoteLineKind kind = NoteLineKind::plain;
  std::string_view text;  // what is drawn: a heading's or bullet's words, else the line
  int indent_steps = 0;   // a bullet: floor(blanks and tabs in front / 2)
};
NoteLine notes_line_kind(std::string_view line);
// The body cut at every line feed; a final line feed gives a last empty line.
std::vector<std::string_view> notes_body_lines(std::string_view body);

// The typed path trimmed, without one pair of matching quote marks around it.
std::string notes_typed_path(std::string_view typed);
// A dropped file the Notes screen takes: ".md", ".txt", ".pdf", ".odt",
// ".rtf", ".docx", ".pptx", ".html" or ".markdown".
bool notes_drop_takes(std::string_view path);

// A file read as the text of a new note. Blocks; any thread.
struct NoteFileText {
  bool read = false;   // the file could be read
  bool ok = false;     // a note is to be made (an empty text of a plain-text file included)
  std::string text;
  std::string error;   // the reader's own error when the document gave no text
};
NoteFileText notes_read_file(const std::string& path);

// The part of a note a summary is made from: title, two line feeds and body,
// valid UTF-8, its first piece of at most 14,000 bytes; empty when there is
// nothing.
std::string notes_summary_piece(std::string_view title, std::string_view body);
// The first piece is too short to summarise (at most 39 bytes trimmed).
bool notes_summary_too_short(std::string_view piece);
