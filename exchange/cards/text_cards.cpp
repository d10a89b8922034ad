/*
 * Turns plain text into card drafts and hands them to the deck import. The text is decoded, cut
 * into lines and walked once, while a TextReader carries the headings and tags in force; each
 * draft copies both as they stand when it is emitted. A question block takes several lines and
 * tells the walk where to go on, while other card lines are read one by one, trying clozes,
 * highlights, a term separator and bullet children in that order. The functions taking a Store run
 * this walk first and add nothing when it yields no draft.
 */
#include "exchange/cards/text_cards.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "cards/notes/notes.h"
#include "cards/tags.h"
#include "core/json_util.h"
#include "core/text.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim_view(std::string_view s) {
  size_t a = 0, e = s.size();
  while (a < e && is_blank(s[a])) ++a;
  while (e > a && is_blank(s[e - 1])) --e;
  return s.substr(a, e - a);
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && text_equal_nocase(s.substr(0, prefix.size()), prefix);
}

// Leading spaces and tabs of a raw line: 1 per space, 4 per tab.
size_t line_indent(std::string_view raw) {
  // A tab adds a flat 4 and does not move to a tab stop, so a space followed by a tab gives 5.
  size_t indent = 0;
  for (char c : raw) {
    if (c == ' ') {
      indent += 1;
    } else if (c == '\t') {
      indent += 4;
    } else {
      break;
    }
  }
  return indent;
}

// One text line: the raw line, trimmed, and its indent.
struct TextLine {
  // Both views point into the text given to split_lines, which must outlive the lines.
  std::string_view raw;
  std::string_view trimmed;
  size_t indent = 0;
};

