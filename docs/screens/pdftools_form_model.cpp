// The form panel's labels and radio groups.
#include "docs/screens/pdftools_form_model.h"

// Works on the panel's field list in place and ties radio buttons into groups by equal name alone,
// so buttons lying apart in the list still form one group. An index past the end gives false or
// changes nothing.
const char* form_field_label(const std::string& name) {
  if (name.empty()) return "(a field)";
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return name.c_str();
  return name.c_str() + dot + 1;
}

bool form_radio_starts_group(const std::vector<PdfFormField>& fields, size_t i) {
  if (i >= fields.size()) return false;
  for (size_t j = 0; j < i; ++j)
    if (fields[j].kind == "radio" && fields[j].name == fields[i].name) return false;
  return true;
}

void form_radio_choose(std::vector<PdfFormField>& fields, size_t i) {
  if (i >= fields.size()) return;
  const std::string name = fields[i].name;
  for (size_t j = 0; j < fields.size(); ++j)
    if (fields[j].kind == "radio" && fields[j].name == name) fields[j].checked = j == i;
}
