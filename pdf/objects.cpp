// The PDF object reader: objects are found by their headers, later definitions
// win, trailers come from every "trailer" dictionary and cross-reference
// stream, and object streams are unpacked.
#include "pdf/objects.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/archive.h"

namespace {

// Reported when the work budget runs out or when no trailer supplied a /Root.
constexpr const char* kNotReadable = "This file doesn't look like a PDF that can be read.";
// Reported when decode_object_stream refuses a stream. One such stream fails the whole read, since
// the objects inside it would otherwise be missing without notice.
constexpr const char* kCantUnpack = "This PDF packs its objects in a way that can't be read here.";
// All object streams together inflate to at most this.
constexpr uint64_t kUnpackedLimit = 256ull << 20;

PdfValuePtr make_value(PdfValueKind kind) {
  auto v = std::make_shared<PdfValue>();
  v->kind = kind;
  return v;
}

// A run of decimal digits as a number, saturated at the 32-bit range.
int64_t digits_value(std::string_view digits) {
  // The sum is 64 bits wide and is checked after each digit, so a run of any length stops at
  // INT32_MAX before it can overflow.
  int64_t n = 0;
  for (char c : digits) {
    n = n * 10 + (c - '0');
    if (n > INT32_MAX) return INT32_MAX;
  }
  return n;
}

bool is_octal(unsigned char c) { return c >= '0' && c <= '7'; }

int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool at_end(const PdfCursor& c) { return c.pos >= c.text.size(); }

// Expects the cursor on the opening parenthesis and leaves it just past the closing one. A string
// that runs to the end of the text isn't an error: what was gathered so far is returned.
PdfValuePtr parse_literal_string(PdfCursor& c) {
  std::string_view t = c.text;
  uint64_t i = c.pos + 1;  // past "("
  auto v = make_value(kPdfString);
  std::string& out = v->text;
  // Counts open parentheses. Balanced inner pairs belong to the string, so "(a(b)c)" gives a(b)c;
  // escaped ones are handled above the count and don't change it.
  int64_t nesting = 1;
  while (i < t.size()) {
    unsigned char b = t[i];
    if (b == '\\') {
      if (i + 1 >= t.size()) {
        // A backslash as the very last byte has nothing to escape and is kept as it stands.
        out.push_back('\\');
        i++;
        break;
      }
      unsigned char e = t[i + 1];
      i += 2;
      switch (e) {
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        // A backslash before a line end joins the two lines and adds nothing to the text; CR LF
        // counts as one line end.
        case '\n': break;
        case '\r':
          if (i < t.size() && t[i] == '\n') i++;
          break;
        default:
          if (is_octal(e)) {
            int value = e - '0';
            // Takes at most two more octal digits after the first, so \053 becomes 0, 5, then 43,
            // which is "+". Three digits can reach 511, hence the mask to one byte: \777 gives
            // 255.
            for (int k = 0; k < 2 && i < t.size() && is_octal(t[i]); k++) value = value * 8 + (t[i++] - '0');
            out.push_back(static_cast<char>(value & 0xFF));
          } else {
            out.push_back(static_cast<char>(e));
          }
      }
      continue;
    }
    i++;
    if (b == '(') {
      nesting++;
    } else if (b == ')') {
      // Leaves before the push below, so the outermost ")" isn't part of the text.
      if (--nesting == 0) break;
    }
    out.push_back(static_cast<char>(b));
  }
  c.pos = i;
  return v;
}

PdfValuePtr parse_hex_string(PdfCursor& c) {
  std::string_view t = c.text;
  uint64_t i = c.pos + 1;  // past "<"
  auto v = make_value(kPdfString);
  // The first digit of a pair while its partner is awaited, or -1 between pairs.
  int high = -1;
  while (i < t.size() && t[i] != '>') {
    int d = hex_digit(t[i++]);
    // Anything that isn't a hex digit is passed over, white space included, and doesn't break up a
    // pair.
    if (d < 0) continue;
    if (high < 0) {
      high = d;
    } else {
      v->text.push_back(static_cast<char>(high * 16 + d));
      high = -1;
    }
  }
  // An odd last digit counts as if a 0 followed it: "<41 4>" gives the bytes 0x41 and 0x40.
  if (high >= 0) v->text.push_back(static_cast<char>(high * 16));
  if (i < t.size()) i++;  // the ">"
  c.pos = i;
  return v;
}

}  // namespace

