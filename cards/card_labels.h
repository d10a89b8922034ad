// Short texts the Cards screen pages show for cards: one-line labels, status
// and state names, joined words. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"

// The text without highlight markers (0x02, 0x03), tabs and line breaks as
// blanks; nothing trimmed or cut.
std::string cards_plain_line(std::string_view text);
// "new", "learning", "review", "relearning"; any other number "review".
const char* cards_state_name(int state);
// "suspended", "buried", "new", "learning", "3d overdue", "due today", "in 2mo".
std::string cards_card_status(const json& card, int32_t today);
// The words joined by single blanks, none before the first non-empty result.
std::string cards_join_words(const std::vector<std::string>& words);
