/*
 * Makes quiz questions from the student's own cards, without a request to the AI. Cards and notes
 * are looked up in parallel, cut down to one card per note in a plain loop, then rendered in
 * parallel into CardQuestionSource entries. These are shuffled and indexed by AnswerPool, which
 * lends the other cards' backs as wrong options and false statements. The Store must not change
 * during the call and the sources must not move once the pool is built, since views and pointers
 * into both are held.
 */
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>

#include "ai/material/questions.h"
#include "cards/notes/notes.h"
#include "cards/notes/notetypes.h"
#include "cards/notes/render.h"
#include "core/parallel.h"
#include "core/text.h"

namespace {

// What one note gives.
struct CardQuestionSource {
  // For a gap note, front, back and lower_back stay empty and only cloze_text and tags are filled.
  std::string front;
  std::string back;
  // Lets answers that differ only in case count as the same; AnswerPool keeps views into it.
  std::string lower_back;
  std::string cloze_text;
  std::vector<std::string> tags;
  bool is_cloze = false;
};

// Both ends are included, and low must not be above high.
uint32_t draw(std::mt19937& rng, uint32_t low, uint32_t high) {
  return std::uniform_int_distribution<uint32_t>(low, high)(rng);
}

template <typename T>
void shuffle_in_place(std::vector<T>& items, std::mt19937& rng) {
  // Swaps each place with a random one from itself to the end; j is the distance. With 4 items the
  // first draw is 0 to 3, the last 0 to 1. Writing i + 1 < size keeps an empty list from wrapping
  // below zero.
  for (size_t i = 0; i + 1 < items.size(); ++i) {
    const uint32_t j = draw(rng, 0, static_cast<uint32_t>(items.size() - 1 - i));
    if (j != 0) std::swap(items[i], items[i + j]);
  }
}

std::string plain(std::string_view text) {
  return text_trim(html_looks_like(text) ? html_to_text(text) : std::string(text));
}

// A "fill" question of the note's gaps; false without any gap.
bool cloze_question(const std::string& text, Question& q) {
  // "The {{c1::heart::organ}} pumps" gives the stem "The ___ pumps" and the blank "heart"; the
  // hint after the second "::" is dropped.
  std::string stem;
  size_t at = 0;
  while (true) {
    const size_t open = text.find("{{c", at);
    if (open == std::string::npos) break;
    const size_t colons = text.find("::", open);
    const size_t close = text.find("}}", open);
    // A broken gap ends the search, and the text from there on stays in the stem as written.
    if (colons == std::string::npos || close == std::string::npos || close < colons) break;
    std::string_view answer = std::string_view(text).substr(colons + 2, close - colons - 2);
    if (const size_t hint = answer.find("::"); hint != std::string_view::npos) answer = answer.substr(0, hint);
    q.blanks.push_back({plain(answer)});
    stem.append(text, at, open - at);
    stem += "___";
    at = close + 2;
  }
  if (q.blanks.empty()) return false;
  stem.append(text, at, std::string::npos);
  q.type = "fill";
  // HTML is taken out only now, after the gaps were found by their positions in the raw text.
  q.stem = plain(stem);
  return true;
}

// The answers of the other cards, ready for picking wrong options and false
// statements.
struct AnswerPool {
  // Pointers into the caller's sources, which must outlive the pool and stay in place.
  std::vector<const CardQuestionSource*> backs;  // pool order
  // (lower-cased back, pool position), sorted: the positions of one text
  // lie together, ascending.
  std::vector<std::pair<std::string_view, size_t>> by_lower;
  // Distinct backs, shortest first.
  std::vector<const CardQuestionSource*> by_length;

  explicit AnswerPool(const std::vector<CardQuestionSource>& sources) {
    for (const CardQuestionSource& source : sources) {
      if (source.is_cloze) continue;
      // Must come before the push_back, as backs.size() is then the position this back will get.
      by_lower.emplace_back(source.lower_back, backs.size());
      backs.push_back(&source);
    }
    std::sort(by_lower.begin(), by_lower.end());
    by_length = backs;
    auto shorter = [](const CardQuestionSource* a, const CardQuestionSource* b) {
      // Equal lengths are ordered by text, which puts equal backs next to each other as
      // std::unique needs.
      return a->back.size() != b->back.size() ? a->back.size() < b->back.size() : a->back < b->back;
    };
    std::sort(by_length.begin(), by_length.end(), shorter);
    by_length.erase(std::unique(by_length.begin(), by_length.end(),
                                [](const CardQuestionSource* a, const CardQuestionSource* b) {
                                  return a->back == b->back;
                                }),
                    by_length.end());
  }

