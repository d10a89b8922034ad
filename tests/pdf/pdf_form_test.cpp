// Reading and filling PDF forms over the built engine module: the form
// LibreOffice made (fixtures/form.pdf) and small hand-written PDFs. Every
// written PDF passes qpdf --check; values are read back by ours and by
// qpdf --json, flattened pages through pdftotext.
#include "pdf/edit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pdf/real_module.h"
#include "support/test_support.h"

namespace {

using nlohmann::json;

// Reads form fields out of PDFs, changes the returned entries, fills the form with them and checks
// the result from two sides. The path is the same in most tests: read() gives a vector of fields,
// named() picks entries to edit, and the whole vector goes back to pdf_fill_form, whose last
// argument chooses between keeping the form and flattening it. The output bytes are then read
// again by the same code and written to a temporary file for qpdf and pdftotext. Inputs are
// fixture files, copies of them encrypted by qpdf, or PDFs put together object by object in the
// test.
const std::string kFixtures = std::string(VD_TEST_DIR) + "/fixtures/";

// One page of 300 x 300 points whose /Annots are objects 4.. (given), and
// whose form's /Fields are the given object numbers.
std::string page_pdf(const std::vector<std::string>& annots, const std::string& fields) {
  // Objects 1 to 3 are fixed below, so entry i becomes object i + 4: two entries give "4 0 R 5 0 R
  // ". Every entry is listed in /Annots, even one that is a parent field or an appearance stream,
  // so an entry's position there is also i.
  std::string refs;
  for (size_t i = 0; i < annots.size(); ++i) refs += std::to_string(i + 4) + " 0 R ";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] /DA (/Helv 10 Tf 0 g) >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << >> /Annots [" + refs + "] >>"};
  objects.insert(objects.end(), annots.begin(), annots.end());
  return pdf_from_objects(objects);
}

// Googletest builds a new fixture object for each test, so every test starts with its own
// temporary folder. The static helpers only look at files on disk or at a vector already read, and
// need no engine.
class PdfForm : public RealPdfModule {
 protected:
  void SetUp() override { use_module({"qpdf", "pdftotext"}); }

  // Writes the bytes to a file and checks them with qpdf: no errors, no warnings.
  std::string written(const std::string& bytes, const std::string& name = "out.pdf") {
    const std::string path = dir.file(name);
    write_file_raw(path, bytes);
    std::string report;
    // Standard error is folded into the report so that warnings can be searched for too. EXPECT is
    // used because ASSERT can't return from a function that gives back a value.
    EXPECT_EQ(run_shell("qpdf --check " + shell_quoted(path) + " 2>&1", &report), 0) << report;
    EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
    return path;
  }

  // qpdf's view of the form: hasacroform and the fields.
  static json acroform(const std::string& path) {
    std::string out;
    // A failed run gives a null value instead of an attempt to parse partial output.
    if (run_shell("qpdf --json=2 --json-key=acroform " + shell_quoted(path), &out) != 0) return json();
    return json::parse(out, nullptr, false)["acroform"];
  }

  // qpdf's value of each field by full name (the first widget's).
  static std::map<std::string, std::string> qpdf_values(const std::string& path) {
    std::map<std::string, std::string> values;
    const json form = acroform(path);
    for (const json& f : form["fields"]) {
      const std::string name = f.value("fullname", "");
      // A radio group appears once per widget under one full name, so later entries are skipped.
      // qpdf marks text strings with "u:" and names with a leading slash, which is why the tests
      // expect "u:Rome" but "/Yes". A value that isn't a string becomes "".
      if (!values.count(name)) values[name] = f["value"].is_string() ? f["value"].get<std::string>() : "";
    }
    return values;
  }

  // The appearance state of each widget of a field, in order.
  static std::vector<std::string> qpdf_states(const std::string& path, const std::string& name) {
    // Unlike qpdf_values this keeps one entry per widget, so both buttons of a radio group can be
    // compared. A widget without a state gives "".
    std::vector<std::string> states;
    const json form = acroform(path);
    for (const json& f : form["fields"])
      if (f.value("fullname", "") == name) states.push_back(f["annotation"].value("appearancestate", ""));
    return states;
  }

