// The exams page's model: its request bodies, its replies applied to the
// screen state, and starting a taken exam from the run store; the lines and
// rows it shows are exams_rows.h's. No drawing; main thread (it changes the
// screen state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quiz/answer.h"
#include "quiz/pick.h"
#include "quiz/screens/exams_rows.h"
#include "quiz/screens/quiz_screen.h"

// "Right after handing in", "Once I close the exam", "Never (scores only)".
const char* exams_show_label(int32_t index);
// "after_submit", "after_close", "never"; the index is kept within 0..2.
const char* exams_show_value(int32_t index);

// The "Set an exam" fields kept in range: questions 1..available (at least
// 1), minutes 0..1440, attempts 0..100, show 0..2, days 0..365.
void exams_clamp_fields(QuizScreenState& st, int32_t available);
// now + days x 86,400,000 when days > 0, else 0.
int64_t exams_closes(int32_t days, int64_t now_ms);
// The "create" body; the title is the trimmed field, else `bank_name`.
json exams_create_body(const QuizScreenState& st, const std::string& bank_name, const MarkingOptions& marking,
                       const json& package, int64_t now_ms);
// "Set it": sends the exam made from the bank's questions (every live one
// for an empty id); the window closes only when the request started.
bool exams_set_it(App& app, QuizScreenState& st, std::string_view bank_id);

// "Start" (take) or "My result" (results) for a code; `pending_action`
// becomes {"code"} only when the request started. A blank code sends nothing.
bool exams_ask(App& app, QuizScreenState& st, std::string_view code, bool take);
// "Close it now" / "Reopen it" of the shown results.
bool exams_toggle_closed(App& app, QuizScreenState& st);
// "Delete" of the confirmation; the card stays until the OK reply.
bool exams_delete(App& app, QuizScreenState& st);

// The tags of the page's requests, in the order the page polls them.
inline constexpr const char* kExamsTags[] = {"create", "mine", "results", "close", "delete", "take"};
// True while the request slot holds a request of one of those tags; one of
// another page is dropped by the next start, so it keeps nothing busy here.
bool exams_request_running(const QuizScreenState& st);

// Replies of the tags "create", "mine", "results", "close", "delete" and
// "take". True for an OK "take" reply: the start confirmation is wanted.
bool exams_apply_reply(App& app, QuizScreenState& st, std::string_view tag, const ServerReply& reply);

// Starts the run on `run_store`; false (with the "That exam has no
// questions." toast) when nothing could start.
bool exams_start(App& app, QuizScreenState& st);
