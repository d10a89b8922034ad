// Password-protected copies of a PDF: the file is read with the program's own object reader and written again
// whole, every string and stream encrypted (AES-128). Pure functions of their inputs; run on the tools' job thread.
#pragma once

#include <string>
#include <string_view>

#include "pdf/edit.h"
#include "pdf/objects.h"
#include "pdf/security.h"

PdfEditResult pdfw_write_protected_copy(std::string_view pdf, std::string_view user_password,
                                        std::string_view owner_password, const PdfPermissions& permissions);
// The PDF text of a value; with a 16-byte object key every string in it is
// encrypted, without one (empty) written as it is.
void pdfw_write_object(std::string& out, const PdfValuePtr& value, std::string_view object_key);
