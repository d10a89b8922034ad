// Reading a PDF's form fields and filling them in. Every page, annotation,
// form environment and document is held by a guard, so each is released on
// every path out, before the documents lock (taken first) is released.
#include "pdf/edit.h"

#include <map>
#include <mutex>

#include "core/text.h"
#include "pdf/edit_guards.h"

using namespace pdf_edit_detail;

namespace {

// Reads a PDF's form fields into plain records and writes changed records back. Reading walks the
// pages and their annotations and notes where each field was found; filling uses that page and
// index to find the same widget again, so the records must belong to the same PDF. Values are
// entered as a user would enter them, through focus, typing and clicks in the library's form
// environment, not by editing the file's objects. That environment must exist before pages are
// loaded for it and outlast them.
constexpr const char* kCantFill = "This PDF's form can't be filled here.";

// Kinds by the engine's field type, 1 to 7.
constexpr const char* kKinds[] = {"button", "checkbox", "radio", "combo", "list", "text", "signature"};
// One more than the position in kKinds: 4 is "combo", at index 3. The two must be changed
// together.
constexpr int kTypeCheckBox = 2, kTypeRadio = 3, kTypeCombo = 4, kTypeList = 5, kTypeText = 6;
constexpr int kFlagReadOnly = 1, kFlagMultiLine = 4096;
// Tested between pages, so the page that crosses the limit is still read to its end: 1990 fields
// before a page of 50 give 2040.
constexpr size_t kMaxFields = 2000;
constexpr int kMaxOptions = 500;
// A text longer than this is taken as a broken answer.
constexpr unsigned long kMaxTextBytes = 1ul << 24;

// Declared inside the life of its page, so the annotation is closed before the page is.
struct AnnotGuard {
  FPDF_ANNOTATION annot = nullptr;
  explicit AnnotGuard(FPDF_ANNOTATION a) : annot(a) {}
  AnnotGuard(const AnnotGuard&) = delete;
  AnnotGuard& operator=(const AnnotGuard&) = delete;
  ~AnnotGuard() {
    if (annot) VD_FN(FPDFPage_CloseAnnot)(annot);
  }
};

// A page loaded for the form: FORM_OnAfterLoadPage after loading and
// FORM_OnBeforeClosePage before closing.
struct FormPage {
  PageGuard page;
  FPDF_FORMHANDLE form;
  // Members are initialised in the order they are declared, so the page is loaded and form is set
  // before the body uses them.
  FormPage(FPDF_DOCUMENT document, int index, FPDF_FORMHANDLE f) : page(VD_FN(FPDF_LoadPage)(document, index)), form(f) {
    if (page.page) VD_FN(FORM_OnAfterLoadPage)(page.page, form);
  }
  // The body runs before the page member is destroyed, so the form environment hears of the
  // closing while the page is still open.
  ~FormPage() {
    if (page.page) VD_FN(FORM_OnBeforeClosePage)(page.page, form);
  }
};

// Reads a text through a call(buffer, length) that answers its length in
// bytes, the NUL included.
template <typename Call>
std::string read_utf16(Call call) {
  // The first call asks for the length, the second fills the buffer.
  const unsigned long n = call(nullptr, 0);
  // Two bytes are the NUL alone, which means an empty text.
  if (n <= 2 || n > kMaxTextBytes) return {};
  // The extra unit guarantees a NUL at the end and makes room for an odd length. "Hello" answers
  // 12 bytes, gets 7 units and is cut to 5 below.
  std::u16string units(n / 2 + 1, u'\0');
  call(reinterpret_cast<FPDF_WCHAR*>(units.data()), n);
  const size_t end = units.find(u'\0');
  if (end != std::u16string::npos) units.resize(end);
  return utf16_to_utf8(units);
}

std::u16string wide(const std::string& utf8) { return utf8_to_utf16(utf8); }

// The pointer is borrowed and good only while s lives unchanged.
const FPDF_WCHAR* wchars(const std::u16string& s) { return reinterpret_cast<const FPDF_WCHAR*>(s.c_str()); }

// The widget's rectangle in page fractions, y down; all zero when the engine
// gives none.
PageRect rect_of(FPDF_ANNOTATION annot, PdfPageSize size) {
  FS_RECTF r{};
  PageRect out;
  // The size test also keeps the divisions below from dividing by zero.
  if (!VD_FN(FPDFAnnot_GetRect)(annot, &r) || size.width <= 0 || size.height <= 0) return out;
  out.x0 = r.left / size.width;
  // PDF measures y upward from the bottom, so it is flipped. On a page 800 high, a top of 600
  // gives 0.25 and a bottom of 400 gives 0.5.
  out.y0 = (size.height - r.top) / size.height;
  out.x1 = r.right / size.width;
  out.y1 = (size.height - r.bottom) / size.height;
  return out;
}

void read_choices(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot, PdfFormField& field) {
  const int count = VD_FN(FPDFAnnot_GetOptionCount)(form, annot);
  for (int i = 0; i < count && i < kMaxOptions; ++i) {
    // Empty labels are kept as well, so a position in options is the library's own option index,
    // which fill_field passes back in selected.
    field.options.push_back(read_utf16([&](FPDF_WCHAR* buffer, unsigned long length) {
      return VD_FN(FPDFAnnot_GetOptionLabel)(form, annot, i, buffer, length);
    }));
    // The first selected option wins; a list with several selected reports just that one.
    if (field.selected < 0 && VD_FN(FPDFAnnot_IsOptionSelected)(form, annot, i)) field.selected = i;
  }
}

// The widget as a field; false for an annotation that is no field.
bool read_field(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot, PdfPageSize size, PdfFormField& field) {
  if (VD_FN(FPDFAnnot_GetSubtype)(annot) != FPDF_ANNOT_WIDGET) return false;
  const int type = VD_FN(FPDFAnnot_GetFormFieldType)(form, annot);
  // Keeps the index into kKinds in range, since the library answers -1 on failure and 0 for an
  // unknown type.
  if (type < 1 || type > 7) return false;
  field.kind = kKinds[type - 1];
  field.name = pdf_get_utf16_text(VD_FN(FPDFAnnot_GetFormFieldName), form, annot);
  field.value = pdf_get_utf16_text(VD_FN(FPDFAnnot_GetFormFieldValue), form, annot);
  field.export_value = pdf_get_utf16_text(VD_FN(FPDFAnnot_GetFormFieldExportValue), form, annot);
  const int flags = VD_FN(FPDFAnnot_GetFormFieldFlags)(form, annot);
  field.read_only = (flags & kFlagReadOnly) != 0;
  field.multi_line = type == kTypeText && (flags & kFlagMultiLine) != 0;
  field.checked = (type == kTypeRadio || type == kTypeCheckBox) && VD_FN(FPDFAnnot_IsChecked)(form, annot) != 0;
  if (type == kTypeList || type == kTypeCombo) read_choices(form, annot, field);
  field.rect = rect_of(annot, size);
  return true;
}

// The type is asked of the PDF again, so the record's kind plays no part. Buttons and signatures
// match no branch and stay as they are.
void fill_field(FPDF_FORMHANDLE form, FPDF_PAGE page, FPDF_ANNOTATION annot, const PdfFormField& field) {
  const int type = VD_FN(FPDFAnnot_GetFormFieldType)(form, annot);
  if (type == kTypeText) {
    // An unchanged text is left alone, without taking the focus or being typed again.
    if (pdf_get_utf16_text(VD_FN(FPDFAnnot_GetFormFieldValue), form, annot) == field.value) return;
    const std::u16string value = wide(field.value);
    VD_FN(FORM_SetFocusedAnnot)(form, annot);
    // Selecting everything first makes the new text replace the old instead of being inserted into
    // it.
    VD_FN(FORM_SelectAllText)(form, page);
    VD_FN(FORM_ReplaceSelection)(form, page, wchars(value));
    // The library commits the typed text to the field when the focus leaves it, so this has to
    // come last.
    VD_FN(FORM_ForceToKillFocus)(form);
  } else if (type == kTypeCombo || type == kTypeList) {
    // -1 means that no option was chosen, and the field keeps what it has.
    if (field.selected < 0) return;
    VD_FN(FORM_SetFocusedAnnot)(form, annot);
    VD_FN(FORM_SetIndexSelected)(form, page, field.selected, 1);
    VD_FN(FORM_ForceToKillFocus)(form);
  } else if (type == kTypeCheckBox || type == kTypeRadio) {
    // A radio button is only ever switched on; its siblings go off.
    const bool on = VD_FN(FPDFAnnot_IsChecked)(form, annot) != 0;
    // A click toggles a checkbox, so one that already has the wanted state must not be clicked.
    if (field.checked == on || (type == kTypeRadio && !field.checked)) return;
    FS_RECTF r{};
    if (!VD_FN(FPDFAnnot_GetRect)(annot, &r)) return;
    // The click goes to the middle of the widget in page points, y up, so the fractions in
    // field.rect don't serve here. A widget from (100, 700) to (120, 720) is clicked at (110,
    // 710).
    const double x = (r.left + r.right) * 0.5, y = (r.top + r.bottom) * 0.5;
    VD_FN(FORM_OnLButtonDown)(form, page, 0, x, y);
    VD_FN(FORM_OnLButtonUp)(form, page, 0, x, y);
    VD_FN(FORM_ForceToKillFocus)(form);
  }
}

}  // namespace

