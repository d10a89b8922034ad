/*
 * Turns a note's fields and a type's templates into card texts, and decides which cards a note
 * yields. A template is split into tags, its sections are matched, and field references pull
 * values through the context, by way of the cloze code where a filter asks for it. The context
 * also carries results back: has_content tells whether the question used real field text, and
 * type_answer holds the text to be typed. The question is rendered before the answer, since
 * "{{FrontSide}}" inserts its raw text.
 */
#include "cards/notes/render.h"

#include "cards/notes/cloze_index.h"

#include <algorithm>
#include <unordered_map>

#include "core/text.h"

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_marker(char c) { return c == '\x02' || c == '\x03'; }

// ---------------------------------------------------------------------------
// Clozes


struct Cloze {
  int64_t number = 0;  // saturated far above any ordinal
  size_t answer = 0;   // answer range [answer, answer_end)
  size_t answer_end = 0;
  size_t hint = kNone;  // hint range [hint, close), kNone without "::"
  size_t close = 0;     // start of the closing "}}"
};

// The cloze that starts at p within a text that ends at end, if any.
bool cloze_at(std::string_view s, const ClozeIndex& index, size_t p, size_t end, Cloze& c) {
  if (p + 4 >= end || s[p] != '{' || s[p + 1] != '{' || s[p + 2] != 'c' || !is_digit(s[p + 3])) return false;
  size_t d = p + 3;
  int64_t number = 0;
  while (d < end && is_digit(s[d])) {
    // Capped at 2^40: the next number * 10 still fits 64 bits, and a capped value can't equal a
    // 32-bit ordinal.
    number = std::min<int64_t>(number * 10 + (s[d] - '0'), int64_t{1} << 40);
    ++d;
  }
  if (d + 4 > end || s[d] != ':' || s[d + 1] != ':') return false;
  const size_t content = d + 2;
  const size_t close = index.close_at[content];
  // Inside a nested answer, end is the end of that answer, so a closing pair that belongs to the
  // outer text is refused.
  if (close == kNone || close + 2 > end) return false;
  const size_t colon = index.colon_at[content];
  c.number = number;
  c.answer = content;
  c.close = close;
  if (colon != kNone && colon + 1 < close) {
    c.answer_end = colon;
    c.hint = colon + 2;
  } else {
    c.answer_end = close;
    c.hint = kNone;
  }
  return true;
}

// Appends the text [begin, end) of s with its clozes rendered for the side.
// Nested answers are handled with an explicit stack, so any depth is fine.
void cloze_render_range(std::string_view s, const ClozeIndex& index, size_t begin, size_t end, int32_t ord,
                        bool answer_side, std::string& out) {
  struct Frame {
    size_t p;    // next position to examine
    size_t lit;  // start of the text not yet copied
    size_t end;
    bool marked;  // close with 0x03
  };
  std::vector<Frame> frames{{begin, begin, end, false}};
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (f.p + 4 >= f.end) {
      out.append(s.substr(f.lit, f.end - f.lit));
      if (f.marked) out.push_back('\x03');
      frames.pop_back();
      continue;
    }
    Cloze c;
    if (!cloze_at(s, index, f.p, f.end, c)) {
      ++f.p;
      continue;
    }
    out.append(s.substr(f.lit, f.p - f.lit));
    // The parent continues after the closing pair once the nested frame is done. This has to be
    // set before the push, which may move the frames.
    f.p = f.lit = c.close + 2;
    // For "{{c1::Paris::city}}" and ordinal 1 the question gets "[city]" and the answer "Paris",
    // both between the marker bytes; for ordinal 2 both sides get plain "Paris".
    if (c.number == ord && !answer_side) {
      out += "\x02[";
      // An empty hint, as in "{{c1::a::}}", shows "..." like a missing one.
      if (c.hint != kNone && c.hint < c.close) {
        out.append(s.substr(c.hint, c.close - c.hint));
      } else {
        out += "...";
      }
      out += "]\x03";
      continue;
    }
    const bool marked = c.number == ord;
    if (marked) out.push_back('\x02');
    frames.push_back({c.answer, c.answer, c.answer_end, marked});  // f is not used after this
  }
}

std::string cloze_render(std::string_view s, int32_t ord, bool answer_side) {
  if (s.size() <= 4) return std::string(s);
  const ClozeIndex index(s);
  std::string out;
  out.reserve(s.size() + 8);
  cloze_render_range(s, index, 0, s.size(), ord, answer_side, out);
  return out;
}

