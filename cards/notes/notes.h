// Notes: the student's texts that cards are made from.
#pragma once

#include <string>
#include <vector>

#include "core/json_util.h"

// The non-empty texts of "tags", in stored order.
std::vector<std::string> note_tags(const json& note);
