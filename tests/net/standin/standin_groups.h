// The stand-in's study groups, group chat, shared documents with their marks
// and server-marked exams: their in-memory state and the calls on it. Call only with the stand-in's mutex held.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "quiz/answer.h"
#include "quiz/question.h"

// What a call answers: an HTTP status and a JSON object ({"error"} when
// refused).
struct StandinReply {
  int status = 200;
  json body = json::object();
};

struct StandinSharedQuiz {
  std::string key;  // "<random>:<bank id>"
  std::string bank, title, owner;
  int64_t shared_at = 0;
  int32_t questions = 0;
  json package;  // the own quiz file as the sharer sent it
};

struct StandinScore {
  std::string user, key;  // key empty: a score for the group as a whole
  double pct = 0;
  int32_t correct = 0, questions = 0;
};

struct StandinMessage {
  int64_t n = 0;
  std::string user;
  int64_t at = 0;
  std::string text;
};

struct StandinDocVersion {
  int32_t v = 0;
  std::string by, note, name;
  std::string bytes;  // the file, decoded
};

struct StandinDocMark {
  std::string id, author, reply_to;  // reply_to empty: a mark of its own
  int32_t page = 0, color = 0, version = 0;
  json rects = json::array();  // [[x0, y0, x1, y1], ...] as sent
  std::string quote, note;
};

struct StandinSharedDoc {
  std::string doc, name, owner;             // name: that of the newest version
  std::vector<StandinDocVersion> versions;  // version v at v - 1
  std::vector<StandinDocMark> marks;        // in the order they were made
};

struct StandinGroup {
  std::string id, name, code, owner;
  std::vector<std::string> members;  // in the order they joined; the owner first
  std::vector<StandinSharedQuiz> banks;
  std::vector<StandinScore> scores;
  std::vector<StandinMessage> chat;
  int64_t last_n = 0;
  std::vector<StandinSharedDoc> docs;
};

struct StandinExamQuestion {
  Question q;  // with its answers; its id is the one handed out
  std::string case_text;
};

struct StandinAttempt {
  std::string user;
  int64_t started = 0;
  int64_t deadline = 0;  // 0: no time limit
  bool handed_in = false;
  // Per question id: entry j is the right-column pair or ordering item
  // (its index in the question) that the taker sees at position j.
  std::map<std::string, std::vector<int32_t>> shown;
  int64_t at = 0, ms = 0;
  bool late = false;
  double points = 0, max = 0, pct = 0;
  int32_t correct = 0, total = 0;
  std::vector<bool> right;  // per exam question
  json items;               // per exam question: {"q", "correct", "answer", "explanation"}
};

struct StandinExam {
  std::string code, owner, title;
  std::string show_answers;  // "after_submit", "after_close" or "never"
  int32_t minutes = 0, max_attempts = 0;
  int64_t closes = 0;  // 0: closed by hand
  int64_t created_at = 0;
  bool closed = false, shuffle = false;
  MarkingOptions marking;
  json package;
  std::vector<StandinExamQuestion> questions;
  std::vector<StandinAttempt> attempts;
};

struct StandinGroups {
  std::map<std::string, StandinGroup> groups;  // by id
  std::map<std::string, StandinExam> exams;    // by code
  std::mt19937_64 shuffler;                    // the order of right columns and ordering items
  int64_t clock_shift = 0;                     // ms added to the system clock
};

int64_t standin_groups_now(const StandinGroups& g);
// A code of `length` letters and digits that are hard to mix up.
std::string standin_groups_new_code(size_t length);

// True when `path` (after "/api/") is one of the calls; `out` then holds the
// answer for the account `user`.
bool standin_groups_call(StandinGroups& g, const std::string& user, const std::string& path, const json& body,
                         StandinReply& out);
// A refusal: `status` with {"error": error}.
StandinReply standin_groups_refuse(int status, const char* error);
// The "groups/docs/..." calls of a member of `g`; false for any other path.
bool standin_groups_docs_call(StandinGroup& g, const std::string& user, const std::string& path, const json& body,
                              StandinReply& out);
// The group's documents as "groups/list" gives them.
json standin_groups_docs_json(const StandinGroup& g);
bool standin_groups_exam_call(StandinGroups& g, const std::string& user, const std::string& path, const json& body,
                              StandinReply& out);
