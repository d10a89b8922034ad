// The paper's typed lines: the head, each question with its options and
// answer spaces, and the answer key. One MT19937 drives every shuffle, in
// the order the paper meets them, so a non-zero seed repeats the paper.
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/json_util.h"
#include "exchange/print/print.h"
#include "quiz/marking.h"
#include "quiz/question.h"

namespace {

using Perm = std::vector<int32_t>;

// A uniform draw from 0..bound-1 by rejection, so the same seed gives the
// same paper with every standard library.
uint32_t draw_below(std::mt19937& gen, uint32_t bound) {
  // The last value below the largest multiple of bound that fits in 2^32.
  const uint32_t limit = UINT32_MAX - (UINT32_MAX % bound + 1) % bound;
  // For bound 3 the limit is 2^32 - 2, so only the value 2^32 - 1 is drawn again and each
  // remainder comes up equally often. A power of two rejects nothing. bound must not be 0;
  // shuffle_walk passes 2 or more.
  for (;;) {
    const uint32_t x = gen();
    if (x <= limit) return x % bound;
  }
}

// For each i but the last: j from 0..n-1-i, swap i with i+j unless j is 0.
template <typename T>
void shuffle_walk(std::vector<T>& v, std::mt19937& gen) {
  const size_t n = v.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    // Position i is settled by a draw from the items not yet placed, itself included, which makes
    // every order equally likely. The draw is made even when nothing moves, and a list of fewer
    // than two items draws nothing.
    const uint32_t j = draw_below(gen, static_cast<uint32_t>(n - i));
    if (j != 0) std::swap(v[i], v[i + j]);
  }
}

Perm identity(size_t n) {
  Perm p(n);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<int32_t>(i);
  return p;
}

bool is_identity(const Perm& p) {
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] != static_cast<int32_t>(i)) return false;
  }
  return true;
}

// Gives A to Z for k from 0 to 25.
std::string letter_at(int32_t k) { return std::string(1, static_cast<char>('A' + k)); }

// The letter of item i under p: its shown position, else its own index.
std::string letter_of(const Perm& p, int32_t i) {
  // p maps a shown position to an item, so this is the reverse lookup: under {2, 0, 1} item 0
  // stands at position 1 and gets B.
  for (size_t k = 0; k < p.size(); ++k) {
    if (p[k] == i) return letter_at(static_cast<int32_t>(k));
  }
  return letter_at(i);
}

