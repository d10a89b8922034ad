// Protected copies of real files: the LibreOffice fixtures as they are, with
// their objects packed into object streams by qpdf, and with an incremental
// update appended. Every copy is opened by qpdf, poppler and the engine
// module with its user password and refused without it.
#include "pdf/protect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pdf/real_module.h"
#include "support/test_support.h"

namespace {

const std::string kFixtures = std::string(VD_TEST_DIR) + "/fixtures/";
const std::string kUser = "U-pass";
const std::string kOwner = "O-pass";

// Printing and rearranging off, the rest on; the lines qpdf prints for them.
PdfPermissions chosen_permissions() {
  PdfPermissions p;
  p.print = false;
  p.copy_text = true;
  p.change = true;
  p.add_notes = false;
  p.fill_forms = true;
  p.arrange_pages = false;
  return p;
}
const char* const kPermissionLines[] = {
    "P = -3112",
    "print low resolution: not allowed",
    "print high resolution: not allowed",
    "extract for any purpose: allowed",
    "modify other: allowed",
    "modify annotations: not allowed",
    "modify forms: allowed",
    "modify document assembly: not allowed",
    "stream encryption method: AESv2",
    "string encryption method: AESv2",
};

// The mean absolute difference of two pictures of the same size, in percent
// of the full range; 100 when either is missing.
double difference_percent(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.empty() || a.size() != b.size()) return 100;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / double(a.size()) / 255.0 * 100.0;
}

