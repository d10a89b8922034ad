// What the readers of word-processor files must give for the notes fixtures
// (tests/docs/fixtures/source/notes*.fodt): the pages' text with the table as
// pipe-table lines, the notes at the end of their page, the contents and the
// title; and small helpers of their tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/files.h"
#include "core/json_util.h"
#include "docs/document.h"

inline constexpr std::string_view kNotesFirst =
    "Cell Biology Notes\n\nThe cell is the basic unit of life. Every living thing is made of cells.\n\n"
    "Membranes\n\nA membrane keeps the inside of the cell apart from the outside.\n\n"
    "| Organelle | Function | Found |\n| --- | --- | --- |\n| Nucleus | Holds the DNA | 1831 |\n"
    "| Ribosome | Makes proteins | 1955 |";
inline constexpr std::string_view kNotesSecond =
    "Energy\n\nMitochondria make ATP from glucose and oxygen.\n\nIn Arabic\n\n"
    "\xD8\xA7\xD9\x84\xD8\xAE\xD9\x84\xD9\x8A\xD8\xA9 \xD9\x87\xD9\x8A \xD8\xA7\xD9\x84\xD9\x88\xD8\xAD\xD8\xAF\xD8\xA9 "
    "\xD8\xA7\xD9\x84\xD8\xA3\xD8\xB3\xD8\xA7\xD8\xB3\xD9\x8A\xD8\xA9 \xD9\x84\xD9\x84\xD8\xAD\xD9\x8A\xD8\xA7\xD8\xA9.";

// The Document a reader gives for the bytes.
inline Document read_by(void (*read)(Document&, std::string_view), std::string_view bytes) {
  Document doc;
  read(doc, bytes);
  return doc;
}

// The pages' texts joined by "\n--\n".
inline std::string all_text(const Document& doc) {
  std::string out;
  for (const DocPage& p : doc.pages) out += (out.empty() ? "" : "\n--\n") + p.text;
  return out;
}

inline std::string notes_fixture(const char* name) {
  std::string bytes;
  EXPECT_TRUE(file_read_all(std::string(VD_TEST_DIR "/fixtures/") + name, bytes)) << name;
  return bytes;
}

// The contents as "title level page" lines.
inline std::string notes_toc(const Document& doc) {
  std::string out;
  for (const TocEntry& t : doc.toc) out += t.title + " " + std::to_string(t.level) + " p" + std::to_string(t.page) + "\n";
  return out;
}

inline constexpr const char* kNotesToc = "Cell Biology Notes 1 p0\nMembranes 2 p0\nEnergy 1 p1\nIn Arabic 2 p1\n";

// The notes read whole: two pages at the page break, the four headings.
inline void expect_notes(const Document& doc, const char* name) {
  EXPECT_EQ(doc.error, "") << name;
  ASSERT_EQ(doc.pages.size(), 2u) << name;
  EXPECT_EQ(doc.pages[0].label, "Page 1");
  EXPECT_EQ(doc.pages[1].label, "Page 2");
  EXPECT_EQ(doc.pages[0].text, kNotesFirst) << name;
  EXPECT_EQ(doc.pages[1].text, kNotesSecond) << name;
  EXPECT_EQ(notes_toc(doc), kNotesToc) << name;
  EXPECT_EQ(json_get_string(doc.info, "title", ""), "Cell Biology Notes") << name;
  EXPECT_EQ(json_get_string(doc.info, "author", ""), "A Student") << name;
  EXPECT_TRUE(doc.notes.empty()) << name;
}

// notes-extra: the Title paragraph is text, not a heading; a footnote on each
// page and an endnote numbered apart; the list labels as LibreOffice shows them.
inline constexpr std::string_view kExtraTitle =
    "\xD9\x85\xD9\x84\xD8\xA7\xD8\xAD\xD8\xB8\xD8\xA7\xD8\xAA \xD8\xB9\xD9\x84\xD9\x85 "
    "\xD8\xA7\xD9\x84\xD8\xA3\xD8\xAD\xD9\x8A\xD8\xA7\xD8\xA1";
inline const std::string kExtraFirst = std::string(kExtraTitle) +
    "\n\nCells\n\nEvery living thing is made of cells.[1] They are small.\n\nParts of a cell\n\n"
    "1. Nucleus\n2. Ribosome\n3. Mitochondrion\n\n[1] Robert Hooke named them in 1665.";
inline constexpr std::string_view kExtraSecond =
    "Energy\n\nMitochondria make ATP.[i] Two stages come first:\n\na) Glycolysis\nb) The Krebs cycle\n\n"
    "In Arabic\n\n"
    "\xD8\xA7\xD9\x84\xD8\xAE\xD9\x84\xD9\x8A\xD8\xA9 \xD9\x87\xD9\x8A \xD8\xA7\xD9\x84\xD9\x88\xD8\xAD\xD8\xAF\xD8\xA9 "
    "\xD8\xA7\xD9\x84\xD8\xA3\xD8\xB3\xD8\xA7\xD8\xB3\xD9\x8A\xD8\xA9 \xD9\x84\xD9\x84\xD8\xAD\xD9\x8A\xD8\xA7\xD8\xA9.[2]"
    "\n\n[i] ATP is adenosine triphosphate.\n[2] \xD9\x83\xD9\x84\xD9\x85\xD8\xA9 "
    "\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9.";

inline void expect_notes_extra(const Document& doc, const char* name) {
  EXPECT_EQ(doc.error, "") << name;
  ASSERT_EQ(doc.pages.size(), 2u) << name;
  EXPECT_EQ(doc.pages[0].label, "Page 1");
  EXPECT_EQ(doc.pages[1].label, "Page 2");
  EXPECT_EQ(doc.pages[0].text, kExtraFirst) << name;
  EXPECT_EQ(doc.pages[1].text, kExtraSecond) << name;
  EXPECT_EQ(notes_toc(doc), "Cells 1 p0\nParts of a cell 2 p0\nEnergy 1 p1\nIn Arabic 2 p1\n") << name;
  EXPECT_EQ(json_get_string(doc.info, "title", ""), kExtraTitle) << name;
  EXPECT_EQ(json_get_string(doc.info, "author", ""), "A Student") << name;
  EXPECT_TRUE(doc.notes.empty()) << name;
}
