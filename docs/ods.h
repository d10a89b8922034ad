// OpenDocument spreadsheets (.ods) as Documents with a page per sheet. Pure:
// any thread.
#pragma once

#include <string>
#include <string_view>

#include "docs/document.h"

// Fill doc (name and kind already set): a page per sheet labelled with its
// name, its rows of the cells' shown texts (paragraphs joined by "\n"); a
// cell that shows no text gives its date ("2025-03-14", "2025-03-14 09:30"),
// time ("09:30", "36:00" for elapsed hours), number, "TRUE"/"FALSE" or
// string value. Repeated rows and columns are expanded, covered cells are
// empty, blank trailing rows and columns dropped; the caps are the Excel
// reader's, and a sheet they cut keeps its first rows with a note naming it.
// Errors: "This isn't an OpenDocument spreadsheet (.ods) file." (not a zip),
// "This zip isn't an OpenDocument spreadsheet.", "The workbook has no sheets
// that could be read.".
void ods_read(Document& doc, std::string_view bytes);

// An office:date-value ("2025-03-14", "2025-03-14T09:30:00") or
// office:time-value ("PT09H30M00S") as the Excel reader writes dates and
// times; the value itself when it has another form.
std::string ods_date_text(std::string_view value);
std::string ods_time_text(std::string_view value);
