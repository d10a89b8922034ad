// Files brought in as notes, read on the import worker and taken by the
// screen's poll: documents written by LibreOffice from the short texts in
// fixtures/notes/source, a web page, Markdown, an empty text file, a PDF
// read by pdftotext and a scanned page without a text layer.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/json_util.h"
#include "core/text.h"
#include "docs/screens/notes_screen.h"
#include "focus/os_services.h"
#include "support/test_support.h"

namespace {

const std::string kDir = std::string(VD_TEST_DIR) + "/fixtures/notes/";

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

class NotesImport : public ::testing::Test {
 protected:
  App app_;
  NotesState st_;

  void SetUp() override {
    app_.read_only = true;
    app_.settings.device_id = "dev";
  }
  // Imports the file and polls as the tick does until the worker is done;
  // the toasts it gave.
  std::vector<std::string> import(const std::string& path) {
    app_.toasts.items.clear();
    EXPECT_TRUE(notes_import_file(app_, st_, path));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (st_.import_job && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      notes_poll_import(app_, st_);
    }
    EXPECT_EQ(st_.import_job, nullptr) << "still reading " << path;
    std::vector<std::string> out;
    for (const Toast& t : app_.toasts.items) out.push_back((t.error ? "error: " : "") + t.text);
    return out;
  }
  // The open note's stored fields.
  NoteFields opened() {
    const json* note = store_get(app_.store, "notes", st_.id);
    return note ? notes_read_fields(*note) : NoteFields{"<none>", "<none>", "<none>"};
  }
};

TEST_F(NotesImport, EachKindBecomesANoteTitledByItsFileName) {
  struct Row {
    const char* file;
    const char* title;
    std::string words;  // what the body must say, word for word
  };
  const Row rows[] = {
      {"Lecture 4. Enzymes.docx", "Lecture 4. Enzymes", read_file_raw(kDir + "source/Lecture 4. Enzymes.txt")},
      {"osmosis reading.odt", "osmosis reading", read_file_raw(kDir + "source/osmosis reading.txt")},
      {"seminar.rtf", "seminar", read_file_raw(kDir + "source/seminar.txt")},
      {"revision.pptx", "revision", read_file_raw(kDir + "source/revision.txt")},
      {"handout.pdf", "handout", read_file_raw(kDir + "source/handout.txt")},
      // Head, style and script are not text of the page.
      {"Cell transport.html", "Cell transport",
       "Active transport Pumps move ions against their gradient & use ATP. - Sodium\xE2\x80\x93potassium pump - "
       "Proton pump"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    ASSERT_FALSE(words_of(r.words).empty());
    const size_t before = store_count(app_.store, "notes");
    EXPECT_EQ(import(kDir + r.file), std::vector<std::string>{"Imported as a note."});
    EXPECT_EQ(store_count(app_.store, "notes"), before + 1);
    const NoteFields note = opened();
    EXPECT_EQ(note.title, r.title);
    EXPECT_EQ(words_of(note.body), words_of(r.words));
    EXPECT_EQ(note.subject_id, "");
    EXPECT_EQ(st_.title, r.title);
    EXPECT_TRUE(st_.reading);
    EXPECT_FALSE(st_.dirty);
  }
}

TEST_F(NotesImport, APdfIsReadByPdftotext) {
  const std::string path = kDir + "handout.pdf";
  int32_t status = -1;
  const std::string tool = os_run_capture({"pdftotext", "-layout", "-enc", "UTF-8", path, "-"}, &status);
  ASSERT_EQ(status, 0) << "pdftotext (poppler-utils) is needed";
  import(path);
  EXPECT_EQ(opened().body, text_trim(tool));
}

TEST_F(NotesImport, TextFilesAreTakenAsTheyAre) {
  // The byte-order mark goes; the rest, card lines and accents, stays.
  const std::string md = read_file_raw(kDir + "glossary.md");
  ASSERT_EQ(md.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(import(kDir + "glossary.md"), std::vector<std::string>{"Imported as a note."});
  EXPECT_EQ(opened().title, "glossary");
  EXPECT_EQ(opened().body, md.substr(3));

  // An empty text file still gives a note, opened in the editor.
  EXPECT_EQ(import(kDir + "empty.txt"), std::vector<std::string>{"Imported as a note."});
  EXPECT_EQ(opened().title, "empty");
  EXPECT_EQ(opened().body, "");
  EXPECT_FALSE(st_.reading);
  EXPECT_EQ(store_count(app_.store, "notes"), 2u);
}

TEST_F(NotesImport, NothingReadableMakesNoNote) {
  import(kDir + "seminar.rtf");
  const std::string open = st_.id;
  struct Row {
    std::string path;
    std::string toast;
  };
  const Row rows[] = {
      // A scanned page: pdftotext finds no text and neither does the own reader.
      {kDir + "scan.pdf", "error: No text could be read from that file."},
      {kDir + "missing.docx", "error: Couldn't read " + kDir + "missing.docx"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(import(r.path), std::vector<std::string>{r.toast});
    EXPECT_EQ(store_count(app_.store, "notes"), 1u);
    EXPECT_EQ(st_.id, open);
  }
}

}  // namespace