  static std::string text_of(const std::string& path) {
    std::string text;
    // The "-" sends the text to standard output. The exit status is not looked at, so a failed run
    // shows up as missing text in the caller's check.
    run_shell("pdftotext " + shell_quoted(path) + " -", &text);
    return text;
  }

  // For unprotected PDFs only: the password and file name are left empty. An empty result is fine
  // here, but any error message fails the test.
  std::vector<PdfFormField> read(const std::string& bytes) {
    std::string error;
    std::vector<PdfFormField> fields = pdf_read_form_fields(*e, {bytes, "", ""}, &error);
    EXPECT_EQ(error, "");
    return fields;
  }

  // The count drops only on a name match, because && skips the right side otherwise. With nth = 1,
  // the first "Size" compares 1 with 0 and leaves 0, and the second one matches. The pointer leads
  // into the caller's vector, so edits through it change what is later passed to filling, and it
  // is valid only while that vector isn't resized. No match gives null.
  static PdfFormField* named(std::vector<PdfFormField>& fields, const std::string& name, int nth = 0) {
    for (PdfFormField& f : fields)
      if (f.name == name && nth-- == 0) return &f;
    return nullptr;
  }

  TempDir dir;
};

TEST_F(PdfForm, TheLibreOfficeFormReadsEveryKind) {
  std::vector<PdfFormField> fields = read(read_file_raw(kFixtures + "form.pdf"));
  struct Want {
    std::string name;
    int nth;
    std::string kind, value, export_value;
    bool checked;
    std::vector<std::string> options;
    int selected;
  };
  // Both Size rows have the value "S", since value belongs to the group and export_value to the
  // single button; a button is checked where the two agree. Colour has options but no choice, and
  // City's "Paris" is option 0. Kinds without options have -1 as their selection.
  const Want wants[] = {
      {"Name", 0, "text", "Ada", "", false, {}, -1},
      {"Agree", 0, "checkbox", "Off", "Yes", false, {}, -1},
      {"Size", 0, "radio", "S", "S", true, {}, -1},
      {"Size", 1, "radio", "S", "L", false, {}, -1},
      {"Colour", 0, "list", "", "", false, {"Red", "Green", "Blue"}, -1},
      {"City", 0, "combo", "Paris", "", false, {"Paris", "Rome"}, 0},
  };
  // Together with the rising indexes below, the equal count shows that there are no fields beyond
  // the wanted ones.
  ASSERT_EQ(fields.size(), std::size(wants));
  // Starts at -1 so that a first widget at index 0 still counts as rising.
  int last_index = -1;
  for (const Want& w : wants) {
    SCOPED_TRACE(w.name + " " + std::to_string(w.nth));
    const PdfFormField* f = named(fields, w.name, w.nth);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, w.kind);
    EXPECT_EQ(f->value, w.value);
    EXPECT_EQ(f->export_value, w.export_value);
    EXPECT_EQ(f->checked, w.checked);
    EXPECT_EQ(f->options, w.options);
    EXPECT_EQ(f->selected, w.selected);
    EXPECT_FALSE(f->read_only);
    EXPECT_EQ(f->page, 0);
    EXPECT_GT(f->index, last_index);  // /Annots order
    last_index = f->index;
    // Rectangles are fractions of the page, from 0 to 1, measured from the top left.
    EXPECT_GE(f->rect.x0, 0.0f);
    EXPECT_LT(f->rect.x0, f->rect.x1);
    EXPECT_LT(f->rect.y0, f->rect.y1);  // y down
    EXPECT_LE(f->rect.y1, 1.0f);
  }
}

