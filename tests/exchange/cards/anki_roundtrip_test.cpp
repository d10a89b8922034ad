// The heavy student's cards through an Anki package with their history and
// back into an empty store, compared record by record: the whole heavy
// student, and a smaller one of the same generator under the sanitizers so
// that the checked build stays quick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bench/heavy/heavy_collection.h"
#include "cards/decks.h"
#include "cards/notes/cardgen.h"
#include "cards/notes/notes.h"
#include "cards/notes/notetypes.h"
#include "cards/sched/answer.h"
#include "cards/sched/records.h"
#include "core/json_util.h"
#include "exchange/cards/anki.h"
#include "exchange/cards/anki_parts.h"

namespace {

#ifdef VD_SANITIZED
constexpr int kCards = 1000;
#else
constexpr int kCards = 20000;
#endif

// What the package can't carry, and so isn't compared:
// - a note's "created_at" and "updated_at" (the package's note and card ids
//   come from them but the import makes its records anew);
// - a card's learning "step" (the import starts every learning card at step
//   0), a new card's due day (the package holds a position, the import gives
//   today), and "ease" beyond thousandths and outside 1.3..5;
// - a review-log record's own id, "state", "conf", "stab", "diff" and "r"
//   (the package's log has no room for them); the import names records after
//   the package's log ids;
// - a plain field text with &, <, > or a line break goes out as HTML and
//   comes back in that form, and so do the "---" answer rules and line breaks
//   of a note type's templates;
// - a note type of the student's own comes back as the package's type
//   "nt-anki-<its id in the package>", with its name, fields and number of
//   templates;
// - a review's time moves on by a millisecond when another review of the
//   export has the same time (the package's log ids are those times, and
//   unique).
struct RoundTrip {
  Store from;
  Store to;
  int32_t today = heavy_clock().today;
  std::vector<std::string> cards;
  std::string package;
  std::string error;
  DeckImportResult result;
  std::string plain_note;  // the note whose field needs escaping
};

json* first_card_in_state(Store& s, int state, const std::vector<std::string>& skip) {
  for (json* c : store_list(s, "cards")) {
    const std::string id = json_get_string(*c, "id");
    if (std::find(skip.begin(), skip.end(), id) == skip.end() && sched_card_state(*c) == state) return c;
  }
  return nullptr;
}

// States the generator's student is short of: learning cards (one of them
// suspended), suspended review and relearning cards, cards buried today, a
// new card, and a card without a memory state; plus a note whose plain text
// has characters HTML escapes, a cloze note and a note of a type of the
// student's own.
void add_rare_states(RoundTrip& r) {
  Store& s = r.from;
  const std::string deck = deck_find_or_create(s, "Pharmacology::Unit 1");
  auto add = [&](const std::string& front) {
    json& note = note_add(s, deck, "nt-basic", {{"Front", front}, {"Back", "answer"}}, {"added"}, r.today,
                          json::object());
    return json_get_string(note, "id");
  };
  const std::string fresh = add("Fresh");
  r.plain_note = add("a < b & c\nd");
  note_add(s, deck, "nt-cloze", {{"Text", "{{c1::Digoxin}} slows the {{c2::heart}}"}}, {"cloze"}, r.today,
           json::object());
  NoteType drug;
  drug.id = "nt-drug";
  drug.name = "Drug";
  drug.fields = {"Drug", "Class", "Dose"};
  drug.templates = {{"Class", "{{Drug}}", "{{FrontSide}}\n---\n{{Class}}"}, {"Dose", "{{Drug}}", "{{Dose}}"}};
  notetype_save(s, drug);
  note_add(s, deck, drug.id, {{"Drug", "Digoxin"}, {"Class", "Glycoside"}, {"Dose", "125 mcg"}}, {"drugs"}, r.today,
           json::object());
  std::vector<std::string> changed;
  auto change = [&](json* c, auto&& edit) {
    ASSERT_NE(c, nullptr);
    edit(*c);
    changed.push_back(json_get_string(*c, "id"));
    store_touch(s, "cards", changed.back());
  };
  auto card_of = [&](const std::string& note) { return note_cards(s, note).at(0); };
  AnswerInfo info;
  info.answer_ms = 4000;
  std::vector<std::string> learners;
  SchedClock clock = heavy_clock();
  for (const char* front : {"Learning", "Learning, suspended"}) {
    learners.push_back(json_get_string(*card_of(add(front)), "id"));
    clock.now_ms += 60000;
    sched_answer_card(s, learners.back(), 0, clock, info);
    changed.push_back(learners.back());
  }
  change(store_get(s, "cards", learners[1]), [](json& card) { card["suspended"] = true; });
  change(card_of(fresh), [&](json& card) { card["buried"] = r.today; });
  change(first_card_in_state(s, kCardReview, changed), [](json& card) { card["suspended"] = true; });
  change(first_card_in_state(s, kCardRelearning, changed), [](json& card) { card["suspended"] = true; });
  change(first_card_in_state(s, kCardReview, changed), [&](json& card) { card["buried"] = r.today; });
  change(first_card_in_state(s, kCardRelearning, changed), [&](json& card) { card["buried"] = r.today; });
  change(first_card_in_state(s, kCardReview, changed), [](json& card) {
    card.erase("stab");
    card.erase("diff");
  });
}

void round_trip(RoundTrip& t) {
  HeavyCollection spec;
  spec.cards = kCards;
  heavy_build(t.from, spec);
  add_rare_states(t);
  for (const json* c : store_list(t.from, "cards")) t.cards.push_back(json_get_string(*c, "id"));
  t.package = anki_export_package(t.from, t.cards, true, t.today, t.error);
  AnkiImportOptions options;
  options.scheduling = true;
  t.result = anki_import_package(t.to, t.package, options, t.today);
}

// A field left empty comes back absent, which reads the same.
FieldMap without_empty(FieldMap fields) {
  std::erase_if(fields, [](const auto& field) { return field.second.empty(); });
  return fields;
}

std::string deck_name(Store& s, const std::string& deck_id) {
  const json* d = store_get(s, "decks", deck_id);
  return d ? json_get_string(*d, "name") : "(no deck " + deck_id + ")";
}

// Mismatches gathered so one failure lists the first few records at fault.
struct Differences {
  std::vector<std::string> lines;
  size_t count = 0;
  template <class T>
  void check(const std::string& where, const char* what, const T& want, const T& got) {
    if (want == got) return;
    ++count;
    if (lines.size() < 25) {
      lines.push_back(where + " " + what + ": want " + ::testing::PrintToString(want) + ", got " +
                      ::testing::PrintToString(got));
    }
  }
  std::string text() const {
    std::string out = std::to_string(count) + " differences";
    for (const std::string& l : lines) out += "\n  " + l;
    return out;
  }
};


// Notes by id with their fields, tags and types; cards by id with their note
// and deck path.
void notes_match(RoundTrip& r) {
  Differences d;
  for (const json* n : store_list(r.from, "cardnotes")) {
    const std::string id = json_get_string(*n, "id");
    const json* back = store_get(r.to, "cardnotes", id);
    if (!back) {
      d.check<std::string>(id, "note", "there", "missing");
      continue;
    }
    FieldMap want = note_fields(*n);
    if (id == r.plain_note) want["Front"] = "a &lt; b &amp; c<br>d";
    d.check(id, "fields", without_empty(want), without_empty(note_fields(*back)));
    d.check(id, "tags", note_tags(*n), note_tags(*back));
    const std::string type = json_get_string(*n, "type");
    if (type != "nt-drug") {
      d.check(id, "type", type, json_get_string(*back, "type"));
      continue;
    }
    // A type of the student's own comes back as a type of the package's.
    const std::string type_back = json_get_string(*back, "type");
    d.check(id, "type", "nt-anki-" + std::to_string(anki_export_id_hash(type)), type_back);
    const NoteType want_type = notetype_by_id(r.from, type), got_type = notetype_by_id(r.to, type_back);
    d.check(id, "type name", want_type.name, got_type.name);
    d.check(id, "type fields", want_type.fields, got_type.fields);
    d.check(id, "type templates", want_type.templates.size(), got_type.templates.size());
  }
  for (const json* c : store_list(r.from, "cards")) {
    const std::string id = json_get_string(*c, "id");
    const json* back = store_get(r.to, "cards", id);
    if (!back) {
      d.check<std::string>(id, "card", "there", "missing");
      continue;
    }
    d.check(id, "note", json_get_string(*c, "note_id"), json_get_string(*back, "note_id"));
    d.check(id, "deck", deck_name(r.from, json_get_string(*c, "deck_id")),
            deck_name(r.to, json_get_string(*back, "deck_id")));
  }
  EXPECT_EQ(d.count, 0u) << d.text();
}

// Each card's schedule by its id, and a count of the rare states met.
void schedules_match(RoundTrip& r) {
  Differences d;
  std::map<int, int> states;
  int suspended = 0, buried = 0, without_memory = 0;
  for (const json* c : store_list(r.from, "cards")) {
    const std::string id = json_get_string(*c, "id");
    const json* b = store_get(r.to, "cards", id);
    if (!b) continue;  // reported by notes_match
    const int state = sched_card_state(*c);
    ++states[state];
    suspended += sched_card_is_suspended(*c);
    buried += sched_card_is_buried(*c, r.today);
    d.check(id, "state", state, sched_card_state(*b));
    d.check(id, "suspended", sched_card_is_suspended(*c), sched_card_is_suspended(*b));
    d.check(id, "buried", sched_card_is_buried(*c, r.today), sched_card_is_buried(*b, r.today));
    d.check(id, "reps", json_get_int(*c, "reps", -1), json_get_int(*b, "reps", -1));
    d.check(id, "lapses", json_get_int(*c, "lapses", -1), json_get_int(*b, "lapses", -1));
    if (state == kCardNew) continue;
    d.check(id, "interval", json_get_int(*c, "interval", -1), json_get_int(*b, "interval", -1));
    // Thousandths travel.
    d.check(id, "ease", std::lround(json_get_double(*c, "ease", 2.5) * 1000),
            std::lround(json_get_double(*b, "ease", 2.5) * 1000));
    d.check(id, "due", json_get_int(*c, "due", -1), json_get_int(*b, "due", -1));
    if (state != kCardReview) {
      // Seconds travel.
      d.check(id, "due_at", json_get_int64(*c, "due_at", -1) / 1000 * 1000, json_get_int64(*b, "due_at", -1));
    }
    d.check(id, "last_review", json_get_int(*c, "last_review", -1), json_get_int(*b, "last_review", -1));
    d.check(id, "first_day", json_get_int(*c, "first_day", -1), json_get_int(*b, "first_day", -1));
    const bool memory = c->contains("stab") && c->contains("diff");
    without_memory += !memory;
    d.check(id, "has stab and diff", memory, b->contains("stab") && b->contains("diff"));
    if (memory) {
      d.check(id, "stab", json_get_double(*c, "stab", -1), json_get_double(*b, "stab", -1));
      d.check(id, "diff", json_get_double(*c, "diff", -1), json_get_double(*b, "diff", -1));
    }
  }
  EXPECT_EQ(d.count, 0u) << d.text();
  // Every state went through, and the rare ones added above.
  for (int state : {kCardNew, kCardLearning, kCardReview, kCardRelearning}) EXPECT_GT(states[state], 0) << state;
  EXPECT_EQ(suspended, 3);
  EXPECT_EQ(buried, 3);  // the new note's card, a review and a relearning card
  EXPECT_EQ(without_memory, 1);
}

// Each entry by its card and time.
void review_logs_match(RoundTrip& r) {
  using Key = std::tuple<std::string, int64_t>;  // card, at
  std::map<Key, const json*> imported;
  for (const json* e : store_list(r.to, "revlog")) {
    imported[{json_get_string(*e, "card"), json_get_int64(*e, "at", -1)}] = e;
  }
  Differences d;
  size_t entries = 0;
  for (const json* e : store_list(r.from, "revlog")) {
    ++entries;
    const std::string card = json_get_string(*e, "card");
    const int64_t at = json_get_int64(*e, "at", -1);
    const std::string where = card + "@" + std::to_string(at);
    auto it = imported.find({card, at});
    if (it == imported.end()) {
      d.check<std::string>(where, "entry", "there", "missing");
      continue;
    }
    const json& b = *it->second;
    d.check(where, "grade", json_get_int(*e, "grade", -1), json_get_int(b, "grade", -1));
    d.check(where, "kind", json_get_int(*e, "kind", -1), json_get_int(b, "kind", -1));
    d.check(where, "ivl", json_get_int(*e, "ivl", -1), json_get_int(b, "ivl", -1));
    d.check(where, "lastivl", json_get_int(*e, "lastivl", -1), json_get_int(b, "lastivl", -1));
    d.check(where, "dur", json_get_int64(*e, "dur", -1), json_get_int64(b, "dur", -1));
    d.check(where, "day", json_get_int(*e, "day", -1), json_get_int(b, "day", -1));
    d.check(where, "note", json_get_string(*e, "note"), json_get_string(b, "note"));
    d.check(where, "deck", deck_name(r.from, json_get_string(*e, "deck")), deck_name(r.to, json_get_string(b, "deck")));
  }
  EXPECT_EQ(imported.size(), entries);
  EXPECT_EQ(entries, static_cast<size_t>(kCards) * 10 + 2);
  EXPECT_EQ(d.count, 0u) << d.text();
}

}  // namespace

TEST(AnkiRoundTrip, PackageOfTheHeavyStudentWithHistory) {
  RoundTrip r;
  round_trip(r);
  ASSERT_EQ(r.error, "");
  ASSERT_FALSE(r.package.empty());
  ASSERT_EQ(r.result.error, "");
  EXPECT_EQ(r.result.notes_added, store_count(r.from, "cardnotes"));
  EXPECT_EQ(r.result.cards_added, store_count(r.from, "cards"));
  EXPECT_EQ(r.result.entries_skipped, 0);
  EXPECT_EQ(r.result.duplicates_skipped, 0);
  EXPECT_EQ(r.result.decks_made, store_count(r.from, "decks"));
  EXPECT_EQ(store_count(r.to, "cardnotes"), store_count(r.from, "cardnotes"));
  EXPECT_EQ(store_count(r.to, "cards"), store_count(r.from, "cards"));
  EXPECT_EQ(store_count(r.to, "revlog"), store_count(r.from, "revlog"));
  {
    SCOPED_TRACE("notes and decks");
    notes_match(r);
  }
  {
    SCOPED_TRACE("schedules");
    schedules_match(r);
  }
  {
    SCOPED_TRACE("review log");
    review_logs_match(r);
  }
}
