// Study groups and their chat on the stand-in (shared documents in
// standin_docs.cpp). Only members see a group;
// the owner removes members and deletes anyone's message; a shared quiz is
// taken back by its sharer or the owner.
#include "net/standin/standin_groups.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>

#include "core/text.h"
#include "core/timeid.h"
#include "exchange/questions/quiz_file.h"

namespace {

// Answers the study-group calls from state held in memory. standin_groups_call picks a handler by
// path: listing, creating and joining need no membership, while the other calls first go through
// member_group, which yields the group to act on or a refusal. Document paths are offered to
// standin_groups_docs_call before the handlers here. Handlers change the StandinGroup in place and
// return a StandinReply. Scores and shared quizzes are tied only by their key, and leaving can
// erase the group itself, so no pointer to it may be used afterwards.
constexpr size_t kMostMessageBytes = 4000;
// Both limits count bytes after trimming, not characters, and a text of exactly the limit is still
// taken.
constexpr size_t kMostNameBytes = 200;

StandinReply answer(int status, const char* error) { return standin_groups_refuse(status, error); }

bool is_member(const StandinGroup& g, const std::string& user) {
  return std::find(g.members.begin(), g.members.end(), user) != g.members.end();
}

// The body's group when the caller is one of its members. An unknown group
// is refused the same way, so that ids can't be tried out.
StandinGroup* member_group(StandinGroups& st, const json& body, const std::string& user, StandinReply& out) {
  auto it = st.groups.find(json_get_string(body, "group"));
  if (it == st.groups.end() || !is_member(it->second, user)) {
    out = answer(403, "You're not in that group.");
    return nullptr;
  }
  return &it->second;
}

// One entry of "groups/list". A shared quiz is described here without its package, which
// "groups/bank" hands out by key.
json group_json(const StandinGroup& g) {
  json banks = json::array();
  for (const StandinSharedQuiz& b : g.banks) {
    banks.push_back({{"key", b.key},
                     {"title", b.title},
                     {"questions", b.questions},
                     {"owner", b.owner},
                     {"shared_at", b.shared_at}});
  }
  return {{"id", g.id},
          {"name", g.name},
          {"code", g.code},
          {"owner", g.owner},
          {"members", g.members},
          {"banks", std::move(banks)},
          {"docs", standin_groups_docs_json(g)}};
}

// The usable questions of an own quiz file; -1 when it isn't one.
int32_t package_questions(const json& package) {
  if (!package.is_object()) return -1;
  // The package goes back to text so that the program's own import reader judges it, by the same
  // rules as a file.
  const QuizImportRead read = quizfile_import_read_json(json_dump(package, -1));
  if (!read.own_file) return -1;
  int32_t n = 0;
  // A question counts when validation finds nothing to complain of: three questions with one
  // invalid give 2. A result of 0 is still an own quiz file, which share refuses with a different
  // error than -1.
  for (const QuizFileQuestion& fq : read.file_questions) n += question_validate(fq.q).empty();
  return n;
}

// A number from the body, NaN and infinities as 0.
double finite_number(const json& body, const char* key) {
  const double v = json_get_double(body, key, 0);
  return std::isfinite(v) ? v : 0;
}

// Takes the user's membership and scores away; their messages, quizzes and documents stay. When
// the last member goes, the group is erased and g dangles, so callers must not touch it after
// this. The user argument must not refer into g.members, whose strings are moved about here.
void drop_member(StandinGroups& st, StandinGroup& g, const std::string& user) {
  g.members.erase(std::remove(g.members.begin(), g.members.end(), user), g.members.end());
  g.scores.erase(
      std::remove_if(g.scores.begin(), g.scores.end(), [&](const StandinScore& s) { return s.user == user; }),
      g.scores.end());
  if (g.members.empty()) {
    st.groups.erase(g.id);
  } else if (g.owner == user) {
    // Members are kept in the order they joined, so the one who has been in longest takes over.
    g.owner = g.members.front();
  }
}

// Ranks members by their scores under one key, or by all their scores when key is empty. With a
// key the best percentage leads; without one, the total of correct answers does. Say Ana has 8 of
// 10 (80) and 5 of 10 (50), and Bo 10 of 10 (100): without a key Ana leads with 13 correct against
// 10, though her average is 65.
json leaderboard(const StandinGroup& g, const std::string& key) {
  struct Row {
    std::string user;
    double best = 0, sum = 0;
    int32_t count = 0;
    int64_t correct = 0, answered = 0;
  };
  std::map<std::string, Row> by_user;
  for (const StandinScore& s : g.scores) {
    if (!key.empty() && s.key != key) continue;
    Row& r = by_user[s.user];
    r.user = s.user;
    r.best = r.count == 0 ? s.pct : std::max(r.best, s.pct);
    r.sum += s.pct;
    ++r.count;
    r.correct += s.correct;
    r.answered += s.questions;
  }
  std::vector<Row> rows;
  for (auto& [user, r] : by_user) rows.push_back(std::move(r));
  // The plain mean of the percentages, not weighted by questions. A row exists only once a score
  // has been added to it, so count is at least 1.
  const auto average = [](const Row& r) { return r.sum / r.count; };
  std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    const double ka = key.empty() ? static_cast<double>(a.correct) : a.best;
    const double kb = key.empty() ? static_cast<double>(b.correct) : b.best;
    if (ka != kb) return ka > kb;
    if (average(a) != average(b)) return average(a) > average(b);
    // Names are unique among the rows, so ties end here and the order is the same on each call.
    return a.user < b.user;
  });
  json out = json::array();
  for (const Row& r : rows) {
    if (key.empty()) {
      out.push_back({{"user", r.user}, {"correct", r.correct}, {"answered", r.answered}, {"average", average(r)}});
    } else {
      out.push_back({{"user", r.user}, {"best", r.best}, {"average", average(r)}});
    }
  }
  return out;
}