TEST_F(PdfForm, TheLibreOfficeFormFilledReadsBackAndFlattens) {
  const std::string source = read_file_raw(kFixtures + "form.pdf");
  std::vector<PdfFormField> fields = read(source);
  ASSERT_EQ(fields.size(), 6u);
  named(fields, "Name")->value = "Grace Hopper";
  named(fields, "Agree")->checked = true;
  // The entry for the S button still says checked, so the request has two buttons of one group on.
  // The newly checked one has to win.
  named(fields, "Size", 1)->checked = true;
  // Lists and combos are filled by option index and not by value: 2 is Blue here, and 1 below is
  // Rome.
  named(fields, "Colour")->selected = 2;
  named(fields, "City")->selected = 1;

  PdfEditResult filled = pdf_fill_form(*e, {source, "", ""}, fields, false);
  ASSERT_TRUE(filled.ok) << filled.error;
  const std::string path = written(filled.bytes, "filled.pdf");
  std::vector<PdfFormField> back = read(filled.bytes);
  ASSERT_EQ(back.size(), 6u);
  EXPECT_EQ(named(back, "Name")->value, "Grace Hopper");
  EXPECT_TRUE(named(back, "Agree")->checked);
  EXPECT_FALSE(named(back, "Size", 0)->checked);  // the sibling went off
  EXPECT_TRUE(named(back, "Size", 1)->checked);
  EXPECT_EQ(named(back, "Colour")->selected, 2);
  EXPECT_EQ(named(back, "City")->selected, 1);

  const std::map<std::string, std::string> values = qpdf_values(path);
  EXPECT_EQ(values.at("Name"), "u:Grace Hopper");
  EXPECT_EQ(values.at("Agree"), "/Yes");
  EXPECT_EQ(values.at("Size"), "/L");
  EXPECT_EQ(values.at("Colour"), "u:Blue");
  EXPECT_EQ(values.at("City"), "u:Rome");
  EXPECT_EQ(qpdf_states(path, "Size"), (std::vector<std::string>{"/Off", "/L"}));

  // Starts again from the untouched source with the same entries, so the flattened copy doesn't
  // depend on the filled one.
  PdfEditResult flat = pdf_fill_form(*e, {source, "", ""}, fields, true);
  ASSERT_TRUE(flat.ok) << flat.error;
  const std::string flat_path = written(flat.bytes, "flat.pdf");
  // The checks below show that no form is left, so these words have to come from the page itself.
  const std::string text = text_of(flat_path);
  EXPECT_NE(text.find("Grace Hopper"), std::string::npos) << text;
  EXPECT_NE(text.find("Rome"), std::string::npos) << text;
  const json form = acroform(flat_path);
  // The default is true so that a missing key fails the check instead of passing it.
  EXPECT_FALSE(form.value("hasacroform", true));
  EXPECT_TRUE(form["fields"].empty());
  EXPECT_TRUE(read(flat.bytes).empty());
}

TEST_F(PdfForm, FlatteningWithNothingChangedStillFlattens) {
  const std::string source = read_file_raw(kFixtures + "form.pdf");
  // The fields go back exactly as read, so no value differs and flattening is the only work left
  // to do.
  PdfEditResult flat = pdf_fill_form(*e, {source, "", ""}, read(source), true);
  ASSERT_TRUE(flat.ok) << flat.error;
  const std::string path = written(flat.bytes);
  EXPECT_NE(text_of(path).find("Ada"), std::string::npos);
  const json form = acroform(path);
  EXPECT_FALSE(form.value("hasacroform", true));
  EXPECT_TRUE(form["fields"].empty());
  std::string qdf;
  // The --qdf form writes streams and objects uncompressed. Without it a /Widget inside a
  // compressed object stream would escape a plain text search.
  run_shell("qpdf --qdf " + shell_quoted(path) + " -", &qdf);
  EXPECT_EQ(qdf.find("/Widget"), std::string::npos);
}