  // The pool positions whose back lower-cases to `lower`.
  std::pair<size_t, size_t> same(std::string_view lower) const {
    // Position 0 sorts before or level with every entry of the same text, so the search lands on
    // the first of them.
    const auto first = std::lower_bound(by_lower.begin(), by_lower.end(), std::make_pair(lower, size_t{0}));
    auto last = first;
    while (last != by_lower.end() && last->first == lower) ++last;
    return {static_cast<size_t>(first - by_lower.begin()), static_cast<size_t>(last - by_lower.begin())};
  }
  // The backs that differ from `lower` after lower-casing, repeats included.
  size_t others(std::string_view lower) const {
    const auto [first, last] = same(lower);
    return backs.size() - (last - first);
  }
  // The k-th of them in pool order.
  const std::string& other(std::string_view lower, size_t k) const {
    // Each excluded position at or before the index pushes it on by one; this works because they
    // are ascending. With 1 and 2 excluded, k = 1 goes to 2, then 3. k must be below
    // others(lower).
    const auto [first, last] = same(lower);
    size_t index = k;
    for (size_t i = first; i < last && by_lower[i].second <= index; ++i) ++index;
    return backs[index]->back;
  }

  // Up to `most` distinct backs nearest in length to `back`, leaving out the
  // ones equal to it after lower-casing; nearest first.
  std::vector<std::string> nearest(const std::string& back, std::string_view lower, size_t most) const {
    std::vector<std::string> out;
    const size_t length = back.size();
    // The first back that is not shorter. From here one index walks down through shorter backs and
    // the other up through the rest.
    size_t right = static_cast<size_t>(
        std::lower_bound(by_length.begin(), by_length.end(), length,
                         [](const CardQuestionSource* entry, size_t n) { return entry->back.size() < n; }) -
        by_length.begin());
    size_t left = right;  // entries before `left` are still to look at
    while (out.size() < most && (left > 0 || right < by_length.size())) {
      bool take_left = false;
      if (left > 0 && right < by_length.size()) {
        // Left entries are shorter and right ones at least as long, so neither subtraction wraps.
        // On a tie the shorter back is taken: for length 5 and backs of 3, 5 and 7 the order is 5,
        // 3, 7.
        take_left = length - by_length[left - 1]->back.size() <= by_length[right]->back.size() - length;
      } else {
        take_left = left > 0;
      }
      const CardQuestionSource* entry = take_left ? by_length[--left] : by_length[right++];
      // Also leaves out the card's own back, which is in by_length too.
      if (entry->lower_back != lower) out.push_back(entry->back);
    }
    return out;
  }
};

// Runs fn(i) for every i below n, shared out over a few threads for a long
// run. For pure reads only: the Store is not changed meanwhile, and fn writes
// only the slots of its own i.
template <typename Fn>
void for_each_index(size_t n, Fn fn) {
  // hardware_concurrency may return 0 when the number is unknown, so at least one thread is asked
  // for.
  const size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), 8);
  parallel_parts(n, 500, threads, [&fn](size_t, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) fn(i);
  });
}

// One note's card, read into its source.
struct NoteCard {
  const json* note = nullptr;
  // Points into the caller's map of types.
  const NoteType* type = nullptr;
  int32_t ord = 0;
  CardQuestionSource source;
  bool usable = true;
};

// Fills c.source and writes nothing outside c, so it can run for many cards at once.
void read_card(NoteCard& c) {
  CardQuestionSource& source = c.source;
  source.tags = note_tags(*c.note);
  if (c.type->cloze) {
    source.is_cloze = true;
    // Only the type's first field is searched for gaps, and it is kept raw for cloze_question.
    source.cloze_text = json_get_string(*c.note, "f:" + c.type->fields.front());
    return;
  }
  const RenderedCard card = note_render_card(*c.type, note_fields(*c.note), c.ord);
  source.front = text_trim(note_strip_markers(card.question));
  source.back = text_trim(note_strip_markers(card.back));
  source.lower_back = text_lower(source.back);
  // The limit counts bytes, so it allows fewer characters in scripts that take several bytes each.
  // Long backs would make poor options.
  c.usable = !source.front.empty() && !source.back.empty() && source.back.size() <= 200;
}

}  // namespace

