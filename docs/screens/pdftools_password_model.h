// The password dialog's check of the two typed passwords. Pure; any thread.
#pragma once

#include <string>

// Empty while the first field is empty or the two agree and are long enough;
// else "The two passwords aren't the same." or "Use at least 4 characters.".
const char* password_check_message(const std::string& password, const std::string& again);