StandinReply create(StandinGroups& st, const std::string& user, const json& body) {
  const std::string name = text_trim(json_get_string(body, "name"));
  if (name.empty()) return answer(400, "Give the group a name.");
  if (name.size() > kMostNameBytes) return answer(400, "That name is too long.");
  StandinGroup g;
  // Ids and join codes are drawn again until no group has them; join relies on a code leading to
  // one group.
  do {
    g.id = id_new();
  } while (st.groups.count(g.id));
  bool taken = true;
  while (taken) {
    g.code = standin_groups_new_code(6);
    taken = std::any_of(st.groups.begin(), st.groups.end(), [&](const auto& e) { return e.second.code == g.code; });
  }
  g.name = name;
  g.owner = user;
  g.members.push_back(user);
  // Copied before g is moved into the map, since the reply still needs them.
  const std::string id = g.id, code = g.code;
  st.groups.emplace(id, std::move(g));
  return {200, {{"id", id}, {"code", code}, {"name", name}}};
}

StandinReply join(StandinGroups& st, const std::string& user, const json& body) {
  std::string code = text_trim(json_get_string(body, "code"));
  // Codes are made of capitals and digits, so a code typed as "ab2c3d" finds "AB2C3D".
  for (char& c : code) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  for (auto& [id, g] : st.groups) {
    if (code.empty() || g.code != code) continue;
    // Joining twice is answered like the first time and must not list the member twice, as the
    // members are shown and counted from this list.
    if (!is_member(g, user)) g.members.push_back(user);
    return {200, {{"id", g.id}, {"name", g.name}}};
  }
  return answer(404, "No group has that code.");
}

