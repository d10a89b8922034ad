// Translation of drawn English texts into the chosen language.
#pragma once

#include <string>
#include <string_view>

void tr_set_language(std::string_view code);
const std::string& tr_language();  // "en" or "ar"
bool tr_is_active();               // the language is not "en"
// The translation of the whole text, or the text itself.
std::string tr_string(std::string_view text);
// A counted phrase from English singular and plural printf formats.
std::string tr_count(int n, const char* singular_format, const char* plural_format);
void tr_trim_cache();