bool pdfw_is_white(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

bool pdfw_is_delimiter(unsigned char c) {
  return c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}';
}

bool pdfw_is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool pdfw_keyword_at(std::string_view text, uint64_t pos, std::string_view keyword) {
  // The position is compared first so that the unsigned subtraction can't wrap round.
  if (pos > text.size() || text.size() - pos < keyword.size()) return false;
  if (text.compare(pos, keyword.size(), keyword) != 0) return false;
  // The keyword must end at white space, a delimiter or the end of the text, so "R" isn't found in
  // "RG". What stands before pos isn't looked at; callers arrive there by skipping or parsing.
  uint64_t after = pos + keyword.size();
  if (after == text.size()) return true;
  unsigned char b = text[after];
  return pdfw_is_white(b) || pdfw_is_delimiter(b);
}

// A comment is skipped up to its line end, and the next turn of the loop takes the line end as
// white space. The cursor stops on the first other byte or at the end of the text.
void pdfw_skip_space_and_comments(PdfCursor& c) {
  std::string_view t = c.text;
  while (c.pos < t.size()) {
    unsigned char b = t[c.pos];
    if (pdfw_is_white(b)) {
      c.pos++;
    } else if (b == '%') {
      while (c.pos < t.size() && t[c.pos] != '\r' && t[c.pos] != '\n') c.pos++;
    } else {
      break;
    }
  }
}

std::string_view pdfw_read_token(PdfCursor& c) {
  std::string_view t = c.text;
  // Clamped because substr throws for a start beyond the end. The token is a view into the
  // cursor's text, and it is empty when the cursor stands on white space, a delimiter or the end.
  uint64_t start = std::min<uint64_t>(c.pos, t.size());
  uint64_t i = start;
  while (i < t.size() && !pdfw_is_white(t[i]) && !pdfw_is_delimiter(t[i])) i++;
  c.pos = i;
  return t.substr(start, i - start);
}

// Recursive descent, one level of depth for each array or dictionary entered. A failure anywhere
// inside makes the whole outer value fail, and the cursor then stays where parsing stopped, which
// parse_at uses to charge the work done.
PdfValuePtr pdfw_parse_object(PdfCursor& c, int32_t depth) {
  if (depth > kPdfMaxDepth) return nullptr;
  pdfw_skip_space_and_comments(c);
  if (at_end(c)) return nullptr;
  std::string_view t = c.text;
  unsigned char b = t[c.pos];
  if (b == '(') return parse_literal_string(c);
  if (b == '/') {
    uint64_t start = c.pos;
    c.pos++;
    pdfw_read_token(c);
    auto v = make_value(kPdfName);
    // The name is kept as written, with its slash and any # escapes undecoded, so lookups compare
    // against the raw spelling and the writer can put it out unchanged.
    v->text.assign(t.substr(start, c.pos - start));
    return v;
  }
  // Has to be tested before the single "<" below, or a dictionary would be taken for a hex string.
  if (b == '<' && c.pos + 1 < t.size() && t[c.pos + 1] == '<') {
    c.pos += 2;
    auto v = make_value(kPdfDict);
    for (;;) {
      pdfw_skip_space_and_comments(c);
      if (at_end(c)) return nullptr;
      if (t[c.pos] == '>' && c.pos + 1 < t.size() && t[c.pos + 1] == '>') {
        c.pos += 2;
        return v;
      }
      PdfValuePtr key = pdfw_parse_object(c, depth + 1);
      // A key that isn't a name fails the dictionary. So does ">>" in place of a value, because
      // ">" starts no value and comes back as an empty pointer.
      if (!key || key->kind != kPdfName) return nullptr;
      PdfValuePtr value = pdfw_parse_object(c, depth + 1);
      if (!value) return nullptr;
      v->entries.emplace_back(std::move(key->text), std::move(value));
    }
  }
  if (b == '<') return parse_hex_string(c);
  if (b == '[') {
    c.pos++;
    auto v = make_value(kPdfArray);
    for (;;) {
      pdfw_skip_space_and_comments(c);
      if (at_end(c)) return nullptr;
      if (t[c.pos] == ']') {
        c.pos++;
        return v;
      }
      PdfValuePtr item = pdfw_parse_object(c, depth + 1);
      if (!item) return nullptr;
      v->items.push_back(std::move(item));
    }
  }
  std::string_view token = pdfw_read_token(c);
  if (token.empty()) {
    // A delimiter that begins no value, such as ")" or "}", is stepped over so that the failure
    // still moves the cursor.
    c.pos++;
    return nullptr;
  }
  if (token == "null") return make_value(kPdfNull);
  if (pdfw_is_digits(token)) {
    // A number may begin a reference, which takes two more tokens to tell. In "[1 2 3]" the parser
    // reads 1, looks ahead to 2, finds 3 instead of R, and returns to just after the 1. In "[1 0
    // R]" the three tokens become one reference.
    uint64_t mark = c.pos;
    pdfw_skip_space_and_comments(c);
    std::string_view second = pdfw_read_token(c);
    if (pdfw_is_digits(second)) {
      pdfw_skip_space_and_comments(c);
      if (pdfw_keyword_at(t, c.pos, "R")) {
        c.pos++;
        auto v = make_value(kPdfRef);
        v->ref_num = static_cast<int32_t>(digits_value(token));
        v->ref_gen = static_cast<int32_t>(digits_value(second));
        return v;
      }
    }
    c.pos = mark;
  }
  // All other tokens, such as numbers, true and false, stay as unparsed text; pdfw_atom_int reads
  // them when a number is wanted.
  auto v = make_value(kPdfAtom);
  v->text.assign(token);
  return v;
}

