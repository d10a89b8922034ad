// The question browser's list and bulk edits (page 6 of the Quizzes screen):
// the filter key, the filtered ids kept in QuizScreenState (made by a worker,
// quiz/question_search.h), and what the bulk bar does to the ticked
// questions. No drawing; main thread (Store access).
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
// Once a frame: asks a worker for the list when the key or the questions,
// their schedules or the banks changed (the search runs over a snapshot of
// browse_work's source, kept in step with the Store), and takes a list that
// landed: browse_ids, browse_key and browse_generation then name it, and the
// selection is narrowed to it. Until then the last list stays. True when the
// shown list changed or now holds for the current Store. While the source is
// being built, about `build_ms` go to it.
inline constexpr double kBrowseBuildMs = 2.0;
bool quizui_browse_refresh(Store& s, QuizScreenState& st, double build_ms = kBrowseBuildMs);
// A newer list is being made (the source read, or the search running).
bool quizui_browse_busy(const QuizScreenState& st);
// The list on show is that of the current filters and Store.
bool quizui_browse_settled(const Store& s, const QuizScreenState& st);
// Refreshes and waits until settled (tests, scripts).
void quizui_browse_wait(Store& s, QuizScreenState& st);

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