// The answers of the text's clozes of the ordinal, answer side, joined with
// ", ". Clozes of other numbers are not entered.
std::string cloze_answers(std::string_view s, int32_t ord) {
  if (s.size() <= 4) return {};
  const ClozeIndex index(s);
  std::string result;
  size_t p = 0;
  while (p + 4 < s.size()) {
    Cloze c;
    if (!cloze_at(s, index, p, s.size(), c)) {
      ++p;
      continue;
    }
    if (c.number == ord) {
      std::string one;
      // Clozes nested in the answer are opened to their text; those of the same number bring
      // markers, which are stripped below. The two clozes in "{{c1::red}} or {{c1::blue}}" give
      // "red, blue".
      cloze_render_range(s, index, c.answer, c.answer_end, ord, true, one);
      if (!result.empty()) result += ", ";
      result += note_strip_markers(one);
    }
    p = c.close + 2;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Templates

std::string render_tidy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  int breaks = 0;
  for (char c : text) {
    // Carriage returns are dropped before the counting, so each "\r\n" counts as one break. Four
    // breaks in a row shrink to two, which leaves one blank line.
    if (c == '\r') continue;
    if (c == '\n') {
      if (++breaks > 2) continue;
    } else {
      breaks = 0;
    }
    out.push_back(c);
  }
  auto edge = [](char c) { return c == ' ' || c == '\n'; };
  size_t a = 0, e = out.size();
  while (a < e && edge(out[a])) ++a;
  while (e > a && edge(out[e - 1])) --e;
  return out.substr(a, e - a);
}

std::string render_field_value(const RenderContext& ctx, std::string_view name) {
  const std::string* found = nullptr;
  if (auto it = ctx.fields.find(std::string(name)); it != ctx.fields.end()) {
    found = &it->second;
  } else {
    // An exact name wins; otherwise the first key in map order that matches in lower case is used,
    // so "front" finds "Front".
    const std::string lower = text_lower(name);
    for (const auto& [key, value] : ctx.fields) {
      if (text_lower(key) == lower) {
        found = &value;
        break;
      }
    }
  }
  if (!found) return {};
  return ctx.fields_html ? html_to_text(*found) : *found;
}

bool has_filter(const std::vector<std::string>& filters, std::string_view name) {
  return std::find(filters.begin(), filters.end(), name) != filters.end();
}

// The part after the last colon is the field name and those before it are filters:
// "type:cloze:Text" gives the filters "type" and "cloze" and the name "Text". Filters are
// lower-cased, while the name keeps its case for the exact lookup. An unknown filter has no
// effect.
void render_field_reference(RenderContext& ctx, std::string_view tag, std::string& out) {
  std::vector<std::string> pieces;
  size_t from = 0;
  while (true) {
    const size_t colon = tag.find(':', from);
    if (colon == std::string_view::npos) {
      pieces.push_back(text_trim(tag.substr(from)));
      break;
    }
    pieces.push_back(text_lower(text_trim(tag.substr(from, colon - from))));
    from = colon + 1;
  }
  const std::string name = std::move(pieces.back());
  pieces.pop_back();
  const std::string value = render_field_value(ctx, name);
  const bool type = has_filter(pieces, "type");

  if (has_filter(pieces, "cloze")) {
    // On the question side a typed reference prints nothing and hands the expected text to the
    // context; on the answer side it prints that text.
    if (type) {
      if (ctx.answer_side) {
        out += cloze_answers(value, ctx.ord);
      } else {
        ctx.type_answer = cloze_answers(value, ctx.ord);
      }
      return;
    }
    // Text without a cloze of this ordinal is still printed but doesn't count as content, so it
    // can't make a card by itself.
    const std::vector<int> numbers = note_cloze_numbers(value);
    if (std::find(numbers.begin(), numbers.end(), ctx.ord) != numbers.end()) ctx.has_content = true;
    out += cloze_render(value, ctx.ord, ctx.answer_side);
    return;
  }

  const bool blank = text_trim(value).empty();
  if (!blank) ctx.has_content = true;
  if (type) {
    if (ctx.answer_side) {
      out += value;
    } else {
      ctx.type_answer = note_strip_markers(value);
    }
  } else if (has_filter(pieces, "hint")) {
    if (!blank) out += "(hint: " + value + ")";
  } else {
    out += value;
  }
}

bool section_shows(const RenderContext& ctx, const std::string& name) {
  const std::string value = render_field_value(ctx, name);
  if (text_trim(value).empty()) return false;
  const NoteType& type = ctx.note_type;
  // In a cloze type, a section on the first field shows just for the ordinals that field uses. The
  // name is compared in lower case because the value lookup ignores case too.
  if (type.cloze && !type.fields.empty() && text_lower(name) == text_lower(type.fields.front())) {
    const std::vector<int> numbers = note_cloze_numbers(value);
    return std::find(numbers.begin(), numbers.end(), ctx.ord) != numbers.end();
  }
  return true;
}

enum class TagKind { kOpen, kOpenInverted, kClose, kFrontSide, kField };

struct Tag {
  size_t start;  // the "{{"
  size_t end;    // just after the "}}"
  TagKind kind;
  std::string text;  // section name, or the trimmed tag of a field reference
};

}  // namespace