PdfValuePtr pdfw_dict_get(const PdfValue& dict, std::string_view key) {
  for (const auto& [k, v] : dict.entries)
    if (k == key) return v;
  return nullptr;
}

// Replaces the first entry with the key, the same one pdfw_dict_get finds, and keeps its place in
// the order. Later duplicates stay as they are; a new key goes at the end.
void pdfw_dict_set(PdfValue& dict, std::string_view key, PdfValuePtr value) {
  for (auto& [k, v] : dict.entries) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  dict.entries.emplace_back(std::string(key), std::move(value));
}

// Leaves out untouched when it returns false, so callers set their own default. A real such as
// 1.5, a sign on its own and an empty pointer all give false.
bool pdfw_atom_int(const PdfValuePtr& value, int32_t& out) {
  if (!value || value->kind != kPdfAtom) return false;
  std::string_view t = value->text;
  size_t i = 0;
  while (i < t.size() && pdfw_is_white(t[i])) i++;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  std::string_view digits = t.substr(i);
  if (!pdfw_is_digits(digits)) return false;
  int64_t n = 0;
  for (char c : digits) {
    n = n * 10 + (c - '0');
    // The bound is one above INT32_MAX so that -2147483648 is still read exactly. Stopping here
    // keeps n far inside 64 bits, and the clamp below brings larger values to the nearest limit.
    if (n > int64_t(INT32_MAX) + 1) break;
  }
  if (negative) n = -n;
  out = static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
  return true;
}

// Merges key by key: a later call overrides the values it has and leaves the others from earlier
// calls. The order of calls therefore decides which definition wins. Anything but a dictionary is
// ignored.
void pdfw_read_trailer(PdfFile& file, const PdfValuePtr& value) {
  if (!value || value->kind != kPdfDict) return;
  if (!file.trailer) file.trailer = make_value(kPdfDict);
  for (const char* key : {"/Root", "/Info", "/ID", "/Encrypt"})
    if (PdfValuePtr v = pdfw_dict_get(*value, key)) pdfw_dict_set(*file.trailer, key, v);
}

