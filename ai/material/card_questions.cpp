#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>

#include "ai/material/questions.h"
#include "cards/notes/notes.h"
#include "cards/notes/notetypes.h"
#include "cards/notes/render.h"
#include "core/text.h"

namespace {

// What one note gives.
struct CardQuestionSource {
  std::string front;
  std::string back;
  std::string cloze_text;
  std::vector<std::string> tags;
  bool is_cloze = false;
};

uint32_t draw(std::mt19937& rng, uint32_t low, uint32_t high) {
  return std::uniform_int_distribution<uint32_t>(low, high)(rng);
}

template <typename T>
void shuffle_in_place(std::vector<T>& items, std::mt19937& rng) {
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
  std::string stem;
  size_t at = 0;
  while (true) {
    const size_t open = text.find("{{c", at);
    if (open == std::string::npos) break;
    const size_t colons = text.find("::", open);
    const size_t close = text.find("}}", open);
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
  q.stem = plain(stem);
  return true;
}

// The answers of the other cards, ready for picking wrong options and false
// statements.
struct AnswerPool {
  std::vector<const std::string*> backs;                   // pool order
  std::unordered_map<std::string, std::vector<size_t>> at;  // lower-cased back -> its pool positions
  // Distinct backs by byte length, with their lower-cased form.
  std::vector<std::pair<const std::string*, std::string>> by_length;

  explicit AnswerPool(const std::vector<CardQuestionSource>& sources) {
    std::set<std::string_view> seen;
    for (const CardQuestionSource& source : sources) {
      if (source.is_cloze) continue;
      std::string lower = text_lower(source.back);
      at[lower].push_back(backs.size());
      backs.push_back(&source.back);
      if (seen.insert(source.back).second) by_length.emplace_back(&source.back, std::move(lower));
    }
    std::stable_sort(by_length.begin(), by_length.end(),
                     [](const auto& a, const auto& b) { return a.first->size() < b.first->size(); });
  }

  // The backs that differ from `lower` after lower-casing, repeats included.
  size_t others(const std::string& lower) const {
    const auto it = at.find(lower);
    return backs.size() - (it == at.end() ? 0 : it->second.size());
  }
  // The k-th of them in pool order.
  const std::string& other(const std::string& lower, size_t k) const {
    const auto it = at.find(lower);
    size_t index = k;
    if (it != at.end()) {
      for (size_t taken : it->second) {
        if (taken > index) break;
        ++index;
      }
    }
    return *backs[index];
  }

  // Up to `most` distinct backs nearest in length to `back`, leaving out the
  // ones equal to it after lower-casing; nearest first.
  std::vector<std::string> nearest(const std::string& back, const std::string& lower, size_t most) const {
    std::vector<std::string> out;
    const size_t length = back.size();
    size_t right = static_cast<size_t>(
        std::lower_bound(by_length.begin(), by_length.end(), length,
                         [](const auto& entry, size_t n) { return entry.first->size() < n; }) -
        by_length.begin());
    size_t left = right;  // entries before `left` are still to look at
    while (out.size() < most && (left > 0 || right < by_length.size())) {
      bool take_left = false;
      if (left > 0 && right < by_length.size()) {
        take_left = length - by_length[left - 1].first->size() <= by_length[right].first->size() - length;
      } else {
        take_left = left > 0;
      }
      const auto& entry = take_left ? by_length[--left] : by_length[right++];
      if (entry.second != lower) out.push_back(*entry.first);
    }
    return out;
  }
};

}  // namespace

std::vector<Question> aigen_questions_from_cards(Store& s, const std::vector<std::string>& card_ids, int32_t count,
                                                 const std::vector<std::string>& kinds, uint32_t seed) {
  const std::vector<std::string> kind_list = kinds.empty() ? std::vector<std::string>{"mcq"} : kinds;
  std::mt19937 rng(seed != 0 ? seed : std::random_device{}());

  std::vector<CardQuestionSource> sources;
  std::set<std::string> notes_taken;
  std::map<std::string, NoteType> types;
  for (const std::string& card_id : card_ids) {
    const json* card = store_get(s, "cards", card_id);
    if (!card) continue;
    const std::string note_id = json_get_string(*card, "note_id");
    const json* note = store_get(s, "cardnotes", note_id);
    if (!note || !notes_taken.insert(note_id).second) continue;
    const std::string type_id = json_get_string(*note, "type");
    auto type = types.find(type_id);
    if (type == types.end()) type = types.emplace(type_id, notetype_by_id(s, type_id)).first;
    const FieldMap fields = note_fields(*note);
    CardQuestionSource source;
    source.tags = note_tags(*note);
    if (type->second.cloze) {
      source.is_cloze = true;
      const auto field = fields.find(type->second.fields.front());
      if (field != fields.end()) source.cloze_text = field->second;
    } else {
      const RenderedCard rendered = note_render_card(type->second, fields, json_get_int(*card, "ord", 0));
      source.front = text_trim(note_strip_markers(rendered.question));
      source.back = text_trim(note_strip_markers(rendered.back));
      if (source.front.empty() || source.back.empty() || source.back.size() > 200) continue;
    }
    sources.push_back(std::move(source));
  }
  if (sources.size() >= 2) shuffle_in_place(sources, rng);
  const AnswerPool pool(sources);

  std::vector<Question> out;
  for (size_t n = 0; n < sources.size(); ++n) {
    if (count > 0 && out.size() >= static_cast<size_t>(count)) break;
    const CardQuestionSource& source = sources[n];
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
    if (kind == "short" || kind == "fill") {
      q.type = "short";
      q.stem = source.front;
      q.model = source.back;
      out.push_back(std::move(q));
      continue;
    }
    const std::string lower = text_lower(source.back);
    if (kind == "tf") {
      const std::string* statement = &source.back;
      bool is_false = false;
      if (draw(rng, 0, 1) == 1 && pool.backs.size() >= 2) {
        const size_t candidates = pool.others(lower);
        if (candidates > 0) {
          statement = &pool.other(lower, draw(rng, 0, static_cast<uint32_t>(candidates - 1)));
          is_false = true;
        }
      }
      q.type = "tf";
      q.stem = source.front + "  \xE2\x80\x94  " + *statement;
      q.answer = is_false ? 1 : 0;
      q.options = {"True", "False"};
      q.explanation = source.front + ": " + source.back;
      out.push_back(std::move(q));
      continue;
    }
    std::vector<std::string> distractors = pool.nearest(source.back, lower, 8);
    if (distractors.size() < 2) continue;
    shuffle_in_place(distractors, rng);
    if (distractors.size() > 3) distractors.resize(3);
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
