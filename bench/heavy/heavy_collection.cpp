/*
 * Generates a large student collection from a fixed random seed and keeps it as a JSON file, so
 * that later runs load it instead of building it again. The file's name is derived from the spec;
 * when no such file exists, a Store is filled and saved there. Decks come first, then notes with
 * their cards, then the cards' answers in day order, and last the quizzes and events. One random
 * generator passes through all these stages, so an added or removed draw changes everything
 * generated after it. Days are counted from a fixed clock, not from the day of the run.
 */
#include "bench/heavy/heavy_collection.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cards/decks.h"
#include "cards/notes/cardgen.h"
#include "cards/sched/answer.h"
#include "core/files.h"
#include "core/timeid.h"
#include "plan/events.h"
#include "quiz/banks.h"
#include "quiz/finish.h"
#include "quiz/question.h"
#include "quiz/session.h"

namespace {

const char* const kSubjects[] = {"Pharmacology", "Anatomy", "Physiology", "Pathology", "Microbiology"};

// Takes one draw for each word, so changing n also shifts what later calls produce. Words may
// repeat, and n of 0 gives an empty string.
std::string words(std::mt19937_64& rng, int n) {
  static const char* const kWords[] = {"renal",   "cardiac", "beta",    "blocker",  "digoxin", "nephron",
                                       "sodium",  "channel", "receptor", "agonist", "hepatic", "clearance",
                                       "vessel",  "artery",  "ventricle", "insulin", "glucose", "kinase"};
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += kWords[rng() % std::size(kWords)];
  }
  return out;
}

