// The PDF engine module: reading a page's annotations and form fields,
// filling fields in through a small focus state, and flattening pages.
//
// Annotation indexes run in the page's /Annots order, widgets included
// (MuPDF keeps widgets and other annotations in two lists, so an index is
// found through the /Annots array). Rectangles and points are PDF user space
// (points, y up), read from /Rect as it is. Flattening is done by qpdf over
// the saved bytes, when the document is next saved.
//
// As in vdpdf.cpp, each fz_try block holds only plain C values and MuPDF
// calls; qpdf throws C++ exceptions, which are all caught here.

#include "pdf/module/vdpdf_internal.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#ifdef VDPDF_HAVE_QPDF
#include <qpdf/Buffer.hh>
#include <qpdf/Constants.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#endif

namespace {

// --- texts --------------------------------------------------------------------

// UTF-8 to UTF-16; a bad sequence becomes U+FFFD.
std::vector<uint16_t> utf16_of(const std::string& s) {
  std::vector<uint16_t> out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6 || (c >> 4) == 14 || (c >> 3) == 30) {
      len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
      uint32_t v = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
      bool ok = i + len <= s.size();
      for (size_t k = 1; ok && k < len; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d >> 6) != 2) ok = false;
        else v = (v << 6) | (d & 0x3F);
      }
      static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      if (ok && v >= kMin[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) cp = v;
      else if (!ok) len = 1;
    }
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(uint16_t(0xD800 + (cp >> 10)));
      out.push_back(uint16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(uint16_t(cp));
    }
  }
  return out;
}

