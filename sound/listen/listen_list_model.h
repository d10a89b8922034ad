// What the overview list shows, computed without a window: the "audio"
// records split and sorted, a ready row's status, length and details, and
// the course whose exam an overview is suggested for. Reads the Store; main
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "core/store.h"

// The live "audio" records, newest "created_at" first (equal times in the
// Store's order): "status" exactly "ready" in one list, every other status
// in the other. The pointers last until the Store next changes.
struct ListenListSplit {
  std::vector<const json*> ready;
  std::vector<const json*> unfinished;
};
ListenListSplit listen_list_split(Store& s);

enum class ListenHeard : uint8_t {
  not_here,  // its sound isn't on this device
  fresh,     // not listened to yet
  left,      // stopped part-way: minutes_left
  played,
};

// A ready row's figures. The texts are English, to be translated when drawn.
struct ListenReadyFacts {
  ListenHeard heard = ListenHeard::not_here;
  int32_t minutes_left = 0;  // rounded to the nearest minute
  int32_t minutes = 0;       // of the sound, or the style's estimate before it is known
  std::string style;         // "Deep dive", "Brief", ...
  const char* language = "English";  // or "Arabic"
};
ListenReadyFacts listen_ready_facts(const json& record, bool sound_ready);
// The sound's length rounded to the nearest minute and at least 1; without
// a "duration_ms" the minutes of its style and length.
int32_t listen_overview_minutes(const json& record);
// The English status word: "Not on this device", "New", "%d min left" (a
// format of minutes_left) or "Played".
const char* listen_heard_format(ListenHeard heard);

// The live course with the nearest exam from today on ("exam_day", else its
// estimated day), the first in the Store's order on a tie; days -1 when that
// exam is more than 30 days away or no course has one.
struct ListenExamSuggestion {
  std::string subject_id;
  std::string name;
  int32_t days = -1;
};
ListenExamSuggestion listen_exam_suggestion(Store& s, int32_t today);
// "<name> exam today", "<name> exam in 1 day", "<name> exam in N days".
std::string listen_exam_text(const ListenExamSuggestion& suggestion);
