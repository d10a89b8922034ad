// Translation of drawn English texts into the chosen language.
//
// Every text is written in English in the code and translated when it is
// measured or drawn. "en" is the identity: nothing is translated or cached.
// UI thread only; the state is plain globals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Hash for maps keyed by std::string that can be searched with a string_view.
struct TrTextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using TrTextMap = std::unordered_map<std::string, std::string, TrTextHash, std::equal_to<>>;

// An English text holding printf conversions, with its translation, in which
// "{1}" to "{9}" stand for the values of the first to ninth conversion.
struct TranslationTemplate {
  std::vector<std::string> pieces;  // literal text around the conversions
  std::string conversions;          // one conversion letter per conversion
  std::string translation;
  uint64_t literal_length = 0;      // sum of the pieces' byte lengths
  // The four forms of the "#count " entry of the same English text, when
  // there is one: chosen by the first value, as tr_count chooses.
  std::vector<std::string> counted;
};

struct TranslationTable {
  TrTextMap exact;                              // plain and "#count " entries
  std::vector<TranslationTemplate> templates;   // longest literal text first
  // Short unit marks: one number and a few letters ("%dd", "%dmo", "%.1fy").
  // Too little literal text for a template, they match only a whole text of
  // digits (and a decimal point) and those letters, after everything else.
  std::vector<TranslationTemplate> marks;
};

// One (English, translation) pair of a built-in list.
struct TranslationPair {
  const char* english;
  const char* translation;
};

// The built-in English-to-Arabic list, in its fixed order.
std::span<const TranslationPair> tr_arabic_pairs();

// Turns a list of pairs into exact entries, templates and plural entries.
TranslationTable tr_build_table(std::span<const TranslationPair> pairs);

// The table of a language code: the Arabic table for exactly "ar" (built on
// first use), the empty table for any other code. Lives until exit.
const TranslationTable& tr_table(std::string_view code);

// The one-byte text that marks "no translation".
inline constexpr std::string_view kTrNoTranslation = "\x01";

void tr_set_language(std::string_view code);
const std::string& tr_language();  // "en" or "ar"
bool tr_is_active();               // the language is not "en"

// Until tr_unlimit, tr_lookup answers only for texts starting inside the
// label or the hint (zero-terminated; either may be null), so that what is
// typed into a text field is never translated.
void tr_limit_to_labels(const char* label, const char* hint);
void tr_unlimit();

// While this lives, what is drawn is the student's own text (file names,
// paths, what documents hold): drawn as it is, never looked up.
struct TrOwnText {
  TrOwnText() { tr_limit_to_labels(nullptr, nullptr); }
  ~TrOwnText() { tr_unlimit(); }
  TrOwnText(const TrOwnText&) = delete;
  TrOwnText& operator=(const TrOwnText&) = delete;
};

// The cached translation of [start, end), or null when there is none. The
// pointer stays valid until the cache is next emptied.
const std::string* tr_lookup(const char* start, const char* end);

// The translation of a text (icons, blanks and lines handled), or
// kTrNoTranslation. Not cached.
std::string tr_translate_text(std::string_view text);

// Finds the translation of a trimmed text: a pointer into the current table,
// or to `out` when it had to be composed; null when nothing matches. `depth`
// is 0 at the top and limits the translation of %s values.
const std::string* tr_find(std::string_view text, std::string& out, int depth);

// The translation of the whole text, or the text itself.
std::string tr_string(std::string_view text);
// A word that reads differently by its use (a verb on a button, the same
// English word as a noun elsewhere): the entry "#<context> <text>" when the
// language has one, else the text for the usual look-up.
std::string tr_in_context(std::string_view context, std::string_view text);
// A counted phrase from English singular and plural printf formats.
std::string tr_count(int n, const char* singular_format, const char* plural_format);
// Empties the cache when it holds more than 30,000 entries (and once after
// tr_watch_misses(true), so that every text on show is looked up again).
void tr_trim_cache();
size_t tr_cache_size();

// True when the text, as shown, holds a Latin unit beside a number ("22d",
// "45m", "3 days") or an English weekday or month name ("Mon", "November").
bool tr_shows_latin_mark(std::string_view text);

// The miss recorder, for tests: while on and the language is not "en", every
// looked-up line of text that holds an ASCII letter, no right-to-left letter
// and has no translation is recorded once (trimmed of icons and blanks, each
// line of a multi-line text on its own). It runs only where a text enters the
// cache, so what text fields keep out (typed text) is never recorded.
// A looked-up line that is shown with a Latin unit or date
// (tr_shows_latin_mark), translated or not, is recorded as a miss too.
// Switching it on empties the cache at the start of the next frame; switching
// it off forgets what was recorded.
void tr_watch_misses(bool on);
bool tr_watching_misses();
// The misses recorded since the previous call, in the order they were met.
std::vector<std::string> tr_take_misses();