// Cut at every line feed, a carriage return before it dropped; the piece after
// the last line feed only when it is not empty.
std::vector<TextLine> split_lines(std::string_view text) {
  std::vector<TextLine> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    std::string_view raw = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    lines.push_back({raw, trim_view(raw), line_indent(raw)});
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// The non-empty headings joined with "::", outermost first.
std::string cardimport_heading_path(const std::vector<std::string>& headings) {
  std::string path;
  for (const std::string& h : headings) {
    // Skipped levels leave empty slots: "# A" followed by "### C" holds {"A", "", "C"} and gives
    // "A::C".
    if (h.empty()) continue;
    if (!path.empty()) path += "::";
    path += h;
  }
  return path;
}

struct TextReader {
  const TextCardOptions& options;
  std::vector<std::string> headings;      // index 0 = level 1
  std::vector<std::string> current_tags;  // from the last tag line, emptied by headings
  std::vector<CardDraft> drafts;
};

void cardimport_emit_draft(TextReader& r, std::string note_type, FieldMap fields, size_t line_index) {
  CardDraft d;
  d.note_type = std::move(note_type);
  d.fields = std::move(fields);
  // Stored counting from 1, and capped so that the cast cannot overflow.
  d.line = static_cast<int32_t>(std::min<size_t>(line_index + 1, std::numeric_limits<int32_t>::max()));
  d.tags = r.options.tags;
  d.tags.insert(d.tags.end(), r.current_tags.begin(), r.current_tags.end());
  // With kHeadingsIgnore neither branch runs, and the draft gets no subdeck and no heading tag.
  if (r.options.headings_mode == kHeadingsSubdecks) {
    d.subdeck = cardimport_heading_path(r.headings);
  } else if (r.options.headings_mode == kHeadingsTag) {
    std::string path = cardimport_heading_path(r.headings);
    if (!path.empty()) d.tags.push_back(std::move(path));
  }
  r.drafts.push_back(std::move(d));
}

bool has_cloze(std::string_view text) { return !note_cloze_numbers(text).empty(); }

// A heading's level (1..6) when the trimmed line is one, else 0.
size_t heading_level(std::string_view t) {
  size_t n = 0;
  while (n < t.size() && t[n] == '#') ++n;
  // The blank after the marks is required, so "#tag" is no heading; nor is a line of marks alone.
  if (n < 1 || n > 6 || n >= t.size() || t[n] != ' ') return 0;
  return n;
}

// A question block at line i; returns the line the walk goes on at.
size_t read_question(TextReader& r, const std::vector<TextLine>& lines, size_t i) {
  std::string question(trim_view(lines[i].trimmed.substr(2)));
  size_t j = i + 1;
  for (; j < lines.size(); ++j) {
    const std::string_view t = lines[j].trimmed;
    // Nothing but an empty line or an "a:" line ends the question, so a "#" line before the answer
    // becomes part of it.
    if (t.empty() || starts_with_nocase(t, "a:")) break;
    if (!question.empty()) question += '\n';
    question += t;
  }
  // No answer came before the empty line or the end of the text: no draft is made, and the lines
  // read so far are not looked at again.
  if (j >= lines.size() || lines[j].trimmed.empty()) return j;

  std::string answer(trim_view(lines[j].trimmed.substr(2)));
  size_t k = j + 1;
  for (; k < lines.size(); ++k) {
    const std::string_view t = lines[k].trimmed;
    // The empty test must come first, as front() needs a character. The line that stops the answer
    // is not consumed: k is returned, so a following "q:" or heading is handled by the main walk.
    if (t.empty() || starts_with_nocase(t, "q:") || t.front() == '#') break;
    if (!answer.empty()) answer += '\n';
    answer += t;
  }
  if (!question.empty() && !answer.empty()) {
    cardimport_emit_draft(r, "nt-basic", {{"Front", std::move(question)}, {"Back", std::move(answer)}}, i);
  }
  return k;
}

// The separator of a term line: its position, length and whether the card
// goes both ways; npos when there is none.
struct TermSeparator {
  size_t at = std::string_view::npos;
  size_t size = 0;
  bool reversed = false;
};

TermSeparator find_term_separator(std::string_view content) {
  static constexpr struct {
    std::string_view text;
    bool reversed;
  } kSeparators[] = {{" ::: ", true}, {" :: ", false}, {"\t:::\t", true}, {"\t::\t", false}};
  // The order of the table decides, not the position in the line: "a :: b ::: c" is cut at " ::: "
  // into "a :: b" and "c".
  for (const auto& sep : kSeparators) {
    const size_t at = content.find(sep.text);
    if (at != std::string_view::npos) return {at, sep.text.size(), sep.reversed};
  }
  // Three colons also count without blanks around them, unless they open the line. Two colons do
  // not, so "std::string" is not taken for a term line.
  const size_t at = content.find(":::");
  if (at != std::string_view::npos && at > 0) return {at, 3, true};
  return {};
}

// The back made of the item's indented children, or empty when it has none.
std::string bullet_children_back(const std::vector<TextLine>& lines, size_t i) {
  const size_t item_indent = lines[i].indent;
  std::vector<size_t> children;
  for (size_t j = i + 1; j < lines.size();) {
    if (lines[j].trimmed.empty()) {
      size_t k = j + 1;
      while (k < lines.size() && lines[k].trimmed.empty()) ++k;
      // Empty lines between children are jumped over as long as the next filled line is still
      // indented deeper than the item; otherwise the item ends here.
      if (k < lines.size() && lines[k].indent > item_indent) {
        j = k;
        continue;
      }
      break;
    }
    if (lines[j].indent <= item_indent) break;
    children.push_back(j);
    ++j;
  }
  if (children.empty()) return {};

  // The first child sets the zero point for nesting. A later child indented less than it, but more
  // than the item, gets no leading spaces.
  const size_t base = lines[children.front()].indent;
  std::string back;
  for (size_t c = 0; c < children.size(); ++c) {
    const TextLine& child = lines[children[c]];
    if (c > 0) back += '\n';
    if (child.indent > base) {
      size_t spaces = child.indent - base;
      // Rounded down to an even count: with a base of 2, a child at indent 5 is 3 deeper and gets
      // 2 spaces.
      if (spaces % 2 == 1) --spaces;
      back.append(spaces, ' ');
    }
    back += "\xE2\x80\xA2 ";  // U+2022 and a space
    back += cardimport_strip_list_marker(child.trimmed).second;
  }
  return back;
}

// A line that is no heading, comment, tag line or question.
void read_card_line(TextReader& r, const std::vector<TextLine>& lines, size_t i) {
  const auto [item, content] = cardimport_strip_list_marker(lines[i].trimmed);

  // The plain search is a cheap filter before the cloze scan. Clozes are tried before separators,
  // so a " :: " inside a gap does not cut the line. Highlights on the same line become further
  // gaps.
  if (content.find("{{c") != std::string::npos && has_cloze(content)) {
    cardimport_emit_draft(r, "nt-cloze", {{"Text", text_trim(cardimport_highlights_to_cloze(content))}}, i);
    return;
  }
  if (content.find("==") != std::string::npos) {
    std::string text = text_trim(cardimport_highlights_to_cloze(content));
    // A lone "==" changes nothing and falls through, so "a == b :: c" is still read as a term
    // line.
    if (has_cloze(text)) {
      cardimport_emit_draft(r, "nt-cloze", {{"Text", std::move(text)}}, i);
      return;
    }
  }

  const TermSeparator sep = find_term_separator(content);
  // A separator settles the line: with an empty side there is no card, and the line is not tried
  // as a bullet either.
  if (sep.at != std::string_view::npos) {
    const std::string_view view(content);
    std::string front = text_trim(view.substr(0, sep.at));
    std::string back = text_trim(view.substr(sep.at + sep.size));
    if (!front.empty() && !back.empty()) {
      cardimport_emit_draft(r, sep.reversed ? "nt-basic-reversed" : "nt-basic",
                            {{"Front", std::move(front)}, {"Back", std::move(back)}}, i);
    }
    return;
  }

  if (!item || !r.options.indented_bullets || content.empty()) return;
  // The children are only read ahead here. The main walk still visits each of them, so a
  // sub-bullet with its own separator or children makes a card too.
  std::string back = bullet_children_back(lines, i);
  if (!back.empty()) cardimport_emit_draft(r, "nt-basic", {{"Front", content}, {"Back", std::move(back)}}, i);
}

}  // namespace