// NUL-terminated UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8_of(const FPDF_WCHAR* text) {
  std::string out;
  if (!text) return out;
  for (size_t i = 0; text[i]; ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// The getters' answer: the bytes the text needs as UTF-16 with its NUL; the
// buffer is filled only when it holds them all.
unsigned long give_text(const std::string& utf8, FPDF_WCHAR* buffer, unsigned long length) {
  std::vector<uint16_t> units = utf16_of(utf8);
  units.push_back(0);
  unsigned long need = (unsigned long)(units.size() * 2);
  if (buffer && length >= need) std::memcpy(buffer, units.data(), need);
  return need;
}

// --- annotations --------------------------------------------------------------

pdf_page* pdf_page_of(FPDF_PAGE page) {
  return page && page->page ? pdf_page_from_fz_page(g_ctx, page->page) : nullptr;
}

bool same_object(fz_context* ctx, pdf_obj* a, pdf_obj* b) {
  return a && b && pdf_resolve_indirect(ctx, a) == pdf_resolve_indirect(ctx, b);
}

// The loaded annotation or widget at /Annots[index]; null when MuPDF keeps
// none for it. Inside fz_try.
pdf_annot* annot_at(fz_context* ctx, pdf_page* pp, int index) {
  pdf_obj* want = pdf_array_get(ctx, pdf_dict_get(ctx, pp->obj, PDF_NAME(Annots)), index);
  if (!want) return nullptr;
  for (pdf_annot* a = pdf_first_widget(ctx, pp); a; a = pdf_next_widget(ctx, a))
    if (same_object(ctx, pdf_annot_obj(ctx, a), want)) return a;
  for (pdf_annot* a = pdf_first_annot(ctx, pp); a; a = pdf_next_annot(ctx, a))
    if (same_object(ctx, pdf_annot_obj(ctx, a), want)) return a;
  return nullptr;
}

// The subtypes in the engine's numbering, from 1.
const char* const kSubtypes[] = {"Text",      "Link",       "FreeText",    "Line",      "Square",     "Circle",
                                 "Polygon",   "PolyLine",   "Highlight",   "Underline", "Squiggly",   "StrikeOut",
                                 "Stamp",     "Caret",      "Ink",         "Popup",     "FileAttachment", "Sound",
                                 "Movie",     "Widget",     "Screen",      "PrinterMark", "TrapNet",  "Watermark",
                                 "3D",        "RichMedia",  "XFAWidget",   "Redact"};

bool is_widget(fz_context* ctx, pdf_annot* annot) {
  return pdf_name_eq(ctx, pdf_dict_get(ctx, pdf_annot_obj(ctx, annot), PDF_NAME(Subtype)), PDF_NAME(Widget));
}

// The engine's field type of a widget: 1 push button .. 7 signature, 0 none.
int field_type(fz_context* ctx, pdf_annot* annot) {
  if (!is_widget(ctx, annot)) return 0;
  switch (pdf_widget_type(ctx, annot)) {
    case PDF_WIDGET_TYPE_BUTTON: return 1;
    case PDF_WIDGET_TYPE_CHECKBOX: return 2;
    case PDF_WIDGET_TYPE_RADIOBUTTON: return 3;
    case PDF_WIDGET_TYPE_COMBOBOX: return 4;
    case PDF_WIDGET_TYPE_LISTBOX: return 5;
    case PDF_WIDGET_TYPE_TEXT: return 6;
    case PDF_WIDGET_TYPE_SIGNATURE: return 7;
    default: return 0;
  }
}

// A check box or radio button is on: its appearance state is not Off.
bool is_on(fz_context* ctx, pdf_annot* annot) {
  pdf_obj* as = pdf_dict_get(ctx, pdf_annot_obj(ctx, annot), PDF_NAME(AS));
  return pdf_is_name(ctx, as) && !pdf_name_eq(ctx, as, PDF_NAME(Off));
}

// Which text of a field a getter reads.
enum class FieldText { Name, Value, Export, Option };

// The text of the field, or an empty one; never throws.
std::string field_text(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot, FieldText what, int option = 0) {
  fz_context* ctx = g_ctx;
  std::string out;
  if (!ctx || !form || !annot || !annot->annot || !is_widget(ctx, annot->annot)) return out;
  char* owned = nullptr;
  const char* text = nullptr;
  fz_var(owned);
  fz_var(text);
  fz_try(ctx) {
    pdf_obj* obj = pdf_annot_obj(ctx, annot->annot);
    switch (what) {
      case FieldText::Name: owned = pdf_field_name(ctx, obj); break;
      case FieldText::Value: text = pdf_field_value(ctx, obj); break;
      case FieldText::Export: text = pdf_to_name(ctx, pdf_button_field_on_state(ctx, obj)); break;
      case FieldText::Option:
        if (option >= 0 && option < pdf_choice_field_option_count(ctx, obj))
          text = pdf_choice_field_option(ctx, obj, 0, option);
        break;
    }
  }
  fz_catch(ctx) { text = nullptr; }
  if (owned) {
    out = owned;
    fz_free(ctx, owned);
  } else if (text) {
    out = text;
  }
  return out;
}

// The widget under a point of user space, the last drawn first. Inside fz_try.
pdf_annot* widget_at(fz_context* ctx, pdf_page* pp, double x, double y) {
  pdf_annot* hit = nullptr;
  for (pdf_annot* a = pdf_first_widget(ctx, pp); a; a = pdf_next_widget(ctx, a)) {
    fz_rect r = pdf_dict_get_rect(ctx, pdf_annot_obj(ctx, a), PDF_NAME(Rect));
    if (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1) hit = a;
  }
  return hit;
}

// --- focus ----------------------------------------------------------------------

void drop_focus(vdpdf_form_* form) {
  fz_context* ctx = g_ctx;
  if (ctx) {
    pdf_drop_annot(ctx, form->focus);
    fz_drop_page(ctx, form->focus_page);
  }
  form->focus = nullptr;
  form->focus_page = nullptr;
  form->text.clear();
  form->text_changed = false;
  form->select_all = false;
  form->choice = -1;
}

void drop_pressed(vdpdf_form_* form) {
  fz_context* ctx = g_ctx;
  if (ctx) {
    pdf_drop_annot(ctx, form->pressed);
    fz_drop_page(ctx, form->pressed_page);
  }
  form->pressed = nullptr;
  form->pressed_page = nullptr;
}

// The focused widget takes its pending text or option, and the appearances
// of its page are made again. Then nothing has the focus.
bool commit_focus(vdpdf_form_* form) {
  fz_context* ctx = g_ctx;
  if (!ctx || !form->focus) {
    drop_focus(form);
    return false;
  }
  pdf_annot* widget = form->focus;
  const char* text = form->text_changed ? form->text.c_str() : nullptr;
  int choice = form->choice;
  int ok = 1;
  fz_var(ok);
  fz_try(ctx) {
    int type = field_type(ctx, widget);
    if (text && type == 6) pdf_set_text_field_value(ctx, widget, text);
    if (choice >= 0 && (type == 4 || type == 5)) {
      pdf_obj* obj = pdf_annot_obj(ctx, widget);
      if (choice < pdf_choice_field_option_count(ctx, obj)) {
        const char* value = pdf_choice_field_option(ctx, obj, 1, choice);
        if (value) pdf_set_choice_field_value(ctx, widget, value);
      }
    }
    pdf_update_page(ctx, pdf_annot_page(ctx, widget));
  }
  fz_catch(ctx) { ok = 0; }
  drop_focus(form);
  return ok != 0;
}

// Takes the focus for a widget (the earlier one commits first). Inside no
// fz_try; false when the widget can't be read.
bool take_focus(vdpdf_form_* form, pdf_annot* widget, fz_page* page) {
  fz_context* ctx = g_ctx;
  if (form->focus) commit_focus(form);
  const char* value = nullptr;
  fz_var(value);
  fz_try(ctx) { value = pdf_field_value(ctx, pdf_annot_obj(ctx, widget)); }
  fz_catch(ctx) { return false; }
  form->focus = pdf_keep_annot(ctx, widget);
  form->focus_page = fz_keep_page(ctx, page);
  form->text = value ? value : "";
  return true;
}

}  // namespace