namespace {

struct Header {
  int32_t number;
  int32_t generation;
  uint64_t pos;  // just after "obj"
};

// One read of a file. The work spent parsing values and scanning for stream
// ends is counted against a budget of a small multiple of what is read, so a
// hostile file can't make the reader quadratic.
struct Reader {
  // A view of the caller's bytes, which must stay in place for as long as the reader is used.
  std::string_view text;
  PdfFile file;
  std::vector<Header> headers;
  std::map<int32_t, uint64_t> last_header;       // number -> position, last wins
  std::map<int32_t, uint64_t> header_of_object;  // stored number -> its header's position
  std::map<int32_t, int64_t> length_cache;       // indirect /Length by number, -1 for none
  std::vector<uint64_t> endstreams;              // every "endstream", ascending
  uint64_t work = 0;
  uint64_t budget = 0;

  // Checked between steps, not inside them, so one step may overshoot. The loops just stop when it
  // is true, and pdfw_read_pdf turns that into an error, so partial results don't get out.
  bool over_budget() const { return work > budget; }

  PdfValuePtr parse_at(std::string_view in, uint64_t pos, uint64_t* end = nullptr) {
    PdfCursor c{in, pos};
    PdfValuePtr v = pdfw_parse_object(c, 0);
    // Charges the bytes the cursor passed, and at least 1, so that failed parses that didn't move
    // still use up the budget.
    work += c.pos > pos ? c.pos - pos : 1;
    if (end) *end = c.pos;
    return v;
  }
};

// Looks for "obj" and reads backwards from it over the generation and the number. For "12 0 obj"
// at the start of the text, "obj" is at 5, the generation is found at 3, the number from 0 to 2,
// and the stored position is 8. Headers come out in ascending position, which read_objects depends
// on.
void find_headers(Reader& r) {
  std::string_view t = r.text;
  size_t from = 0;
  for (;;) {
    size_t at = t.find("obj", from);
    if (at == std::string_view::npos) break;
    from = at + 3;
    // Rules out longer words such as "object".
    if (at + 3 < t.size() && !pdfw_is_white(t[at + 3]) && !pdfw_is_delimiter(t[at + 3])) continue;
    size_t i = at;
    while (i > 0 && pdfw_is_white(t[i - 1])) i--;
    size_t gen_end = i;
    while (i > 0 && t[i - 1] >= '0' && t[i - 1] <= '9') i--;
    // No digits before "obj" means it isn't a header; this is where "endobj" drops out. Digits
    // that begin the text leave no room for an object number.
    if (i == gen_end || i == 0) continue;
    size_t gen_start = i;
    while (i > 0 && pdfw_is_white(t[i - 1])) i--;
    // Without white space between them, the two numbers would be one run of digits.
    if (i == gen_start) continue;
    size_t num_end = i;
    while (i > 0 && t[i - 1] >= '0' && t[i - 1] <= '9') i--;
    if (i == num_end) continue;
    // The number must not be the tail of a longer word, as in "x12 0 obj".
    if (i > 0 && !pdfw_is_white(t[i - 1]) && !pdfw_is_delimiter(t[i - 1])) continue;
    int64_t number = digits_value(t.substr(i, num_end - i));
    // Object number 0 isn't usable in a PDF, and the upper bound also limits the tables that are
    // later sized by the highest number.
    if (number < 1 || number > kPdfMaxObjectNumber) continue;
    int32_t generation = static_cast<int32_t>(digits_value(t.substr(gen_start, gen_end - gen_start)));
    r.headers.push_back({static_cast<int32_t>(number), generation, at + 3});
    r.last_header[static_cast<int32_t>(number)] = at + 3;
  }
}

// The stream's length from its dictionary's first /Length, or -1.
int64_t stream_length(Reader& r, const PdfValue& dict) {
  PdfValuePtr length = pdfw_dict_get(dict, "/Length");
  if (!length) return -1;
  int32_t n = 0;
  if (length->kind == kPdfAtom) return pdfw_atom_int(length, n) && n >= 0 ? n : -1;
  if (length->kind != kPdfRef) return -1;
  // Failures are cached too, as -1, so many streams sharing one /Length object cost a single
  // parse.
  auto cached = r.length_cache.find(length->ref_num);
  if (cached != r.length_cache.end()) return cached->second;
  int64_t result = -1;
  // Looked up among the headers rather than in file.objects, because the length object may stand
  // after the stream and not have been read yet.
  auto header = r.last_header.find(length->ref_num);
  if (header != r.last_header.end()) {
    PdfValuePtr v = r.parse_at(r.text, header->second);
    if (pdfw_atom_int(v, n) && n >= 0) result = n;
  }
  r.length_cache[length->ref_num] = result;
  return result;
}

// The first "endstream" at or after pos, or npos.
uint64_t next_endstream(const Reader& r, uint64_t pos) {
  auto it = std::lower_bound(r.endstreams.begin(), r.endstreams.end(), pos);
  return it == r.endstreams.end() ? std::string_view::npos : *it;
}

// Reads the stream data after "stream" at pos. False when its end can't be
// found; else the data and where it ends.
bool read_stream(Reader& r, const PdfValue& dict, uint64_t pos, std::string& data, uint64_t& data_end) {
  std::string_view t = r.text;
  // Steps over the six letters of "stream" and then over one line end, which may be CR LF, LF or
  // CR.
  uint64_t start = pos + 6;
  if (start < t.size() && t[start] == '\r') start++;
  if (start < t.size() && t[start] == '\n') start++;
  // Checked before the length is resolved: with no "endstream" left, neither way of finding the
  // end could succeed.
  uint64_t found = next_endstream(r, start);
  if (found == std::string_view::npos) return false;
  int64_t length = stream_length(r, dict);
  // The stated length is believed only when "endstream" follows it, with white space allowed
  // between. This lets the data itself contain the word "endstream".
  if (length >= 0 && start + uint64_t(length) <= t.size()) {
    uint64_t i = start + length;
    uint64_t ws = i;
    while (i < t.size() && pdfw_is_white(t[i])) i++;
    // The white space scan is charged as well, since a long blank stretch could be scanned again
    // for many streams.
    r.work += i - ws;
    if (t.size() - i >= 9 && t.compare(i, 9, "endstream") == 0) {
      data.assign(t.substr(start, length));
      data_end = start + length;
      return true;
    }
  }
  // The length was missing or didn't fit, so the data runs to the first "endstream", less one line
  // end before it: "abc", CR, LF gives "abc".
  uint64_t end = found;
  if (end > start && t[end - 1] == '\n') end--;
  if (end > start && t[end - 1] == '\r') end--;
  data.assign(t.substr(start, end - start));
  data_end = end;
  return true;
}

// Parses the value behind each header and keeps it only if "endobj" or a readable stream follows.
// Headers run in file order, so a later definition replaces an earlier one, while a later one that
// fails to parse leaves the earlier one standing.
void read_objects(Reader& r) {
  std::string_view t = r.text;
  uint64_t floor = 0;
  for (const Header& h : r.headers) {
    // Headers that lie inside the data of a stream already read are just bytes that look like
    // headers.
    if (h.pos < floor) continue;
    if (r.over_budget()) return;
    uint64_t end = 0;
    PdfValuePtr value = r.parse_at(t, h.pos, &end);
    if (!value) continue;
    PdfCursor c{t, end};
    pdfw_skip_space_and_comments(c);
    r.work += c.pos - end;
    PdfObject object;
    object.generation = h.generation;
    if (value->kind == kPdfDict && pdfw_keyword_at(t, c.pos, "stream")) {
      uint64_t data_end = 0;
      if (!read_stream(r, *value, c.pos, object.stream, data_end)) continue;
      object.has_stream = true;
      // Set only once the stream's end is known; a stream that couldn't be read doesn't hide the
      // headers after it.
      floor = data_end;
    } else if (!pdfw_keyword_at(t, c.pos, "endobj")) {
      continue;
    }
    object.value = std::move(value);
    r.file.objects[h.number] = std::move(object);
    r.header_of_object[h.number] = h.pos;
  }
}

void read_trailers(Reader& r) {
  std::string_view t = r.text;
  size_t from = 0;
  for (;;) {
    size_t at = t.find("trailer", from);
    if (at == std::string_view::npos) return;
    from = at + 7;
    if (r.over_budget()) return;
    // The word may also turn up where no dictionary follows; pdfw_read_trailer ignores such
    // results.
    pdfw_read_trailer(r.file, r.parse_at(t, at + 7));
  }
}

bool name_is(const PdfValuePtr& v, std::string_view name) { return v && v->kind == kPdfName && v->text == name; }

// The object stream's data after its filter and predictor; false when it
// can't be decoded here.
bool decode_object_stream(const PdfObject& object, uint64_t& unpacked, std::string& out) {
  const PdfValue& dict = *object.value;
  PdfValuePtr filter = pdfw_dict_get(dict, "/Filter");
  if (!filter) {
    out = object.stream;
    return true;
  }
  if (filter->kind == kPdfArray) {
    // Only a single filter is handled, whether given directly or as an array of one.
    if (filter->items.size() != 1) return false;
    filter = filter->items[0];
  }
  if (!name_is(filter, "/FlateDecode")) return false;
  // What is left of the shared allowance; the min keeps the subtraction from wrapping below zero.
  uint64_t left = kUnpackedLimit - std::min(unpacked, kUnpackedLimit);
  if (!zlib_inflate(object.stream, out, std::min<uint64_t>(kInflateLimit, left))) return false;
  unpacked += out.size();

  PdfValuePtr parms = pdfw_dict_get(dict, "/DecodeParms");
  if (parms && parms->kind == kPdfArray) parms = parms->items.empty() ? nullptr : parms->items[0];
  if (!parms || parms->kind != kPdfDict) return true;
  int32_t predictor = 0;
  if (!pdfw_atom_int(pdfw_dict_get(*parms, "/Predictor"), predictor) || predictor < 10) return true;
  int32_t columns = 0;
  if (!pdfw_atom_int(pdfw_dict_get(*parms, "/Columns"), columns) || columns < 2) columns = 1;
  // Each predicted row is one filter byte followed by its columns. With /Columns 4, ten inflated
  // bytes make two rows of five and decode to eight bytes. An incomplete last row is dropped.
  uint64_t row = uint64_t(columns) + 1;
  uint64_t rows = out.size() / row;
  std::string decoded;
  decoded.reserve(rows * columns);
  // Starts as zeros, so the first row adds nothing. It stays empty when there are no rows, so a
  // huge /Columns over little data allocates nothing.
  std::string previous(rows ? columns : 0, '\0');
  for (uint64_t k = 0; k < rows; k++) {
    const char* in = out.data() + k * row;
    unsigned char kind = in[0];
    // Rows stored as they are (0) and rows relative to the one above (2) are decoded; any other
    // row type fails the stream.
    if (kind != 0 && kind != 2) return false;
    for (int32_t j = 0; j < columns; j++) {
      unsigned char b = in[1 + j];
      // previous still holds the decoded byte above at this point and is overwritten right after.
      // With two columns, rows 2 1 2 and 2 3 0 decode to 1 2 and 4 2, modulo 256.
      if (kind == 2) b = static_cast<unsigned char>(b + static_cast<unsigned char>(previous[j]));
      previous[j] = static_cast<char>(b);
    }
    decoded += previous;
  }
  out = std::move(decoded);
  return true;
}

bool unpack_object_streams(Reader& r, const std::vector<int32_t>& streams,
                           std::map<int32_t, PdfObject>& compressed) {
  uint64_t unpacked = 0;
  for (int32_t number : streams) {
    const PdfObject& object = r.file.objects[number];
    std::string data;
    if (!decode_object_stream(object, unpacked, data)) return false;
    // Unpacked data is new text to parse, so the budget grows with it at the same rate as for the
    // file.
    r.budget += 4 * uint64_t(data.size());
    int32_t n = 0, first = 0;
    if (!pdfw_atom_int(pdfw_dict_get(*object.value, "/N"), n)) n = 0;
    if (!pdfw_atom_int(pdfw_dict_get(*object.value, "/First"), first)) first = 0;
    if (n <= 0) continue;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    PdfCursor c{data, 0};
    // Stops at the end of the data too, so an inflated /N can't keep the loop running.
    for (int32_t k = 0; k < n && !at_end(c); k++) {
      int32_t num = -1, offset = -1;
      uint64_t before = c.pos;
      if (!pdfw_atom_int(pdfw_parse_object(c, 0), num)) num = -1;
      if (!pdfw_atom_int(pdfw_parse_object(c, 0), offset)) offset = -1;
      r.work += c.pos - before;
      // After a malformed pair the index can't be followed any further, but the pairs already read
      // are still used. A number that is merely too large is skipped on its own.
      if (num < 1 || offset < 0) break;
      if (num > kPdfMaxObjectNumber) continue;
      pairs.emplace_back(num, offset);
    }
    for (auto [num, offset] : pairs) {
      // Returns true because the stream could be decoded; the caller checks the budget itself and
      // reports that error.
      if (r.over_budget()) return true;
      // An object with its own header in the file takes precedence over a packed one of the same
      // number.
      if (r.file.objects.count(num)) continue;
      // Offsets count from /First. With /First 10 and the index "11 0 12 5 ", object 11 is parsed
      // at 10 and object 12 at 15. The sum is made in 64 bits so that two large values can't
      // overflow.
      int64_t at = int64_t(first) + offset;
      if (at < 0 || uint64_t(at) >= data.size()) continue;
      PdfValuePtr value = r.parse_at(data, uint64_t(at));
      if (!value) continue;
      // Packed objects have no header and so keep the default generation 0.
      PdfObject o;
      o.value = std::move(value);
      compressed[num] = std::move(o);
    }
  }
  return true;
}

}  // namespace

