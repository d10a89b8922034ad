/*
 * Turns separated text into notes and notes back into separated text. The preview and the import
 * share csv_parse, which strips the leading "#key:value" lines, splits the rest into rows, settles
 * the note type, decides whether row one is a header and gives each column a role. The import then
 * works out each row's deck, type and tags, fills its fields and checks them against an index of
 * the notes present before it adds or updates. The export writes header lines that
 * cardimport_csv_directives can read back.
 */
#include "exchange/cards/card_csv.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <unordered_map>

#include "cards/decks.h"
#include "cards/notes/cardgen.h"
#include "cards/notes/render.h"
#include "cards/tags.h"
#include "core/json_util.h"
#include "core/text.h"
#include "exchange/cards/export_notes.h"
#include "exchange/csv.h"

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr size_t kPreviewRows = 10;
// Caps the messages about skipped rows; entries_skipped goes on counting past it.
constexpr size_t kRowMessages = 20;

// The separator a "separator" header line names; 0 for anything else.
char separator_from_word(std::string_view value) {
  // The "\\t" compared below is two characters, a backslash and a "t", as someone would type it in
  // a header line.
  const std::string v = text_lower(text_trim(value));
  if (v == "," || v == "comma") return ',';
  if (v == ";" || v == "semicolon") return ';';
  if (v == "|" || v == "pipe") return '|';
  if (v == ":" || v == "colon") return ':';
  if (v == "\\t" || v == "tab") return '\t';
  if (v == "space") return ' ';
  return 0;
}

// A 1-based column number to a 0-based column: a leading decimal number
// with an optional sign; anything after it is ignored. Unchanged when there
// is no number or it does not fit 32 bits.
void read_column(std::string_view value, int32_t& column) {
  const std::string v = text_trim(value);
  const char* first = v.data();
  const char* last = v.data() + v.size();
  // from_chars takes a minus sign but no plus sign, so a plus is stepped over here. "+-3" has to
  // be refused at this point, or it would go on to be read as -3.
  if (first != last && *first == '+') {
    ++first;
    if (first != last && *first == '-') return;
  }
  int32_t n = 0;
  const auto [ptr, ec] = std::from_chars(first, last, n);
  if (ec != std::errc() || ptr == first) return;
  // "3" becomes column 2. "0" and negative numbers become -1, the value for no such column, and so
  // undo an earlier line that set one.
  column = n > 0 ? n - 1 : -1;
}

// Expects a trimmed, lower-case key. An unknown key ends the header block, so a data row such as
// "#note: text" stays in the body instead of being swallowed as a setting.
bool is_header_key(std::string_view key) {
  static const char* const kKeys[] = {"separator", "html",        "notetype",    "deck",
                                      "tags",      "columns",     "tags column", "deck column",
                                      "notetype column"};
  for (const char* k : kKeys)
    if (key == k) return true;
  return false;
}