StandinReply share(StandinGroups& st, StandinGroup& g, const std::string& user, const json& body) {
  const std::string bank = json_get_string(body, "bank");
  if (bank.empty()) return answer(400, "Say which quiz to share.");
  const json* package = json_find_member(body, "package");
  // A missing package is treated like one that isn't a quiz file. The checks all come before any
  // change, so a refused share leaves the earlier one as it was.
  const int32_t questions = package ? package_questions(*package) : -1;
  if (questions < 0) return answer(400, "That isn't a Vardel Dedur quiz.");
  if (questions == 0) return answer(400, "That quiz has no questions.");
  std::string title = text_trim(json_get_string(body, "title"));
  if (title.empty()) title = "Quiz";
  // Sharing the same bank again updates it under its key.
  auto it = std::find_if(g.banks.begin(), g.banks.end(),
                         [&](const StandinSharedQuiz& b) { return b.owner == user && b.bank == bank; });
  // The search matches sharer and bank together, so two members sharing the same bank get an entry
  // each. An entry found again keeps its key, and with it the scores already sent under that key.
  if (it == g.banks.end()) {
    StandinSharedQuiz fresh;
    bool taken = true;
    while (taken) {
      fresh.key = standin_groups_new_code(6) + ":" + bank;
      taken =
          std::any_of(g.banks.begin(), g.banks.end(), [&](const StandinSharedQuiz& b) { return b.key == fresh.key; });
    }
    fresh.bank = bank;
    fresh.owner = user;
    g.banks.push_back(std::move(fresh));
    // push_back may move the vector's storage, so the iterator has to be taken anew.
    it = g.banks.end() - 1;
  }
  it->title = title;
  it->questions = questions;
  it->package = *package;
  it->shared_at = standin_groups_now(st);
  return {200, {{"key", it->key}, {"questions", questions}}};
}

StandinReply score(StandinGroup& g, const std::string& user, const json& body) {
  StandinScore s;
  s.user = user;
  s.key = json_get_string(body, "key");
  // finite_number comes first because clamp lets NaN through, and NaN would break the ordering the
  // leaderboard sorts by.
  s.pct = std::clamp(finite_number(body, "pct"), 0.0, 100.0);
  // questions is settled before correct, as it is the upper bound there and must not be below 0:
  // questions -5 and correct 3 are stored as 0 and 0.
  s.questions = std::max(json_get_int(body, "questions", 0), 0);
  s.correct = std::clamp(json_get_int(body, "correct", 0), 0, s.questions);
  g.scores.push_back(std::move(s));
  return {};
}

// Serves both "groups/bank" and "groups/unshare". Any member may fetch the quiz; with take_back it
// is removed instead, while the scores under its key remain.
StandinReply shared_quiz(StandinGroup& g, const std::string& user, const json& body, bool take_back) {
  const std::string key = json_get_string(body, "key");
  auto it = std::find_if(g.banks.begin(), g.banks.end(), [&](const StandinSharedQuiz& b) { return b.key == key; });
  if (it == g.banks.end()) return answer(404, "That quiz isn't shared in this group.");
  if (!take_back) return {200, {{"package", it->package}, {"title", it->title}}};
  if (it->owner != user && g.owner != user)
    return answer(403, "Only the one who shared it or the group's owner can take it back.");
  g.banks.erase(it);
  return {};
}

StandinReply chat_list(const StandinGroup& g, const json& body) {
  // Only messages numbered above "since" are returned. Numbers start at 1, so 0 or no value gives
  // the whole chat.
  const int64_t since = json_get_int64(body, "since", 0);
  json messages = json::array();
  for (const StandinMessage& m : g.chat) {
    if (m.n > since) messages.push_back({{"n", m.n}, {"user", m.user}, {"at", m.at}, {"text", m.text}});
  }
  return {200, {{"owner", g.owner}, {"messages", std::move(messages)}}};
}

StandinReply chat_send(StandinGroups& st, StandinGroup& g, const std::string& user, const json& body) {
  const std::string text = text_trim(json_get_string(body, "text"));
  if (text.empty()) return answer(400, "Write something first.");
  if (text.size() > kMostMessageBytes) return answer(400, "That message is too long.");
  StandinMessage m;
  // The counter only goes up, also after deletions, so a number is never given twice and a
  // reader's "since" stays valid.
  m.n = ++g.last_n;
  m.user = user;
  m.at = standin_groups_now(st);
  m.text = text;
  const int64_t n = m.n;
  g.chat.push_back(std::move(m));
  return {200, {{"n", n}}};
}

