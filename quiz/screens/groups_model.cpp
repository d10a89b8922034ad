/*
 * Builds the JSON sent about groups and the text and rows shown from the replies; it neither draws
 * nor sends anything itself. Copying a shared quiz goes from groups_copy_action to
 * groups_copy_body for the request, then to groups_copy_apply with the same action and the reply.
 * That last step stores the group's id and key on the imported bank, and groups_score_key reads
 * them later to tell which shared quiz a score belongs to. Reply fields are checked for their type
 * first, so a malformed reply mostly gives empty lists or text.
 */
#include "quiz/screens/groups_model.h"

#include <cmath>
#include <cstdio>

#include "core/text.h"
#include "core/timeid.h"
#include "exchange/questions/quiz_file.h"

namespace {

// Gives a copy of the array, or an empty one for anything else, so callers can loop over it
// without checking.
json list_of(const json& data, const char* key) {
  if (data.is_object()) {
    auto it = data.find(key);
    if (it != data.end() && it->is_array()) return *it;
  }
  return json::array();
}

// Blank text gives false and leaves `body` as it was; "  Bio " under "name" gives {"name": "Bio"}.
bool trimmed_body(const std::string& text, const char* key, json& body) {
  std::string t = text_trim(text);
  if (t.empty()) return false;
  body = json{{key, std::move(t)}};
  return true;
}

}  // namespace

// Only null and empty containers count; an empty string or a 0 doesn't.
bool groups_is_empty(const json& value) { return value.is_null() || ((value.is_object() || value.is_array()) && value.empty()); }

// Limits the value before the cast, since a result too large for int would be undefined. NaN and
// both infinities give 0. Halves round away from zero: 72.5 gives 73.
int groups_round_pct(double pct) {
  if (!std::isfinite(pct)) return 0;
  if (pct > 1e9) return 1000000000;
  if (pct < -1e9) return -1000000000;
  return static_cast<int>(std::lround(pct));
}

bool groups_create_body(const std::string& name, json& body) { return trimmed_body(name, "name", body); }
bool groups_join_body(const std::string& code, json& body) { return trimmed_body(code, "code", body); }

json groups_from_list_reply(const json& data) { return list_of(data, "groups"); }
json groups_board_from_reply(const json& data) { return list_of(data, "rows"); }

std::string groups_create_toast(const json& data) {
  return "Made it. Its code is " + json_get_string(data, "code") + " - give it to the people you want in.";
}

std::string groups_join_toast() { return "You're in."; }

std::string groups_share_toast(const json& data) {
  return "Shared " + std::to_string(json_get_int(data, "questions", 0)) +
         " questions. Sharing it again later updates it.";
}

std::string groups_score_toast() { return "Shared. See where you stand on the leaderboard."; }

std::string groups_code_line(const json& group) {
  std::string members;
  if (group.is_object()) {
    auto it = group.find("members");
    if (it != group.end() && it->is_array()) {
      for (const json& m : *it) {
        // Entries that aren't strings are skipped without leaving a stray comma: ["a", 5, "b"]
        // gives "a, b".
        if (!m.is_string()) continue;
        if (!members.empty()) members += ", ";
        members += m.get<std::string>();
      }
    }
  }
  return "Code " + json_get_string(group, "code") + " - share it so friends can join.  Members: " + members;
}

std::string groups_shared_line(const json& shared) {
  const int64_t at = json_get_int64(shared, "shared_at", 0);
  // A missing time reads as 0 and is shown as "-" instead of a day in 1970.
  const std::string day = at == 0 ? std::string("-") : day_to_text(day_from_ms(at));
  return std::to_string(json_get_int(shared, "questions", 0)) + " questions, by " + json_get_string(shared, "owner") +
         ", " + day;
}

std::string groups_pending_line(const std::string& bank_name, const json& score) {
  // A bank name means a quiz is waiting to be shared; without one, it is a score.
  if (!bank_name.empty()) return "Share \"" + bank_name + "\" with which group?";
  return "Share your score (" + std::to_string(groups_round_pct(json_get_double(score, "pct", 0))) +
         "%) with which group?";
}

std::string groups_board_result(const json& row) {
  const int average = groups_round_pct(json_get_double(row, "average", 0));
  // Rows come in two shapes, told apart by "best". A best of 91.6 and an average of 80.2 give
  // "best 92%, average 80%"; without "best", the counts of right and answered are shown.
  if (row.is_object() && row.contains("best")) {
    return "best " + std::to_string(groups_round_pct(json_get_double(row, "best", 0))) + "%, average " +
           std::to_string(average) + "%";
  }
  return std::to_string(json_get_int(row, "correct", 0)) + " right of " +
         std::to_string(json_get_int(row, "answered", 0)) + ", average " + std::to_string(average) + "%";
}

std::vector<GroupsBoardRow> groups_board_rows(const json& rows) {
  std::vector<GroupsBoardRow> out;
  if (!rows.is_array()) return out;
  for (const json& row : rows) {
    GroupsBoardRow r;
    // Places follow the order of the reply, with no sorting and no shared places for ties. `out`
    // doesn't hold this row yet, so the first gets "1." and the first three are marked top.
    r.position = std::to_string(out.size() + 1) + ".";
    r.top = out.size() < 3;
    r.user = json_get_string(row, "user");
    r.result = groups_board_result(row);
    out.push_back(std::move(r));
  }
  return out;
}