PdfFile pdfw_read_pdf(std::string_view bytes) {
  Reader r;
  r.text = bytes;
  r.budget = 4 * uint64_t(bytes.size()) + (64u << 10);
  // Has to be filled before read_objects runs; going forwards keeps it ascending for the binary
  // search in next_endstream.
  for (size_t at = bytes.find("endstream"); at != std::string_view::npos; at = bytes.find("endstream", at + 9))
    r.endstreams.push_back(at);

  find_headers(r);
  read_objects(r);
  read_trailers(r);
  if (r.over_budget()) {
    PdfFile failed;
    failed.error = kNotReadable;
    return failed;
  }

  std::vector<int32_t> xrefs, object_streams;
  for (const auto& [number, object] : r.file.objects) {
    if (!object.has_stream) continue;
    PdfValuePtr type = pdfw_dict_get(*object.value, "/Type");
    if (name_is(type, "/XRef")) xrefs.push_back(number);
    if (name_is(type, "/ObjStm")) object_streams.push_back(number);
  }
  // The map yields them by object number, but the trailer needs file order so that the last one in
  // the file wins. Being merged after read_trailers, they also override the plain trailer
  // dictionaries.
  std::sort(xrefs.begin(), xrefs.end(),
            [&](int32_t a, int32_t b) { return r.header_of_object[a] < r.header_of_object[b]; });
  for (int32_t number : xrefs) pdfw_read_trailer(r.file, r.file.objects[number].value);

  // Kept apart until all streams are unpacked, so that the test for an existing object sees only
  // those with headers. Among object streams, the one with the highest number wins.
  std::map<int32_t, PdfObject> compressed;
  if (!unpack_object_streams(r, object_streams, compressed)) {
    PdfFile failed;
    failed.error = kCantUnpack;
    return failed;
  }
  if (r.over_budget()) {
    PdfFile failed;
    failed.error = kNotReadable;
    return failed;
  }
  // Their contents are now merged into the trailer and the object table, and the positions they
  // describe apply only to the file as it was read.
  for (int32_t number : xrefs) r.file.objects.erase(number);
  for (int32_t number : object_streams) r.file.objects.erase(number);
  for (auto& [number, object] : compressed) r.file.objects[number] = std::move(object);

  // Without /Root there is no way into the document, however many objects were found.
  if (!r.file.trailer || !pdfw_dict_get(*r.file.trailer, "/Root")) {
    PdfFile failed;
    failed.error = kNotReadable;
    return failed;
  }
  // The move is needed: file is a member of a local, so a plain return would copy the whole table.
  return std::move(r.file);
}
