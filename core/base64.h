// Base64 of RFC 4648 with the standard alphabet. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

// "=" padded, 4 characters for every started 3 bytes.
std::string base64_encode(std::string_view bytes);
// Empties `out`, then decodes. Blanks and line breaks are skipped, the
// URL-safe "-" and "_" are read too; false for any other character, a data
// character after "=", or three "=" or more.
bool base64_decode(std::string_view text, std::string& out);
