// The password dialog's check of the two typed passwords.
#include "docs/screens/pdftools_password_model.h"

const char* password_check_message(const std::string& password, const std::string& again) {
  if (password.empty()) return "";
  if (again != password) return "The two passwords aren't the same.";
  if (password.size() < 4) return "Use at least 4 characters.";
  return "";
}
