// The form panel's rules without a window: a field's label and the radio
// buttons of one group. Pure functions; main thread (they edit the panel's
// list in place).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pdf/edit.h"

// The part of the full name after its last dot; the whole name when it has no
// dot or ends with one; "(a field)" for no name. Points into name (or is a
// literal), so a frame builds no string per field.
const char* form_field_label(const std::string& name);
// The radio button at i is the first of its name among the fields before it
// (its group's label goes before it).
bool form_radio_starts_group(const std::vector<PdfFormField>& fields, size_t i);
// Turns the radio button at i on and every other radio button of its name off.
void form_radio_choose(std::vector<PdfFormField>& fields, size_t i);
