// Real files for tests of the edit operations: the built engine module,
// loaded once per test suite into an engine of its own (a case skips when
// the module wasn't built or a program it checks with isn't installed), PDFs
// made from their objects and pages drawn by pdftoppm.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "pdf/edit.h"
#include "support/test_support.h"

// A shell word of s (in single quotes).
inline std::string shell_quoted(const std::string& s) { return "'" + s + "'"; }

// A PDF of the given objects (1 is the catalog) with a correct cross-reference
// table.
inline std::string pdf_from_objects(const std::vector<std::string>& objects) {
  std::string pdf = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t at : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Page `page` (from 1) rendered by pdftoppm at w x h as RGB bytes, through
// base + ".ppm", opened with the user password when one is given; empty when
// it couldn't be made.
inline std::vector<uint8_t> pdftoppm_page(const std::string& pdf, int page, int w, int h, const std::string& base,
                                          const std::string& password = "") {
  const std::string n = std::to_string(page);
  const std::string upw = password.empty() ? "" : " -upw " + shell_quoted(password);
  if (run_shell("pdftoppm" + upw + " -f " + n + " -l " + n + " -scale-to-x " + std::to_string(w) + " -scale-to-y " +
                std::to_string(h) + " -singlefile " + shell_quoted(pdf) + " " + shell_quoted(base)) != 0)
    return {};
  std::ifstream in(base + ".ppm", std::ios::binary);
  std::string magic;
  int pw = 0, ph = 0, maxval = 0;
  in >> magic >> pw >> ph >> maxval;
  in.get();
  if (magic != "P6" || pw != w || ph != h || maxval != 255) return {};
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
  return in ? px : std::vector<uint8_t>{};
}

inline bool have_program(const char* program) {
  return run_shell(std::string("command -v ") + program + " >/dev/null") == 0;
}

class RealPdfModule : public testing::Test {
 protected:
  static PdfEngine*& loaded() {
    static PdfEngine* engine = nullptr;
    return engine;
  }
  static void SetUpTestSuite() {
    const std::string path = VD_PDF_MODULE;
    if (path.empty() || !std::filesystem::exists(path)) return;
    loaded() = new PdfEngine;
    pdf_engine_load_module(*loaded(), path);
  }
  static void TearDownTestSuite() {
    if (!loaded()) return;
    pdf_engine_shutdown(*loaded());
    delete loaded();
    loaded() = nullptr;
    pdf_edit_functions() = PdfEditFunctions{};
  }
  // Call from SetUp: skips without the module or one of the programs, and
  // leaves the engine in e with the tools' table resolved from it.
  void use_module(std::initializer_list<const char*> programs) {
    if (!loaded()) GTEST_SKIP() << "the PDF engine module wasn't built";
    for (const char* program : programs)
      if (!have_program(program)) GTEST_SKIP() << program << " isn't installed";
    ASSERT_TRUE(pdf_engine_available(*loaded())) << pdf_engine_status(*loaded());
    pdf_edit_functions() = PdfEditFunctions{};
    ASSERT_TRUE(pdf_tools_available(*loaded()));
    e = loaded();
  }

  PdfEngine* e = nullptr;
};