// Banks of five subjects with their units, questions of four kinds spread
// over them, then quizzes of 20 questions of one bank, answered and finished
// on days across the history.
void add_quizzes(Store& s, const HeavyCollection& spec, std::mt19937_64& rng, int first_day) {
  std::vector<std::string> banks;
  // Each subject gets a bank of its own plus its units. With 30 banks that is 5 units, so 6 banks
  // for each of the five subjects, 30 in all; the size checks below stop at the wanted number.
  const int units = std::max(1, spec.banks / 6);
  for (const char* subject : kSubjects) {
    if (static_cast<int>(banks.size()) < spec.banks) banks.push_back(quiz_bank_find_or_create(s, subject));
    for (int u = 1; u <= units && static_cast<int>(banks.size()) < spec.banks; ++u) {
      banks.push_back(quiz_bank_find_or_create(s, std::string(subject) + "::Unit " + std::to_string(u)));
    }
  }
  static const char* const kTopics[] = {"cardio::valves", "cardio::rhythm", "renal", "pharm",
                                        "neuro",          "gi",             "endo",  "resp"};
  // Question ids by bank, with the same indexes as banks; the attempts below rely on this to pair
  // a pool with its bank.
  std::vector<std::vector<std::string>> by_bank(banks.size());
  for (int i = 0; i < spec.questions; ++i) {
    Question q;
    const size_t b = static_cast<size_t>(i) % banks.size();
    q.bank_id = banks[b];
    // Out of ten values, 0 to 6 give a single choice, and 7, 8 and 9 give one of the other types
    // each: 70, 10, 10 and 10 percent.
    const int kind = static_cast<int>(rng() % 10);
    q.stem = "Which " + words(rng, 8) + " " + std::to_string(i) + "?";
    q.explanation = words(rng, 12);
    if (kind < 7) {
      q.type = "mcq";
      q.options = {words(rng, 2), words(rng, 2), words(rng, 3), "None of the above"};
      q.answer = static_cast<int32_t>(rng() % 4);
    } else if (kind == 7) {
      q.type = "multi";
      q.options = {words(rng, 2), words(rng, 2), words(rng, 2), words(rng, 2)};
      // Option 0 and one of 1 to 3, so there are two different right choices in rising order. The
      // wrong answer given below, option 0 alone, is therefore incomplete.
      q.answers = {0, static_cast<int32_t>(1 + rng() % 3)};
    } else if (kind == 8) {
      q.type = "tf";
      q.options = {"True", "False"};
      q.answer = static_cast<int32_t>(rng() % 2);
    } else {
      q.type = "numeric";
      q.value = static_cast<double>(rng() % 500) / 10;
      q.tolerance = 0.5;
      q.unit = "mg";
    }
    q.tags = {kTopics[rng() % std::size(kTopics)], i % 3 ? "year2" : "year1"};
    q.difficulty = static_cast<int32_t>(rng() % 4);
    q.flagged = rng() % 50 == 0;
    if (rng() % 200 == 0) q.report = "The answer looks wrong";
    // Created in the first half of the history, while attempts fall in the second, so no quiz uses
    // a question before it exists. With 730 days, questions get offsets 0 to 365 and attempts 365
    // to 729.
    q.created_at = sched_local_midnight_ms(first_day + static_cast<int>(rng() % (spec.days / 2 + 1)));
    by_bank[b].push_back(json_get_string(question_save(s, q), "id"));
  }

  std::vector<int> days;
  for (int a = 0; a < spec.attempts; ++a) days.push_back(first_day + spec.days / 2 + static_cast<int>(rng() % (spec.days / 2)));
  // Attempts are then made from the oldest day to the newest, as a student would have made them.
  std::sort(days.begin(), days.end());
  for (int a = 0; a < spec.attempts; ++a) {
    const std::vector<std::string>& pool = by_bank[static_cast<size_t>(a) % by_bank.size()];
    // With fewer questions than banks, some banks have none, and the remainder below would divide
    // by zero.
    if (pool.empty()) continue;
    QuizOptions options;
    options.bank_ids = {banks[static_cast<size_t>(a) % banks.size()]};
    for (int k = 0; k < 20; ++k) options.question_ids.push_back(pool[rng() % pool.size()]);
    // The 20 draws can hit the same question twice. Sorting brings equal ids together, since
    // unique drops only neighbours; a quiz from a small bank can thus end up with fewer than 20.
    std::sort(options.question_ids.begin(), options.question_ids.end());
    options.question_ids.erase(std::unique(options.question_ids.begin(), options.question_ids.end()),
                               options.question_ids.end());
    options.shuffle = false;
    options.shuffle_options = false;
    options.seed = static_cast<uint32_t>(a + 1);
    options.kind = a % 5 ? "practice" : "exam";
    QuizSession session;
    if (!quiz_start(session, s, options, days[a])) continue;
    for (size_t i = 0; i < session.items.size(); ++i) {
      const Question q = quiz_item_question(session, s, i);
      StoredAnswer ans;
      ans.answered = rng() % 20 != 0;
      ans.conf = static_cast<int32_t>(1 + rng() % 3);
      const bool right = rng() % 100 < 70;
      if (q.type == "multi") {
        ans.choices = right ? q.answers : std::vector<int32_t>{0};
      } else if (q.type == "numeric") {
        // The largest value generated is 49.9 with a tolerance of 0.5, so 1000 is wrong for every
        // question.
        ans.texts = {right ? std::to_string(q.value) : "1000"};
      } else {
        // A wrong choice is the next option, going round at the end: with four options, 3 becomes
        // 0. The minimum of 2 keeps the remainder from dividing by zero, or from giving 0 each
        // time for a lone option.
        ans.choice = right ? q.answer : (q.answer + 1) % static_cast<int32_t>(std::max<size_t>(2, q.options.size()));
      }
      session.items[i].ms = 5000 + static_cast<int64_t>(rng() % 60000);
      quiz_set_answer(session, i, ans);
    }
    QuizResult result;
    quiz_finish(result, session, s, days[a]);
    // The attempt's time on its own day rather than the generator's clock.
    if (json* rec = result.attempt_id.empty() ? nullptr : store_get(s, "attempts", result.attempt_id)) {
      (*rec)["at"] = sched_local_midnight_ms(days[a]) + 17 * 3600000LL + a;
      // The time was written straight through the pointer, so the store is told of the change
      // here. Adding a, in milliseconds, keeps attempts of the same day apart and in order.
      store_touch(s, "attempts", result.attempt_id);
    }
  }
}