vdpdf_form_::~vdpdf_form_() {
  drop_focus(this);
  drop_pressed(this);
}

// --- annotations ------------------------------------------------------------------

VDPDF_EXPORT int FPDFPage_GetAnnotCount(FPDF_PAGE page) {
  fz_context* ctx = g_ctx;
  pdf_page* pp = ctx ? pdf_page_of(page) : nullptr;
  if (!pp) return 0;
  int n = 0;
  fz_var(n);
  fz_try(ctx) { n = pdf_array_len(ctx, pdf_dict_get(ctx, pp->obj, PDF_NAME(Annots))); }
  fz_catch(ctx) { n = 0; }
  return std::max(n, 0);
}

VDPDF_EXPORT FPDF_ANNOTATION FPDFPage_GetAnnot(FPDF_PAGE page, int index) {
  fz_context* ctx = g_ctx;
  pdf_page* pp = ctx ? pdf_page_of(page) : nullptr;
  if (!pp || index < 0) return nullptr;
  vdpdf_annotation_* handle = new (std::nothrow) vdpdf_annotation_;
  if (!handle) return nullptr;
  pdf_annot* found = nullptr;
  fz_var(found);
  fz_try(ctx) { found = pdf_keep_annot(ctx, annot_at(ctx, pp, index)); }
  fz_catch(ctx) { found = nullptr; }
  if (!found) {
    delete handle;
    return nullptr;
  }
  handle->page = page;
  handle->annot = found;
  return handle;
}

VDPDF_EXPORT int FPDFAnnot_GetSubtype(FPDF_ANNOTATION annot) {
  fz_context* ctx = g_ctx;
  if (!ctx || !annot || !annot->annot) return 0;
  const char* name = nullptr;
  fz_var(name);
  fz_try(ctx) { name = pdf_to_name(ctx, pdf_dict_get(ctx, pdf_annot_obj(ctx, annot->annot), PDF_NAME(Subtype))); }
  fz_catch(ctx) { name = nullptr; }
  if (!name) return 0;
  for (size_t i = 0; i < sizeof kSubtypes / sizeof kSubtypes[0]; ++i)
    if (std::strcmp(name, kSubtypes[i]) == 0) return int(i + 1);
  return 0;
}

VDPDF_EXPORT FPDF_BOOL FPDFAnnot_GetRect(FPDF_ANNOTATION annot, FS_RECTF* rect) {
  fz_context* ctx = g_ctx;
  if (!ctx || !annot || !annot->annot || !rect) return 0;
  fz_rect r = fz_empty_rect;
  int ok = 0;
  fz_var(r);
  fz_var(ok);
  fz_try(ctx) {
    pdf_obj* obj = pdf_dict_get(ctx, pdf_annot_obj(ctx, annot->annot), PDF_NAME(Rect));
    if (pdf_is_array(ctx, obj) && pdf_array_len(ctx, obj) == 4) {
      r = pdf_to_rect(ctx, obj);
      ok = 1;
    }
  }
  fz_catch(ctx) { ok = 0; }
  if (!ok) return 0;
  rect->left = r.x0;
  rect->right = r.x1;
  rect->bottom = r.y0;
  rect->top = r.y1;
  return 1;
}

