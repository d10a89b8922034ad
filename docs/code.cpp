/*
 * Marks the tokens of a source line, lists a source text's definitions as an outline, and fills a
 * Document with pages of code. A static table describes the languages; lang_tables turns it once
 * into lookup tables that find_lang hands out as pointers. code_tokenize_line carries its state
 * from line to line in one bool, so lines must be fed in order, starting from false. The outline
 * runs the same tokenizer just to learn which lines begin inside a block, then asks
 * definition_title about the rest. code_read normalizes the bytes first, then cuts the pages and
 * builds the outline from one shared list of lines.
 */
#include "docs/code.h"

#include <algorithm>

#include "core/files.h"
#include "core/text.h"

namespace {

// What the tokenizer and the outline know of a language. Keywords and
// definition words are blank-separated lists.
struct Lang {
  // Matched exactly, letter case included, by find_lang. Three values steer code elsewhere as
  // well: "css" turns on dashes in lang_tables, and "sql" and "r" take branches of their own in
  // definition_title. Renaming a language means changing those tests and kExtensionLanguages too.
  const char* name = "";
  const char* line_comment = "";  // up to two markers, blank-separated
  // Set together with block_close: a search for an empty closing marker would succeed at once and
  // end the block where it began.
  const char* block_open = "";    // "" for none
  const char* block_close = "";
  // The order is free, since lang_tables sorts the words. With nocase they must be written in
  // lower case, because is_keyword lowers the word from the source and not the list.
  const char* keywords = "";
  const char* defs = "";  // words that start a definition: "class def"
  // Counts as a block by itself: Python leaves block_open empty, and code_tokenize_line still
  // carries the state to the next line, with kind 's' instead of 'c'.
  bool triple = false;         // Python's triple-quoted strings, carried like a block
  bool backtick = false;       // `…` strings
  bool hash_after_blank = false;  // "#" is a comment only at the start or after a blank
  bool directive = false;      // "#word" first on the line is 'p'
  bool at_names = false;       // "@name" is 'p'
  bool rust = false;           // '…' only for a char literal; "#[…]" is 'p'
  bool nocase = false;         // keywords in any letter case
  bool xml = false;            // tag names 'k', strings only inside tags
  // Also makes definition_title pass over one-line declarations that end in ";" without a "{".
  bool cfunc = false;          // "type name(…) {" functions
  int bare_func = 0;           // "name(…) {": 1 indented only (methods), 2 anywhere
};

// Shared by the "c" and "objc" entries, so a word added here is marked in both.
constexpr const char* kCKeywords =
    "auto break case char const continue default do double else enum extern float for goto if inline int long "
    "register restrict return short signed sizeof static struct switch typedef union unsigned void volatile while "
    "bool true false NULL";
constexpr const char* kCppKeywords =
    "alignas alignof auto bool break case catch char char8_t char16_t char32_t class concept const consteval "
    "constexpr constinit const_cast continue co_await co_return co_yield decltype default delete do double "
    "dynamic_cast else enum explicit export extern false final float for friend goto if inline int long mutable "
    "namespace new noexcept nullptr operator override private protected public register reinterpret_cast requires "
    "return short signed sizeof static static_assert static_cast struct switch template this thread_local throw "
    "true try typedef typeid typename union unsigned using virtual void volatile wchar_t while";

// Fields not named in an entry keep the defaults of Lang. The lookup tables keep pointers into
// this array and views of its strings, which stay valid because both have static storage.
const Lang kLangs[] = {
    {.name = "c", .line_comment = "//", .block_open = "/*", .block_close = "*/",
     .keywords = kCKeywords,
     .defs = "struct enum union", .directive = true, .cfunc = true},
    {.name = "cpp", .line_comment = "//", .block_open = "/*", .block_close = "*/",
     .keywords = kCppKeywords,
     .defs = "class struct namespace enum union", .directive = true, .cfunc = true},
    {.name = "objc", .line_comment = "//", .block_open = "/*", .block_close = "*/",
     .keywords = kCKeywords,
     .defs = "struct enum union", .directive = true, .at_names = true, .cfunc = true},
    {.name = "csharp", .line_comment = "//", .block_open = "/*", .block_close = "*/",
     .keywords =
         "abstract as async await base bool break byte case catch char checked class const continue decimal default "
         "delegate do double else enum event explicit extern false finally fixed float for foreach get goto if "
         "implicit in int interface internal is lock long namespace new null object operator out override params "
         "private protected public readonly record ref return sbyte sealed set short sizeof static string struct "
         "switch this throw true try typeof uint ulong unchecked unsafe ushort using var virtual void volatile "
         "while yield",
     .defs = "class struct interface enum namespace record", .directive = true, .cfunc = true},
    {.name = "java", .line_comment = "//", .block_open = "/*", .block_close = "*/",
     .keywords =
         "abstract assert boolean break byte case catch char class const continue default do double else enum extends "
         "final finally float for goto if implements import instanceof int interface long native new null package "
         "private protected public record return short static strictfp super switch synchronized this throw throws "
         "transient true false try var void volatile while yield",
     .defs = "class interface enum record", .at_names = true, .cfunc = true},
    {.name = "javascript", .line_comment = "//", .block_open = "/*", .block_close = "*/",
     .keywords =
         "async await break case catch class const continue debugger default delete do else export extends false "
         "finally for from function if import in instanceof let new null of return static super switch this throw true "
         "try typeof undefined var void while with yield",
     .defs = "class function", .backtick = true, .at_names = true, .bare_func = 1},
    {.name = "typescript", .line_comment = "//", .block_open = "/*", .block_close = "*/",
     .keywords =
         "abstract any as async await boolean break case catch class const constructor continue declare default delete "
         "do else enum export extends false finally for from function if implements import in instanceof interface "
         "keyof let namespace never new null number of private protected public readonly return static string super "
         "switch this throw true try type typeof undefined unknown var void while yield",
     .defs = "class function interface enum namespace type", .backtick = true, .at_names = true, .bare_func = 1},
    {.name = "python", .line_comment = "#",
     .keywords =
         "False None True and as assert async await break class continue def del elif else except finally for from "
         "global if import in is lambda nonlocal not or pass raise return try while with yield match case self",
     .defs = "def class", .triple = true, .at_names = true},
    {.name = "ruby", .line_comment = "#",
     .keywords =
         "BEGIN END alias and begin break case class def defined? do else elsif end ensure false for if in module next "
         "nil not or redo rescue retry return self super then true undef unless until when while yield require",
     .defs = "def class module"},
    {.name = "go", .line_comment = "//", .block_open = "/*", .block_close = "*/",
     .keywords =
         "break case chan const continue default defer else fallthrough for func go goto if import interface map "
         "package range return select struct switch type var true false nil iota",
     .defs = "func type", .backtick = true},
    {.name = "rust", .line_comment = "//", .block_open = "/*", .block_close = "*/",
     .keywords =
         "as async await break const continue crate dyn else enum extern false fn for if impl in let loop match mod "
         "move mut pub ref return self Self static struct super trait true type unsafe use where while",
     .defs = "fn struct enum trait impl mod", .rust = true},
    {.name = "php", .line_comment = "// #", .block_open = "/*", .block_close = "*/",
     .keywords =
         "abstract and array as break callable case catch class clone const continue declare default do echo else "
         "elseif empty enum extends false final finally fn for foreach function global if implements include "
         "instanceof interface isset list match namespace new null or print private protected public readonly require "
         "return static switch throw trait true try unset use var while yield",
     .defs = "function class interface trait enum", .nocase = true},
    {.name = "swift", .line_comment = "//", .block_open = "/*", .block_close = "*/",
     .keywords =
         "as associatedtype break case catch class continue default defer deinit do else enum extension fallthrough "
         "false fileprivate for func guard if import in init inout internal is let nil open operator private protocol "
         "public repeat rethrows return self Self static struct subscript super switch throw throws true try typealias "
         "var where while",
     .defs = "func class struct enum protocol extension", .at_names = true},
    {.name = "kotlin", .line_comment = "//", .block_open = "/*", .block_close = "*/",
     .keywords =
         "abstract as break by catch class companion const continue data do else enum false final finally for fun if "
         "import in interface internal is lateinit null object open override package private protected public return "
         "sealed super suspend this throw true try typealias val var when while",
     .defs = "fun class interface object", .at_names = true},
    {.name = "scala", .line_comment = "//", .block_open = "/*", .block_close = "*/",
     .keywords =
         "abstract case catch class def do else extends false final finally for forSome given if implicit import lazy "
         "match new null object override package private protected return sealed super this throw trait true try type "
         "val var while with yield",
     .defs = "def class object trait", .at_names = true},
    {.name = "sql", .line_comment = "--", .block_open = "/*", .block_close = "*/",
     .keywords =
         "add all alter and as asc begin between by case check column commit constraint create database default "
         "delete desc distinct drop else end exists foreign from function group having if in index inner insert into "
         "is join key left like limit not null on or order outer primary procedure references replace returns right "
         "rollback select set table then trigger union unique update values view when where with",
     .nocase = true},
    {.name = "shell", .line_comment = "#",
     .keywords =
         "case do done elif else esac exit export fi for function if in local readonly return select then until while",
     .defs = "function", .backtick = true, .hash_after_blank = true, .bare_func = 2},
    {.name = "powershell", .line_comment = "#", .block_open = "<#", .block_close = "#>",
     .keywords =
         "begin break catch class continue data do dynamicparam else elseif end enum exit filter finally for foreach "
         "function if in param process return switch throw trap try until while",
     .defs = "function filter class enum", .hash_after_blank = true, .nocase = true},
    {.name = "lua", .line_comment = "--", .block_open = "--[[", .block_close = "]]",
     .keywords =
         "and break do else elseif end false for function goto if in local nil not or repeat return then true until "
         "while",
     .defs = "function"},
    {.name = "r", .line_comment = "#",
     .keywords = "if else repeat while function for in next break TRUE FALSE NULL Inf NaN NA return"},
    {.name = "json",
     .keywords = "true false null"},
    {.name = "yaml", .line_comment = "#",
     .keywords = "true false null yes no on off",
     .hash_after_blank = true},
    {.name = "toml", .line_comment = "#",
     .keywords = "true false"},
    {.name = "ini", .line_comment = "; #",
     .keywords = "true false yes no on off",
     .hash_after_blank = true},
    {.name = "xml", .block_open = "<!--", .block_close = "-->",
     .xml = true},
    {.name = "css", .block_open = "/*", .block_close = "*/",
     .keywords = "important inherit initial none auto",
     .at_names = true},
};

struct Extension {
  const char* ext;
  const char* language;
};

// Extensions are written in lower case with their dot, to equal what file_extension_lower is
// compared as; the second column must be a name from kLangs. A ".h" file is read as C++, so a C
// header gets the C++ keywords.
constexpr Extension kExtensionLanguages[] = {
    {".c", "c"},           {".h", "cpp"},         {".cc", "cpp"},        {".cpp", "cpp"},     {".cxx", "cpp"},
    {".hpp", "cpp"},       {".hh", "cpp"},        {".hxx", "cpp"},       {".m", "objc"},      {".cs", "csharp"},
    {".java", "java"},     {".js", "javascript"}, {".mjs", "javascript"}, {".cjs", "javascript"},
    {".jsx", "javascript"}, {".ts", "typescript"}, {".tsx", "typescript"}, {".py", "python"}, {".rb", "ruby"},
    {".go", "go"},         {".rs", "rust"},       {".php", "php"},       {".swift", "swift"}, {".kt", "kotlin"},
    {".kts", "kotlin"},    {".scala", "scala"},   {".sql", "sql"},       {".sh", "shell"},    {".bash", "shell"},
    {".ps1", "powershell"}, {".lua", "lua"},      {".r", "r"},           {".json", "json"},   {".yaml", "yaml"},
    {".yml", "yaml"},      {".toml", "toml"},     {".ini", "ini"},       {".xml", "xml"},     {".css", "css"},
};

// The views point into `list`, which must outlive them; the callers here pass string literals.
std::vector<std::string_view> split_words(const char* list) {
  std::vector<std::string_view> out;
  std::string_view s(list);
  size_t at = 0;
  while (at < s.size()) {
    // The last word has no blank after it, so npos is clamped to the length: in "def class" the
    // finds give 3 and then npos, which becomes 9.
    const size_t end = std::min(s.find(' ', at), s.size());
    // Doubled blanks give an empty word, which is dropped. Later code reads the first byte of each
    // word without a length test and relies on this.
    if (end > at) out.push_back(s.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// A language with its lists split once: keywords sorted for lookup, with the
// range of those that start with each byte.
struct LangTable {
  const Lang* lang = nullptr;
  std::vector<std::string_view> keywords;
  std::vector<std::string_view> line_comments;
  std::vector<std::string_view> defs;
  // 257 entries, so that first[b + 1] exists for byte 255 as well.
  uint16_t first[257] = {};  // keywords starting with byte b: [first[b], first[b + 1])
  std::string_view open, close;  // the block comment's markers
  bool dashes = false;           // "-" inside words (CSS properties)
};

// Built on the first call and never changed afterwards, so pointers to its elements stay valid;
// the initialization of a local static is also thread-safe.
const std::vector<LangTable>& lang_tables() {
  static const std::vector<LangTable> tables = [] {
    std::vector<LangTable> out;
    for (const Lang& l : kLangs) {
      LangTable t;
      t.lang = &l;
      t.keywords = split_words(l.keywords);
      t.line_comments = split_words(l.line_comment);
      t.defs = split_words(l.defs);
      t.open = l.block_open;
      t.close = l.block_close;
      t.dashes = std::string_view(l.name) == "css";
      // Both the ranges in `first` and the binary search in is_keyword need this byte order, in
      // which upper case comes before lower case.
      std::sort(t.keywords.begin(), t.keywords.end());
      size_t k = 0;
      // k only moves forward, so one pass fills all ranges. For JSON the sorted words are false,
      // null, true: first['n'] is 1 and first['o'] is 2, which leaves just "null" for 'n', while a
      // byte that starts no keyword gets two equal bounds. At b = 256 k reaches the end of the
      // list.
      for (int b = 0; b <= 256; ++b) {
        while (k < t.keywords.size() && static_cast<unsigned char>(t.keywords[k][0]) < b) ++k;
        t.first[b] = static_cast<uint16_t>(k);
      }
      out.push_back(std::move(t));
    }
    return out;
  }();
  return tables;
}

// Null for a name that isn't in the table. The tokenizer then still marks strings and numbers, and
// the outline stays empty.
const LangTable* find_lang(std::string_view name) {
  for (const LangTable& t : lang_tables()) {
    if (name == t.lang->name) return &t;
  }
  return nullptr;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Bytes from 0x80 up are parts of UTF-8 characters; taking them as letters keeps a non-ASCII name
// in one piece. With "$" as a letter, a variable such as "$class" is one word and doesn't match
// the keyword "class".
bool is_word_start(unsigned char c) { return is_alpha(c) || c == '_' || c == '$' || c >= 0x80; }
bool is_word_byte(unsigned char c) { return is_word_start(c) || is_digit(c); }
bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

// Gives 0 past the end, which none of the tests above accepts. Callers can therefore look several
// bytes ahead, and loops built on those tests stop at the end of the line without a bounds check.
unsigned char at(std::string_view s, size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; }

// Returns i itself when no word byte stands there, which callers use as the sign of an empty word.
size_t word_end(std::string_view s, size_t i, bool dashes) {
  while (i < s.size() && (is_word_byte(at(s, i)) || (dashes && s[i] == '-'))) ++i;
  return i;
}

bool is_keyword(const LangTable& t, std::string_view word) {
  char low[32];
  // Keeps the copy below within `low`. A keyword longer than 32 bytes would never be found, so the
  // limit must grow with the lists.
  if (word.empty() || word.size() > sizeof low) return false;
  if (t.lang->nocase) {
    for (size_t k = 0; k < word.size(); ++k) {
      const char c = word[k];
      low[k] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    word = std::string_view(low, word.size());
  }
  // Unsigned, since a plain char may be negative for a UTF-8 byte and would index before the
  // table.
  const unsigned char b = static_cast<unsigned char>(word[0]);
  const auto from = t.keywords.begin() + t.first[b];
  const auto to = t.keywords.begin() + t.first[b + 1];
  // An empty range answers without a search; otherwise only the keywords with the same first byte
  // are compared.
  return from != to && std::binary_search(from, to, word);
}

// After the closing quote, or the line's end when it isn't closed.
size_t string_end(std::string_view s, size_t i, char quote) {
  size_t j = i + 1;
  while (j < s.size()) {
    if (s[j] == '\\') {
      // Steps over the escaped byte, so an escaped quote doesn't close the string. After a
      // backslash at the very end j passes the length, and the return below still gives s.size().
      j += 2;
      continue;
    }
    if (s[j] == quote) return j + 1;
    ++j;
  }
  return s.size();
}

// After a number: hex, binary and octal with a prefix, decimals with a
// fraction and an exponent, and any suffix letters ("ul", "f", "i32", "px").
size_t number_end(std::string_view s, size_t i) {
  size_t j = i;
  // Setting bit 0x20 turns an upper-case letter into its lower-case form, so "0X" and "0x" are one
  // case.
  const unsigned char p = at(s, i + 1) | 0x20;
  if (at(s, i) == '0' && (p == 'x' || p == 'b' || p == 'o')) {
    // Only the prefix is skipped here; the last loop takes the digits, because hex letters are
    // word bytes too. "0xFFul" ends at 6.
    j += 2;
  } else {
    while (is_digit(at(s, j)) || at(s, j) == '_') ++j;
    // A digit must follow the point, so "1..5" stops after the 1 and "x = 3." leaves the point
    // out. For ".5" the digit loop above takes nothing and the number starts with its fraction.
    if (at(s, j) == '.' && is_digit(at(s, j + 1))) {
      ++j;
      while (is_digit(at(s, j)) || at(s, j) == '_') ++j;
    }
    // The exponent counts only when a digit follows, with or without a sign: in "1e-5" j moves to
    // the 5. In "12em" no digit follows the "e", so j stays and the suffix loop takes "em".
    if ((at(s, j) | 0x20) == 'e') {
      const size_t d = (at(s, j + 1) == '+' || at(s, j + 1) == '-') ? j + 2 : j + 1;
      if (is_digit(at(s, d))) j = d;
    }
  }
  while (is_word_byte(at(s, j))) ++j;
  return j;
}

// Where a block carried into this line ends (after its closing marker), or
// npos. Python closes at the next triple quote of either kind.
size_t block_close(std::string_view s, size_t from, const LangTable& t) {
  if (t.lang->triple) {
    // A triple quote needs three bytes, hence the bound. A backslash skips the byte after it, so
    // an escaped quote can't be the first of the three.
    for (size_t j = from; j + 2 < s.size(); ++j) {
      if (s[j] == '\\') {
        ++j;
      } else if ((s[j] == '"' || s[j] == '\'') && s[j + 1] == s[j] && s[j + 2] == s[j]) {
        return j + 3;
      }
    }
    return std::string_view::npos;
  }
  // The position after the marker is returned so that the closing bytes belong to the block's
  // token.
  const size_t f = s.find(t.close, from);
  return f == std::string_view::npos ? f : f + t.close.size();
}

bool starts_line_comment(const LangTable& t, std::string_view s, size_t i) {
  for (const std::string_view m : t.line_comments) {
    // The one-byte test comes first to spare most positions the comparison of the whole marker.
    if (s[i] != m[0] || s.substr(i, m.size()) != m) continue;
    // In these languages a "#" inside a word is plain text, as in the shell's "$#" or a YAML value
    // "a#b". Other markers aren't affected: ";" in an INI file starts a comment anywhere.
    if (m == "#" && t.lang->hash_after_blank && i > 0 && !is_blank(at(s, i - 1))) continue;
    return true;
  }
  return false;
}

}  // namespace

// Tokens come out in rising order without overlap, as byte offsets and lengths; blanks,
// punctuation and words that aren't keywords get none. The kinds are 'c' comment, 's' string, 'k'
// keyword or tag name, 'n' number and 'p' directive, attribute or annotation. `in_block_comment`
// says on entry whether the line starts inside a block and on return whether the next one does.
std::vector<CodeToken> code_tokenize_line(std::string_view line, std::string_view language, bool& in_block_comment) {
  std::vector<CodeToken> out;
  out.reserve(8);
  const LangTable* t = find_lang(language);
  const Lang* l = t ? t->lang : nullptr;
  const bool has_block = l && (l->triple || !t->open.empty());
  const size_t n = line.size();
  // An empty span is dropped here, so the callers needn't test for one, such as a "<" with no tag
  // name after it.
  const auto add = [&](size_t s, size_t e, char kind) {
    if (e > s) out.push_back({static_cast<int32_t>(s), static_cast<int32_t>(e - s), kind});
  };
  size_t i = 0;
  if (in_block_comment) {
    // A state left over from another language can't be closed in one without blocks, so it is
    // cleared and the line is read as usual.
    if (!has_block) {
      in_block_comment = false;
    } else {
      const char kind = l->triple ? 's' : 'c';
      const size_t e = block_close(line, 0, *t);
      if (e == std::string_view::npos) {
        add(0, n, kind);
        return out;
      }
      add(0, e, kind);
      // Scanning goes on after the closing marker, so code that follows a comment on the same line
      // is still marked.
      i = e;
      in_block_comment = false;
    }
  }
  const bool css = t && t->dashes;
  bool in_tag = false;
  while (i < n) {
    const unsigned char c = at(line, i);
    if (is_blank(c)) {
      ++i;
      continue;
    }
    // Blocks are tried before line comments and strings because their markers can begin alike.
    // Lua's "--[[" would otherwise be taken as a "--" comment to the line's end, and Python's
    // triple quote as an empty string followed by an open one.
    if (has_block) {
      const std::string_view open = t->open;
      const bool triple = l->triple && (c == '"' || c == '\'') && at(line, i + 1) == c && at(line, i + 2) == c;
      const bool opens =
          !open.empty() && c == static_cast<unsigned char>(open[0]) && line.substr(i, open.size()) == open;
      if (triple || opens) {
        const size_t from = i + (triple ? 3 : open.size());
        const size_t e = block_close(line, from, *t);
        const char kind = triple ? 's' : 'c';
        if (e == std::string_view::npos) {
          add(i, n, kind);
          in_block_comment = true;
          return out;
        }
        add(i, e, kind);
        i = e;
        continue;
      }
    }
    // Comes before the string and number tests, so quotes and digits within a comment get no
    // tokens of their own.
    if (t && starts_line_comment(*t, line, i)) {
      add(i, n, 'c');
      return out;
    }
    if (l && l->xml) {
      if (c == '<') {
        in_tag = true;
        // The marks before the name are left out of the token: "</div>" gives a 'k' token of three
        // bytes at offset 2, and "<?xml" one at offset 2 as well.
        size_t s = i + 1;
        while (s < n && (line[s] == '/' || line[s] == '?' || line[s] == '!')) ++s;
        size_t e = s;
        while (e < n && (is_word_byte(at(line, e)) || line[e] == '-' || line[e] == ':' || line[e] == '.')) ++e;
        add(s, e, 'k');
        i = std::max(e, i + 1);
        continue;
      }
      // The ">" itself falls into the skip below. Text between tags is passed over byte by byte,
      // so an apostrophe in prose doesn't open a string.
      if (c == '>') in_tag = false;
      if (!in_tag) {
        ++i;
        continue;
      }
    }
    // Rust's single quote is left to the next branch, since a lifetime such as 'a has no closing
    // quote and would swallow the rest of the line.
    if (c == '"' || (c == '\'' && !(l && l->rust)) || (c == '`' && l && l->backtick)) {
      const size_t e = string_end(line, i, static_cast<char>(c));
      add(i, e, 's');
      i = e;
      continue;
    }
    if (c == '\'') {  // Rust: a char literal, else a lifetime
      uint32_t cp = 0;
      // The length in bytes of the character after the quote, at least 1. With 'a' at offset 0, k
      // is 1, the closing quote is found at 2 and the token is 3 bytes long; a two-byte character
      // has its closing quote at 3.
      const size_t k = i + 1 < n ? std::max<size_t>(utf8_decode_at(line, i + 1, cp), 1) : 1;
      // An escape can be several characters long, so the closing quote is searched for rather than
      // expected at a fixed place.
      if (at(line, i + 1) == '\\') {
        const size_t e = string_end(line, i, '\'');
        add(i, e, 's');
        i = e;
      } else if (at(line, i + 1 + k) == '\'') {
        add(i, i + 2 + k, 's');
        i += 2 + k;
      } else {
        // A lifetime is stepped over without a token. Taking its whole name here keeps 'static
        // from being marked as the keyword "static".
        i = word_end(line, i + 1, false);
      }
      continue;
    }
    // A point counts as the start of a number only before a digit, which leaves member access such
    // as "a.b" alone.
    if (is_digit(c) || (c == '.' && is_digit(at(line, i + 1)))) {
      const size_t e = number_end(line, i);
      add(i, e, 'n');
      i = e;
      continue;
    }
    if (is_word_start(c)) {
      // The word is taken whole even if it is no keyword, so the "int" in "print" isn't marked and
      // the 2 in "x2" isn't read as a number.
      const size_t e = word_end(line, i, css);
      if (t && is_keyword(*t, line.substr(i, e - i))) add(i, e, 'k');
      i = e;
      continue;
    }
    // The find tells whether "#" is the first byte that isn't blank, so a "#" in the middle of a
    // macro body isn't taken for a directive.
    if (l && c == '#' && ((l->directive && line.find_first_not_of(" \t") == i) ||
                          (l->rust && (at(line, i + 1) == '[' || at(line, i + 1) == '!')))) {
      size_t e = i + 1;
      if (l->rust) {
        // A Rust attribute runs to the first "]", or to the end of the line when it is continued
        // below.
        const size_t close = line.find(']', i);
        e = close == std::string_view::npos ? n : close + 1;
      } else {
        while (is_blank(at(line, e))) ++e;
        // Blanks may stand between "#" and the word, so "#  define" is one token. What follows the
        // word is scanned as ordinary code.
        e = word_end(line, e, false);
      }
      add(i, e, 'p');
      i = e;
      continue;
    }
    if (l && l->at_names && c == '@' && is_word_start(at(line, i + 1))) {
      // Dotted names stay together, so "@app.route" is one token; with CSS the dashes of
      // "@font-face" are included.
      size_t e = word_end(line, i + 1, css);
      while (at(line, e) == '.' && is_word_start(at(line, e + 1))) e = word_end(line, e + 1, false);
      add(i, e, 'p');
      i = e;
      continue;
    }
    ++i;
  }
  return out;
}

// An extension that isn't listed gives an empty string. The letter case of the path's extension
// doesn't matter.
std::string code_language_from_extension(std::string_view path) {
  const std::string ext = file_extension_lower(path);
  for (const Extension& e : kExtensionLanguages) {
    if (ext == e.ext) return e.language;
  }
  return std::string();
}

namespace {

// Words skipped before a definition word or a function's type.
constexpr const char* kModifiers =
    "abstract async const constexpr default export extern fileprivate final inline internal local mutating open "
    "override partial private protected pub public readonly sealed static suspend typedef unsafe virtual";
// First words of lines that look like calls with a block but aren't functions.
constexpr const char* kNotFunctions =
    "await case catch co_await co_return decltype delete do else for foreach goto if lock new return sizeof "
    "static_assert switch throw using while with yield";

// For the lists searched with binary_search, so the words in the source text needn't be kept in
// order.
std::vector<std::string_view> sorted_words(const char* list) {
  std::vector<std::string_view> v = split_words(list);
  std::sort(v.begin(), v.end());
  return v;
}

// Letter case counts. "template" isn't in the list because definition_title has to skip its angle
// brackets as well.
bool is_modifier(std::string_view w) {
  static const std::vector<std::string_view> words = sorted_words(kModifiers);
  return std::binary_search(words.begin(), words.end(), w);
}

bool is_not_function(std::string_view w) {
  static const std::vector<std::string_view> words = sorted_words(kNotFunctions);
  return std::binary_search(words.begin(), words.end(), w);
}

size_t skip_blanks(std::string_view s, size_t i) {
  while (is_blank(at(s, i))) ++i;
  return i;
}

// After a bracketed run starting at s[i] ("(crate)", "<T, U>"), or i when
// s[i] isn't `open` or the run isn't closed on the line.
size_t skip_bracket(std::string_view s, size_t i, char open, char close) {
  // Returning i in both failing cases lets callers chain this without a test: where there is no
  // bracket nothing is skipped.
  if (at(s, i) != static_cast<unsigned char>(open)) return i;
  int depth = 0;
  for (size_t j = i; j < s.size(); ++j) {
    // Depth is counted so that nested brackets stay inside: in "<A<B>, C> x" the first ">" brings
    // it from 2 to 1 and the second one ends the run at 9.
    if (s[j] == open) ++depth;
    if (s[j] == close && --depth == 0) return j + 1;
  }
  return i;
}

// A definition's name: words joined by ".", ":" or "::", with Ruby's
// trailing "?" or "!".
size_t name_end(std::string_view s, size_t i) {
  size_t j = i;
  // A separator is accepted only before the start of another word. "Foo::bar", Lua's "obj:method"
  // and "a.b" are taken whole, while Python's "class Foo:" gives "Foo" and leaves the colon.
  while (is_word_byte(at(s, j)) || at(s, j) == '~') {
    j = word_end(s, j + (at(s, j) == '~'), false);
    if (at(s, j) == '.' && is_word_start(at(s, j + 1))) {
      ++j;
    } else if (at(s, j) == ':' && at(s, j + 1) == ':' && is_word_start(at(s, j + 2))) {
      j += 2;
    } else if (at(s, j) == ':' && is_word_start(at(s, j + 1))) {
      ++j;
    } else {
      break;
    }
  }
  // Only after at least one word, so a lone "!" doesn't become a name.
  if (j > i && (at(s, j) == '?' || at(s, j) == '!')) ++j;
  return j;
}

// Whether a '{' comes before a ';' from `from` on, over this line and a few
// after it: a body, not a declaration or a call.
bool body_follows(const std::vector<std::string_view>& lines, size_t line, size_t from) {
  // Looks at eight lines at most, the first of them from `from` on. This finds the brace of a
  // parameter list broken over several lines, and stops a line that has neither mark from scanning
  // the whole text.
  for (size_t k = line; k < lines.size() && k < line + 8; ++k) {
    const std::string_view s = lines[k];
    for (size_t j = k == line ? from : 0; j < s.size(); ++j) {
      if (s[j] == '{') return true;
      if (s[j] == ';') return false;
    }
  }
  return false;
}

// "name(…) {" or "type name(…) {" at `i`: the title "name()", or "".
std::string function_title(const LangTable& t, const std::vector<std::string_view>& lines, size_t line,
                           size_t i, bool indented) {
  // Works backwards from the first "(": the word before it is the name, and what stands between
  // `i` and the name is the type. For "unsigned int add(int a) {" the name is "add" and the type
  // "unsigned int ".
  const std::string_view s = lines[line];
  const size_t paren = s.find('(', i);
  if (paren == std::string_view::npos) return std::string();
  size_t name_to = paren;
  while (name_to > i && is_blank(at(s, name_to - 1))) --name_to;
  size_t name_from = name_to;
  // ":" and "~" belong to the name, so "void Foo::run() {" is listed as "Foo::run()".
  while (name_from > i && (is_word_byte(at(s, name_from - 1)) || s[name_from - 1] == ':' || s[name_from - 1] == '~'))
    --name_from;
  if (name_from == name_to || is_digit(at(s, name_from))) return std::string();
  const std::string_view name = s.substr(name_from, name_to - name_from);
  const std::string_view type = s.substr(i, name_from - i);
  const std::string_view first = s.substr(i, word_end(s, i, false) - i);
  // Turns away statements: "return f(x);" and "else if (a) {" by their first word, and a keyword
  // directly before the parenthesis by the second test.
  if (is_not_function(first) || is_keyword(t, name)) return std::string();
  // An operator, a point or a quote before the name means an expression, as in "int x = f(3);",
  // where the "=" ends the attempt.
  for (const char c : type) {  // words, pointers, references and template arguments only
    const bool punct = std::string_view(" \t*&<>,:[]").find(c) != std::string_view::npos;
    if (!is_word_byte(static_cast<unsigned char>(c)) && !punct)
      return std::string();
  }
  const bool typed = type.find_first_not_of(" \t") != std::string_view::npos;
  if (typed && t.lang->cfunc) {
    if (!body_follows(lines, line, paren)) return std::string();
  } else if (!typed && (t.lang->bare_func == 2 || (t.lang->bare_func == 1 && indented))) {
    // The line ends in the body's brace right after the parameters (a
    // TypeScript return type may come between); a shell function may put it
    // on the next line.
    const size_t close = s.rfind(')');
    if (close == std::string_view::npos) return std::string();
    // What follows the last ")" decides. "add(a: number): number {" leaves ": number {" and
    // passes; "run(() => {" leaves "=> {", a call with a callback, and is refused.
    const std::string rest = text_trim(s.substr(close + 1));
    const bool brace = !rest.empty() && rest.back() == '{' && (rest.size() == 1 || rest[0] == ':');
    // A shell function may be just "main()" on its line. The comparison with "()" demands empty
    // parentheses with nothing after them.
    if (!brace && !(t.lang->bare_func == 2 && rest.empty() && s.substr(paren) == "()")) return std::string();
  } else {
    return std::string();
  }
  return std::string(name) + "()";
}

// The outline entry of one line, or an empty title.
std::string definition_title(const LangTable& t, const std::vector<std::string_view>& lines, size_t line,
                             size_t i, bool indented) {
  // `i` is the first byte of the line that isn't blank. Modifiers are stripped first, then SQL and
  // R take their own paths, then the language's definition words are tried, and last functions
  // that are recognized by their shape alone.
  const std::string_view s = lines[line];
  const std::string_view lang = t.lang->name;
  // Modifiers: "pub(crate)", "extern \"C\"", "template<…>" go with their word.
  while (true) {
    // Each round moves i past one modifier with its brackets or string, so "export default class
    // Foo" reaches "class". A "template<...>" alone on its line leaves an empty word and gives no
    // title; the class on the next line gets its own.
    const size_t e = word_end(s, i, false);
    const std::string_view w = s.substr(i, e - i);
    if (w == "template") {
      i = skip_blanks(s, skip_bracket(s, skip_blanks(s, e), '<', '>'));
    } else if (!w.empty() && is_modifier(w)) {
      i = skip_blanks(s, skip_bracket(s, e, '(', ')'));
      if (at(s, i) == '"') i = skip_blanks(s, string_end(s, i, '"'));
    } else {
      break;
    }
  }
  const size_t e = word_end(s, i, false);
  const std::string_view w = s.substr(i, e - i);
  // These statements are recognized in any letter case, and the title has the kind in lower case:
  // "CREATE OR REPLACE VIEW v" becomes "view v".
  if (lang == "sql") {
    if (text_lower(w) != "create") return std::string();
    // CREATE [OR REPLACE | UNIQUE | TEMP…] <what> [IF NOT EXISTS] <name>
    size_t j = skip_blanks(s, e);
    std::string what;
    const auto next_word = [&] {
      const size_t we = word_end(s, j, false);
      std::string word = text_lower(s.substr(j, we - j));
      j = skip_blanks(s, we);
      return word;
    };
    // The loop ends even on text it can't read: where no word stands, next_word returns an empty
    // string, which isn't in the list.
    do {
      what = next_word();
    } while (what == "or" || what == "replace" || what == "unique" || what == "temporary" || what == "temp");
    if (what.empty()) return std::string();
    const size_t name_at = j;
    // next_word moves j even when the comparison fails, so j has to be put back for a plain
    // "CREATE TABLE users".
    if (!(next_word() == "if" && next_word() == "not" && next_word() == "exists")) j = name_at;
    const size_t ne = name_end(s, j);
    return ne > j ? what + " " + std::string(s.substr(j, ne - j)) : std::string();
  }
  if (lang == "r") {  // name <- function(…)
    // Name first, then the arrow or "=": "area <- function(r)" gives "function area". Any other
    // assignment gives no title.
    const size_t ne = name_end(s, i);
    size_t j = skip_blanks(s, ne);
    if (s.substr(j, 2) == "<-") {
      j += 2;
    } else if (at(s, j) == '=') {
      ++j;
    } else {
      return std::string();
    }
    j = skip_blanks(s, j);
    if (ne == i || s.substr(j, 8) != "function") return std::string();
    return "function " + std::string(s.substr(i, ne - i));
  }
  if (!w.empty() && std::find(t.defs.begin(), t.defs.end(), w) != t.defs.end()) {
    size_t j = skip_blanks(s, e);
    if (w == "impl") {
      // "impl<T> Show for Point<T> {" loses its own parameters and its brace and becomes "impl
      // Show for Point<T>". The whole text up to the brace is kept because an impl has no single
      // name.
      j = skip_blanks(s, skip_bracket(s, j, '<', '>'));
      const size_t brace = s.find('{', j);
      const std::string rest = text_trim(brace == std::string_view::npos ? s.substr(j) : s.substr(j, brace - j));
      return rest.empty() ? std::string() : "impl " + utf8_truncate(rest, 80);
    }
    if (t.lang->cfunc) {  // a declaration ("class X;") has no body
      const std::string trimmed = text_trim(s);
      // A body on the same line keeps the entry, so "struct P { int x; };" is listed although it
      // ends in ";". back() is valid here, since the line holds at least the word w.
      if (trimmed.back() == ';' && trimmed.find('{') == std::string::npos) return std::string();
    }
    if (w == "enum") {
      const size_t we = word_end(s, j, false);
      const std::string_view next = s.substr(j, we - j);
      // C++ scoped enums: "enum class Color" is listed as "enum Color", not as "enum class".
      if (next == "class" || next == "struct") j = skip_blanks(s, we);
    }
    j = skip_blanks(s, skip_bracket(s, j, '(', ')'));  // a Go method's receiver
    j = skip_blanks(s, skip_bracket(s, j, '<', '>'));  // a Kotlin function's type parameters
    const size_t ne = name_end(s, j);
    // No name, no entry, as with an anonymous "struct {".
    if (ne == j) return std::string();
    return std::string(w) + " " + std::string(s.substr(j, ne - j));
  }
  if (t.lang->cfunc || t.lang->bare_func) return function_title(t, lines, line, i, indented);
  return std::string();
}

}  // namespace

namespace {

// Lines end at "\n"; a final "\n" starts no line, and an empty text is one
// empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The result holds views into `text`, which must stay alive and unchanged while they are used.
  // It is never empty.
  std::vector<std::string_view> lines;
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  // The bound is inclusive so that an empty last piece still gives a line: "a\n\n" loses one "\n"
  // and then yields "a" and an empty line.
  for (size_t i = 0; i <= text.size();) {
    const size_t end = std::min(text.find('\n', i), text.size());
    lines.push_back(text.substr(i, end - i));
    i = end + 1;
  }
  return lines;
}

std::vector<TocEntry> outline_of(const std::vector<std::string_view>& lines, std::string_view language) {
  std::vector<TocEntry> out;
  const LangTable* t = find_lang(language);
  if (!t) return out;
  bool in_block = false;
  for (size_t k = 0; k < lines.size() && out.size() < kCodeOutlineCap; ++k) {
    // Taken before the tokenizer updates it: what matters is whether the line starts inside a
    // block. Its tokens are thrown away, but it has to run over each line, including those skipped
    // below, or the state would be wrong further on.
    const bool was_in_block = in_block;
    (void)code_tokenize_line(lines[k], language, in_block);
    if (was_in_block) continue;
    const std::string_view s = lines[k];
    const size_t i = skip_blanks(s, 0);
    // Blank lines and lines that start with a brace, a comment marker or a directive end here,
    // before the costlier look for a title.
    if (i >= s.size() || !is_word_start(at(s, i))) continue;
    std::string title = definition_title(*t, lines, k, i, i > 0);
    if (title.empty()) continue;
    TocEntry e;
    // Two levels only: whatever the depth of the indentation, an indented definition is at level
    // 2.
    e.level = i > 0 ? 2 : 1;
    e.title = std::move(title);
    // Line numbers count from 1 and pages from 0, so a definition on the first line has at = 1 and
    // page = 0. The division matches the way code_read cuts its pages.
    e.at = static_cast<int>(k) + 1;
    e.page = static_cast<int>(k) / kCodeLinesPerPage;
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

std::vector<TocEntry> code_outline(std::string_view text, std::string_view language) {
  return outline_of(split_lines(text), language);
}

// Pages are appended to doc.pages, so it should be empty on entry: the page numbers in the outline
// count from the first page made here. An empty input still gives one page, with one empty line.
void code_read(Document& doc, std::string_view bytes, std::string_view language) {
  bytes = text_skip_bom(bytes);
  const std::string text = utf8_sanitize(bytes);
  std::string lf;  // "\r\n" and "\r" as "\n"
  lf.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A "\r" becomes "\n" and a "\n" right after it is skipped, so "a\r\nb" turns into "a\nb" and
    // "a\r\rb" keeps its empty line. Doing this before the split gives pages and outline the same
    // line numbers.
    lf += text[i] == '\r' ? '\n' : text[i];
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  doc.language = std::string(language);
  // Views into `lf`, which must not change from here on; the pages copy their lines out of it.
  const std::vector<std::string_view> lines = split_lines(lf);
  for (size_t first = 0; first < lines.size(); first += kCodeLinesPerPage) {
    const size_t end = std::min(first + kCodeLinesPerPage, lines.size());
    DocPage p;
    p.code = true;
    p.first_line = static_cast<int>(first) + 1;
    p.label = "Lines " + std::to_string(first + 1) + "-" + std::to_string(end);
    for (size_t k = first; k < end; ++k) {
      if (k > first) p.text += '\n';
      p.text += lines[k];
    }
    // By the rule of split_lines a final "\n" starts no line, so a page ending in an empty line
    // would lose it when split again. Lines "a" and "" join to "a\n", and the added "\n" makes it
    // split into two lines again.
    if (lines[end - 1].empty()) p.text += '\n';
    doc.pages.push_back(std::move(p));
  }
  doc.toc = outline_of(lines, language);
}
