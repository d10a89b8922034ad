// Files for the timetable and year-calendar import tests: a workbook of
// inline-string cells and a one-page PDF of placed texts.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/archive.h"

using FixtureRows = std::vector<std::vector<std::string>>;

// A workbook whose sheets hold these rows as inline strings.
inline std::string fixture_workbook(const std::vector<std::pair<std::string, FixtureRows>>& sheets) {
  std::vector<ZipEntry> entries = {
      {"_rels/.rels",
       "<Relationships><Relationship Id=\"rId1\" Type=\"http://x/officeDocument\" Target=\"xl/workbook.xml\"/>"
       "</Relationships>"}};
  std::string names, rels;
  for (size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    names += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"http://x/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    std::string data;
    for (const auto& row : sheets[i].second) {
      data += "<row>";
      for (const std::string& cell : row) data += "<c t=\"inlineStr\"><is><t>" + cell + "</t></is></c>";
      data += "</row>";
    }
    entries.push_back({"xl/worksheets/sheet" + n + ".xml", "<worksheet><sheetData>" + data + "</sheetData></worksheet>"});
  }
  entries.push_back({"xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets>" + names + "</sheets></workbook>"});
  entries.push_back({"xl/_rels/workbook.xml.rels", "<Relationships>" + rels + "</Relationships>"});
  return zip_write(entries, true);
}

// One piece of text placed on a PDF page, in points from the bottom left.
struct FixtureText {
  int x = 0, y = 0;
  std::string text;  // ASCII without parentheses or backslashes
};

// A one-page PDF (600 by 400 points) with these texts in Helvetica; with
// none, a page with nothing written on it, as a scan without its text.
inline std::string fixture_pdf(const std::vector<FixtureText>& texts = {}) {
  std::string content;
  for (const FixtureText& t : texts)
    content += "BT /F1 10 Tf " + std::to_string(t.x) + " " + std::to_string(t.y) + " Td (" + t.text + ") Tj ET\n";
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 400] /Contents 4 0 R"
      " /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < 5; ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 6\n0000000000 65535 f \n";
  for (size_t at : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
    pdf += line;
  }
  pdf += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}