// --- form fields ----------------------------------------------------------------

VDPDF_EXPORT int FPDFAnnot_GetFormFieldType(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot) {
  fz_context* ctx = g_ctx;
  if (!ctx || !form || !annot || !annot->annot) return 0;
  int type = 0;
  fz_var(type);
  fz_try(ctx) { type = field_type(ctx, annot->annot); }
  fz_catch(ctx) { type = 0; }
  return type;
}

VDPDF_EXPORT unsigned long FPDFAnnot_GetFormFieldName(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot,
                                                      FPDF_WCHAR* buffer, unsigned long length) {
  return give_text(field_text(form, annot, FieldText::Name), buffer, length);
}

VDPDF_EXPORT unsigned long FPDFAnnot_GetFormFieldValue(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot,
                                                       FPDF_WCHAR* buffer, unsigned long length) {
  return give_text(field_text(form, annot, FieldText::Value), buffer, length);
}

VDPDF_EXPORT unsigned long FPDFAnnot_GetFormFieldExportValue(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot,
                                                             FPDF_WCHAR* buffer, unsigned long length) {
  int type = FPDFAnnot_GetFormFieldType(form, annot);
  std::string value = (type == 2 || type == 3) ? field_text(form, annot, FieldText::Export) : std::string();
  return give_text(value, buffer, length);
}

VDPDF_EXPORT unsigned long FPDFAnnot_GetOptionLabel(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot, int index,
                                                    FPDF_WCHAR* buffer, unsigned long length) {
  return give_text(field_text(form, annot, FieldText::Option, index), buffer, length);
}

VDPDF_EXPORT FPDF_BOOL FPDFAnnot_IsChecked(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot) {
  fz_context* ctx = g_ctx;
  if (!ctx || !form || !annot || !annot->annot) return 0;
  int on = 0;
  fz_var(on);
  fz_try(ctx) {
    int type = field_type(ctx, annot->annot);
    on = (type == 2 || type == 3) && is_on(ctx, annot->annot);
  }
  fz_catch(ctx) { on = 0; }
  return on;
}

VDPDF_EXPORT int FPDFAnnot_GetOptionCount(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot) {
  fz_context* ctx = g_ctx;
  if (!ctx || !form || !annot || !annot->annot) return -1;
  int n = -1;
  fz_var(n);
  fz_try(ctx) {
    int type = field_type(ctx, annot->annot);
    if (type == 4 || type == 5) n = pdf_choice_field_option_count(ctx, pdf_annot_obj(ctx, annot->annot));
  }
  fz_catch(ctx) { n = -1; }
  return n;
}

// An option is selected when its export value is the field's value, or one
// of its values.
VDPDF_EXPORT FPDF_BOOL FPDFAnnot_IsOptionSelected(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot, int index) {
  fz_context* ctx = g_ctx;
  if (!ctx || !form || !annot || !annot->annot || index < 0) return 0;
  int selected = 0;
  fz_var(selected);
  fz_try(ctx) {
    pdf_obj* obj = pdf_annot_obj(ctx, annot->annot);
    int type = field_type(ctx, annot->annot);
    if ((type == 4 || type == 5) && index < pdf_choice_field_option_count(ctx, obj)) {
      const char* option = pdf_choice_field_option(ctx, obj, 1, index);
      pdf_obj* v = pdf_dict_get_inheritable(ctx, obj, PDF_NAME(V));
      if (option && pdf_is_array(ctx, v)) {
        for (int i = 0; i < pdf_array_len(ctx, v) && !selected; ++i)
          selected = std::strcmp(pdf_array_get_text_string(ctx, v, i), option) == 0;
      } else if (option && v) {
        selected = std::strcmp(pdf_to_text_string(ctx, v), option) == 0;
      }
    }
  }
  fz_catch(ctx) { selected = 0; }
  return selected;
}

