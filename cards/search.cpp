#include "cards/search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>

#include "cards/notes/notes.h"
#include "cards/notes/notetypes.h"
#include "cards/sched/fsrs.h"
#include "cards/sched/revlog_index.h"
#include "core/parallel.h"
#include "core/text.h"

namespace {

// Groups nested deeper than this are not opened: their "(" reads as a word.
constexpr int kMaxGroupDepth = 500;

char lower_byte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_escapable(char c) { return c == '"' || c == '\\' || c == '*' || c == '_'; }

// ---------------------------------------------------------------- patterns

enum : char { kLit = 'l', kAny = '?', kStar = '*' };

struct Pattern {
  std::string bytes;
  std::string kinds;  // one of kLit, kAny, kStar per byte
  bool wild = false;  // holds a kAny or kStar
};

Pattern compile_pattern(std::string_view p, bool escapes) {
  Pattern out;
  out.bytes.reserve(p.size());
  out.kinds.reserve(p.size());
  for (size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    char kind = kLit;
    if (escapes && c == '\\' && i + 1 < p.size() && is_escapable(p[i + 1])) {
      c = p[++i];
    } else if (c == '*') {
      kind = kStar;
    } else if (c == '_') {
      kind = kAny;
    }
    out.bytes.push_back(c);
    out.kinds.push_back(kind);
    if (kind != kLit) out.wild = true;
  }
  return out;
}

// Whole-text match with one remembered star. A star is always a wildcard,
// also against a "*" in the text. `fold` lower-cases the text's ASCII letters.
bool glob_match(const Pattern& pat, std::string_view text, bool fold) {
  const size_t n = pat.bytes.size();
  size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    const char tc = fold ? lower_byte(text[t]) : text[t];
    if (p < n && pat.kinds[p] == kStar) {
      star = p++;
      mark = t;
    } else if (p < n && (pat.kinds[p] == kAny || pat.bytes[p] == tc)) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < n && pat.kinds[p] == kStar) ++p;
  return p == n;
}

// `lower` is already lower-case; `text` is compared with its letters folded.
bool equals_folded(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (lower_byte(text[i]) != lower[i]) return false;
  }
  return true;
}

// text == lower, or text begins with lower + "::".
bool equals_or_under(std::string_view text, std::string_view lower) {
  if (text.size() == lower.size()) return equals_folded(text, lower);
  return text.size() >= lower.size() + 2 && equals_folded(text.substr(0, lower.size()), lower) &&
         text.compare(lower.size(), 2, "::") == 0;
}

// --------------------------------------------------------------- numbers

bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Leading blanks, a sign and decimal digits; the rest is ignored. False when
// there are no digits or the number does not fit in 32 bits.
bool read_leading_int(std::string_view s, int32_t& out) {
  size_t i = 0;
  while (i < s.size() && is_c_space(s[i])) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  int64_t v = 0;
  bool overflow = false;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > (int64_t{1} << 32)) overflow = true, v = int64_t{1} << 32;
  }
  if (neg) v = -v;
  if (overflow || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// ---------------------------------------------------------------- records

const std::string* string_at(const json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

std::string_view text_at(const json& record, const char* key) {
  const std::string* s = string_at(record, key);
  return s ? std::string_view(*s) : std::string_view();
}

// A field's text as searched: HTML turned to text.
std::string field_plain(std::string_view text) {
  if (text.find_first_of("<&") != std::string_view::npos && html_looks_like(text)) return html_to_text(text);
  return std::string(text);
}

// Calls fn(name, text) for every field of the note in name order (the order
// of note_fields), stopping when fn returns true.
template <typename Fn>
bool each_field(const json& note, Fn&& fn) {
  for (auto it = note.begin(); it != note.end(); ++it) {
    const std::string& key = it.key();
    if (key.size() < 3 || key.compare(0, 2, "f:") != 0 || !it->is_string()) continue;
    if (fn(std::string_view(key).substr(2), std::string_view(it->get_ref<const std::string&>()))) return true;
  }
  return false;
}

template <typename Fn>
bool each_tag(const json& note, Fn&& fn) {
  auto it = note.find("tags");
  if (it == note.end() || !it->is_array()) return false;
  for (const json& t : *it) {
    if (!t.is_string()) continue;
    const std::string& tag = t.get_ref<const std::string&>();
    if (!tag.empty() && fn(std::string_view(tag))) return true;
  }
  return false;
}

void append_lower(std::string& out, std::string_view text) {
  const size_t at = out.size();
  out.append(text);
  for (size_t i = at; i < out.size(); ++i) out[i] = lower_byte(out[i]);
}

// ------------------------------------------------------------------ tree

// How a free-text term is tested: it matches every card; its needle lies
// within one side or field (it holds no line feed and at most one run of
// bytes between stars); or it needs the whole joined haystack.
enum : int { kFreeAll, kFreeParts, kFreeHaystack };

enum class TermKind {
  kFree, kDeck, kNote, kCard, kTag, kIs, kAdded, kEdited, kIntroduced, kRated, kProp, kCid, kNid, kField
};
enum class IsKind { kNew, kLearn, kReview, kSuspended, kBuried, kDue, kLeech, kMarked, kUnknown };
enum class PropField { kIvl, kDue, kReps, kLapses, kEase, kStability, kDifficulty, kRetrievability, kUnknown };

struct QueryNode {
  enum Kind { kAnd, kOr, kNot, kTerm } kind = kAnd;
  std::vector<std::unique_ptr<QueryNode>> children;
  std::string key;
  std::string value;  // as typed, outer quotes removed

  // Worked out once before the cards are tested.
  TermKind term = TermKind::kFree;
  std::string v;       // value lower-cased
  Pattern pattern;     // v as a pattern (free text: wrapped in stars)
  std::string literal; // deck: v with its escapes resolved
  int free_mode = 0;   // free text: kFreeAll, kFreeParts or kFreeHaystack
  std::string needle;  // kFreeParts: the text to find in one part
  std::string bad;     // not understood: set when a card reaches the term
  bool fails = false;  // always false once reached
  IsKind is = IsKind::kUnknown;
  int64_t day_from = 0;   // first day of a day window
  int64_t ms_from = 0;    // its local midnight
  int grade = 0;          // rated: 0 any
  bool card_number = false;
  int32_t card_n = 0;
  PropField prop = PropField::kUnknown;
  std::string op;
  double number = 0;
};

using NodePtr = std::unique_ptr<QueryNode>;

struct QueryParser {
  std::vector<std::string> tokens;
  size_t pos = 0;
  std::string error;
  int depth = 0;
};

bool token_is(const QueryParser& p, const char* word) {
  return p.pos < p.tokens.size() && text_lower(p.tokens[p.pos]) == word;
}

// A quote preceded by an odd run of backslashes is escaped.
bool quote_escaped(std::string_view s, size_t quote_at, size_t from) {
  size_t n = 0;
  while (quote_at > from + n && s[quote_at - n - 1] == '\\') ++n;
  return n % 2 == 1;
}

NodePtr make_term(std::string_view token) {
  auto node = std::make_unique<QueryNode>();
  node->kind = QueryNode::kTerm;
  std::string_view value = token;
  if (token.empty() || token[0] != '"') {
    const size_t colon = token.find(':');
    if (colon != std::string_view::npos && colon > 0) {
      node->key = text_lower(token.substr(0, colon));
      value = token.substr(colon + 1);
    }
  }
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"' && !quote_escaped(value, value.size() - 1, 1))
    value = value.substr(1, value.size() - 2);
  node->value = std::string(value);
  return node;
}

NodePtr parse_or(QueryParser& p);

NodePtr parse_unary(QueryParser& p) {
  const std::string& whole = p.tokens[p.pos];
  size_t negations = 0;
  while (whole.size() - negations >= 2 && whole[negations] == '-') ++negations;
  const std::string token = whole.substr(negations);
  NodePtr item;
  if (token == "(" && p.depth < kMaxGroupDepth) {
    ++p.pos;
    ++p.depth;
    item = parse_or(p);
    --p.depth;
    if (p.pos < p.tokens.size() && p.tokens[p.pos] == ")") {
      ++p.pos;
    } else {
      p.error = "a \"(\" without its \")\"";
    }
  } else {
    ++p.pos;
    item = make_term(token);
  }
  // Only the parity of the minus signs matters.
  if (negations % 2 == 1) {
    auto neg = std::make_unique<QueryNode>();
    neg->kind = QueryNode::kNot;
    neg->children.push_back(std::move(item));
    return neg;
  }
  return item;
}

NodePtr parse_and(QueryParser& p) {
  auto node = std::make_unique<QueryNode>();
  node->kind = QueryNode::kAnd;
  while (p.pos < p.tokens.size()) {
    if (p.tokens[p.pos] == ")" || token_is(p, "or")) break;
    if (token_is(p, "and")) {
      ++p.pos;
      continue;
    }
    node->children.push_back(parse_unary(p));
  }
  return node;
}

// "a or b or c" is one node with three children: the same answers, in the
// same order, as the left-nested form, without its depth.
NodePtr parse_or(QueryParser& p) {
  NodePtr first = parse_and(p);
  if (!token_is(p, "or")) return first;
  auto node = std::make_unique<QueryNode>();
  node->kind = QueryNode::kOr;
  node->children.push_back(std::move(first));
  while (token_is(p, "or")) {
    ++p.pos;
    node->children.push_back(parse_and(p));
  }
  return node;
}

// --------------------------------------------------------------- context

// What the card tests read besides the cards; built once per run and then
// only read, also by the scan's helper threads.
struct SearchTables {
  Store& store;
  SchedClock clock;
  std::unordered_map<std::string, std::string> deck_names;
  std::unordered_map<std::string, std::string> notetype_names;
  std::unordered_map<std::string, std::vector<std::pair<int64_t, int>>> ratings;
  bool wants_ratings = false;
  int64_t ratings_from = std::numeric_limits<int64_t>::max();  // the earliest day a rated: term reads
  bool needs_note = false;
  // Every record of "cardnotes" in id order with the first 8 bytes of its id
  // as a number (made when a term reads notes): a search of one compact array
  // instead of a walk down the collection's tree, whose ids lie elsewhere.
  struct NoteSlot {
    uint64_t prefix;
    const std::string* id;
    const json* record;
  };
  std::vector<NoteSlot> notes;

  SearchTables(Store& s, const SchedClock& k) : store(s), clock(k) {}
  void index_notes();
  // The live note of that id, or none (what store_get gives).
  const json* find_note(const std::string& id) const;
};

// One thread's share of a run.
struct SearchContext {
  const SearchTables& tables;
  Store& store;
  const SchedClock& clock;
  std::string not_understood;
  std::unordered_map<std::string, NoteType> notetype_cache;

  explicit SearchContext(const SearchTables& t) : tables(t), store(t.store), clock(t.clock) {}
};

void SearchTables::index_notes() {
  auto coll = store.collections.find(std::string_view("cardnotes"));
  if (coll == store.collections.end()) return;
  notes.reserve(coll->second.size());
  // Map order is byte order, so the prefixes come out ascending.
  for (const auto& [note_id, record] : coll->second) notes.push_back({text_prefix_key(note_id), &note_id, &record});
}

const json* SearchTables::find_note(const std::string& id) const {
  const uint64_t key = text_prefix_key(id);
  auto it = std::lower_bound(notes.begin(), notes.end(), key,
                             [](const NoteSlot& slot, uint64_t k) { return slot.prefix < k; });
  for (; it != notes.end() && it->prefix == key; ++it) {
    if (*it->id != id) continue;
    const json& note = *it->record;
    return note.is_object() && !json_get_bool(note, "deleted", false) ? &note : nullptr;
  }
  return nullptr;
}

// The card being tested; its note and free-text haystack are looked up on
// first use.
struct CardView {
  SearchContext& ctx;
  const json& card;
  bool note_found = false;
  const json* note_record = nullptr;
  bool hay_built = false;
  std::string hay;

  const json* note() {
    if (!note_found) {
      note_found = true;
      const std::string* id = string_at(card, "note_id");
      note_record = id ? ctx.tables.find_note(*id) : nullptr;
    }
    return note_record;
  }
};

int64_t days_threshold(QueryNode& t, std::string_view days, const SchedClock& clock) {
  int32_t n = 0;
  if (!read_leading_int(days, n)) {
    t.bad = "a number of days";
    return clock.today;
  }
  return static_cast<int64_t>(clock.today) + 1 - std::max<int64_t>(1, n);
}

void prepare_term(SearchTables& ctx, QueryNode& t) {
  t.v = text_lower(t.value);
  const std::string& k = t.key;
  const SchedClock& clock = ctx.clock;
  if (k.empty()) {
    t.term = TermKind::kFree;
    t.pattern = compile_pattern("*" + t.v + "*", false);
    std::vector<std::string> runs;  // the texts between stars
    if (t.v.find('_') == std::string::npos) {
      size_t from = 0;
      while (from <= t.v.size()) {
        size_t star = t.v.find('*', from);
        if (star == std::string::npos) star = t.v.size();
        if (star > from) runs.push_back(t.v.substr(from, star - from));
        from = star + 1;
      }
    }
    if (t.v.empty() || (t.v.find('_') == std::string::npos && runs.empty())) {
      t.free_mode = kFreeAll;
    } else if (t.v.find('_') == std::string::npos && runs.size() == 1 && runs[0].find('\n') == std::string::npos) {
      t.free_mode = kFreeParts;
      t.needle = runs[0];
    } else {
      t.free_mode = kFreeHaystack;
    }
  } else if (k == "deck") {
    t.term = TermKind::kDeck;
    t.pattern = compile_pattern(t.v, true);
    t.literal = t.pattern.bytes;
  } else if (k == "note") {
    t.term = TermKind::kNote;
    t.pattern = compile_pattern(t.v, false);
  } else if (k == "card") {
    t.term = TermKind::kCard;
    t.card_number = read_leading_int(t.v, t.card_n);
    t.pattern = compile_pattern(t.v, false);
  } else if (k == "tag") {
    t.term = TermKind::kTag;
    t.pattern = compile_pattern(t.v, false);
  } else if (k == "is") {
    t.term = TermKind::kIs;
    static const std::pair<const char*, IsKind> kStates[] = {
        {"new", IsKind::kNew},       {"learn", IsKind::kLearn}, {"review", IsKind::kReview},
        {"suspended", IsKind::kSuspended}, {"buried", IsKind::kBuried}, {"due", IsKind::kDue},
        {"leech", IsKind::kLeech},   {"marked", IsKind::kMarked}};
    for (const auto& [name, kind] : kStates) {
      if (t.v == name) t.is = kind;
    }
    if (t.is == IsKind::kUnknown) {
      t.bad = "is:" + t.value;
      t.fails = true;
    }
  } else if (k == "added" || k == "edited" || k == "introduced") {
    t.term = k == "added" ? TermKind::kAdded : k == "edited" ? TermKind::kEdited : TermKind::kIntroduced;
    t.day_from = days_threshold(t, t.v, clock);
    // Calendar days back from today's midnight, so a day with a daylight
    // saving change counts as one whole day.
    t.ms_from = sched_add_local_days_ms(clock.today_start_ms, t.day_from - clock.today);
  } else if (k == "rated") {
    t.term = TermKind::kRated;
    const size_t colon = t.v.find(':');
    t.day_from = days_threshold(t, std::string_view(t.v).substr(0, colon), clock);
    int32_t g = 0;
    if (colon != std::string::npos && read_leading_int(std::string_view(t.v).substr(colon + 1), g)) t.grade = g;
  } else if (k == "prop") {
    t.term = TermKind::kProp;
    const size_t at = t.v.find_first_of("<>=!");
    if (at == std::string::npos) {
      t.bad = "prop:" + t.value;
      t.fails = true;
      return;
    }
    const std::string field = t.v.substr(0, at);
    size_t end = at;
    while (end < t.v.size() && std::string_view("<>=!").find(t.v[end]) != std::string_view::npos) ++end;
    t.op = t.v.substr(at, end - at);
    t.number = text_to_double(std::string_view(t.v).substr(end), 0);
    static const std::pair<const char*, PropField> kFields[] = {
        {"ivl", PropField::kIvl},     {"due", PropField::kDue},
        {"reps", PropField::kReps},   {"lapses", PropField::kLapses},
        {"ease", PropField::kEase},   {"s", PropField::kStability},
        {"stability", PropField::kStability}, {"d", PropField::kDifficulty},
        {"difficulty", PropField::kDifficulty}, {"r", PropField::kRetrievability},
        {"retrievability", PropField::kRetrievability}};
    for (const auto& [name, f] : kFields) {
      if (field == name) t.prop = f;
    }
    if (t.prop == PropField::kUnknown) {
      t.bad = "prop:" + field;
      t.fails = true;
    }
  } else if (k == "cid") {
    t.term = TermKind::kCid;
  } else if (k == "nid") {
    t.term = TermKind::kNid;
  } else {
    t.term = TermKind::kField;
    t.pattern = compile_pattern(t.v, false);
  }
}

// Whether the term reads the card's note.
bool reads_note(const QueryNode& t) {
  switch (t.term) {
    case TermKind::kFree:
    case TermKind::kNote:
    case TermKind::kCard:
    case TermKind::kTag:
    case TermKind::kEdited:
    case TermKind::kField: return true;
    case TermKind::kIs: return t.is == IsKind::kLeech || t.is == IsKind::kMarked;
    default: return false;
  }
}

void prepare(SearchTables& ctx, QueryNode& node) {
  if (node.kind == QueryNode::kTerm) {
    prepare_term(ctx, node);
    if (node.key == "rated") {
      ctx.wants_ratings = true;
      ctx.ratings_from = std::min(ctx.ratings_from, node.day_from);
    }
    if (reads_note(node)) ctx.needs_note = true;
    return;
  }
  for (auto& child : node.children) prepare(ctx, *child);
}

bool compare(double a, const std::string& op, double b) {
  if (op == "<") return a < b;
  if (op == ">") return a > b;
  if (op == "<=") return a <= b;
  if (op == ">=") return a >= b;
  if (op == "!=") return std::fabs(a - b) > 1e-9;
  return std::fabs(a - b) < 1e-9;
}

const NoteType& card_note_type(SearchContext& ctx, const json* note) {
  std::string id = note ? std::string(text_at(*note, "type")) : std::string("nt-basic");
  auto it = ctx.notetype_cache.find(id);
  if (it == ctx.notetype_cache.end()) it = ctx.notetype_cache.emplace(id, notetype_by_id(ctx.store, id)).first;
  return it->second;
}

const std::string& build_haystack(CardView& c) {
  if (c.hay_built) return c.hay;
  c.hay_built = true;
  append_lower(c.hay, text_at(c.card, "front"));
  c.hay.push_back('\n');
  append_lower(c.hay, text_at(c.card, "back"));
  if (const json* note = c.note()) {
    each_field(*note, [&](std::string_view, std::string_view text) {
      c.hay.push_back('\n');
      append_lower(c.hay, field_plain(text));
      return false;
    });
  }
  return c.hay;
}

// `lower` occurs in `text` with the text's letters folded.
bool contains_folded(std::string_view text, std::string_view lower) {
  if (lower.empty()) return true;
  if (text.size() < lower.size()) return false;
  const char first = lower[0];
  const size_t last = text.size() - lower.size();
  for (size_t i = 0; i <= last; ++i) {
    if (lower_byte(text[i]) != first) continue;
    size_t j = 1;
    while (j < lower.size() && lower_byte(text[i + j]) == lower[j]) ++j;
    if (j == lower.size()) return true;
  }
  return false;
}

// The same answer as a search of the joined haystack for a needle without a
// line feed, reading the sides and fields one by one.
bool any_part_contains(CardView& c, std::string_view lower) {
  if (c.hay_built) return c.hay.find(lower) != std::string::npos;
  if (contains_folded(text_at(c.card, "front"), lower) || contains_folded(text_at(c.card, "back"), lower)) return true;
  const json* note = c.note();
  return note && each_field(*note, [&](std::string_view, std::string_view text) {
           if (text.find_first_of("<&") == std::string_view::npos) return contains_folded(text, lower);
           return contains_folded(field_plain(text), lower);
         });
}

bool note_has_tag(const json* note, std::string_view lower) {
  return note && each_tag(*note, [&](std::string_view tag) { return equals_folded(tag, lower); });
}

bool test_is(SearchContext& ctx, const QueryNode& t, CardView& c) {
  const json& card = c.card;
  switch (t.is) {
    case IsKind::kNew: return sched_card_state(card) == kCardNew;
    case IsKind::kLearn: {
      const int st = sched_card_state(card);
      return st == kCardLearning || st == kCardRelearning;
    }
    case IsKind::kReview: {
      const int st = sched_card_state(card);
      return st == kCardReview || st == kCardRelearning;
    }
    case IsKind::kSuspended: return sched_card_is_suspended(card);
    case IsKind::kBuried: return sched_card_is_buried(card, ctx.clock.today);
    case IsKind::kDue: {
      if (sched_card_is_suspended(card)) return false;
      const int st = sched_card_state(card);
      if (st == kCardReview) return json_get_int(card, "due", 0) <= ctx.clock.today;
      if (st == kCardLearning || st == kCardRelearning) return json_get_int64(card, "due_at", 0) <= ctx.clock.now_ms;
      return false;
    }
    case IsKind::kLeech: return note_has_tag(c.note(), "leech");
    case IsKind::kMarked: return note_has_tag(c.note(), "marked");
    case IsKind::kUnknown: return false;
  }
  return false;
}

bool test_prop(SearchContext& ctx, const QueryNode& t, CardView& c) {
  const json& card = c.card;
  double a = 0;
  switch (t.prop) {
    case PropField::kIvl: a = json_get_int(card, "interval", 0); break;
    case PropField::kDue:
      if (sched_card_state(card) == kCardNew) return false;
      a = static_cast<double>(json_get_int(card, "due", 0)) - ctx.clock.today;
      break;
    case PropField::kReps: a = json_get_int(card, "reps", 0); break;
    case PropField::kLapses: a = json_get_int(card, "lapses", 0); break;
    case PropField::kEase: a = json_get_double(card, "ease", 2.5); break;
    case PropField::kStability:
    case PropField::kDifficulty: {
      if (sched_card_state(card) == kCardNew) return false;
      const FsrsMemory m = fsrs_memory_of_card(ctx.store, card, fsrs_default_weights());
      if (!m.has_state) return false;
      a = t.prop == PropField::kStability ? m.stability : m.difficulty;
      break;
    }
    case PropField::kRetrievability:
      a = fsrs_card_retrievability_now(ctx.store, card, ctx.clock);
      if (a < 0) return false;
      break;
    case PropField::kUnknown: return false;
  }
  return compare(a, t.op, t.number);
}

bool term_matches(SearchContext& ctx, const QueryNode& t, CardView& c) {
  if (!t.bad.empty()) ctx.not_understood = t.bad;
  if (t.fails) return false;
  const json& card = c.card;
  switch (t.term) {
    case TermKind::kFree: {
      if (t.free_mode == kFreeAll) return true;
      if (t.free_mode == kFreeParts) return any_part_contains(c, t.needle);
      const std::string& hay = build_haystack(c);
      if (hay.find(t.v) != std::string::npos) return true;
      return t.pattern.wild && glob_match(t.pattern, hay, false);
    }
    case TermKind::kDeck: {
      const std::string* id = string_at(card, "deck_id");
      std::string_view name;
      if (id) {
        auto it = ctx.tables.deck_names.find(*id);
        if (it != ctx.tables.deck_names.end()) name = it->second;
      }
      return equals_or_under(name, t.literal) || (t.pattern.wild && glob_match(t.pattern, name, false));
    }
    case TermKind::kNote: {
      const json* note = c.note();
      if (!note) return false;
      std::string_view name;
      auto it = ctx.tables.notetype_names.find(std::string(text_at(*note, "type")));
      if (it != ctx.tables.notetype_names.end()) name = it->second;
      return glob_match(t.pattern, name, false);
    }
    case TermKind::kCard: {
      const json* note = c.note();
      const NoteType& type = card_note_type(ctx, note);
      const int32_t ord = json_get_int(card, "ord", 0);
      if (t.card_number) return type.cloze ? ord == t.card_n : static_cast<int64_t>(ord) + 1 == t.card_n;
      return glob_match(t.pattern, notetype_card_name(type, ord), true);
    }
    case TermKind::kTag: {
      const json* note = c.note();
      if (t.v == "none") {
        return !note || !each_tag(*note, [](std::string_view) { return true; });
      }
      if (!note) return false;
      return each_tag(*note, [&](std::string_view tag) {
        return equals_or_under(tag, t.v) || (t.pattern.wild && glob_match(t.pattern, tag, true));
      });
    }
    case TermKind::kIs: return test_is(ctx, t, c);
    case TermKind::kAdded: return json_get_int64(card, "created_at", 0) >= t.ms_from;
    case TermKind::kEdited: {
      const json* note = c.note();
      return note && json_get_int64(*note, "updated_at", 0) >= t.ms_from;
    }
    case TermKind::kIntroduced: return json_get_int64(card, "first_day", -1) >= t.day_from;
    case TermKind::kRated: {
      const std::string* id = string_at(card, "id");
      if (!id) return false;
      auto it = ctx.tables.ratings.find(*id);
      if (it == ctx.tables.ratings.end()) return false;
      for (const auto& [day, grade] : it->second) {
        if (day >= t.day_from && (t.grade == 0 || grade == t.grade)) return true;
      }
      return false;
    }
    case TermKind::kProp: return test_prop(ctx, t, c);
    case TermKind::kCid: return text_at(card, "id") == t.value;
    case TermKind::kNid: return text_at(card, "note_id") == t.value;
    case TermKind::kField: {
      const json* note = c.note();
      if (!note) return false;
      bool result = false;
      each_field(*note, [&](std::string_view name, std::string_view text) {
        if (!equals_folded(name, t.key)) return false;
        const std::string plain = field_plain(text);
        result = equals_folded(plain, t.v) || (t.pattern.wild && glob_match(t.pattern, plain, true));
        return true;  // only the first field of that name
      });
      return result;
    }
  }
  return false;
}

bool eval(SearchContext& ctx, const QueryNode* node, CardView& c) {
  bool invert = false;
  while (node->kind == QueryNode::kNot) {
    invert = !invert;
    node = node->children.front().get();
  }
  bool answer;
  if (node->kind == QueryNode::kTerm) {
    answer = term_matches(ctx, *node, c);
  } else if (node->kind == QueryNode::kOr) {
    answer = false;
    for (const auto& child : node->children) {
      if (eval(ctx, child.get(), c)) {
        answer = true;
        break;
      }
    }
  } else {
    answer = true;
    for (const auto& child : node->children) {
      if (!eval(ctx, child.get(), c)) {
        answer = false;
        break;
      }
    }
  }
  return invert ? !answer : answer;
}

// Below this many cards per thread a run stays on the calling thread.
constexpr size_t kCardsPerThread = 8192;
constexpr size_t kMaxThreads = 8;

struct ScanPart {
  std::vector<uint32_t> matches;  // positions in the records tested
  std::string not_understood;
};

void scan_part(const SearchTables& tables, const QueryNode& root, const std::vector<const json*>& records,
               size_t from, size_t to, ScanPart& part) {
  SearchContext ctx(tables);
  part.matches.clear();
  for (size_t i = from; i < to; ++i) {
    const json& record = *records[i];
    if (!record.is_object() || json_get_bool(record, "deleted", false)) continue;  // as store_list
    CardView view{ctx, record, false, nullptr, false, {}};
    if (eval(ctx, &root, view)) part.matches.push_back(static_cast<uint32_t>(i));
  }
  part.not_understood = std::move(ctx.not_understood);
}

// Tests the card records (in id order; tombstones are skipped) and gives the
// positions of those that match. Testing a card is mostly waiting for its
// record's memory, so a large collection is split into consecutive parts
// tested side by side by helper threads, which only read the records while
// the calling thread waits for them. The parts are joined in order, and the
// last term not understood is that of the last part that had one, as in a
// single pass.
void scan_cards(const SearchTables& tables, const QueryNode& root, const std::vector<const json*>& records,
                std::vector<uint32_t>& matches, std::string& not_understood) {
  std::vector<ScanPart> parts(parallel_part_count(records.size(), kCardsPerThread, kMaxThreads));
  parallel_parts(records.size(), kCardsPerThread, kMaxThreads, [&](size_t k, size_t from, size_t to) {
    scan_part(tables, root, records, from, to, parts[k]);
  });
  for (ScanPart& part : parts) {
    matches.insert(matches.end(), part.matches.begin(), part.matches.end());
    if (!part.not_understood.empty()) not_understood = part.not_understood;
  }
}

}  // namespace

std::vector<std::string> cardsearch_tokenize(std::string_view q) {
  std::vector<std::string> tokens;
  std::string cur;
  bool quoted = false;
  auto flush = [&] {
    if (!cur.empty()) tokens.push_back(std::move(cur));
    cur.clear();
  };
  for (size_t i = 0; i < q.size(); ++i) {
    const char c = q[i];
    if (c == '\\' && i + 1 < q.size() && (q[i + 1] == '"' || q[i + 1] == '\\')) {
      cur.push_back(c);
      cur.push_back(q[++i]);
    } else if (c == '"') {
      quoted = !quoted;
      cur.push_back(c);
    } else if (quoted) {
      cur.push_back(c);
    } else if (c == ' ' || c == '\t' || c == '\n') {
      flush();
    } else if (c == '(' && cur.empty()) {
      tokens.emplace_back("(");
    } else if (c == ')') {
      flush();
      tokens.emplace_back(")");
    } else {
      cur.push_back(c);
    }
  }
  flush();
  return tokens;
}

bool cardsearch_glob(std::string_view pattern, std::string_view text) {
  return glob_match(compile_pattern(pattern, false), text, false);
}

std::string search_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (is_escapable(c)) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string search_deck_term(std::string_view deck_name) { return "deck:\"" + search_escape(deck_name) + "\""; }

namespace {

struct ParsedQuery {
  NodePtr root;
  std::string error;
};

ParsedQuery parse_query(std::string_view query) {
  ParsedQuery out;
  QueryParser parser;
  parser.tokens = cardsearch_tokenize(query);
  if (!parser.tokens.empty()) out.root = parse_or(parser);
  if (!out.root || (out.root->kind == QueryNode::kTerm && out.root->key.empty() && out.root->value.empty())) {
    out.root = std::make_unique<QueryNode>();
    out.root->kind = QueryNode::kAnd;
  }
  if (parser.pos < parser.tokens.size()) parser.error = "an extra \")\"";
  out.error = std::move(parser.error);
  return out;
}

// The names of decks and note types, and the ratings when asked for, from
// the store the tables read.
void fill_tables(SearchTables& tables) {
  Store& s = tables.store;
  for (const json* deck : store_list(s, "decks")) {
    tables.deck_names[json_get_string(*deck, "id")] = text_lower(json_get_string(*deck, "name"));
  }
  for (const json* type : store_list(s, "notetypes")) {
    tables.notetype_names[json_get_string(*type, "id")] = text_lower(json_get_string(*type, "name"));
  }
  for (const NoteType& type : notetype_builtins()) tables.notetype_names.emplace(type.id, text_lower(type.name));
  if (tables.wants_ratings) {
    // Only the days the terms look at, from the review log's index by day.
    for (const json* r : revlog_index_from_day(s, tables.ratings_from)) {
      const int kind = json_get_int(*r, "kind", 0);
      const int grade = json_get_int(*r, "grade", 0);
      if (kind > 3 || grade < 1) continue;
      tables.ratings[json_get_string(*r, "card")].emplace_back(json_get_int(*r, "day", 0), grade);
    }
  }
}

std::string result_error(const ParsedQuery& q, const std::string& not_understood) {
  if (!q.error.empty()) return q.error;
  if (!not_understood.empty()) return "didn't understand " + not_understood;
  return {};
}

bool term_reads_log(const QueryNode& node) {
  if (node.kind != QueryNode::kTerm) {
    return std::any_of(node.children.begin(), node.children.end(),
                       [](const NodePtr& child) { return term_reads_log(*child); });
  }
  if (node.key == "rated") return true;
  if (node.key != "prop") return false;
  const std::string v = text_lower(node.value);
  const size_t at = v.find_first_of("<>=!");
  if (at == std::string::npos) return false;
  static const char* const kMemory[] = {"s", "stability", "d", "difficulty", "r", "retrievability"};
  return std::any_of(std::begin(kMemory), std::end(kMemory), [&](const char* f) { return v.compare(0, at, f) == 0; });
}

}  // namespace

CardSearchResult cardsearch_run(Store& s, std::string_view query, const SchedClock& clock) {
  CardSearchResult result;
  try {
    ParsedQuery q = parse_query(query);
    SearchTables tables(s, clock);
    prepare(tables, *q.root);
    fill_tables(tables);
    if (tables.needs_note) tables.index_notes();

    std::string not_understood;
    if (auto cards = s.collections.find(std::string_view("cards")); cards != s.collections.end()) {
      std::vector<const json*> records;
      records.reserve(cards->second.size());
      for (auto& [id, record] : cards->second) records.push_back(&record);
      std::vector<uint32_t> found;
      scan_cards(tables, *q.root, records, found, not_understood);
      result.matches.reserve(found.size());
      // The records are the Store's own, handed out as store_list does.
      for (uint32_t i : found) result.matches.push_back(const_cast<json*>(records[i]));
    }
    result.error = result_error(q, not_understood);
  } catch (const std::exception&) {
    // Nothing above throws but a failed allocation; what was found so far stays.
  }
  return result;
}

bool cardsearch_reads_log(std::string_view query) {
  try {
    return term_reads_log(*parse_query(query).root);
  } catch (const std::exception&) {
    return false;
  }
}

CardSearchFound cardsearch_run_snapshot(const CardSearchSnapshot& snap, std::string_view query,
                                        const SchedClock& clock) {
  CardSearchFound result;
  try {
    ParsedQuery q = parse_query(query);
    // Only read: the snapshot's small store is no longer changed by anyone.
    SearchTables tables(const_cast<Store&>(*snap.small), clock);
    prepare(tables, *q.root);
    fill_tables(tables);
    if (tables.needs_note) {
      tables.notes.reserve(snap.note_count);
      for (const auto& chunk : snap.notes) {
        for (const auto& [id, record] : chunk->items) tables.notes.push_back({text_prefix_key(id), &id, &record});
      }
    }
    std::vector<const json*> records;
    records.reserve(snap.card_count);
    for (const auto& chunk : snap.cards) {
      for (const auto& item : chunk->items) records.push_back(&item.second);
    }
    std::string not_understood;
    scan_cards(tables, *q.root, records, result.matches, not_understood);
    result.error = result_error(q, not_understood);
  } catch (const std::exception&) {
    // As cardsearch_run: only a failed allocation throws.
  }
  return result;
}