std::string note_render_template(RenderContext& ctx, std::string_view text) {
  // Every "{{" up to the next "}}", in order; a "{{" without "}}" ends the
  // tags and is copied with the rest.
  std::vector<Tag> tags;
  for (size_t pos = 0;;) {
    const size_t open = text.find("{{", pos);
    if (open == std::string_view::npos) break;
    const size_t close = text.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    std::string tag = text_trim(text.substr(open + 2, close - open - 2));
    Tag t{open, close + 2, TagKind::kField, {}};
    if (!tag.empty() && (tag[0] == '#' || tag[0] == '^' || tag[0] == '/')) {
      t.kind = tag[0] == '#' ? TagKind::kOpen : tag[0] == '^' ? TagKind::kOpenInverted : TagKind::kClose;
      t.text = text_trim(std::string_view(tag).substr(1));
    } else if (tag == "FrontSide") {
      t.kind = TagKind::kFrontSide;
    } else {
      t.text = std::move(tag);
    }
    tags.push_back(std::move(t));
    pos = close + 2;
  }

  // The end tag of each section: counting depth over the tags of the same
  // name is bracket matching per name.
  std::vector<size_t> end_of(tags.size(), kNone);
  {
    // Each name has its own stack, so an inner section closes before an outer one of the same
    // name, and a close tag without an open one is ignored.
    std::unordered_map<std::string, std::vector<size_t>> open;
    for (size_t i = 0; i < tags.size(); ++i) {
      const Tag& t = tags[i];
      if (t.kind == TagKind::kOpen || t.kind == TagKind::kOpenInverted) {
        open[t.text].push_back(i);
      } else if (t.kind == TagKind::kClose) {
        auto it = open.find(t.text);
        if (it != open.end() && !it->second.empty()) {
          end_of[it->second.back()] = i;
          it->second.pop_back();
        }
      }
    }
  }

  // A shown section body is rendered in place: the bodies being rendered are
  // a stack of their end tags. A section whose end tag lies outside the body
  // around it has no end there.
  std::string out;
  std::vector<size_t> bodies;
  size_t pos = 0;
  size_t i = 0;
  while (true) {
    const size_t limit = bodies.empty() ? tags.size() : bodies.back();
    if (i == limit) {
      if (bodies.empty()) {
        out.append(text.substr(pos));
        break;
      }
      // After the body, reading resumes behind its end tag, which is consumed here and so doesn't
      // reach the switch.
      out.append(text.substr(pos, tags[limit].start - pos));
      pos = tags[limit].end;
      i = limit + 1;
      bodies.pop_back();
      continue;
    }
    const Tag& t = tags[i];
    out.append(text.substr(pos, t.start - pos));
    pos = t.end;
    const size_t here = i++;
    switch (t.kind) {
      case TagKind::kClose:
        break;
      case TagKind::kFrontSide:
        // Inserted as finished text: tags that appear in it are not read again.
        out += ctx.front_side;
        break;
      case TagKind::kField:
        render_field_reference(ctx, t.text, out);
        break;
      case TagKind::kOpen:
      case TagKind::kOpenInverted: {
        const size_t end = end_of[here];
        // In "{{#A}}{{#B}}{{/A}}{{/B}}" with A shown, B ends at tag 3 but the limit inside A is
        // tag 2, so B's open tag is dropped and the text after it is treated as part of A.
        if (end == kNone || end >= limit) break;
        // A shown body is entered by pushing its end tag; a hidden one is skipped by moving both i
        // and pos, which must stay in step.
        if (section_shows(ctx, t.text) == (t.kind == TagKind::kOpen)) {
          bodies.push_back(end);
        } else {
          i = end + 1;
          pos = tags[end].end;
        }
        break;
      }
    }
  }
  return out;
}