std::vector<std::string> split_columns(std::string_view value, char separator) {
  // With no separator line the value decides for itself: a tab anywhere in it means tabs,
  // otherwise commas.
  if (separator == 0) separator = value.find('\t') != std::string_view::npos ? '\t' : ',';
  std::vector<std::string> names;
  size_t start = 0;
  while (true) {
    const size_t at = value.find(separator, start);
    std::string name(value.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    name.erase(std::remove(name.begin(), name.end(), '\r'), name.end());
    // Empty names are kept so that positions still match the columns: "a,,b" gives "a", "" and
    // "b". An empty value gives one empty name.
    names.push_back(text_trim(name));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return names;
}

// Everything the preview settles, with every data row (the import walks them).
struct CsvParse {
  CsvDirectives directives;
  std::vector<CsvRow> rows;  // all rows, the header row included
  bool first_row_header = false;
  CsvTable table;            // rows left empty
};

CsvParse csv_parse(Store& s, std::string_view bytes, const CsvImportOptions& options) {
  CsvParse p;
  p.directives = cardimport_csv_directives(text_decode_file_bytes(bytes));
  const CsvDirectives& d = p.directives;
  // The page's choice beats the file's "#separator" line; 0 from both leaves the choice to
  // csv_split_rows.
  const char separator = options.separator != 0 ? options.separator : d.separator;
  p.rows = csv_split_rows(d.body, separator);

  // For the note type the file wins: its "#notetype" line beats the page's choice, unless the name
  // leads to no type here.
  std::string type_id = cardimport_notetype_from_name(s, d.notetype);
  if (type_id.empty()) type_id = options.note_type;
  NoteType type = notetype_by_id(s, type_id);

  // A "#columns" line already names the columns, so the first row is then scored as data. An
  // explicit 1 from the page overrides that. Testing for empty rows first keeps rows[0] valid.
  if (!p.rows.empty() && options.header == 1)
    p.first_row_header = true;
  else if (!p.rows.empty() && options.header == -1)
    p.first_row_header = d.columns.empty() && cardimport_csv_header_score(type, p.rows[0]);
  CsvTable& t = p.table;
  t.header = p.first_row_header ? p.rows[0] : d.columns;

  size_t columns = 0;
  for (const CsvRow& row : p.rows) columns = std::max(columns, row.size());

  const size_t first_data = p.first_row_header ? 1 : 0;
  // A table left on the Basic default turns to cloze when its first data cell holds cloze numbers.
  // This comes after the header decision, which was scored against the Basic fields, and before
  // the roles are guessed, which need the final type.
  if (d.notetype.empty() && options.note_type == "nt-basic" && p.rows.size() > first_data &&
      !p.rows[first_data].empty() && !note_cloze_numbers(p.rows[first_data][0]).empty()) {
    type_id = "nt-cloze";
    type = notetype_by_id(s, type_id);
  }
  t.note_type = type_id;

  t.roles = !options.roles.empty() ? options.roles : cardimport_csv_guess_roles(type, t.header, columns);
  // Fits the page's roles to the widest row: missing ones become "" (unused), surplus ones are
  // cut. The index into roles below relies on this size.
  t.roles.resize(columns);
  // Columns set by the file's header lines override guessed and chosen roles alike. If two lines
  // name the same column, the later pair in this list wins, so "notetype" beats "deck" and "deck"
  // beats "tags".
  for (const auto& [column, role] : {std::pair{d.tags_column, "tags"}, std::pair{d.deck_column, "deck"},
                                     std::pair{d.notetype_column, "notetype"}}) {
    if (column >= 0 && static_cast<size_t>(column) < columns) t.roles[static_cast<size_t>(column)] = role;
  }
  // The positional guess counted the reserved columns as fields, so the fields are dealt out again
  // over the others. With fields Front and Back, three columns and the deck in column 0, the guess
  // leaves deck, Back, Back; this makes it deck, Front, Back.
  if (options.roles.empty() && t.header.empty() &&
      (d.tags_column >= 0 || d.deck_column >= 0 || d.notetype_column >= 0)) {
    size_t k = 0;
    for (std::string& role : t.roles) {
      if (role == "notetype" || role == "tags" || role == "deck") continue;
      role = type.fields.empty() ? std::string() : type.fields[std::min(k, type.fields.size() - 1)];
      ++k;
    }
  }
  // Can't wrap below zero: first_data is 1 only when there is a row to be the header.
  t.row_count = p.rows.size() - first_data;
  return p;
}

std::string csv_cell(std::string_view text, char separator) {
  // A leading "#" is quoted although it is no separator, since a row starting with it could be
  // read back as a header line. Inner quotes are doubled, so a"b goes out as "a""b".
  const bool quote = (!text.empty() && text[0] == '#') ||
                     text.find_first_of(std::string{separator, '"', '\n', '\r'}) != std::string_view::npos;
  if (!quote) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

// Reads lines while they start with "#", hold a colon and have a known key. The first line that
// fails one of these stays in the body with everything after it. A repeated key overwrites the
// earlier value, except "columns", where the first line counts.
CsvDirectives cardimport_csv_directives(std::string_view text) {
  CsvDirectives d;
  // A byte order mark left in place would hide the first "#" and turn the whole header block into
  // data.
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  bool columns_seen = false;
  std::string columns_value;
  size_t pos = 0;
  while (pos < text.size() && text[pos] == '#') {
    const size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) break;
    const std::string key = text_lower(text_trim(line.substr(1, colon - 1)));
    if (!is_header_key(key)) break;
    std::string_view value = line.substr(colon + 1);
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    if (key == "separator") {
      d.separator = separator_from_word(value);
    } else if (key == "html") {
      d.html = text_lower(text_trim(value)) == "true";
      d.html_given = true;
    } else if (key == "notetype") {
      d.notetype = text_trim(value);
    } else if (key == "deck") {
      d.deck = text_trim(value);
    } else if (key == "tags") {
      d.tags = tag_parse_list(value);
    } else if (key == "columns") {
      // Held as raw text until the block ends, because the "#separator" line that tells how to
      // split it may come later.
      if (!columns_seen) columns_value = std::string(value);
      columns_seen = true;
    } else if (key == "tags column") {
      read_column(value, d.tags_column);
    } else if (key == "deck column") {
      read_column(value, d.deck_column);
    } else {
      read_column(value, d.notetype_column);
    }
    // A header line that ends the text without a line break leaves pos at the end, which gives an
    // empty body.
    pos = end == std::string_view::npos ? text.size() : end + 1;
  }
  if (columns_seen) d.columns = split_columns(columns_value, d.separator);
  d.body = std::string(text.substr(pos));
  return d;
}

// Needs at least one hit and hits for half the cells. With fields Front and Back, the row "Front,
// Back, Notes" scores 2, and 4 >= 3 makes it a header; two hits in five cells fail, as 4 < 5. A
// cell can score more than once, for example when a field is itself called "Tags".
bool cardimport_csv_header_score(const NoteType& type, const std::vector<std::string>& cells) {
  size_t total = 0;
  for (const std::string& cell : cells) {
    const std::string t = text_lower(text_trim(cell));
    if (t == "note type" || t == "notetype" || t == "tags" || t == "deck") ++total;
    for (const std::string& field : type.fields)
      if (text_lower(field) == t) ++total;
    if (t == "term" || t == "answer" || t == "question" || t == "definition") ++total;
  }
  return total >= 1 && 2 * total >= cells.size();
}

std::vector<std::string> cardimport_csv_guess_roles(const NoteType& type, const std::vector<std::string>& header,
                                                    size_t columns) {
  std::vector<std::string> roles(columns);
  const std::vector<std::string>& fields = type.fields;
  if (header.empty()) {
    if (fields.empty()) return roles;
    // Columns past the last field all go to that field: four columns over Front and Back give
    // Front, Back, Back, Back. cardimport_csv_add_cell then joins their texts.
    for (size_t j = 0; j < columns; ++j) roles[j] = fields[std::min(j, fields.size() - 1)];
    return roles;
  }
  // Marks fields already given to a column, so that under a header no field is handed out twice.
  std::vector<bool> taken(fields.size(), false);
  const size_t named = std::min(columns, header.size());
  std::vector<std::string> names(named);
  for (size_t j = 0; j < named; ++j) names[j] = text_lower(text_trim(header[j]));
  for (size_t j = 0; j < named; ++j) {
    const std::string& h = names[j];
    if (h.empty()) continue;
    if (h == "tag" || h == "tags") {
      roles[j] = "tags";
    } else if (h == "deck") {
      roles[j] = "deck";
    } else {
      for (size_t f = 0; f < fields.size(); ++f) {
        if (!taken[f] && text_lower(fields[f]) == h) {
          roles[j] = fields[f];
          taken[f] = true;
          break;
        }
      }
    }
  }
  // Common synonyms are tried only after every column had its chance at an exact name. With the
  // header "question, Front", the second column gets Front in the first pass and "question" stays
  // unused instead of taking the field from it.
  for (size_t j = 0; j < named; ++j) {
    const std::string& h = names[j];
    if (h.empty() || !roles[j].empty()) continue;
    // SIZE_MAX fails the range test below, so an unknown name leaves the column unused; so does a
    // synonym for the second field when the type has one field.
    size_t want = SIZE_MAX;
    if (h == "q" || h == "term" || h == "text" || h == "front" || h == "question") want = 0;
    if (h == "a" || h == "back" || h == "answer" || h == "definition" || h == "extra") want = 1;
    if (want < fields.size() && !taken[want]) {
      roles[j] = fields[want];
      taken[want] = true;
    }
  }
  return roles;
}

void cardimport_csv_add_cell(bool html, FieldMap& fields, std::string_view field, std::string_view text) {
  std::string cell = !html && !html_looks_like(text) ? text_trim(text) : std::string(text);
  // Returns before the map is touched, so blank cells leave no empty entry behind.
  if (field.empty() || text_trim(cell).empty()) return;
  std::string& slot = fields[std::string(field)];
  if (!slot.empty())
    slot += (html ? "<br>" : "\n") + cell;
  else
    slot = std::move(cell);
}

CsvTable cardimport_csv_preview(Store& s, std::string_view bytes, const CsvImportOptions& options) {
  CsvParse p = csv_parse(s, bytes, options);
  const size_t first_data = p.first_row_header ? 1 : 0;
  const size_t last = std::min(p.rows.size(), first_data + kPreviewRows);
  // The rows are moved out of the parse, which is dropped after this. row_count was set earlier
  // and still tells the full number of data rows.
  for (size_t i = first_data; i < last; ++i) p.table.rows.push_back(std::move(p.rows[i]));
  return std::move(p.table);
}

DeckImportResult cardimport_csv_import(Store& s, std::string_view bytes, const CsvImportOptions& options,
                                       int32_t day, const ImportProgress& progress) {
  DeckImportResult r;
  // The preview's header decision stands, so what the page showed is what
  // gets imported (a Front/Back header stays one over cloze rows).
  const CsvParse p = csv_parse(s, bytes, options);
  const CsvDirectives& d = p.directives;
  const CsvTable& t = p.table;
  const size_t first_data = p.first_row_header ? 1 : 0;
  if (p.rows.size() <= first_data) {
    r.error = "No rows found in the file.";
    return r;
  }

  // The page's deck comes first. When it is unset or no longer exists, the file's "#deck" line is
  // used, then "Imported".
  std::string target = options.deck_id;
  if (target.empty() || !store_get(s, "decks", target))
    target = deck_find_or_create(s, d.deck.empty() ? std::string_view("Imported") : std::string_view(d.deck));
  ImportNoteIndex index = cardimport_index_notes(s);
  const int64_t decks_before = store_count(s, "decks");

  std::vector<std::string> base_tags = options.tags;
  base_tags.insert(base_tags.end(), d.tags.begin(), d.tags.end());
  const bool html = d.html_given && d.html;
  const json no_extra = json::object();
  // Deck and note type cells repeat down a column: each text is looked up once.
  std::unordered_map<std::string, std::string> deck_of_cell, type_of_cell;

  for (size_t i = first_data; i < p.rows.size(); ++i) {
    cardimport_report(progress, i - first_data, p.rows.size() - first_data);
    const CsvRow& row = p.rows[i];
    std::string type_id = t.note_type;
    std::string deck_id = target;
    std::vector<std::string> tags = base_tags;
    std::vector<std::string_view> plain;
    const size_t cells = std::min(row.size(), t.roles.size());
    // First pass over the row: settles type, deck and tags, since a note type column may stand to
    // the right of the field columns it affects. Of several deck cells the last one with text
    // wins.
    for (size_t c = 0; c < cells; ++c) {
      const std::string& role = t.roles[c];
      const std::string& cell = row[c];
      if (role == "deck") {
        std::string name = text_trim(cell);
        if (name.empty()) continue;
        auto found = deck_of_cell.find(name);
        if (found == deck_of_cell.end()) found = deck_of_cell.emplace(name, deck_find_or_create(s, name)).first;
        deck_id = found->second;
      } else if (role == "tags") {
        for (std::string& tag : tag_parse_list(cell)) tags.push_back(std::move(tag));
      } else if (role == "notetype") {
        auto found = type_of_cell.find(cell);
        if (found == type_of_cell.end()) found = type_of_cell.emplace(cell, cardimport_notetype_from_name(s, cell)).first;
        // An unknown type name leaves the row on the table's type.
        if (!found->second.empty()) type_id = found->second;
      } else {
        plain.push_back(cell);
      }
    }
    const NoteType& type = cardimport_notetype_cached(index, type_id);
    FieldMap fields;
    // Roles are field names of the table's type. A row that names another type can't use them, so
    // its cells outside the deck, tags and note type columns fill that type's fields by position,
    // and surplus cells are dropped.
    if (type_id == t.note_type) {
      for (size_t c = 0; c < cells; ++c) {
        const std::string& role = t.roles[c];
        if (std::find(type.fields.begin(), type.fields.end(), role) != type.fields.end())
          cardimport_csv_add_cell(html, fields, role, row[c]);
      }
    } else {
      const size_t n = std::min(plain.size(), type.fields.size());
      for (size_t k = 0; k < n; ++k) cardimport_csv_add_cell(html, fields, type.fields[k], plain[k]);
    }

    const auto first = type.fields.empty() ? fields.end() : fields.find(type.fields[0]);
    // Worked out before the note is added, so a row that would make no card leaves no note behind.
    // The same ordinals count the new cards further down.
    const std::vector<int32_t> ordinals =
        first != fields.end() && !first->second.empty() ? note_card_ordinals(type, fields) : std::vector<int32_t>();
    if (ordinals.empty()) {
      ++r.entries_skipped;
      if (r.messages.size() < kRowMessages) {
        // Row numbers start after the "#" lines and include the header row: with a header, the
        // first data row is "Row 2".
        r.messages.push_back("Row " + std::to_string(i + 1) + ": " +
                             (type.cloze ? "no {{c1::...}} cloze in it"
                                         : "the first field is empty or the row makes no card"));
      }
      continue;
    }
    const std::string key = cardimport_note_key(index, type_id, fields);
    const auto held = index.by_key.find(key);
    if (held != index.by_key.end() && options.if_present != kIfPresentAdd) {
      // Under the update policy a note for which cardimport_update_note returns false is counted
      // as a skipped duplicate.
      if (options.if_present == kIfPresentUpdate &&
          cardimport_update_note(s, held->second, fields, tags, deck_id, day, r))
        ++r.notes_updated;
      else
        ++r.duplicates_skipped;
      continue;
    }
    const std::string note_id = json_get_string(note_add(s, deck_id, type_id, fields, tags, day, no_extra), "id");
    // Puts the new note in the index, so an equal row later in the same file counts as already
    // present.
    index.by_key[key] = note_id;
    ++r.notes_added;
    // The new note's cards by their ids, without a scan of every card.
    for (const int32_t ord : ordinals)
      if (store_get(s, "cards", "c" + note_id + "-" + std::to_string(ord))) ++r.cards_added;
  }

  r.decks_made = static_cast<int32_t>(store_count(s, "decks") - decks_before);
  // A file of nothing but duplicates is no error; the message is for files where no row led to a
  // note.
  if (r.notes_added == 0 && r.notes_updated == 0 && r.duplicates_skipped == 0) {
    r.error = "No cards could be made from this file.";
    if (!r.messages.empty()) r.error += " " + r.messages.front();
  }
  return r;
}

std::string cardexport_csv(Store& s, const std::vector<std::string>& card_ids, char separator, bool keep_html) {
  std::map<std::string, std::string> deck_names;
  const std::vector<json*> notes = export_notes_of_cards(s, card_ids, &deck_names);

  // The widest type sets the number of field columns. Notes of narrower types get empty cells
  // there, which keeps the deck and tags columns in one place for every row.
  std::map<std::string, NoteType> types;
  size_t field_count = 0;
  for (const json* note : notes) {
    const std::string type_id = json_get_string(*note, "type");
    auto it = types.find(type_id);
    if (it == types.end()) it = types.emplace(type_id, notetype_by_id(s, type_id)).first;
    field_count = std::max(field_count, it->second.fields.size());
  }
  const bool mixed = types.size() > 1;

  std::string out = "#separator:";
  out += separator == '\t' ? "tab" : separator == ';' ? "semicolon" : separator == '|' ? "pipe" : "comma";
  out += keep_html ? "\n#html:true\n" : "\n#html:false\n";
  if (mixed)
    out += "#notetype column:1\n";
  else if (!types.empty())
    out += "#notetype:" + types.begin()->second.name + "\n";
  // Column numbers are 1-based here, and read_column takes one off again. With two fields the deck
  // is column 3 and the tags 4; with mixed types the type name takes column 1 and they become 4
  // and 5.
  const size_t deck_column = field_count + (mixed ? 2 : 1);
  out += "#deck column:" + std::to_string(deck_column) + "\n";
  out += "#tags column:" + std::to_string(deck_column + 1) + "\n";

  for (const json* note : notes) {
    const NoteType& type = types.at(json_get_string(*note, "type"));
    const FieldMap fields = note_fields(*note);
    std::vector<std::string> cells;
    cells.reserve(field_count + 3);
    if (mixed) cells.push_back(type.name);
    for (size_t i = 0; i < field_count; ++i) {
      std::string text;
      if (i < type.fields.size()) {
        const auto f = fields.find(type.fields[i]);
        if (f != fields.end()) text = f->second;
      }
      // The "#html" line covers the whole file, so each cell has to suit it: with HTML kept, plain
      // text is escaped; without it, markup is reduced to text.
      if (keep_html)
        cells.push_back(html_looks_like(text) ? text : html_escape(text));
      else
        cells.push_back(html_looks_like(text) ? html_to_text(text) : text);
    }
    const auto deck = deck_names.find(json_get_string(*note, "id"));
    cells.push_back(deck != deck_names.end() ? deck->second : std::string());
    std::string tags;
    for (const std::string& tag : note_tags(*note)) {
      if (!tags.empty()) tags += ' ';
      tags += tag;
    }
    cells.push_back(std::move(tags));
    for (size_t c = 0; c < cells.size(); ++c) {
      if (c > 0) out += separator;
      out += csv_cell(cells[c], separator);
    }
    out += '\n';
  }
  return out;
}
