// The live "revlog" records by card and by day, kept current with the Store
// through its journal (one index per thread, for the last Store it read; an
// index built on one thread can be handed to another with its Store).
// Any thread, on a Store no other thread changes meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/store.h"

// The card's live records (whose "card" is that text), oldest "at" first,
// equal times in id order.
std::vector<json*> revlog_index_card(Store& s, std::string_view card_id);
// The live records whose "day" is the day, in id order.
std::vector<json*> revlog_index_day(Store& s, int64_t day);
// The live records whose "day" is that day or later, in id order.
std::vector<json*> revlog_index_from_day(Store& s, int64_t day);

struct RevlogIndex;
// The calling thread's index of the store, brought up to date and taken out
// of the thread, so that it can go to another thread with the store.
std::shared_ptr<RevlogIndex> revlog_index_take(Store& s);
// Makes a taken index the calling thread's index of the store, which holds
// the records it was built from with nothing changed since (the content
// moved into it from the store it was built on is fine).
void revlog_index_adopt(Store& s, std::shared_ptr<RevlogIndex> index);