// Lectures, deadlines and exams around today; the repeating ones weekly
// through a term.
void add_events(Store& s, const HeavyCollection& spec, std::mt19937_64& rng, int today) {
  static const char* const kByDay[] = {"MO", "TU", "WE", "TH", "FR"};
  for (int i = 0; i < spec.events; ++i) {
    CalendarEvent ev;
    // The first events by index repeat, so a spec with 200 repeating events out of 2,000 gives 200
    // series and 1,800 single events.
    const bool repeating = i < spec.repeating_events;
    ev.title = (repeating ? "Lecture: " : "") + words(rng, 3) + " " + std::to_string(i);
    ev.kind = repeating ? "event" : event_kinds()[rng() % event_kinds().size()];
    ev.location = "Room " + std::to_string(100 + rng() % 300);
    // From 300 days before today to 119 days after it.
    ev.day = today - 300 + static_cast<int>(rng() % 420);
    if (repeating) {
      ev.rrule = std::string("FREQ=WEEKLY;BYDAY=") + kByDay[rng() % std::size(kByDay)] + ";COUNT=" +
                 std::to_string(10 + rng() % 20);
    }
    // One event in six keeps the default start and end. The others start on a half hour from 8:00
    // to 17:30 and last 60, 90 or 120 minutes.
    if (rng() % 6 != 0) {
      ev.start = 8 * 60 + static_cast<int>(rng() % 20) * 30;
      ev.end = ev.start + 60 + static_cast<int>(rng() % 3) * 30;
    }
    ev.priority = 1 + static_cast<int>(rng() % 4);
    event_save(s, ev);
  }
}

}  // namespace

// Sets only the counts named here; decks, days and answers per card stay at the struct's defaults.
HeavyCollection heavy_student(int cards) {
  HeavyCollection spec;
  spec.cards = cards;
  spec.questions = 50000;
  spec.banks = 30;
  spec.attempts = 2000;
  spec.events = 2000;
  spec.repeating_events = 200;
  return spec;
}

// An unset or empty variable gives def. Text that doesn't start with a number becomes 0 through
// atoi.
int heavy_cards_wanted(int def) {
  const char* env = std::getenv("VIZIVUDADER_BENCH_CARDS");
  return env && *env ? std::atoi(env) : def;
}

// A fixed day, ten hours after its local midnight, so that a cached file doesn't age. The
// millisecond values still depend on the machine's time zone.
SchedClock heavy_clock() {
  SchedClock k;
  k.today = day_from_civil(2026, 11, 2);
  k.today_start_ms = sched_local_midnight_ms(k.today);
  k.now_ms = k.today_start_ms + 10 * 3600000LL;
  return k;
}