std::string pdf_get_utf16_text(PdfTextGetter getter, FPDF_FORMHANDLE form, FPDF_ANNOTATION annot) {
  if (!getter) return {};
  return read_utf16([&](FPDF_WCHAR* buffer, unsigned long length) { return getter(form, annot, buffer, length); });
}

std::vector<PdfFormField> pdf_read_form_fields(PdfEngine& engine, const PdfSource& source, std::string* error) {
  std::vector<PdfFormField> fields;
  PdfEditResult ready;
  if (!pdf_edit_ready(engine, ready)) {
    if (error) *error = ready.error;
    return fields;
  }
  std::lock_guard<std::mutex> lock(pdf_engine_lock(engine));
  PdfEditDocument doc = pdf_open_for_edit(engine, source);
  if (!doc.document) {
    if (error) *error = doc.error;
    return fields;
  }
  FormGuard form(doc.document);
  if (!form.form) return fields;
  const int pages = VD_FN(FPDF_GetPageCount)(doc.document);
  for (int i = 0; i < pages && fields.size() < kMaxFields; ++i) {
    // Built anew for each page and ended before the form guard, which it depends on.
    FormPage page(doc.document, i, form.form);
    if (!page.page.page) continue;
    const PdfPageSize size = page_size(doc.document, i);
    const int count = VD_FN(FPDFPage_GetAnnotCount)(page.page.page);
    for (int a = 0; a < count; ++a) {
      AnnotGuard annot(VD_FN(FPDFPage_GetAnnot)(page.page.page, a));
      if (!annot.annot) continue;
      PdfFormField field;
      if (!read_field(form.form, annot.annot, size, field)) continue;
      field.page = i;
      // Counts all the page's annotations, not just fields: a widget after two links has index 2,
      // the number FPDFPage_GetAnnot expects when filling.
      field.index = a;
      fields.push_back(std::move(field));
    }
  }
  return fields;
}