std::pair<bool, std::string> cardimport_strip_list_marker(std::string_view line) {
  if (line.size() >= 2 && (line[0] == '*' || line[0] == '+' || line[0] == '-') && line[1] == ' ') {
    return {true, text_trim(line.substr(2))};
  }
  size_t d = 0;
  while (d < line.size() && line[d] >= '0' && line[d] <= '9') ++d;
  // Digits, then "." or ")", then a blank: "12) x" gives "x", while "3.5 mm" is returned whole.
  if (d > 0 && d + 1 < line.size() && (line[d] == '.' || line[d] == ')') && line[d + 1] == ' ') {
    return {true, text_trim(line.substr(d + 2))};
  }
  return {false, std::string(line)};
}

std::string cardimport_highlights_to_cloze(std::string_view text) {
  const std::vector<int> numbers = note_cloze_numbers(text);
  // The last number is taken as the highest, so this relies on note_cloze_numbers listing them in
  // ascending order: after c1 and c3 the next gap is c4. The sum is made in 64 bits so that the
  // largest int does not overflow.
  int64_t next = numbers.empty() ? 1 : int64_t{numbers.back()} + 1;
  std::string out;
  out.reserve(text.size() + 16);
  size_t pos = 0;
  for (;;) {
    const size_t open = text.find("==", pos);
    if (open == std::string_view::npos) break;
    const size_t close = text.find("==", open + 2);
    if (close == std::string_view::npos || close == open + 2) break;
    out += text.substr(pos, open - pos);
    out += "{{c";
    out += std::to_string(next++);
    out += "::";
    out += text.substr(open + 2, close - open - 2);
    out += "}}";
    pos = close + 2;
  }
  // pos stands after the last closed highlight, so "==a== and ==b" becomes "{{c1::a}} and ==b".
  out += text.substr(pos);
  return out;
}

