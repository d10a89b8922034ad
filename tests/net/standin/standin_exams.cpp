// Server-marked exams on the stand-in. The questions with their answers stay
// here: a taker gets items without answers, with the right column of a
// matching question and the items of an ordering question shuffled, and each
// hand-in is marked with the program's own marking under the exam's rules.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <set>
#include <utility>

#include "core/text.h"
#include "core/timeid.h"
#include "exchange/questions/quiz_file.h"
#include "net/standin/standin_groups.h"
#include "quiz/marking.h"

namespace {

// A hand-in this soon after the time is up still counts as on time: the
// answers are on their way.
constexpr int64_t kGraceMs = 30000;

StandinReply answer(int status, const char* error) { return {status, {{"error", error}}}; }

// Worked out from the clock at each call, so an exam closes without anything having to run at that
// moment. A `closes` of 0 means no closing time, and the closing instant itself already counts as
// closed.
bool exam_closed(const StandinExam& e, int64_t now) { return e.closed || (e.closes > 0 && now >= e.closes); }

// Also asked anew each time: under "after_close" the answers appear once the exam closes and are
// hidden again if it is reopened.
bool answers_shown(const StandinExam& e, int64_t now) {
  return e.show_answers == "after_submit" || (e.show_answers == "after_close" && exam_closed(e, now));
}

// On a miss `out` already holds the 404, so the caller only has to return it. The pointer goes
// into st.exams and ends with the exam's removal.
StandinExam* find_exam(StandinGroups& st, const json& body, StandinReply& out) {
  std::string code = text_trim(json_get_string(body, "code"));
  // Codes are looked up in capitals, so a typed "ab3x9k" finds "AB3X9K".
  for (char& c : code) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  auto it = st.exams.find(code);
  if (it == st.exams.end()) {
    out = answer(404, "No exam has that code.");
    return nullptr;
  }
  return &it->second;
}

// The positions of n things as shown: shuffled, and never in their right
// order once there are three or more.
std::vector<int32_t> shuffled(StandinGroups& st, size_t n) {
  std::vector<int32_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  // A Fisher-Yates shuffle: each round swaps the last open place with one at or before it. The
  // draws come from the shared st.shuffler, so a fixed seed repeats the same orders only if the
  // calls come in the same order too.
  for (size_t i = n; i > 1; --i) {
    const size_t j = static_cast<size_t>(st.shuffler() % i);
    std::swap(order[i - 1], order[j]);
  }
  // A shuffle that came out sorted is turned by one, 0 1 2 becoming 1 2 0. Two things may stay in
  // order, because always swapping them would give the answer away.
  if (n >= 3 && std::is_sorted(order.begin(), order.end())) std::rotate(order.begin(), order.begin() + 1, order.end());
  return order;
}

// One question as the taker sees it: what the kind needs to be answered, and
// nothing that tells the answer.
json exam_item(const StandinExamQuestion& eq, const std::vector<int32_t>& shown) {
  const Question& q = eq.q;
  const std::string& t = q.type;
  json item = {{"id", q.id}, {"type", t}, {"stem", q.stem}};
  if (t == "mcq" || t == "multi" || t == "tf" || t == "tfr" || t == "emq") item["options"] = q.options;
  // Only how many blanks there are, as their contents would tell the answer.
  if (t == "fill") item["blanks"] = q.blanks.size();
  if (t == "numeric" && !q.unit.empty()) item["unit"] = q.unit;
  if (t == "emq") {
    item["theme"] = q.theme;
    json stems = json::array();
    for (const QuestionStem& s : q.stems) stems.push_back(s.text);
    item["stems"] = std::move(stems);
  }
  if (t == "match") {
    json left = json::array(), right = json::array();
    for (const auto& [l, r] : q.pairs) left.push_back(l);
    // "i" is the place as shown, not the stored position, which would match the left column's
    // order and reveal the pairs. With `shown` 2 0 1, the entry with "i" 0 carries the right side
    // of pair 2.
    for (size_t j = 0; j < shown.size(); ++j) right.push_back({{"i", j}, {"text", q.pairs[shown[j]].second}});
    item["left"] = std::move(left);
    item["right"] = std::move(right);
  }
  if (t == "order") {
    json items = json::array();
    for (size_t j = 0; j < shown.size(); ++j) items.push_back({{"i", j}, {"text", q.items[shown[j]]}});
    item["items"] = std::move(items);
  }
  if (!eq.case_text.empty()) item["case"] = eq.case_text;
  return item;
}

// The taker's answer in the question's own order: positions they saw become
// the pairs and items they stand for. A self-mark is the setter's to give,
// not the taker's.
StoredAnswer answer_in_question_order(const Question& q, StoredAnswer a, const std::vector<int32_t>& shown) {
  a.self = -1;
  const auto unshuffle = [&](std::vector<int32_t>& picks) {
    // The way back from exam_item's "i": with `shown` 2 0 1 a pick of 0 becomes 2. A pick outside
    // the shown range becomes -1, so that it can't index past the end.
    for (int32_t& p : picks) p = p >= 0 && static_cast<size_t>(p) < shown.size() ? shown[static_cast<size_t>(p)] : -1;
  };
  // The other kinds are shown in their stored order, so their choices need no mapping.
  if (q.type == "match") unshuffle(a.matches);
  if (q.type == "order") unshuffle(a.choices);
  return a;
}

// The items carry answers and explanations, so the caller must settle with answers_shown whether
// to ask for them.
json attempt_json(const StandinAttempt& a, bool with_items) {
  json out = {{"user", a.user}, {"pct", a.pct}, {"correct", a.correct}, {"total", a.total},
              {"ms", a.ms},     {"at", a.at},   {"late", a.late}};
  if (with_items) out["items"] = a.items;
  return out;
}

// Pearson's correlation of getting the question right with the attempt's
// score; absent when either never varies.
std::optional<double> discrimination(const std::vector<const StandinAttempt*>& done, size_t question) {
  // Each attempt in `done` must be handed in: submit fills `right`, one entry per question, and
  // before that the index below would have nothing to read.
  const double n = static_cast<double>(done.size());
  if (done.size() < 2) return std::nullopt;
  double mx = 0, my = 0;
  for (const StandinAttempt* a : done) {
    mx += a->right[question] ? 1 : 0;
    my += a->pct;
  }
  mx /= n;
  my /= n;
  double sxy = 0, sxx = 0, syy = 0;
  for (const StandinAttempt* a : done) {
    // With two attempts, one right at 100 and one wrong at 0, the means are 0.5 and 50, the sums
    // sxy 50, sxx 0.5 and syy 5000, and the result is 50 / sqrt(2500) = 1.
    const double dx = (a->right[question] ? 1 : 0) - mx, dy = a->pct - my;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  // When everyone got the question right, or all scores are equal, the division below would be by
  // zero.
  if (sxx <= 0 || syy <= 0) return std::nullopt;
  return sxy / std::sqrt(sxx * syy);
}

StandinReply create(StandinGroups& st, const std::string& user, const json& body) {
  const json* package = json_find_member(body, "package");
  if (!package || !package->is_object()) return answer(400, "That isn't a Vardel Dedur quiz.");
  const QuizImportRead read = quizfile_import_read_json(json_dump(*package, -1));
  if (!read.own_file) return answer(400, "That isn't a Vardel Dedur quiz.");
  // A missing setting means "after_submit". Unknown words are refused here because answers_shown
  // would quietly treat them as "never".
  std::string show = json_get_string(body, "show_answers", "after_submit");
  if (show != "after_submit" && show != "after_close" && show != "never")
    return answer(400, "Answers are shown after handing in, after the exam closes, or never.");

  StandinExam e;
  std::map<std::string, std::string> case_texts;
  // If a case id comes twice, emplace keeps the first text.
  for (const QuizFileCase& c : read.file_cases) case_texts.emplace(c.id, c.text);
  std::set<std::string> ids;
  for (const QuizFileQuestion& fq : read.file_questions) {
    // Invalid questions are left out without an error; the count in the reply tells the setter how
    // many got in.
    if (!question_validate(fq.q).empty()) continue;
    StandinExamQuestion eq{fq.q, {}};
    if (auto c = case_texts.find(fq.q.case_id); !fq.q.case_id.empty() && c != case_texts.end())
      eq.case_text = c->second;
    // Fresh ids, unique within the exam, since the stored shuffles and the responses are both
    // looked up by question id.
    do {
      eq.q.id = id_new();
    } while (!ids.insert(eq.q.id).second);
    eq.q.bank_id.clear();
    eq.q.case_id.clear();
    e.questions.push_back(std::move(eq));
  }
  if (e.questions.empty()) return answer(400, "The exam has no questions.");

  do {
    e.code = standin_groups_new_code(6);
  } while (st.exams.count(e.code));
  e.owner = user;
  e.title = text_trim(json_get_string(body, "title"));
  if (e.title.empty()) e.title = "Exam";
  e.show_answers = std::move(show);
  // 0 means no time limit, and for max_attempts below no limit on attempts. Values out of range
  // are pulled in, not refused: 2000 minutes become 1440 and -5 become 0.
  e.minutes = std::clamp(json_get_int(body, "minutes", 0), 0, 1440);
  e.max_attempts = std::clamp(json_get_int(body, "max_attempts", 0), 0, 100);
  e.closes = std::max<int64_t>(json_get_int64(body, "closes", 0), 0);
  e.created_at = standin_groups_now(st);
  e.shuffle = json_get_bool(body, "shuffle", false);
  e.marking = marking_from_json(body.contains("marking") ? body["marking"] : json::object());
  e.package = *package;
  // The code and the count are copied out because `e` is moved into the map before the reply is
  // built.
  const std::string code = e.code;
  const size_t n = e.questions.size();
  st.exams.emplace(code, std::move(e));
  return {200, {{"code", code}, {"questions", n}}};
}

StandinReply mine(const StandinGroups& st, const std::string& user) {
  std::vector<const StandinExam*> own;
  for (const auto& [code, e] : st.exams)
    if (e.owner == user) own.push_back(&e);
  // Newest first; exams made in the same millisecond keep the map's order.
  std::stable_sort(own.begin(), own.end(), [](auto* a, auto* b) { return a->created_at > b->created_at; });
  const int64_t now = standin_groups_now(st);
  json rows = json::array();
  for (const StandinExam* e : own) {
    // Attempts still running aren't counted.
    const auto done = std::count_if(e->attempts.begin(), e->attempts.end(), [](auto& a) { return a.handed_in; });
    rows.push_back({{"code", e->code}, {"title", e->title}, {"attempts", done}, {"closed", exam_closed(*e, now)}});
  }
  return {200, {{"exams", std::move(rows)}}};
}

StandinReply take(StandinGroups& st, StandinExam& e, const std::string& user) {
  const int64_t now = standin_groups_now(st);
  // This stops a running attempt from being fetched again too, though submit still takes its
  // hand-in and marks it late.
  if (exam_closed(e, now)) return answer(403, "This exam is closed.");
  // An attempt not yet handed in goes on, its clock still running.
  auto running = std::find_if(e.attempts.begin(), e.attempts.end(),
                              [&](const StandinAttempt& a) { return a.user == user && !a.handed_in; });
  if (running == e.attempts.end()) {
    const auto used =
        std::count_if(e.attempts.begin(), e.attempts.end(), [&](const StandinAttempt& a) { return a.user == user; });
    // Nothing of this user's is running at this point, so all the counted attempts are handed in.
    // With a limit of 2, the third start is refused.
    if (e.max_attempts > 0 && used >= e.max_attempts) return answer(403, "You have no attempts left at this exam.");
    StandinAttempt a;
    a.user = user;
    a.started = now;
    // Fixed at the start and never moved by a later take: 30 minutes give now + 1800000 ms. 0
    // stands for no deadline.
    a.deadline = e.minutes > 0 ? now + int64_t{e.minutes} * 60000 : 0;
    for (const StandinExamQuestion& eq : e.questions) {
      const size_t n = eq.q.type == "match" ? eq.q.pairs.size() : eq.q.type == "order" ? eq.q.items.size() : 0;
      // The order is kept with the attempt, so that coming back shows the same one and submit can
      // map the picks back. A new attempt is shuffled afresh.
      if (n > 0) a.shown[eq.q.id] = shuffled(st, n);
    }
    e.attempts.push_back(std::move(a));
    // Found again after the push_back, as `running` was the old end.
    running = e.attempts.end() - 1;
  }
  json items = json::array();
  for (const StandinExamQuestion& eq : e.questions) {
    auto shown = running->shown.find(eq.q.id);
    // Only matching and ordering questions have a stored order; the rest get an empty one, which
    // exam_item doesn't read.
    items.push_back(exam_item(eq, shown == running->shown.end() ? std::vector<int32_t>{} : shown->second));
  }
  json out = {
      {"code", e.code}, {"title", e.title}, {"marking", marking_to_json(e.marking)}, {"questions", std::move(items)}};
  // Out of time: one second, so that the run still ends at once.
  if (running->deadline > 0) out["seconds_left"] = std::max<int64_t>((running->deadline - now + 999) / 1000, 1);
  return {200, std::move(out)};
}

// Marks the user's running attempt and finishes it, so a second hand-in needs a new take. A late
// one is marked like any other and only flagged.
StandinReply submit(StandinGroups& st, StandinExam& e, const std::string& user, const json& body) {
  auto it = std::find_if(e.attempts.begin(), e.attempts.end(),
                         [&](const StandinAttempt& a) { return a.user == user && !a.handed_in; });
  if (it == e.attempts.end()) return answer(403, "Start the exam before handing it in.");
  StandinAttempt& a = *it;
  const int64_t now = standin_groups_now(st);
  // The pointers go into `body`, which outlives this call.
  std::map<std::string, const json*> responses;
  if (const json* list = json_find_member(body, "responses"); list && list->is_array()) {
    for (const json& r : *list) {
      const std::string q = json_get_string(r, "q");
      const json* given = json_find_member(r, "r");
      if (!q.empty() && given) responses.emplace(q, given);  // the first answer to a question counts
    }
  }
  a.items = json::array();
  a.right.clear();
  // Goes through the exam's questions, not the responses: a question left out is marked as a blank
  // answer, unknown ids are ignored, and `right` lines up with e.questions, as results and
  // discrimination need.
  for (const StandinExamQuestion& eq : e.questions) {
    const Question& q = eq.q;
    auto r = responses.find(q.id);
    auto shown = a.shown.find(q.id);
    const StoredAnswer given =
        answer_in_question_order(q, r == responses.end() ? StoredAnswer{} : answer_from_json(*r->second),
                                 shown == a.shown.end() ? std::vector<int32_t>{} : shown->second);
    const AnswerMark mark = answer_mark(q, given, e.marking);
    a.points += mark.points;
    a.max += mark.max;
    a.correct += mark.correct;
    a.right.push_back(mark.correct);
    // Kept whatever show_answers says, so that results can still give them once the exam has
    // closed.
    a.items.push_back(
        {{"q", q.id}, {"correct", mark.correct}, {"answer", question_answer_text(q)}, {"explanation", q.explanation}});
  }
  a.total = static_cast<int32_t>(e.questions.size());
  // Points below zero count as 0 percent, though "points" in the reply keeps them: -2 of 10 gives
  // 0, 7 of 10 gives 70. A maximum of 0 gives 0 too, avoiding the division.
  a.pct = a.max != 0 ? std::max(a.points, 0.0) * 100.0 / a.max : 0.0;
  a.handed_in = true;
  a.at = now;
  a.ms = now - a.started;
  // With a deadline of 600000, a hand-in at 630000 is on time and one at 630001 is late. The grace
  // doesn't stretch the closing time: once the exam is closed, a hand-in is late at once.
  a.late = (a.deadline > 0 && now > a.deadline + kGraceMs) || exam_closed(e, now);
  json out = {{"pct", a.pct}, {"correct", a.correct}, {"total", a.total}, {"points", a.points},
              {"max", a.max}, {"late", a.late},       {"ms", a.ms}};
  if (answers_shown(e, now)) out["items"] = a.items;
  return {200, std::move(out)};
}

StandinReply results(const StandinGroups& st, const StandinExam& e, const std::string& user) {
  const int64_t now = standin_groups_now(st);
  // The setter sees everyone's finished attempts and the question statistics; anyone else sees
  // only their own, and "average" is then over those alone.
  const bool setter = e.owner == user;
  std::vector<const StandinAttempt*> done;
  for (const StandinAttempt& a : e.attempts)
    if (a.handed_in && (setter || a.user == user)) done.push_back(&a);
  json out = {{"title", e.title}, {"closed", exam_closed(e, now)}};
  json attempts = json::array();
  double sum = 0;
  for (const StandinAttempt* a : done) {
    // Items go only to takers, and only while the answers may be shown.
    attempts.push_back(attempt_json(*a, !setter && answers_shown(e, now)));
    sum += a->pct;
  }
  if (!done.empty()) out["average"] = sum / static_cast<double>(done.size());
  out["attempts"] = std::move(attempts);
  if (setter) {
    json questions = json::array();
    for (size_t i = 0; i < e.questions.size(); ++i) {
      json stat = {{"stem", e.questions[i].q.stem}};
      if (!done.empty()) {
        // The share who got it right, so 3 of 4 give 0.75. "p" is left out when nobody has handed
        // in.
        const auto right = std::count_if(done.begin(), done.end(), [&](auto* a) { return a->right[i]; });
        stat["p"] = static_cast<double>(right) / static_cast<double>(done.size());
      }
      // Left out, not sent as 0, when there are too few attempts or no spread to compare.
      if (const auto d = discrimination(done, i)) stat["discrimination"] = *d;
      questions.push_back(std::move(stat));
    }
    out["questions"] = std::move(questions);
  }
  return {200, std::move(out)};
}

StandinReply close(StandinGroups& st, StandinExam& e, const std::string& user, const json& body) {
  if (e.owner != user) return answer(403, "Only the one who set this exam can close, reopen or delete it.");
  if (json_get_bool(body, "delete", false)) {
    // The exam, with its code, dies in the erase, so the key is copied first and `e` must not be
    // touched afterwards.
    const std::string code = e.code;
    st.exams.erase(code);
    return {};
  }
  const int64_t now = standin_groups_now(st);
  if (json_get_bool(body, "reopen", false)) {
    e.closed = false;
    // A closing time still ahead is kept, so a reopened exam closes again then. One already past
    // has to go, or exam_closed would go on saying closed.
    if (e.closes > 0 && e.closes <= now) e.closes = 0;  // past its closing day: open until closed by hand
  } else {
    e.closed = true;
  }
  return {200, {{"closed", exam_closed(e, now)}}};
}

}  // namespace

// False means the path is no exam call and `out` is untouched. The signed-in user is passed on to
// each call, and close and results compare it with the owner themselves.
bool standin_groups_exam_call(StandinGroups& st, const std::string& user, const std::string& path, const json& body,
                              StandinReply& out) {
  if (path == "exams/create") {
    out = create(st, user, body);
    return true;
  }
  if (path == "exams/mine") {
    out = mine(st, user);
    return true;
  }
  static const std::set<std::string> by_code = {"exams/take", "exams/submit", "exams/results", "exams/close"};
  // Checked before the code is looked up, so that an unknown path isn't answered with a 404 about
  // an exam.
  if (!by_code.count(path)) return false;
  StandinExam* e = find_exam(st, body, out);
  // find_exam has already put the refusal in `out`, so the call counts as handled.
  if (!e) return true;
  if (path == "exams/take") {
    out = take(st, *e, user);
  } else if (path == "exams/submit") {
    out = submit(st, *e, user, body);
  } else if (path == "exams/results") {
    out = results(st, *e, user);
  } else {
    out = close(st, *e, user, body);
  }
  return true;
}