void heavy_build(Store& s, const HeavyCollection& spec) {
  std::mt19937_64 rng(20261102);
  const SchedClock now = heavy_clock();
  const int first_day = now.today - spec.days;

  std::vector<std::string> decks;
  // Only unit decks are made here, none for a subject alone: spec.decks of 30 gives 5 units for
  // five subjects, so 25 decks.
  const int units = std::max(1, spec.decks / 6);
  for (const char* subject : kSubjects) {
    for (int u = 1; u <= units && static_cast<int>(decks.size()) < spec.decks; ++u) {
      decks.push_back(deck_find_or_create(s, std::string(subject) + "::Unit " + std::to_string(u)));
    }
  }

  // Notes of two cards (basic and reversed) and of one, added across the
  // first year.
  std::vector<std::string> cards;
  cards.reserve(spec.cards);
  for (int n = 0; static_cast<int>(cards.size()) < spec.cards; ++n) {
    const std::string& deck = decks[n % decks.size()];
    // Every third note makes two cards, but only while both fit. If 9 cards are wanted and 8
    // exist, the next note is a basic one.
    const bool reversed = n % 3 == 0 && static_cast<int>(cards.size()) + 2 <= spec.cards;
    FieldMap fields{{"Front", "Which " + words(rng, 6) + " " + std::to_string(n) + "?"},
                    {"Back", "<div>" + words(rng, 10) + " <b>" + words(rng, 2) + "</b></div>"}};
    const int added = first_day + static_cast<int>(rng() % (spec.days / 2 + 1));
    // The note's cards, in id order as note_cards gives them, from the
    // store's journal rather than a scan of every card.
    StoreCursor since = store_cursor(s);
    // The cursor has to be taken before this call; taken after it, the journal would no longer
    // show this note's cards as new.
    json& note = note_add(s, deck, reversed ? "nt-basic-reversed" : "nt-basic", fields,
                          {"unit" + std::to_string(n % 12), n % 9 ? "year2" : "exam"}, added, json::object());
    const std::string note_id = json_get_string(note, "id");
    std::vector<std::string> made;
    const bool followed = store_follow(s, since, [&](const std::string& collection, std::string_view id) {
      if (collection == "cards") made.emplace_back(id);
    });
    if (!followed) {
      for (json* c : note_cards(s, note_id)) made.push_back(json_get_string(*c, "id"));
    }
    // The journal can name a card more than once and in another order, so the ids are sorted and
    // made unique before use.
    std::sort(made.begin(), made.end());
    made.erase(std::unique(made.begin(), made.end()), made.end());
    for (const std::string& id : made) {
      const json* c = store_get(s, "cards", id);
      if (c && json_get_string(*c, "note_id") == note_id) cards.push_back(id);
    }
  }
  // Trims only the list of cards that get answers; any surplus cards stay in the store.
  if (static_cast<int>(cards.size()) > spec.cards) cards.resize(spec.cards);

  // Answer days per card, then every answer in day order.
  struct Answer {
    int32_t day;
    // An index into cards, which keeps the many entries small and quick to sort.
    int32_t card;
  };
  std::vector<Answer> answers;
  // The cast comes before the product, so a large spec doesn't overflow int.
  answers.reserve(static_cast<size_t>(spec.cards) * spec.answers_per_card);
  for (int c = 0; c < static_cast<int>(cards.size()); ++c) {
    const int start = static_cast<int>(rng() % (spec.days / 2 + 1));
    for (int a = 0; a < spec.answers_per_card; ++a) {
      // The days left from the card's start. With 730 days and a start of 300, answers fall on
      // offsets 300 to 729, so the last possible one is the day before today.
      const int span = spec.days - start;
      answers.push_back({first_day + start + static_cast<int>(rng() % std::max(1, span)), c});
    }
  }
  // Scheduling builds on a card's earlier answers, so days must not go backwards. The card index
  // settles ties, and entries still equal are interchangeable.
  std::sort(answers.begin(), answers.end(),
            [](const Answer& a, const Answer& b) { return a.day != b.day ? a.day < b.day : a.card < b.card; });
  AnswerInfo info;
  info.device_name = "laptop";
  for (size_t i = 0; i < answers.size(); ++i) {
    SchedClock k;
    k.today = answers[i].day;
    k.today_start_ms = sched_local_midnight_ms(k.today);
    // Uses i as a second within ten hours, so times lie between 8 and 18 hours after midnight; i
    // of 36005 is 5 seconds past the eighth hour.
    k.now_ms = k.today_start_ms + 8 * 3600000LL + static_cast<int64_t>(i % 36000) * 1000;
    const uint64_t roll = rng() % 100;
    // Grades 0 to 3 come out at about 12, 10, 68 and 10 percent.
    const int grade = roll < 12 ? 0 : roll < 22 ? 1 : roll < 90 ? 2 : 3;
    info.answer_ms = 2000 + static_cast<int64_t>(rng() % 20000);
    info.confidence = static_cast<int32_t>(rng() % 4);
    sched_answer_card(s, cards[answers[i].card], grade, k, info);
  }

  // Quizzes and events draw last, so leaving them out doesn't change the cards and answers drawn
  // above. Without questions, no attempts are made either.
  if (spec.questions > 0) add_quizzes(s, spec, rng, first_day);
  if (spec.events > 0) add_events(s, spec, rng, now.today);
}

std::string heavy_data_file(const HeavyCollection& spec) {
  const char* env = std::getenv("VIZIVUDADER_BENCH_CACHE");
  const std::filesystem::path folder =
      env && *env ? std::filesystem::path(env) : std::filesystem::temp_directory_path() / "vd-heavy";
  std::filesystem::create_directories(folder);
  // The version names what the generator writes: v2 caches card texts under
  // the current note-type hash, so a v1 file re-renders every card at load.
  std::string name = "heavy-v2-" + std::to_string(spec.cards) + "-" + std::to_string(spec.decks) + "-" +
                     std::to_string(spec.answers_per_card) + "-" + std::to_string(spec.days);
  // A spec of cards alone keeps the short name. Otherwise each count enters the name, so two
  // different specs don't share a file.
  if (spec.questions > 0 || spec.attempts > 0 || spec.events > 0) {
    name += "-q" + std::to_string(spec.questions) + "-b" + std::to_string(spec.banks) + "-a" +
            std::to_string(spec.attempts) + "-e" + std::to_string(spec.events) + "-r" +
            std::to_string(spec.repeating_events);
  }
  const std::string path = (folder / (name + ".json")).string();
  // A file with this name is returned without a look inside, so a change to what heavy_build
  // writes needs a new version in the name.
  if (file_exists(path)) return path;
  Store s;
  heavy_build(s, spec);
  s.dirty.clear();  // a collection that has synced
  s.sync_cursor = 1;
  store_save_file(s, path);
  return path;
}