std::vector<CardDraft> cardimport_from_text(std::string_view bytes, const TextCardOptions& options) {
  // Every TextLine views this string, so it has to stay alive and unchanged until the walk is
  // done.
  const std::string text = text_decode_file_bytes(bytes);
  const std::vector<TextLine> lines = split_lines(text);
  TextReader r{options, {}, {}, {}};
  bool in_code = false;

  for (size_t i = 0; i < lines.size();) {
    const std::string_view t = lines[i].trimmed;
    // Either kind of fence flips the flag. This test comes before all others, since a fence must
    // also be noticed inside code.
    if (t.starts_with("```") || t.starts_with("~~~")) {
      in_code = !in_code;
      ++i;
      continue;
    }
    if (in_code || t.empty()) {
      ++i;
      continue;
    }
    if (const size_t level = heading_level(t)) {
      // Resizing drops the deeper levels and pads skipped ones with empty strings: {A, B, C}
      // followed by "## D" becomes {A, D}.
      r.headings.resize(level);
      r.headings[level - 1] = text_trim(t.substr(level));
      r.current_tags.clear();
      ++i;
      continue;
    }
    if (t.starts_with("<!--")) {
      ++i;
      continue;
    }
    if (starts_with_nocase(t, "tags:")) {
      // Replaces the earlier tag line's tags and does not add to them.
      r.current_tags = tag_parse_list(t.substr(5));
      ++i;
      continue;
    }
    if (starts_with_nocase(t, "q:")) {
      // The returned index is at least i + 1, so the loop always moves forward.
      i = read_question(r, lines, i);
      continue;
    }
    read_card_line(r, lines, i);
    ++i;
  }
  // A member is not moved implicitly on return; without std::move the drafts would be copied.
  return std::move(r.drafts);
}

DeckImportResult cardimport_text_into_deck(Store& s, std::string_view bytes, const TextCardOptions& options,
                                           int32_t day) {
  const std::vector<CardDraft> drafts = cardimport_from_text(bytes, options);
  if (drafts.empty()) {
    DeckImportResult r;
    r.error =
        "No cards found. Write them as \"Q: ... / A: ...\", \"term :: definition\", {{c1::cloze}} or "
        "==highlights==.";
    return r;
  }
  return cardimport_add_drafts(s, drafts, options.deck_id, options.if_present, day, json::object());
}

DeckImportResult cardimport_from_note(Store& s, std::string_view note_id, std::string_view deck_id, int32_t day) {
  DeckImportResult r;
  const json* note = store_get(s, "notes", note_id);
  if (!note) {
    r.error = "That note no longer exists.";
    return r;
  }
  TextCardOptions options;
  // Headings become a tag, so the drafts name no subdeck.
  options.headings_mode = kHeadingsTag;
  options.indented_bullets = true;
  options.if_present = kIfPresentSkip;
  const std::vector<CardDraft> drafts = cardimport_from_text(json_get_string(*note, "body"), options);
  if (drafts.empty()) {
    r.error =
        "No cards marked in this note. Write lines like \"term :: definition\", \"Q: ... / A: ...\", "
        "{{c1::cloze}} or ==highlight== to make cards from them.";
    return r;
  }
  const json extra = {{"source", std::string(note_id)}};
  // The policy is passed directly, because cardimport_from_text reads only the tags, the headings
  // mode and the bullet switch from its options.
  return cardimport_add_drafts(s, drafts, deck_id, kIfPresentUpdate, day, extra);
}
