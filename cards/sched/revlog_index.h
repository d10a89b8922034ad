// The live "revlog" records by card and by day, kept current with the Store
// through its journal (one index per thread, for the last Store it read).
// Any thread, on a Store no other thread changes meanwhile.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/store.h"

// The card's live records (whose "card" is that text), oldest "at" first,
// equal times in id order.
std::vector<json*> revlog_index_card(Store& s, std::string_view card_id);
// The live records whose "day" is the day, in id order.
std::vector<json*> revlog_index_day(Store& s, int64_t day);