// A text field whose value is already the wanted one keeps its own (blue)
// appearance; a radio button wanted off while on stays on; a read-only field
// is left alone.
// Filling honours the owner's permission bits: bit 9 or bit 6 allows it.
TEST_F(PdfForm, FillingNeedsTheOwnersPermission) {
  const std::string source = read_file_raw(kFixtures + "form.pdf");
  const std::vector<PdfFormField> fields = read(source);
  // Static because the replacement has to be a plain function pointer: a lambda converts to one
  // only without captures, and so can't reach an ordinary local.
  static unsigned long bits = 0;
  const auto saved = e->fn.FPDF_GetDocPermissions;
  e->fn.FPDF_GetDocPermissions = [](FPDF_DOCUMENT) { return bits; };
  // Permission bits count from 1, so bit 6 is 0x20 and bit 9 is 0x100. ~0x120 clears both and is
  // refused; ~0x20 still has bit 9 and ~0x100 still has bit 6, so either one is enough.
  struct Case {
    unsigned long bits;
    bool allowed;
  } cases[] = {{0xFFFFFFFFul, true}, {~0x120ul, false}, {~0x20ul, true}, {~0x100ul, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    bits = c.bits;
    PdfEditResult result = pdf_fill_form(*e, {source, "", ""}, fields, false);
    EXPECT_EQ(result.ok, c.allowed) << result.error;
    EXPECT_EQ(result.error, c.allowed ? "" : kPdfNotAllowed);
  }
  // Puts the real function back in the table. The loop uses only EXPECT, which doesn't leave the
  // test, so a failed case still gets here; an ASSERT would return with the replacement in place.
  e->fn.FPDF_GetDocPermissions = saved;
}

// A protected form filled keeps its protection; flattened, its copy would
// lose it, so that is refused.
TEST_F(PdfForm, AProtectedFormIsFilledProtectedAndNotFlattened) {
  const std::string locked = dir.file("locked.pdf");
  // The first password given to qpdf opens the file, the second is the owner's, and 256 is the key
  // length.
  ASSERT_EQ(run_shell("qpdf --encrypt secret owner 256 -- " + shell_quoted(kFixtures + "form.pdf") + " " + shell_quoted(locked)),
            0);
  const PdfSource source{read_file_raw(locked), "secret", "form.pdf"};
  std::vector<PdfFormField> fields = pdf_read_form_fields(*e, source);
  ASSERT_EQ(fields.size(), 6u);
  named(fields, "Name")->value = "Lovelace";

  PdfEditResult filled = pdf_fill_form(*e, source, fields, false);
  ASSERT_TRUE(filled.ok) << filled.error;
  const std::string path = dir.file("filled-locked.pdf");
  // Not done through written(), whose qpdf check passes no password and would fail on this file.
  write_file_raw(path, filled.bytes);
  // qpdf exits with 0 here when a password is needed to open the file, so this shows that the
  // protection is still there.
  EXPECT_EQ(run_shell("qpdf --requires-password " + shell_quoted(path)), 0);
  std::string report;
  EXPECT_EQ(run_shell("qpdf --check --password=secret " + shell_quoted(path) + " 2>&1", &report), 0) << report;
  EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
  std::vector<PdfFormField> back = pdf_read_form_fields(*e, {filled.bytes, "secret", ""});
  ASSERT_EQ(back.size(), 6u);
  EXPECT_EQ(named(back, "Name")->value, "Lovelace");

  PdfEditResult flat = pdf_fill_form(*e, source, fields, true);
  EXPECT_FALSE(flat.ok);
  EXPECT_EQ(flat.error, "The new PDF couldn't be written.");
  // A refusal hands back no bytes, so a caller can't save an unprotected copy by mistake.
  EXPECT_TRUE(flat.bytes.empty());
}

TEST_F(PdfForm, FillingTouchesOnlyWhatChanges) {
  // Fills the whole 100 by 20 box with blue. The other stream paints with "0 g", so "0 0 1 rg" in
  // the output can only come from this one.
  const std::string blue = "0 0 1 rg 0 0 100 20 re f\n";
  const std::string on = "0 g 2 2 8 8 re f\n";
  const std::string ap = "<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Length " +
                         std::to_string(blue.size()) + " >>\nstream\n" + blue + "endstream";
  const std::string on_ap = "<< /Type /XObject /Subtype /Form /BBox [0 0 12 12] /Length " +
                            std::to_string(on.size()) + " >>\nstream\n" + on + "endstream";
  // The entries become objects 4 to 10: the text field "same", the radio parent 5 with its buttons
  // 6 and 7, "locked" as 8, and the two appearance streams 9 and 10, which the widgets refer to by
  // those numbers. Adding an entry in between means renumbering /Kids, /Parent, /AP and the field
  // list.
  const std::string bytes = page_pdf(
      {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (same) /V (kept) /F 4 /P 3 0 R /Rect [10 250 110 270]"
       " /AP << /N 9 0 R >> >>",
       "<< /FT /Btn /Ff 49152 /T (pick) /V /A /Kids [6 0 R 7 0 R] >>",
       "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /F 4 /P 3 0 R /Rect [10 200 22 212] /AS /A"
       " /AP << /N << /A 10 0 R /Off 10 0 R >> >> >>",
       "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /F 4 /P 3 0 R /Rect [40 200 52 212] /AS /Off"
       " /AP << /N << /B 10 0 R /Off 10 0 R >> >> >>",
       "<< /Type /Annot /Subtype /Widget /FT /Tx /T (locked) /V (old) /Ff 1 /F 4 /P 3 0 R"
       " /Rect [10 150 110 170] >>",
       ap, on_ap},
      "4 0 R 5 0 R 8 0 R");
  std::vector<PdfFormField> fields = read(bytes);
  // One text field, two radio buttons and the locked field. The radio parent and the two streams
  // are in /Annots as well but don't read as fields.
  ASSERT_EQ(fields.size(), 4u);
  ASSERT_NE(named(fields, "pick"), nullptr);
  EXPECT_TRUE(named(fields, "pick")->checked);
  // Switches off the group's only checked button without choosing another.
  named(fields, "pick")->checked = false;
  // Changing a read-only field is not an error: the fill still succeeds and the old value stays.
  named(fields, "locked")->value = "new";
  EXPECT_TRUE(named(fields, "locked")->read_only);

  PdfEditResult result = pdf_fill_form(*e, {bytes, "", ""}, fields, false);
  ASSERT_TRUE(result.ok) << result.error;
  const std::string path = written(result.bytes);
  std::vector<PdfFormField> back = read(result.bytes);
  ASSERT_EQ(back.size(), 4u);
  EXPECT_TRUE(named(back, "pick", 0)->checked);
  EXPECT_FALSE(named(back, "pick", 1)->checked);
  EXPECT_EQ(named(back, "same")->value, "kept");
  EXPECT_EQ(named(back, "locked")->value, "old");
  std::string qdf;
  run_shell("qpdf --qdf " + shell_quoted(path) + " -", &qdf);
  // The entry for "same" went back with its own value, so its appearance must not be drawn anew.
  EXPECT_NE(qdf.find("0 0 1 rg"), std::string::npos);  // the text field's own appearance
}

// Indexes count every annotation in /Annots order, widgets or not, and are
// the ones filling finds the widgets by. Push buttons read as "button".
TEST_F(PdfForm, IndexesFollowTheAnnotsArrayAndButtonsReadAsButtons) {
  // The five entries sit at /Annots positions 0 to 4: note, send, square, reset, name. The note
  // and the square aren't fields but still take up 0 and 2, which leaves the indexes 1, 3 and 4.
  const std::string bytes = page_pdf(
      {"<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] /Contents (a note) >>",
       "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (send) /F 4 /P 3 0 R /Rect [10 10 60 30] >>",
       "<< /Type /Annot /Subtype /Square /Rect [100 100 120 120] >>",
       "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (reset) /F 4 /P 3 0 R /Rect [70 10 120 30] >>",
       "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /F 4 /P 3 0 R /Rect [10 250 110 270] >>"},
      "5 0 R 7 0 R 8 0 R");
  std::vector<PdfFormField> fields = read(bytes);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].name, "send");
  EXPECT_EQ(fields[0].kind, "button");
  EXPECT_EQ(fields[0].index, 1);
  EXPECT_EQ(fields[1].name, "reset");
  EXPECT_EQ(fields[1].kind, "button");
  EXPECT_EQ(fields[1].index, 3);
  EXPECT_EQ(fields[2].kind, "text");
  EXPECT_EQ(fields[2].index, 4);
  // (10, 250)-(110, 270) on a 300-point page, y down.
  EXPECT_NEAR(fields[2].rect.x0, 10.0f / 300, 1e-5);
  // PDF measures y from the bottom, so the upper edge at 270 becomes 300 - 270 = 30 and the lower
  // edge at 250 becomes 50.
  EXPECT_NEAR(fields[2].rect.y0, 30.0f / 300, 1e-5);
  EXPECT_NEAR(fields[2].rect.x1, 110.0f / 300, 1e-5);
  EXPECT_NEAR(fields[2].rect.y1, 50.0f / 300, 1e-5);

  // Characters outside Latin have to survive in the stored value. Only that value is compared, not
  // how the page draws it.
  fields[2].value = "Zoë 日本";
  PdfEditResult result = pdf_fill_form(*e, {bytes, "", ""}, fields, false);
  ASSERT_TRUE(result.ok) << result.error;
  written(result.bytes);
  std::vector<PdfFormField> back = read(result.bytes);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[2].value, "Zoë 日本");
}

