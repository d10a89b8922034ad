// The question browser's list and bulk edits (page 6 of the Quizzes screen):
// the filter key, the filtered ids kept in QuizScreenState, and what the bulk
// bar does to the ticked questions. No drawing; main thread (Store access).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"
#include "quiz/screens/quiz_screen.h"

// The status filter's choices, by browse_status.
inline constexpr int32_t kBrowseStatusCount = 6;
const char* quizui_browse_status_label(int32_t index);
// "", "new", "wrong", "right", "flagged" or "reported"; the index clamped.
const char* quizui_browse_status_key(int32_t index);

// bank, search, kind, status and topic joined by 0x1F.
std::string quizui_browse_key(const QuizScreenState& st);
// Refilters when the key or the Store's generation changed; true when it did.
bool quizui_browse_refresh(Store& s, QuizScreenState& st);
// Refilters now: browse_ids from the bank tree, and the selection narrowed to them.
void quizui_browse_rebuild(Store& s, QuizScreenState& st);

// The ids of the set whose question is live, in the set's order.
std::vector<std::string> quizui_browse_live(Store& s, const std::set<std::string>& ids);
// Unflags them all when every one is flagged, else flags them all.
void quizui_browse_flag(Store& s, const std::vector<std::string>& ids);
// Mistake cards for each; the number of questions that have their note.
int32_t quizui_browse_cards(Store& s, const std::vector<std::string>& ids, int32_t day);
// Tombstones the questions with their schedules.
void quizui_browse_delete(Store& s, const std::vector<std::string>& ids);
// Words of the text add a tag; "-word" removes one. Each question is saved.
void quizui_browse_tag(Store& s, const std::vector<std::string>& ids, std::string_view text);