VDPDF_EXPORT int FPDFAnnot_GetFormFieldFlags(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot) {
  fz_context* ctx = g_ctx;
  if (!ctx || !form || !annot || !annot->annot) return 0;
  int flags = 0;
  fz_var(flags);
  fz_try(ctx) {
    if (is_widget(ctx, annot->annot)) flags = pdf_field_flags(ctx, pdf_annot_obj(ctx, annot->annot));
  }
  fz_catch(ctx) { flags = 0; }
  return flags;
}

// --- filling in -------------------------------------------------------------------

VDPDF_EXPORT FPDF_BOOL FORM_SetFocusedAnnot(FPDF_FORMHANDLE form, FPDF_ANNOTATION annot) {
  if (!g_ctx || !form || !annot || !annot->annot || !annot->page || annot->page->doc != form->doc) return 0;
  if (FPDFAnnot_GetFormFieldType(form, annot) == 0) return 0;
  return take_focus(form, annot->annot, annot->page->page) ? 1 : 0;
}

VDPDF_EXPORT FPDF_BOOL FORM_SelectAllText(FPDF_FORMHANDLE form, FPDF_PAGE page) {
  if (!form || !form->focus || !page || page->page != form->focus_page) return 0;
  form->select_all = true;
  return 1;
}

// Replaces the selected text, or adds to the end when nothing is selected.
VDPDF_EXPORT void FORM_ReplaceSelection(FPDF_FORMHANDLE form, FPDF_PAGE page, const FPDF_WCHAR* text) {
  if (!form || !form->focus || !page || page->page != form->focus_page) return;
  std::string value = utf8_of(text);
  if (form->select_all) form->text = value;
  else form->text += value;
  form->select_all = false;
  form->text_changed = true;
}

VDPDF_EXPORT FPDF_BOOL FORM_SetIndexSelected(FPDF_FORMHANDLE form, FPDF_PAGE page, int index, FPDF_BOOL selected) {
  if (!form || !form->focus || !page || page->page != form->focus_page || index < 0) return 0;
  if (selected) form->choice = index;
  else if (form->choice == index) form->choice = -1;
  return 1;
}

VDPDF_EXPORT FPDF_BOOL FORM_ForceToKillFocus(FPDF_FORMHANDLE form) {
  if (!form || !form->focus) return 0;
  return commit_focus(form) ? 1 : 0;
}

VDPDF_EXPORT FPDF_BOOL FORM_OnLButtonDown(FPDF_FORMHANDLE form, FPDF_PAGE page, int, double x, double y) {
  fz_context* ctx = g_ctx;
  pdf_page* pp = ctx && form && page && page->doc == form->doc ? pdf_page_of(page) : nullptr;
  if (!pp) return 0;
  drop_pressed(form);
  pdf_annot* hit = nullptr;
  fz_var(hit);
  fz_try(ctx) { hit = widget_at(ctx, pp, x, y); }
  fz_catch(ctx) { hit = nullptr; }
  if (!hit) return 0;
  form->pressed = pdf_keep_annot(ctx, hit);
  form->pressed_page = fz_keep_page(ctx, page->page);
  return 1;
}

// A release over the pressed widget focuses it; a check box toggles, a radio
// button turns on (and its siblings off).
VDPDF_EXPORT FPDF_BOOL FORM_OnLButtonUp(FPDF_FORMHANDLE form, FPDF_PAGE page, int, double x, double y) {
  fz_context* ctx = g_ctx;
  pdf_page* pp = ctx && form && page && page->doc == form->doc ? pdf_page_of(page) : nullptr;
  if (!pp || !form->pressed || form->pressed_page != page->page) {
    if (form) drop_pressed(form);
    return 0;
  }
  pdf_annot* hit = nullptr;
  int type = 0;
  fz_var(hit);
  fz_var(type);
  fz_try(ctx) {
    hit = widget_at(ctx, pp, x, y);
    if (hit == form->pressed) type = field_type(ctx, hit);
  }
  fz_catch(ctx) { hit = nullptr; }
  bool same = hit && hit == form->pressed;
  drop_pressed(form);
  if (!same || type == 0) return 0;
  if (!take_focus(form, hit, page->page)) return 0;
  int ok = 1;
  fz_var(ok);
  fz_try(ctx) {
    if (type == 2 || (type == 3 && !is_on(ctx, hit))) {
      pdf_toggle_widget(ctx, hit);
      pdf_update_page(ctx, pp);
    }
  }
  fz_catch(ctx) { ok = 0; }
  return ok;
}

