/*
 * Writes the notes behind a set of cards as Markdown: deck names become nested headings, followed
 * by tag lines and the notes as cloze lines, Q/A pairs or "front ::: back" lines. Headings and
 * tags are written when they differ from those of the note before, so the result depends on the
 * order in which the notes arrive. Field text is first reduced to plain text, in a one-line or a
 * block form.
 */
#include "exchange/cards/markdown_export.h"

#include <map>

#include "cards/notes/notes.h"
#include "cards/notes/notetypes.h"
#include "cards/notes/render.h"
#include "core/json_util.h"
#include "core/text.h"
#include "exchange/cards/export_notes.h"

namespace {

std::string plain(std::string_view text) { return html_looks_like(text) ? html_to_text(text) : std::string(text); }

// The deck name's parts at every "::", empty parts kept.
std::vector<std::string> deck_path(std::string_view name) {
  // The result has at least one part, even for an empty name, which the exporter's path.back()
  // relies on. "A::::B" gives "A", "" and "B".
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = name.find("::", start);
    if (at == std::string_view::npos) break;
    parts.emplace_back(name.substr(start, at - start));
    start = at + 2;
  }
  parts.emplace_back(name.substr(start));
  return parts;
}

std::string field_of(const FieldMap& fields, const char* name) {
  auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

void write_heading(std::string& out, size_t level, std::string_view text) {
  if (!out.empty()) out += '\n';
  out.append(level, '#');
  out += ' ';
  out += text;
  out += "\n\n";
}

void write_question(std::string& out, std::string_view front, std::string_view back) {
  out += "Q: ";
  out += cardexport_block_text(front);
  out += "\nA: ";
  out += cardexport_block_text(back);
  out += "\n\n";
}

// An inner line break is a space in one form and a break in the other, so "a\nb" doesn't fit;
// breaks at the ends are trimmed from both and don't matter.
bool fits_one_line(std::string_view text) { return cardexport_one_line(text) == cardexport_block_text(text); }

}  // namespace

std::string cardexport_one_line(std::string_view text) {
  std::string s = plain(text);
  for (char& c : s) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text_trim(s);
}

std::string cardexport_block_text(std::string_view text) {
  const std::string s = text_trim(plain(text));
  std::string out;
  out.reserve(s.size());
  // Shrinks a run of line breaks to one, as blank lines part the entries. '\r' is dropped without
  // ending the run, so "a\r\n\r\nb" becomes "a\nb".
  bool in_breaks = false;
  for (const char c : s) {
    if (c == '\r') continue;
    if (c == '\n') {
      if (!in_breaks) out += '\n';
      in_breaks = true;
      continue;
    }
    in_breaks = false;
    out += c;
  }
  return out;
}

std::string cardexport_markdown(Store& s, const std::vector<std::string>& card_ids) {
  std::map<std::string, std::string> deck_names;
  const std::vector<json*> notes = export_notes_of_cards(s, card_ids, &deck_names);
  std::string out;
  std::vector<std::string> previous_path;
  std::string previous_tags;
  for (const json* note : notes) {
    const std::string id = json_get_string(*note, "id");
    auto name = deck_names.find(id);
    std::vector<std::string> path = deck_path(name == deck_names.end() ? std::string_view() : name->second);
    if (path != previous_path) {
      // j counts the leading parts shared with the previous deck. From A::B to A::C it is 1, and
      // just "## C" is written; from A::B back to A it equals the path's length, and "# A" is
      // repeated.
      size_t j = 0;
      while (j < path.size() && j < previous_path.size() && path[j] == previous_path[j]) ++j;
      for (size_t k = j; k < path.size(); ++k) write_heading(out, k + 1, path[k]);
      // Back up to a shorter leading part: its last heading again.
      if (j == path.size()) write_heading(out, j, path.back());
      previous_path = std::move(path);
      // Tags start afresh under a new heading, so a tagged note there gets its line even if the
      // tags are unchanged.
      previous_tags.clear();
    }

    std::string tags;
    for (const std::string& tag : note_tags(*note)) {
      if (!tags.empty()) tags += ' ';
      tags += tag;
    }
    // An untagged note after a tagged one in the same deck gets an empty "Tags: " line, which ends
    // the reach of the earlier tags.
    if (tags != previous_tags) {
      out += "Tags: " + tags + "\n\n";
      previous_tags = std::move(tags);
    }

    const std::string type_id = json_get_string(*note, "type");
    const FieldMap fields = note_fields(*note);
    if (type_id == "nt-cloze") {
      out += cardexport_one_line(field_of(fields, "Text"));
      out += "\n\n";
    } else if (type_id == "nt-basic" || type_id == "nt-basic-typein" || type_id == "nt-basic-optional-reversed") {
      write_question(out, field_of(fields, "Front"), field_of(fields, "Back"));
    } else if (type_id == "nt-basic-reversed" && fits_one_line(field_of(fields, "Front")) &&
               fits_one_line(field_of(fields, "Back"))) {
      out += cardexport_one_line(field_of(fields, "Front"));
      out += " ::: ";
      out += cardexport_one_line(field_of(fields, "Back"));
      out += "\n\n";
    } else {
      // Other types, and reversed notes with a side of several lines, are written as their
      // rendered first card (ordinal 0).
      const RenderedCard card = note_render_card(notetype_by_id(s, type_id), fields, 0);
      write_question(out, note_strip_markers(card.question), note_strip_markers(card.back));
    }
  }
  return out;
}
