// Excel workbooks (.xlsx) as sheets of cell texts, and as Documents with a
// page per sheet. Pure: any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "docs/document.h"

struct XlsxSheet {
  std::string name;
  std::vector<std::vector<std::string>> rows;  // cell texts; gaps filled with ""
};

struct XlsxWorkbook {
  std::vector<XlsxSheet> sheets;  // in workbook order
  std::string error;              // not empty when the bytes are no readable workbook
};

// The sheets with their cells as text: shared and inline strings, numbers as
// written (no float noise), booleans "TRUE"/"FALSE", formulas by their cached
// value, and cells with a date or time number format as "2025-03-14",
// "09:30" or "2025-03-14 09:30". The sheets and shared strings are parsed as
// they inflate; a sheet that passes the zip caps, or the cell caps of
// sheet.h, keeps its whole first rows, and one that broke off before its
// first row is left out. Errors: "This isn't an Excel (.xlsx) file - it may
// be an old .xls; save it as .xlsx or CSV first." (not a zip), "This zip
// isn't an Excel workbook." (no workbook in it), "The workbook has no sheets
// that could be read.". Never throws.
XlsxWorkbook xlsx_read(std::string_view bytes);

// Fill doc (name and kind already set): a page per sheet labelled with the
// sheet's name, its rows with empty text; blank trailing rows and columns
// dropped. The workbook's error becomes doc.error; a sheet cut short leaves
// "The sheet "Data" is too big: only its first 123 rows were read.".
void xlsx_read_document(Document& doc, std::string_view bytes);
