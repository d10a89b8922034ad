// The program's own PDF object reader: a whole file in memory becomes a table of numbered objects and a small
// trailer, found by scanning for object headers (no cross-reference table is followed). Pure functions of their
// inputs; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum PdfValueKind : int32_t {
  kPdfNull = 0,
  kPdfAtom = 1,
  kPdfName = 2,
  kPdfString = 3,
  kPdfArray = 4,
  kPdfDict = 5,
  kPdfRef = 6,
};

struct PdfValue;
using PdfValuePtr = std::shared_ptr<PdfValue>;

// One parsed value. text: an atom's token as it stood, a name with its "/",
// a string's decoded bytes. Dictionary keys keep their "/"; duplicates are
// kept and a lookup takes the first.
struct PdfValue {
  PdfValueKind kind = kPdfNull;
  std::string text;
  std::vector<PdfValuePtr> items;
  std::vector<std::pair<std::string, PdfValuePtr>> entries;
  int32_t ref_num = 0;
  int32_t ref_gen = 0;
};

struct PdfObject {
  PdfValuePtr value;
  bool has_stream = false;
  std::string stream;  // raw, still encoded
  int32_t generation = 0;
};

// error is empty when the file was read; otherwise the rest isn't to be used.
// trailer holds at most /Root, /Info, /ID and /Encrypt.
struct PdfFile {
  std::map<int32_t, PdfObject> objects;
  PdfValuePtr trailer;
  std::string error;
};

// A read position in a text the cursor doesn't own.
struct PdfCursor {
  std::string_view text;
  uint64_t pos = 0;
};

// Object numbers are held to this bound wherever they are read.
constexpr int32_t kPdfMaxObjectNumber = 8000000;
// The deepest value parsed (the outermost has depth 0).
constexpr int32_t kPdfMaxDepth = 200;

PdfFile pdfw_read_pdf(std::string_view bytes);
// No value (an empty pointer) when the parse fails; callers pass depth 0.
PdfValuePtr pdfw_parse_object(PdfCursor& cursor, int32_t depth);
void pdfw_skip_space_and_comments(PdfCursor& cursor);
std::string_view pdfw_read_token(PdfCursor& cursor);
bool pdfw_is_white(unsigned char c);
bool pdfw_is_delimiter(unsigned char c);
bool pdfw_is_digits(std::string_view text);
bool pdfw_keyword_at(std::string_view text, uint64_t pos, std::string_view keyword);
void pdfw_read_trailer(PdfFile& file, const PdfValuePtr& value);
void pdfw_dict_set(PdfValue& dict, std::string_view key, PdfValuePtr value);
// The first entry with that key, or an empty pointer.
PdfValuePtr pdfw_dict_get(const PdfValue& dict, std::string_view key);
// True with the number when an atom holds a decimal integer (saturated to
// 32 bits).
bool pdfw_atom_int(const PdfValuePtr& value, int32_t& out);
