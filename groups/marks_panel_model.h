// What the "Highlights and notes" panel, the note editor and the typed
// highlight decide without a window: the panel's rows, the marks as PDF
// annotations, the typed-words search, the note "Save them to Materials"
// makes and the own-mark changes of the note editor. Main thread (the Store's).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"
#include "core/store.h"
#include "docs/document.h"
#include "groups/marks.h"
#include "pdf/edit.h"

// One row of the panel's list: a page heading, or one entry of the combined list.
struct MarksPanelRow {
  bool heading = false;
  int32_t page = 0;
  int32_t entry = -1;  // index in the combined list; -1 for a heading
  std::string first;   // the heading's page title, or the entry's first line
  // The first line is "(an empty note)", a text of the program's own (the
  // others are the student's and never translated).
  bool first_is_label = false;
  std::string second;  // the note under a quote; empty when none
  bool shared = false;
  std::string author;   // of a group mark
  int32_t replies = 0;  // group marks answering it
  uint32_t rgb = 0;     // palette colour, 0xRRGGBB
  std::string id;       // the combined-list id
};

// The panel's rows, made again only when the combined list is rebuilt, the
// view changes or the language does. The measured height of each row lets
// the list skip the rows out of view.
struct MarksPanelCache {
  bool built = false;
  uint64_t combined_generation = 0;
  uint64_t view_generation = 0;
  std::string language;
  std::vector<MarksPanelRow> rows;
  std::vector<std::string> replies;  // " - 3 replies" as shown, per row
  std::vector<float> heights;        // with the spacing after; 0 until drawn
};

// The label of that page of the document, or "Page N" past its pages (or
// where its label is empty).
std::string marks_panel_page_title(const Document& doc, int32_t page);
// The combined list as rows, a heading before each new page; replies are
// counted from the group's marks.
std::vector<MarksPanelRow> marks_panel_rows(const std::vector<json>& combined, const json& group_marks,
                                            const Document& doc);
// " - 1 reply", " - 3 replies"; empty for none.
std::string marks_panel_replies_text(int32_t count);

// A combined-list id without its "s:".
std::string marks_server_id(std::string_view combined_id);
// Own marks, and group marks whose author is the user as the server knows them.
bool marks_entry_editable(const json& entry, std::string_view server_user);
// The user is the owner of the group of that id in the group list.
bool marks_owns_group(const json& group_list, std::string_view group_id, std::string_view server_user);

// One mark as the PDF annotation writer is handed it.
struct AnnotationEntry {
  int32_t page = 0;
  std::vector<MarkRect> rects;  // a highlight's; empty for a note
  MarkPoint point;              // a note's place
  std::string note;
  std::string author;
  uint32_t rgb = 0;
};
// A pinned note keeps its point, a page note goes to the page's top right
// corner (0.95, 0.02), a highlight keeps its rectangles.
AnnotationEntry marks_annotation_entry(const json& mark);
PdfAnnotation marks_pdf_annotation(const AnnotationEntry& entry);
std::vector<PdfAnnotation> marks_pdf_annotations(const std::vector<json>& combined);

// The trimmed words stand in the page's text, ASCII case aside; false for
// empty words.
bool marks_typed_found(std::string_view page_text, std::string_view words);

// {title, body} of the note "Save them to Materials" puts in "notes":
// "Notes: " and the document's name without folder and extension, and the
// Markdown notes of the marks.
json marks_materials_note(const std::vector<json>& combined, const Document& doc);

// The note editor's "Save" on an own mark: note and colour written, the
// record stamped. False when the mark is gone.
bool marks_save_own_note(Store& store, std::string_view id, const std::string& note, int color);
// Closing the editor drops an own mark still stored with an empty note, no
// quote and no rectangle (an empty page note); true when it did.
bool marks_drop_if_empty(Store& store, std::string_view id);