StandinReply chat_delete(StandinGroup& g, const std::string& user, const json& body) {
  // No message has number 0, so a body without "n" ends in the 404.
  const int64_t n = json_get_int64(body, "n", 0);
  auto it = std::find_if(g.chat.begin(), g.chat.end(), [&](const StandinMessage& m) { return m.n == n; });
  if (it == g.chat.end()) return answer(404, "That message is gone.");
  if (it->user != user && g.owner != user)
    return answer(403, "Only its author or the group's owner can delete a message.");
  g.chat.erase(it);
  return {};
}

StandinReply remove_member(StandinGroups& st, StandinGroup& g, const std::string& user, const json& body) {
  if (g.owner != user) return answer(403, "Only the group's owner can remove members.");
  const std::string who = json_get_string(body, "user");
  // The owner can't be removed this way, so the group keeps at least one member and drop_member
  // won't erase it here.
  if (who == user) return answer(400, "Use Leave to leave your own group.");
  if (!is_member(g, who)) return answer(404, "They're not in this group.");
  drop_member(st, g, who);
  return {};
}

}  // namespace

StandinReply standin_groups_refuse(int status, const char* error) { return {status, {{"error", error}}}; }

int64_t standin_groups_now(const StandinGroups& g) { return time_now_ms() + g.clock_shift; }

std::string standin_groups_new_code(size_t length) {
  static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // no 0/O, 1/I
  std::string out;
  while (out.size() < length) {
    unsigned char c = 0;
    // Without random bytes there is no code to give, so the process stops rather than hand out a
    // predictable one.
    if (RAND_bytes(&c, 1) != 1) std::abort();
    out += alphabet[c % 32];  // 32 letters: every byte value maps to one evenly
  }
  return out;
}

bool standin_groups_call(StandinGroups& st, const std::string& user, const std::string& path, const json& body,
                         StandinReply& out) {
  // The paths that need membership. A path added here also needs its own branch below, or it would
  // fall into the last else and be run as "groups/remove".
  static const std::set<std::string> in_group = {
      "groups/share",      "groups/score",     "groups/leaderboard", "groups/bank",        "groups/unshare",
      "groups/leave",      "groups/chat/list", "groups/chat/send",   "groups/chat/delete", "groups/remove",
      "groups/docs/share", "groups/docs/get",  "groups/docs/marks",  "groups/docs/mark"};
  if (path == "groups/list") {
    json groups = json::array();
    for (const auto& [id, g] : st.groups)
      if (is_member(g, user)) groups.push_back(group_json(g));
    // "you": the caller's name, as marks' authors and owners give it.
    out = {200, {{"groups", std::move(groups)}, {"you", user}}};
    return true;
  }
  if (path == "groups/create") {
    out = create(st, user, body);
    return true;
  }
  if (path == "groups/join") {
    out = join(st, user, body);
    return true;
  }
  // False leaves the path to the caller; nothing has been written to out yet.
  if (!in_group.count(path)) return false;
  StandinGroup* g = member_group(st, body, user, out);
  // The refusal is already in out, so the call counts as answered.
  if (!g) return true;
  if (standin_groups_docs_call(*g, user, path, body, out)) return true;
  if (path == "groups/share") {
    out = share(st, *g, user, body);
  } else if (path == "groups/score") {
    out = score(*g, user, body);
  } else if (path == "groups/leaderboard") {
    out = {200, {{"rows", leaderboard(*g, json_get_string(body, "key"))}}};
  } else if (path == "groups/bank" || path == "groups/unshare") {
    out = shared_quiz(*g, user, body, path == "groups/unshare");
  } else if (path == "groups/leave") {
    // g may be gone after this line, so the reply is built without it.
    drop_member(st, *g, user);
    out = {};
  } else if (path == "groups/chat/list") {
    out = chat_list(*g, body);
  } else if (path == "groups/chat/send") {
    out = chat_send(st, *g, user, body);
  } else if (path == "groups/chat/delete") {
    out = chat_delete(*g, user, body);
  } else {
    out = remove_member(st, *g, user, body);
  }
  return true;
}
