// The folded form of a text that search matches on. Pure: any thread.
#pragma once

#include <string>
#include <string_view>

// Lower case for ASCII, Latin-1, Greek and Cyrillic letters; Latin-1 accents
// removed ("ß" becomes "ss"); Arabic tatweel and diacritics removed, the
// hamza and madda forms of alef to plain alef, waw and yeh with hamza and
// alef maqsura to waw and yeh, teh marbuta to heh; Arabic-Indic digits to
// ASCII digits; each byte of a malformed UTF-8 sequence to U+FFFD. All else
// is kept as it is.
std::string search_fold(std::string_view text);