json groups_share_package(Store& s, const std::string& bank_id) {
  // The exporter returns text; parsing it back lets the package sit in the request as JSON rather
  // than as a quoted string.
  return json_parse_safe(quizfile_export_json(s, quizfile_select_questions(s, bank_id)), 200);
}

json groups_share_body(Store& s, const std::string& group_id, const std::string& bank_id, const std::string& title) {
  return json{{"group", group_id}, {"bank", bank_id}, {"title", title}, {"package", groups_share_package(s, bank_id)}};
}

std::string groups_score_key(const Store& s, const json& score, const json& group) {
  const std::string bank_id = json_get_string(score, "bank");
  const std::string group_id = json_get_string(group, "id");
  std::string key;
  if (const json* bank = bank_id.empty() ? nullptr : store_get(s, "banks", bank_id)) {
    auto link = bank->find("group");
    // The bank's link counts only if it names this group, because a copy taken from another group
    // has a key that belongs there.
    if (link != bank->end() && link->is_object() && json_get_string(*link, "id") == group_id)
      key = json_get_string(*link, "key");
  }
  if (!key.empty() || bank_id.empty() || !group.is_object()) return key;
  auto banks = group.find("banks");
  if (banks == group.end() || !banks->is_array()) return key;
  // With no usable link, the group's own list is searched for a key containing ":" and the bank's
  // id. If several match, the last one is used; if none does, the key stays empty.
  const std::string mark = ":" + bank_id;
  for (const json& shared : *banks) {
    const std::string k = json_get_string(shared, "key");
    if (k.find(mark) != std::string::npos) key = k;
  }
  return key;
}

json groups_score_body(const Store& s, const json& score, const json& group) {
  return json{{"group", json_get_string(group, "id")},
              {"key", groups_score_key(s, score, group)},
              {"pct", json_get_double(score, "pct", 0)},
              {"correct", json_get_int(score, "correct", 0)},
              {"questions", json_get_int(score, "questions", 0)}};
}

json groups_copy_action(const std::string& group_id, const json& shared) {
  // The title takes in the owner, as in "Cells (owner)", and groups_copy_apply gives it to the
  // importer.
  return json{{"group", group_id},
              {"key", json_get_string(shared, "key")},
              {"title", json_get_string(shared, "title") + " (" + json_get_string(shared, "owner") + ")"}};
}

json groups_copy_body(const json& action) {
  // The title is left out of the request; it stays in the action for when the reply arrives.
  return json{{"group", json_get_string(action, "group")}, {"key", json_get_string(action, "key")}};
}

GroupsToast groups_copy_apply(Store& s, const json& action, const json& data) {
  const std::string group = json_get_string(action, "group");
  const std::string key = json_get_string(action, "key");
  const std::string title = json_get_string(action, "title");
  // An incomplete action gives a default toast and leaves the Store alone.
  if (group.empty() || key.empty() || title.empty()) return {};
  // A reply without a package would otherwise make an empty linked bank.
  const json* package = data.is_object() ? json_find_member(data, "package") : nullptr;
  GroupsToast t;
  // Starts out as a failure, so each early return below reports an error; only the end of the
  // function clears it.
  t.error = true;
  if (!package || !package->is_object()) {
    t.text = "The shared quiz couldn't be read.";
    return t;
  }
  const QuizImportResult r = quizfile_read_shared(s, *package, title);
  if (!r.error.empty()) {
    t.text = r.error;
    return t;
  }
  // Links the new bank to the shared quiz it came from, which is where groups_score_key looks
  // first.
  if (json* bank = r.bank_id.empty() ? nullptr : store_get(s, "banks", r.bank_id)) {
    (*bank)["group"] = json{{"id", group}, {"key", key}};
    store_touch(s, "banks", r.bank_id);
  }
  t.text = quizfile_import_summary(r);
  t.error = false;
  t.imported = true;
  t.result = r;
  return t;
}

void groups_view_build(GroupsView& view, const json& groups) {
  view.cards.clear();
  // Set before the type check, so a reply that isn't an array still counts as built, with no
  // cards.
  view.valid = true;
  if (!groups.is_array()) return;
  for (size_t i = 0; i < groups.size(); ++i) {
    const json& g = groups[i];
    if (!g.is_object()) continue;
    GroupsCard card;
    // The place in the reply, not in view.cards: with an object, a number and an object, the two
    // cards get 0 and 2. The shared quizzes keep `j` in the same way.
    card.index = i;
    card.id = json_get_string(g, "id");
    card.name = json_get_string(g, "name");
    card.code_line = groups_code_line(g);
    if (const json* banks = json_find_member(g, "banks"); banks && banks->is_array()) {
      card.shared.reserve(banks->size());
      for (size_t j = 0; j < banks->size(); ++j) {
        const json& b = (*banks)[j];
        if (!b.is_object()) continue;
        card.shared.push_back({j, json_get_string(b, "key"), json_get_string(b, "title"), groups_shared_line(b)});
      }
    }
    view.cards.push_back(std::move(card));
  }
}