PdfEditResult pdf_fill_form(PdfEngine& engine, const PdfSource& source, const std::vector<PdfFormField>& fields,
                            bool flatten) {
  PdfEditResult ready;
  if (!pdf_edit_ready(engine, ready)) return ready;
  std::lock_guard<std::mutex> lock(pdf_engine_lock(engine));
  PdfEditDocument doc = pdf_open_for_edit(engine, source);
  if (!doc.document) return failure(doc.error);
  if (!allows(engine, doc.document, PdfRight::fill)) return failure(kPdfNotAllowed);
  {
    // Ends with this block, so the form environment is gone before the flattening and the saving
    // below.
    FormGuard form(doc.document);
    if (!form.form) return failure(kCantFill);
    // Grouped so that a page is loaded once for all its fields. The pointers refer to the caller's
    // vector, which outlives the map.
    std::map<int32_t, std::vector<const PdfFormField*>> by_page;
    for (const PdfFormField& field : fields) by_page[field.page].push_back(&field);
    for (const auto& [index, list] : by_page) {
      if (index < 0) continue;
      FormPage page(doc.document, index, form.form);
      // A page that doesn't load, such as one past the end, is skipped with its fields.
      if (!page.page.page) continue;
      for (const PdfFormField* field : list) {
        if (field->read_only) continue;
        AnnotGuard annot(VD_FN(FPDFPage_GetAnnot)(page.page.page, field->index));
        if (annot.annot) fill_field(form.form, page.page.page, annot.annot, *field);
      }
    }
  }
  if (flatten) {
    const int pages = VD_FN(FPDF_GetPageCount)(doc.document);
    // Goes through the whole document, not just the pages that were filled.
    for (int i = 0; i < pages; ++i) {
      PageGuard page(VD_FN(FPDF_LoadPage)(doc.document, i));
      // Turns the widgets' appearances into page content, so the values still show but are no
      // longer fields. Mode 0 is for normal display.
      if (page.page) VD_FN(FPDFPage_Flatten)(page.page, 0);
    }
  }
  return pdf_save_document(doc.document, FPDF_NO_INCREMENTAL);
}