class PdfProtectReal : public RealPdfModule {
 protected:
  void SetUp() override { use_module({"qpdf", "pdftotext", "pdftoppm", "pdfinfo"}); }

  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir.file(name);
    write_file_raw(path, bytes);
    return path;
  }

  // The fixture with its objects packed into object streams by qpdf.
  std::string with_object_streams(const std::string& fixture) {
    const std::string out = dir.file("objstm-" + fixture);
    EXPECT_EQ(run_shell("qpdf --object-streams=generate " + shell_quoted(kFixtures + fixture) + " " + shell_quoted(out)),
              0);
    return read_file_raw(out);
  }

  static std::string text_of(const std::string& path, const std::string& password, int* status = nullptr) {
    std::string text;
    const std::string upw = password.empty() ? "" : "-upw " + shell_quoted(password) + " ";
    const int rc = run_shell("pdftotext " + upw + shell_quoted(path) + " -", &text);
    if (status) *status = rc;
    return text;
  }

  // Makes the protected copy of `input` and checks it with every peer: qpdf
  // with and without the password, its permissions, its text, the pictures
  // of `pages` (from 1) and the engine's page count. The copy's path.
  std::string check_copy(const std::string& name, const std::string& input, int page_count,
                         const std::vector<int>& pages) {
    SCOPED_TRACE(name);
    const std::string in_path = write("in-" + name, input);
    const PdfEditResult copy = pdfw_write_protected_copy(input, kUser, kOwner, chosen_permissions());
    EXPECT_TRUE(copy.ok) << copy.error;
    if (!copy.ok) return "";
    const std::string path = write("copy-" + name, copy.bytes);

    std::string report;
    EXPECT_EQ(run_shell("qpdf --check --password=" + kUser + " " + shell_quoted(path) + " 2>&1", &report), 0)
        << report;
    EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
    EXPECT_NE(run_shell("qpdf --check " + shell_quoted(path) + " 2>&1"), 0);
    EXPECT_EQ(run_shell("qpdf --requires-password " + shell_quoted(path)), 0);

    std::string shown;
    EXPECT_EQ(run_shell("qpdf --password=" + kOwner + " --show-encryption " + shell_quoted(path), &shown), 0);
    EXPECT_NE(shown.find("R = 4"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Supplied password is owner password"), std::string::npos) << shown;
    for (const char* line : kPermissionLines) EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;

    const std::string expected_text = text_of(in_path, "");
    EXPECT_GT(expected_text.size(), 100u);
    EXPECT_EQ(text_of(path, kUser), expected_text);
    int status = 0;
    EXPECT_TRUE(text_of(path, "", &status).empty());
    EXPECT_NE(status, 0);

    // Square pictures: pdftoppm swaps the sides of a turned page.
    for (int page : pages) {
      const std::vector<uint8_t> ours = pdftoppm_page(path, page, 180, 180, dir.file("copy"), kUser);
      const std::vector<uint8_t> theirs = pdftoppm_page(in_path, page, 180, 180, dir.file("in"));
      EXPECT_FALSE(theirs.empty()) << page;
      EXPECT_LT(difference_percent(ours, theirs), 1.0) << "page " << page;
    }
    EXPECT_TRUE(pdftoppm_page(path, pages.front(), 180, 180, dir.file("locked")).empty());

    std::string error;
    EXPECT_EQ(pdf_file_page_count(*e, {copy.bytes, kUser, "copy.pdf"}, &error), page_count) << error;
    error.clear();
    EXPECT_EQ(pdf_file_page_count(*e, {copy.bytes, "", "copy.pdf"}, &error), 0);
    EXPECT_EQ(error, "copy.pdf needs its password.");
    return path;
  }

  TempDir dir;
};

TEST_F(PdfProtectReal, LibreOfficeFilesOpenWithTheUserPasswordOnly) {
  struct Case {
    const char* file;
    int pages;
    std::vector<int> rendered;
  };
  const Case cases[] = {
      {"book.pdf", 4, {1, 4}},
      {"textbook.pdf", 14, {2, 14}},
      {"long.pdf", 300, {1, 150, 300}},
  };
  for (const Case& c : cases) check_copy(c.file, read_file_raw(kFixtures + c.file), c.pages, c.rendered);
}

TEST_F(PdfProtectReal, ObjectStreamsBecomePlainObjects) {
  struct Case {
    const char* file;
    int pages;
    std::vector<int> rendered;
  };
  const Case cases[] = {
      {"book.pdf", 4, {3}},
      {"textbook.pdf", 14, {7}},
      {"long.pdf", 300, {2, 299}},
  };
  for (const Case& c : cases) {
    const std::string packed = with_object_streams(c.file);
    ASSERT_NE(packed.find("/ObjStm"), std::string::npos) << c.file;
    const std::string path = check_copy(std::string("objstm-") + c.file, packed, c.pages, c.rendered);
    // Neither object streams nor a cross-reference stream are left.
    const std::string bytes = read_file_raw(path);
    EXPECT_EQ(bytes.find("/ObjStm"), std::string::npos) << c.file;
    EXPECT_EQ(bytes.find("/XRef"), std::string::npos) << c.file;
  }
}

// book.pdf with one revision appended by hand, as an editor saves
// incrementally: a new Info dictionary with another title and page 4 turned
// a quarter, then a cross-reference section of its own and a trailer with
// /Prev. The copy keeps the later definitions.
TEST_F(PdfProtectReal, AnIncrementalUpdateKeepsTheLaterRevision) {
  const std::string book = read_file_raw(kFixtures + "book.pdf");
  const size_t startxref = book.rfind("startxref");
  ASSERT_NE(startxref, std::string::npos);
  const long prev = std::atol(book.c_str() + startxref + 9);
  // Page 4 is object 10 and the Info dictionary object 44 (qpdf --show-pages).
  const size_t page_at = book.find("\n10 0 obj");
  ASSERT_NE(page_at, std::string::npos);
  const size_t dict_at = book.find("<<", page_at);
  const size_t end_at = book.find("endobj", page_at);
  ASSERT_LT(dict_at, end_at);
  const std::string page = book.substr(dict_at + 2, end_at - dict_at - 2);

  std::string pdf = book;
  if (pdf.back() != '\n') pdf += '\n';
  const size_t info_offset = pdf.size();
  pdf += "44 0 obj\n<</Title (Cell Biology, revised) /Producer (LibreOffice 7.4)>>\nendobj\n";
  const size_t page_offset = pdf.size();
  pdf += "10 0 obj\n<</Rotate 90 " + page + "endobj\n";
  const size_t xref = pdf.size();
  char entries[64];
  std::snprintf(entries, sizeof entries, "%010zu 00000 n \n", page_offset);
  pdf += "xref\n0 1\n0000000000 65535 f \n10 1\n" + std::string(entries);
  std::snprintf(entries, sizeof entries, "%010zu 00000 n \n", info_offset);
  pdf += "44 1\n" + std::string(entries);
  pdf += "trailer\n<</Size 45 /Root 43 0 R /Info 44 0 R /ID [<AF901DB0F248315A7CE725C73CE99016> "
         "<AF901DB0F248315A7CE725C73CE99016>] /Prev " +
         std::to_string(prev) + ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  // The updated input is sound on its own.
  const std::string in_path = write("updated.pdf", pdf);
  std::string report;
  ASSERT_EQ(run_shell("qpdf --check " + shell_quoted(in_path) + " 2>&1", &report), 0) << report;

  const std::string path = check_copy("updated.pdf", pdf, 4, {1, 4});
  ASSERT_FALSE(path.empty());
  std::string info;
  EXPECT_EQ(run_shell("pdfinfo -upw " + kUser + " -f 4 -l 4 " + shell_quoted(path), &info), 0);
  EXPECT_NE(info.find("Cell Biology, revised"), std::string::npos) << info;
  const size_t rot = info.find("rot:");
  ASSERT_NE(rot, std::string::npos) << info;
  EXPECT_EQ(std::atoi(info.c_str() + rot + 4), 90) << info;
  // One revision is left: a single cross-reference table and trailer, and
  // one definition of each updated object.
  const std::string bytes = read_file_raw(path);
  EXPECT_EQ(bytes.find("\nxref\n"), bytes.rfind("\nxref\n"));
  EXPECT_EQ(bytes.find("\ntrailer\n"), bytes.rfind("\ntrailer\n"));
  EXPECT_EQ(bytes.find("\n10 0 obj"), bytes.rfind("\n10 0 obj"));
  EXPECT_EQ(bytes.find("\n44 0 obj"), bytes.rfind("\n44 0 obj"));
}

}  // namespace
