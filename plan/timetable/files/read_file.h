// A timetable file read by its extension: workbooks sheet by sheet, CSV and
// TSV as tables, documents as text (a PDF's layout text as a grid too), a
// ".json" file as an AI reply, other files as text or a table. Pictures and
// scanned PDFs are marked for the AI. Blocks while a document is read (a
// PDF through the system's pdftotext): call it from a worker.
#pragma once

#include <string_view>

#include "plan/timetable/classes.h"

// `name` is the file's name; only its extension counts. A UTF-8 byte-order
// mark in front of a text, CSV, TSV or JSON file is dropped. Never fails as
// a whole: without a class, `message` says why.
TimetableReadResult timetable_read_file(std::string_view bytes, std::string_view name);