// Gives at most count questions, or one per usable source when count is 0 or less. The result can
// be shorter, since notes without gaps and cards with too few wrong options are passed over.
std::vector<Question> aigen_questions_from_cards(Store& s, const std::vector<std::string>& card_ids, int32_t count,
                                                 const std::vector<std::string>& kinds, uint32_t seed) {
  const std::vector<std::string> kind_list = kinds.empty() ? std::vector<std::string>{"mcq"} : kinds;
  // The same non-zero seed repeats the same questions for the same cards; 0 draws a new seed.
  std::mt19937 rng(seed != 0 ? seed : std::random_device{}());

  // The first card listed of each note, with its note.
  const Store& store = s;
  // Sized beforehand, so that each index writes only its own slots and needs no lock.
  std::vector<const json*> cards(card_ids.size(), nullptr);
  std::vector<const json*> notes(card_ids.size(), nullptr);
  std::vector<std::string_view> note_ids(card_ids.size());
  std::vector<std::string_view> type_ids(card_ids.size());
  std::vector<int32_t> ords(card_ids.size(), 0);
  for_each_index(card_ids.size(), [&](size_t i) {
    cards[i] = store_get(store, "cards", card_ids[i]);
    const json* note_id = cards[i] ? json_find_member(*cards[i], "note_id") : nullptr;
    // Leaves notes[i] null, and the loop below passes over such cards.
    if (!note_id || !note_id->is_string()) return;
    note_ids[i] = note_id->get_ref<const std::string&>();
    notes[i] = store_get(store, "cardnotes", note_ids[i]);
    if (!notes[i]) return;
    ords[i] = json_get_int(*cards[i], "ord", 0);
    const json* type = json_find_member(*notes[i], "type");
    if (type && type->is_string()) type_ids[i] = type->get_ref<const std::string&>();
  });
  std::unordered_set<std::string_view> notes_taken;
  std::map<std::string, NoteType, std::less<>> types;
  std::vector<NoteCard> taken;
  taken.reserve(cards.size());
  for (size_t i = 0; i < cards.size(); ++i) {
    // A note is marked as taken only when both card and note were found, so a broken entry doesn't
    // block a later card of that note.
    if (!cards[i] || !notes[i] || !notes_taken.insert(note_ids[i]).second) continue;
    auto type = types.find(type_ids[i]);
    if (type == types.end()) type = types.emplace(std::string(type_ids[i]), notetype_by_id(s, type_ids[i])).first;
    // The pointer stays good because std::map doesn't move its elements when others are added.
    taken.push_back({notes[i], &type->second, ords[i], {}, true});
  }
  for_each_index(taken.size(), [&](size_t i) { read_card(taken[i]); });
  std::vector<CardQuestionSource> sources;
  sources.reserve(taken.size());
  for (NoteCard& c : taken) {
    if (c.usable) sources.push_back(std::move(c.source));
  }
  // Must happen before the pool is built, as the pool points at the sources' places.
  if (sources.size() >= 2) shuffle_in_place(sources, rng);
  const AnswerPool pool(sources);

  std::vector<Question> out;
  for (size_t n = 0; n < sources.size(); ++n) {
    if (count > 0 && out.size() >= static_cast<size_t>(count)) break;
    const CardQuestionSource& source = sources[n];
    // Chosen by the source's position, so a source that gives no question still uses up its turn
    // in the cycle.
    const std::string& kind = kind_list[n % kind_list.size()];
    Question q;
    q.type.clear();
    for (const std::string& tag : source.tags) {
      if (tag != "leech") q.tags.push_back(tag);
    }
    if (source.is_cloze) {
      if (cloze_question(source.cloze_text, q)) out.push_back(std::move(q));
      continue;
    }
    // A card without gaps can't be a "fill" question, so it becomes a "short" one.
    if (kind == "short" || kind == "fill") {
      q.type = "short";
      q.stem = source.front;
      q.model = source.back;
      out.push_back(std::move(q));
      continue;
    }
    const std::string& lower = source.lower_back;
    if (kind == "tf") {
      const std::string* statement = &source.back;
      bool is_false = false;
      if (draw(rng, 0, 1) == 1 && pool.backs.size() >= 2) {
        const size_t candidates = pool.others(lower);
        // None are left when every back in the pool is the same apart from case; the statement
        // then stays true.
        if (candidates > 0) {
          statement = &pool.other(lower, draw(rng, 0, static_cast<uint32_t>(candidates - 1)));
          is_false = true;
        }
      }
      q.type = "tf";
      q.stem = source.front + "  \xE2\x80\x94  " + *statement;
      // An index into the options set below: 0 is "True", 1 is "False".
      q.answer = is_false ? 1 : 0;
      q.options = {"True", "False"};
      q.explanation = source.front + ": " + source.back;
      out.push_back(std::move(q));
      continue;
    }
    // Takes up to 8 backs of similar length, then 3 of them at random, so that length doesn't give
    // the answer away and the options vary.
    std::vector<std::string> distractors = pool.nearest(source.back, lower, 8);
    // Two wrong options are the minimum, so a question has three or four options in all.
    if (distractors.size() < 2) continue;
    shuffle_in_place(distractors, rng);
    if (distractors.size() > 3) distractors.resize(3);
    // The upper end is included because the answer can also go last: 3 wrong options leave 4
    // places.
    const uint32_t position = draw(rng, 0, static_cast<uint32_t>(distractors.size()));
    distractors.insert(distractors.begin() + position, source.back);
    q.type = "mcq";
    q.stem = source.front;
    q.options = std::move(distractors);
    q.answer = static_cast<int32_t>(position);
    q.explanation = source.front + ": " + source.back;
    out.push_back(std::move(q));
  }
  return out;
}