namespace {

struct Sides {
  const CardTemplate* tmpl = nullptr;
  bool fields_html = false;
  bool template_html = false;
};

Sides card_sides(const NoteType& type, const FieldMap& fields, int32_t ord) {
  Sides s;
  if (type.templates.empty()) return s;
  size_t index = 0;
  // Cloze types use their first template for every ordinal. Otherwise an ordinal past the end
  // takes the last template: 5 with two templates gives index 1.
  if (!type.cloze && ord > 0) index = std::min(static_cast<size_t>(ord), type.templates.size() - 1);
  s.tmpl = &type.templates[index];
  s.fields_html = std::any_of(fields.begin(), fields.end(), [](const auto& f) { return html_looks_like(f.second); });
  s.template_html = html_looks_like(s.tmpl->front) || html_looks_like(s.tmpl->back);
  return s;
}

RenderContext side_context(const NoteType& type, const FieldMap& fields, const Sides& s, int32_t ord,
                           bool answer_side, std::string front_side = {}) {
  return RenderContext{type, fields, s.fields_html, ord, answer_side, std::move(front_side), false, {}};
}

std::string finish_side(const Sides& s, const std::string& raw) {
  return render_tidy(s.template_html ? html_to_text(raw) : raw);
}

}  // namespace

RenderedCard note_render_card(const NoteType& type, const FieldMap& fields, int32_t ord) {
  RenderedCard card;
  const Sides s = card_sides(type, fields, ord);
  if (!s.tmpl) return card;

  RenderContext question = side_context(type, fields, s, ord, false);
  const std::string raw_question = note_render_template(question, s.tmpl->front);
  card.question = finish_side(s, raw_question);
  card.type_answer = question.type_answer;
  card.question_empty = !question.has_content;

  // The raw question is passed on rather than card.question, so the answer is converted and tidied
  // once, as a whole.
  RenderContext answer = side_context(type, fields, s, ord, true, raw_question);
  card.answer = finish_side(s, note_render_template(answer, s.tmpl->back));

  // The back is the answer without its question: with an empty front side, the built-in answer
  // template and "Paris" tidy to a "---" line followed by "Paris", and dropping the separator
  // leaves "Paris".
  RenderContext back = side_context(type, fields, s, ord, true);
  card.back = finish_side(s, note_render_template(back, s.tmpl->back));
  if (card.back.compare(0, 3, "---") == 0) card.back = render_tidy(std::string_view(card.back).substr(3));
  return card;
}

std::vector<int32_t> note_card_ordinals(const NoteType& type, const FieldMap& fields) {
  // Only the question decides whether a card is made.
  auto makes_card = [&](int32_t ord) {
    const Sides s = card_sides(type, fields, ord);
    if (!s.tmpl) return false;
    RenderContext question = side_context(type, fields, s, ord, false);
    note_render_template(question, s.tmpl->front);
    return question.has_content;
  };

  std::vector<int32_t> ords;
  if (type.cloze) {
    // Numbers from every field are candidates, but the question decides: a c3 found just in "Back
    // Extra" makes no card with the built-in template, since "{{cloze:Text}}" finds no c3 in its
    // field.
    std::vector<int> numbers;
    for (const auto& [name, text] : fields) {
      const std::vector<int> found = note_cloze_numbers(text);
      numbers.insert(numbers.end(), found.begin(), found.end());
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (int n : numbers) {
      if (makes_card(n)) ords.push_back(n);
    }
  } else {
    for (size_t i = 0; i < type.templates.size(); ++i) {
      if (makes_card(static_cast<int32_t>(i))) ords.push_back(static_cast<int32_t>(i));
    }
  }
  return ords;
}

std::string note_normalize_answer(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  std::string out;
  out.reserve(text.size());
  // A run of blanks is remembered and written as one space before the next character, so leading
  // and trailing runs add nothing. With the end punctuation removed, "  New  York!? " becomes "new
  // york".
  bool gap = false;
  for (char c : text) {
    if (is_marker(c)) continue;
    if (space(c)) {
      gap = !out.empty();
      continue;
    }
    if (gap) out.push_back(' ');
    gap = false;
    out.push_back(c);
  }
  while (!out.empty() && std::string_view(".,;:!?").find(out.back()) != std::string_view::npos) out.pop_back();
  return text_lower(out);
}

bool note_typed_answer_matches(std::string_view typed, std::string_view expected) {
  const std::string a = note_normalize_answer(typed);
  // An empty typed text is refused even when the expected answer is empty as well.
  return !a.empty() && a == note_normalize_answer(expected);
}
