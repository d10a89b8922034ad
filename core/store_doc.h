// The one writer of the "data.json" text: the document written
// with indent 1, built from the compact texts the store remembered for its
// records instead of from the records. Any thread; reads only what it is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/files.h"

// Appends a record's compact text (json_dump with indent -1) in the form
// json_dump with indent 1 gives it when it stands `depth` levels deep: a line
// break and the indentation after `{` `[` `,` and before `}` `]`, ": " after a
// colon, `{}` and `[]` as they are, nothing inside a text touched.
void store_doc_indent(FileWriter& w, std::string_view compact, int depth);
// Appends the text as a JSON string (json_dump of a JSON text, indent -1).
void store_doc_string(FileWriter& w, std::string_view text);

// Appends the whole document: collections maps a collection name to a map of
// id to record, both in byte order; text_of gives a record's compact text;
// dirty is the ordered set of record keys waiting to be sent.
template <class Collections, class TextOf, class Dirty>
void store_doc_write(FileWriter& w, const Collections& collections, TextOf&& text_of, const Dirty& dirty,
                     int64_t sync_cursor) {
  file_writer_put(w, "{\n \"collections\": ");
  if (collections.empty()) {
    file_writer_put(w, "{}");
  } else {
    file_writer_put(w, "{\n");
    bool first_coll = true;
    for (const auto& [name, records] : collections) {
      file_writer_put(w, first_coll ? "  " : ",\n  ");
      first_coll = false;
      store_doc_string(w, name);
      if (records.empty()) {
        file_writer_put(w, ": []");
        continue;
      }
      file_writer_put(w, ": [\n   ");
      bool first_rec = true;
      for (const auto& [id, record] : records) {
        if (!first_rec) file_writer_put(w, ",\n   ");
        first_rec = false;
        store_doc_indent(w, text_of(record), 3);
      }
      file_writer_put(w, "\n  ]");
    }
    file_writer_put(w, "\n }");
  }
  file_writer_put(w, ",\n \"dirty\": ");
  if (dirty.empty()) {
    file_writer_put(w, "[]");
  } else {
    file_writer_put(w, "[\n  ");
    bool first = true;
    for (const std::string& key : dirty) {
      if (!first) file_writer_put(w, ",\n  ");
      first = false;
      store_doc_string(w, key);
    }
    file_writer_put(w, "\n ]");
  }
  file_writer_put(w, ",\n \"format\": 1,\n \"sync_cursor\": ");
  file_writer_put(w, std::to_string(sync_cursor));
  file_writer_put(w, "\n}");
}
