// Question files: choosing the questions of a bank tree for the import,
// export and browser pages. Main thread (Store access).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

// Ids of the live questions of the bank and every bank inside it; for an
// empty id, of every live bank. Oldest "created_at" first, then by id.
std::vector<std::string> quizfile_select_banks(Store& s, std::string_view bank_id);