std::string join(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

const char* kind_suffix(const std::string& t) {
  if (t == "multi") return " (select all that apply)";
  if (t == "tfr") return " (true or false - give your reason)";
  if (t == "tf") return " (true or false)";
  if (t == "order") return " (number them in the right order)";
  if (t == "match") return " (write the letter next to each)";
  return "";
}

struct Paper {
  std::vector<PrintLine> lines;
  // Collected while the questions are written, so that the key can follow them all.
  std::vector<std::string> keys;

  void add(PrintLineKind kind, std::string text, int32_t level = 0, bool emphasis = false) {
    lines.push_back(PrintLine{kind, std::move(text), level, emphasis});
  }
};

// The kept questions, in paper order.
std::vector<Question> load_questions(Store& s, const std::vector<std::string>& ids) {
  std::vector<Question> out;
  for (const std::string& id : ids) {
    const json* rec = store_get(s, "questions", id);
    // Missing and invalid questions are left out before anything is numbered, counted or shuffled,
    // so they leave no gaps on the paper.
    if (!rec) continue;
    Question q = question_from_json(*rec);
    if (!question_validate(q).empty()) continue;
    out.push_back(std::move(q));
  }
  return out;
}

// Questions of one case study stay together, in the order they came.
std::vector<Question> shuffle_groups(std::vector<Question> qs, std::mt19937& gen) {
  std::vector<std::vector<size_t>> groups;
  std::unordered_map<std::string, size_t> by_case;
  for (size_t i = 0; i < qs.size(); ++i) {
    if (qs[i].case_id.empty()) {
      groups.push_back({i});
      continue;
    }
    // groups.size() is the index the new group will get, so it has to be read before emplace_back.
    // Later questions of the case find that index and join the group.
    const auto [it, fresh] = by_case.try_emplace(qs[i].case_id, groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  // For questions 0 and 2 of one case and a single question 1, the groups are {0, 2} and {1}: they
  // may swap, but 2 always directly follows 0.
  if (groups.size() >= 2) shuffle_walk(groups, gen);
  std::vector<Question> out;
  out.reserve(qs.size());
  for (const auto& g : groups) {
    // Each index sits in exactly one group, so no question is moved from twice.
    for (size_t i : g) out.push_back(std::move(qs[i]));
  }
  return out;
}

// Fixed options (none of the above, ...) keep their place; the others move
// among the free positions.
Perm option_order(const Question& q, bool shuffle, std::mt19937& gen) {
  Perm p = identity(q.options.size());
  if (!shuffle || q.type == "tf" || q.type == "tfr") return p;
  Perm free_at;
  for (size_t i = 0; i < q.options.size(); ++i) {
    if (!question_has_fixed_option_order(q.options[i])) free_at.push_back(static_cast<int32_t>(i));
  }
  if (free_at.size() < 2) return p;
  Perm moved = free_at;
  shuffle_walk(moved, gen);
  // Only the free positions are rewritten: with option 3 of 0..3 fixed and moved = {2, 0, 1}, p
  // becomes {2, 0, 1, 3}.
  for (size_t k = 0; k < free_at.size(); ++k) p[free_at[k]] = moved[k];
  return p;
}

void add_question(Paper& paper, const Question& q, int n, const PrintOptions& o, std::mt19937& gen) {
  const std::string& t = q.type;
  const std::string num = std::to_string(n) + ". ";
  const std::string stem = q.stem + kind_suffix(t);
  // The number goes on the theme line here, with the stem below it unnumbered.
  if (t == "emq" && !q.theme.empty()) {
    paper.add(PrintLineKind::group, num + q.theme);
    paper.add(PrintLineKind::paragraph, stem, 0, true);
  } else {
    paper.add(PrintLineKind::paragraph, num + stem, 0, true);
  }

  // Drawn before the match and order shuffles below. Changing the order or number of draws changes
  // the paper that a given seed produces.
  const Perm p = option_order(q, o.shuffle, gen);
  if (t == "mcq" || t == "multi" || t == "emq") {
    for (size_t k = 0; k < p.size(); ++k) {
      paper.add(PrintLineKind::option, letter_at(static_cast<int32_t>(k)) + ")  " + q.options[p[k]], 1);
    }
  }

  std::string key = num;
  if (t == "mcq") {
    key += letter_of(p, q.answer);
  } else if (t == "multi") {
    // The set sorts by shown position and drops duplicates, so the letters read in order: answers
    // 0 and 2 under p = {2, 0, 1} stand at 1 and 0 and give "A, B".
    std::set<int32_t> shown;
    for (int32_t a : q.answers) {
      for (size_t k = 0; k < p.size(); ++k) {
        if (p[k] == a) shown.insert(static_cast<int32_t>(k));
      }
    }
    std::vector<std::string> letters;
    for (int32_t k : shown) letters.push_back(letter_at(k));
    key += join(letters, ", ");
  } else if (t == "tf" || t == "tfr") {
    paper.add(PrintLineKind::option, "True  /  False", 1);
    // Index 0 means true; every other value prints as false.
    key += q.answer == 0 ? "True" : "False";
    if (t == "tfr") {
      paper.add(PrintLineKind::answer_line, "Reason:");
      if (!q.model.empty()) key += " - " + q.model;
    }
  } else if (t == "fill") {
    // A single blank gets neither an extra line nor a label. With two, the key reads like "(1) a /
    // b; (2) c", the slash parting the accepted answers of one blank.
    const bool several = q.blanks.size() > 1;
    std::vector<std::string> parts;
    for (size_t i = 0; i < q.blanks.size(); ++i) {
      const std::string label = "(" + std::to_string(i + 1) + ")";
      if (several) paper.add(PrintLineKind::answer_line, label);
      parts.push_back((several ? label + " " : std::string()) + join(q.blanks[i], " / "));
    }
    key += join(parts, "; ");
  } else if (t == "short") {
    paper.add(PrintLineKind::answer_line, "");
    paper.add(PrintLineKind::answer_line, "");
    key += question_answer_text(q);
  } else if (t == "numeric") {
    paper.add(PrintLineKind::answer_line, q.unit.empty() ? std::string("Answer:") : "Answer (" + q.unit + "):");
    key += question_answer_text(q);
  } else if (t == "match") {
    Perm r = identity(q.pairs.size());
    // Shuffled even when o.shuffle is off, because the pairs are stored already matched and would
    // give the answer away. Only the right-hand side moves: with r = {1, 0} the key is "1-B, 2-A".
    if (r.size() >= 2) shuffle_walk(r, gen);
    for (size_t i = 0; i < q.pairs.size(); ++i) {
      paper.add(PrintLineKind::option, "___  " + std::to_string(i + 1) + ". " + q.pairs[i].first, 1);
    }
    for (size_t k = 0; k < r.size(); ++k) {
      paper.add(PrintLineKind::option, letter_at(static_cast<int32_t>(k)) + ")  " + q.pairs[r[k]].second, 2);
    }
    std::vector<std::string> parts;
    for (size_t i = 0; i < q.pairs.size(); ++i) {
      parts.push_back(std::to_string(i + 1) + "-" + letter_of(r, static_cast<int32_t>(i)));
    }
    key += join(parts, ", ");
  } else if (t == "order") {
    // Compared by index: equal items must not keep the walk going for ever.
    Perm r = identity(q.items.size());
    // The right order is never printed as the task, whatever o.shuffle says, so the walk repeats
    // until something has moved. A single item has no other order, and without this test the loop
    // would not end.
    if (r.size() >= 2) {
      do shuffle_walk(r, gen);
      while (is_identity(r));
    }
    for (int32_t i : r) paper.add(PrintLineKind::option, "[    ]  " + q.items[i], 1);
    // The stored order of the items is the right one, so the key ignores r.
    key += join(q.items, " -> ");
  } else if (t == "emq") {
    std::vector<std::string> parts;
    for (size_t i = 0; i < q.stems.size(); ++i) {
      const std::string at = std::to_string(i + 1) + ") ";
      paper.add(PrintLineKind::paragraph, "    " + at + q.stems[i].text + "     Answer: ____");
      // All stems share one option list, so each answer's letter is looked up through the same p
      // that printed it.
      parts.push_back(at + letter_of(p, q.stems[i].answer));
    }
    key += join(parts, ", ");
  }
  if (o.explanations && !q.explanation.empty()) key += "  \xE2\x80\x94  " + q.explanation;
  paper.keys.push_back(std::move(key));
}

}  // namespace

std::vector<PrintLine> quizprint_layout(Store& s, const std::vector<std::string>& question_ids,
                                        const PrintOptions& options) {
  // Seed 0 takes a fresh random seed, so two calls with it can give different papers.
  std::mt19937 gen(options.seed != 0 ? static_cast<uint32_t>(options.seed) : std::random_device{}());
  std::vector<Question> qs = load_questions(s, question_ids);
  if (options.shuffle) qs = shuffle_groups(std::move(qs), gen);

  Paper paper;
  paper.add(PrintLineKind::title, options.title);
  if (!options.subtitle.empty()) paper.add(PrintLineKind::subtitle, options.subtitle);
  paper.add(PrintLineKind::subtitle, std::to_string(qs.size()) + (qs.size() == 1 ? " question" : " questions"));
  paper.add(PrintLineKind::paragraph, "Name: ______________________________     Date: ______________");

  std::string previous_case;
  for (size_t i = 0; i < qs.size(); ++i) {
    const Question& q = qs[i];
    // The case text is printed when the case changes from the question before, not once per paper:
    // without shuffling, a case interrupted by another question is printed again. If its record is
    // gone, the question still appears without it.
    if (!q.case_id.empty() && q.case_id != previous_case) {
      if (const json* c = store_get(s, "cases", q.case_id)) {
        paper.add(PrintLineKind::paragraph, "Case: " + json_get_string(*c, "text"), 0, true);
      }
    }
    previous_case = q.case_id;
    add_question(paper, q, static_cast<int>(i + 1), options, gen);
  }

  // The key lines are built in any case, since add_question writes question and key together;
  // without the option they are simply dropped.
  if (options.answer_key) {
    paper.add(PrintLineKind::page_break, "");
    paper.add(PrintLineKind::title, "Answer key");
    paper.add(PrintLineKind::subtitle, options.title);
    for (std::string& k : paper.keys) paper.add(PrintLineKind::key, std::move(k));
  }
  // paper.lines is a member, so it would be copied without std::move.
  return std::move(paper.lines);
}