// --- flattening -------------------------------------------------------------------

// Marks the page; the document is flattened through qpdf when it is next
// saved. The widgets' appearances are made now. 1 marked, 2 no annotations.
VDPDF_EXPORT int FPDFPage_Flatten(FPDF_PAGE page, int) {
  fz_context* ctx = g_ctx;
  pdf_page* pp = ctx ? pdf_page_of(page) : nullptr;
  if (!pp || !page->doc) return 0;
#ifndef VDPDF_HAVE_QPDF
  return 0;
#else
  int num = 0, count = 0;
  fz_var(num);
  fz_var(count);
  fz_try(ctx) {
    num = pdf_to_num(ctx, pp->obj);
    count = pdf_array_len(ctx, pdf_dict_get(ctx, pp->obj, PDF_NAME(Annots)));
    pdf_update_page(ctx, pp);
  }
  fz_catch(ctx) { return 0; }
  if (num <= 0) return 0;
  std::vector<int>& marks = page->doc->flatten;
  if (std::find(marks.begin(), marks.end(), num) == marks.end()) marks.push_back(num);
  return count > 0 ? 1 : 2;
#endif
}

#ifdef VDPDF_HAVE_QPDF
namespace {

// Every widget of the document with an appearance of today's value, and no
// request to readers to make their own, so that qpdf flattens the fields.
// Inside fz_try.
// MuPDF draws a text field again only when its value changes. Inside fz_try.
void redraw_text(fz_context* ctx, pdf_annot* widget) {
  const char* value = pdf_field_value(ctx, pdf_annot_obj(ctx, widget));
  char* copy = fz_strdup(ctx, value ? value : "");
  fz_try(ctx) {
    pdf_set_text_field_value(ctx, widget, "");
    pdf_set_text_field_value(ctx, widget, copy);
  }
  fz_always(ctx) { fz_free(ctx, copy); }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

// Text and choice fields are drawn anew when the form asks readers to make
// their own appearances or the widget has none.
void make_appearances(fz_context* ctx, pdf_document* pdf, int pages, char* marked, const int* marks, int mark_count) {
  pdf_obj* acroform = pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root)), PDF_NAME(AcroForm));
  int need = pdf_to_bool(ctx, pdf_dict_gets(ctx, acroform, "NeedAppearances"));
  for (int i = 0; i < pages; ++i) {
    pdf_page* pp = pdf_load_page(ctx, pdf, i);
    fz_try(ctx) {
      for (pdf_annot* a = pdf_first_widget(ctx, pp); a; a = pdf_next_widget(ctx, a)) {
        int type = field_type(ctx, a);
        pdf_obj* normal = pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_annot_obj(ctx, a), PDF_NAME(AP)), PDF_NAME(N));
        if ((type == 4 || type == 5 || type == 6) && (need || !normal)) {
          pdf_annot_request_resynthesis(ctx, a);
          if (type == 6) redraw_text(ctx, a);
        }
        pdf_update_annot(ctx, a);
      }
      int num = pdf_to_num(ctx, pp->obj);
      for (int k = 0; k < mark_count; ++k)
        if (marks[k] == num) marked[i] = 1;
    }
    fz_always(ctx) { fz_drop_page(ctx, &pp->super); }
    fz_catch(ctx) { fz_rethrow(ctx); }
  }
  if (pdf_is_dict(ctx, acroform)) pdf_dict_dels(ctx, acroform, "NeedAppearances");
}