TEST_F(PdfForm, ListsKeepTheirFirst500OptionsAndSelectWithinThem) {
  // Builds a list of 600 options, o0 to o599, with the given value as the chosen one.
  auto list_pdf = [](const std::string& value) {
    std::string opts;
    for (int i = 0; i < 600; ++i) opts += "(o" + std::to_string(i) + ") ";
    return page_pdf({"<< /Type /Annot /Subtype /Widget /FT /Ch /T (many) /Opt [" + opts + "] /V (" + value +
                     ") /F 4 /P 3 0 R /Rect [10 10 200 200] >>"},
                    "4 0 R");
  };
  // o499 is the last option kept. o550 is in the PDF but past the limit, so it reads as no
  // selection, just like a value that matches no option.
  struct Case {
    std::string value;
    int selected;
  } cases[] = {{"o10", 10}, {"o499", 499}, {"o550", -1}, {"none", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<PdfFormField> fields = read(list_pdf(c.value));
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].kind, "list");
    // An ASSERT, because the next line reads element 499 and must not run on a shorter list.
    ASSERT_EQ(fields[0].options.size(), 500u);
    EXPECT_EQ(fields[0].options[499], "o499");
    EXPECT_EQ(fields[0].selected, c.selected);
  }
}

TEST_F(PdfForm, StartsThatFail) {
  const std::string locked = dir.file("locked.pdf");
  ASSERT_EQ(run_shell("qpdf --encrypt secret owner 256 -- " + shell_quoted(kFixtures + "form.pdf") + " " + shell_quoted(locked)),
            0);
  const std::string locked_bytes = read_file_raw(locked);
  std::string error;
  // The file name in the source is what the message begins with.
  EXPECT_TRUE(pdf_read_form_fields(*e, {locked_bytes, "", "form.pdf"}, &error).empty());
  EXPECT_EQ(error, "form.pdf needs its password.");
  // A wrong password gives the same message as a missing one. The empty field list plays no part,
  // as the document never opens.
  PdfEditResult refused = pdf_fill_form(*e, {locked_bytes, "wrong", "form.pdf"}, {}, false);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "form.pdf needs its password.");
  EXPECT_TRUE(refused.bytes.empty());

  // With its password the form reads as the unprotected one.
  error.clear();
  // The message was cleared first, so text left from the failed read can't be taken for a new
  // error.
  EXPECT_EQ(pdf_read_form_fields(*e, {locked_bytes, "secret", "form.pdf"}, &error).size(), 6u);
  EXPECT_EQ(error, "");

  // A PDF without a form reads as no fields and no message.
  error.clear();
  // Having no form is not a failure, so a caller has to look at the message to tell it from a PDF
  // that couldn't be opened.
  EXPECT_TRUE(pdf_read_form_fields(*e, {read_file_raw(kFixtures + "book.pdf"), "", ""}, &error).empty());
  EXPECT_EQ(error, "");
}

}  // namespace
