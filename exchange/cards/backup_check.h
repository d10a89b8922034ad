// Whether a .json file's text is a backup of the whole Store (an object with
// the key "collections") rather than a deck or quiz file, told without
// keeping a value of the text. Any thread.
#pragma once

#include <string_view>

// True for well-formed JSON nested at most 200 deep whose outer value is an
// object holding the key "collections".
bool cardimport_json_is_backup(std::string_view text);