// qpdf flattens the marked pages of the file for display; the other pages
// keep their annotations, and the form stays while any of them has a widget.
bool qpdf_flatten(const unsigned char* data, size_t size, const std::vector<char>& marked, std::string& out) {
  try {
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("flatten", reinterpret_cast<const char*>(data), size);
    QPDFObjectHandle root = q.getRoot();
    QPDFObjectHandle acroform = root.getKey("/AcroForm");
    QPDFPageDocumentHelper pages(q);
    std::vector<QPDFPageObjectHelper> all = pages.getAllPages();
    std::vector<std::pair<QPDFObjectHandle, QPDFObjectHandle>> kept;  // page, its /Annots
    bool widgets_left = false;
    for (size_t i = 0; i < all.size(); ++i) {
      if (i < marked.size() && marked[i]) continue;
      QPDFObjectHandle page = all[i].getObjectHandle();
      if (!page.hasKey("/Annots")) continue;
      if (!all[i].getAnnotations("/Widget").empty()) widgets_left = true;
      kept.emplace_back(page, page.getKey("/Annots"));
      page.removeKey("/Annots");
    }
    pages.flattenAnnotations(0, an_invisible | an_hidden | an_no_view);
    for (auto& [page, annots] : kept) page.replaceKey("/Annots", annots);
    if (widgets_left && !acroform.isNull() && !root.hasKey("/AcroForm")) root.replaceKey("/AcroForm", acroform);
    QPDFWriter writer(q);
    writer.setOutputMemory();
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    out.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    return !out.empty();
  } catch (...) {
    return false;
  }
}

}  // namespace
#endif

// The marked pages are flattened: the document is written out, flattened by
// qpdf and read back, and the document goes on with the result. A protected
// document is refused: its copy would lose the protection, as the bytes qpdf
// reads are written without it (qpdf has no password for them).
bool vdpdf_apply_flattening(vdpdf_document_* doc) {
  if (!doc || doc->flatten.empty()) return true;
#ifndef VDPDF_HAVE_QPDF
  return false;
#else
  fz_context* ctx = g_ctx;
  if (!ctx || doc->pdf->crypt) return false;
  std::vector<char> marked(size_t(std::max(doc->page_count, 0)), 0);
  char* marked_data = marked.data();
  const int* marks = doc->flatten.data();
  int mark_count = int(doc->flatten.size());
  int pages = doc->page_count;
  pdf_document* pdf = doc->pdf;
  fz_buffer* buffer = nullptr;
  fz_output* out = nullptr;
  int ok = 0;
  fz_var(buffer);
  fz_var(out);
  fz_var(ok);
  fz_try(ctx) {
    make_appearances(ctx, pdf, pages, marked_data, marks, mark_count);
    pdf_write_options options = pdf_default_write_options;
    options.do_incremental = 0;
    options.do_garbage = 1;
    options.do_encrypt = PDF_ENCRYPT_NONE;
    buffer = fz_new_buffer(ctx, 1 << 16);
    out = fz_new_output_with_buffer(ctx, buffer);
    pdf_write_document(ctx, pdf, out, &options);
    fz_close_output(ctx, out);
    ok = 1;
  }
  fz_always(ctx) { fz_drop_output(ctx, out); }
  fz_catch(ctx) { ok = 0; }
  std::string flattened;
  if (ok) {
    unsigned char* data = nullptr;
    size_t size = fz_buffer_storage(ctx, buffer, &data);
    ok = qpdf_flatten(data, size, marked, flattened) ? 1 : 0;
  }
  fz_drop_buffer(ctx, buffer);
  buffer = nullptr;
  if (!ok) return false;

  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(flattened.data());
  size_t size = flattened.size();
  fz_stream* stream = nullptr;
  pdf_document* reread = nullptr;
  int count = -1;
  fz_var(stream);
  fz_var(reread);
  fz_var(count);
  fz_try(ctx) {
    buffer = fz_new_buffer_from_copied_data(ctx, bytes, size);
    stream = fz_open_buffer(ctx, buffer);
    reread = pdf_open_document_with_stream(ctx, stream);
    count = pdf_count_pages(ctx, reread);
  }
  fz_always(ctx) {
    fz_drop_stream(ctx, stream);
    fz_drop_buffer(ctx, buffer);
  }
  fz_catch(ctx) { count = -1; }
  if (count < 0) {
    pdf_drop_document(ctx, reread);
    return false;
  }
  pdf_drop_document(ctx, doc->pdf);
  doc->pdf = reread;
  doc->page_count = count;
  doc->flatten.clear();
  return true;
#endif
}
