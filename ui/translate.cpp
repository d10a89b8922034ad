#include "ui/translate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_set>
#include <utility>

#include "ui/rtl.h"

namespace {

constexpr size_t kCacheLimit = 30000;

struct LabelLimit {
  bool on = false;
  const char* label = nullptr;
  const char* hint = nullptr;
};

// Texts looked up without a translation, for tests (tr_watch_misses).
struct MissRecorder {
  bool on = false;
  bool clear_cache = false;  // at the next tr_trim_cache
  int quiet = 0;             // inside a multi-line text that holds Arabic
  std::unordered_set<std::string, TrTextHash, std::equal_to<>> seen;
  std::vector<std::string> fresh;  // since the last tr_take_misses
};

struct State {
  std::string language = "en";
  const TranslationTable* table = nullptr;  // null: the empty table
  TrTextMap cache;
  LabelLimit limit;
  MissRecorder misses;
  State() { cache.max_load_factor(1.0f); }
};

State& state() {
  static State s;
  return s;
}

const TranslationTable& empty_table() {
  static const TranslationTable t;
  return t;
}

const TranslationTable& current_table() {
  const TranslationTable* t = state().table;
  return t ? *t : empty_table();
}

bool is_conversion_letter(char c) { return c != 0 && std::strchr("diuxXfFeEgGcsp", c) != nullptr; }

// When s[i] == '%' begins a conversion, gives the index after its letter and
// sets `letter`; otherwise 0.
size_t conversion_end(std::string_view s, size_t i, char& letter) {
  size_t j = i + 1;
  while (j < s.size() && (s[j] == ' ' || s[j] == '#' || s[j] == '+' || s[j] == '-' || s[j] == '0')) ++j;
  while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
  if (j < s.size() && s[j] == '.') {
    ++j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
  }
  while (j < s.size() && (s[j] == 'l' || s[j] == 'h' || s[j] == 'z' || s[j] == 'j' || s[j] == 't')) ++j;
  if (j < s.size() && is_conversion_letter(s[j])) {
    letter = s[j];
    return j + 1;
  }
  return 0;
}

// Splits an English text into pieces and conversions. Returns false when the
// text holds neither a conversion nor a "%%".
bool parse_template(std::string_view en, TranslationTemplate& t) {
  bool special = false;
  std::string piece;
  size_t i = 0;
  while (i < en.size()) {
    if (en[i] != '%') {
      piece += en[i++];
      continue;
    }
    if (i + 1 < en.size() && en[i + 1] == '%') {
      piece += '%';
      i += 2;
      special = true;
      continue;
    }
    char letter = 0;
    size_t end = conversion_end(en, i, letter);
    if (end == 0) {
      piece += '%';
      ++i;
      continue;
    }
    t.pieces.push_back(std::move(piece));
    piece.clear();
    t.conversions += letter;
    i = end;
    special = true;
  }
  t.pieces.push_back(std::move(piece));
  t.literal_length = 0;
  for (const std::string& p : t.pieces) t.literal_length += p.size();
  return special;
}

const std::string* exact_entry(std::string_view key) {
  const TrTextMap& exact = current_table().exact;
  auto it = exact.find(key);
  return it == exact.end() ? nullptr : &it->second;
}

bool is_numeric_value(std::string_view v) {
  if (v.empty()) return false;
  bool digit = false;
  for (char c : v) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (!(c == ' ' || c == '%' || c == '+' || c == ',' || c == '-' || c == '.' || c == ':')) {
      return false;
    }
  }
  return digit;
}

bool match_template(const TranslationTemplate& t, std::string_view text, std::string& out, int depth) {
  const size_t n = t.pieces.size();
  if (n < 2 || !text.starts_with(t.pieces[0])) return false;
  std::vector<std::string_view> values;
  values.reserve(n - 1);
  size_t e = t.pieces[0].size();
  for (size_t k = 1; k < n; ++k) {
    const std::string& p = t.pieces[k];
    size_t start;
    if (k == n - 1) {
      if (text.size() < e + p.size() || !text.ends_with(p)) return false;
      start = text.size() - p.size();
    } else if (p.empty()) {
      start = e;
    } else {
      start = text.find(p, e + 1);
      if (start == std::string_view::npos) return false;
    }
    values.push_back(text.substr(e, start - e));
    e = start + p.size();
  }

  bool all_empty = true;
  for (size_t i = 0; i < values.size(); ++i) {
    const char c = t.conversions[i];
    std::string_view v = values[i];
    if (!v.empty()) all_empty = false;
    if (c == 'c' || c == 'p' || c == 's') {
      if (v.empty() && c != 's') return false;
    } else if (!is_numeric_value(v)) {
      return false;
    }
  }
  if (all_empty) return false;

  std::string result;
  const std::string& tr = t.translation;
  for (size_t i = 0; i < tr.size(); ++i) {
    if (tr[i] == '{' && i + 2 < tr.size() && tr[i + 1] >= '1' && tr[i + 1] <= '9' && tr[i + 2] == '}') {
      const size_t k = static_cast<size_t>(tr[i + 1] - '1');
      if (k < values.size()) {
        std::string_view v = values[k];
        const std::string* sub = nullptr;
        std::string sub_out;
        if (t.conversions[k] == 's' && depth <= 1) sub = tr_find(v, sub_out, depth + 1);
        if (sub) {
          result += *sub;
        } else {
          result.append(v);
        }
      }
      i += 2;
      continue;
    }
    result += tr[i];
  }
  out = std::move(result);
  return true;
}

// A three-byte UTF-8 character of the Private Use Area U+E000..U+F8FF.
bool is_pua3(const unsigned char* p) {
  auto cont = [](unsigned char b) { return b >= 0x80 && b <= 0xBF; };
  if (!cont(p[1]) || !cont(p[2])) return false;
  if (p[0] == 0xEE) return true;
  return p[0] == 0xEF && p[1] <= 0xA3;
}

bool has_ascii_letter(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// A single line (trimmed, with an ASCII letter) left untranslated. A line
// that holds right-to-left letters is already translated (or typed in
// Arabic) and is not a miss.
void note_miss(std::string_view line) {
  MissRecorder& m = state().misses;
  if (!m.on || m.quiet > 0 || line.find('\n') != std::string_view::npos) return;
  if (rtl_has_rtl_letters(line.data(), line.data() + line.size())) return;
  if (m.seen.find(line) != m.seen.end()) return;
  m.seen.emplace(line);
  m.fresh.emplace_back(line);
}

}  // namespace

TranslationTable tr_build_table(std::span<const TranslationPair> pairs) {
  TranslationTable table;
  for (const TranslationPair& pair : pairs) {
    std::string_view en = pair.english ? pair.english : "";
    std::string_view tr = pair.translation ? pair.translation : "";
    if (en.empty() || en.starts_with("#count ")) {
      table.exact.emplace(en, tr);
      continue;
    }
    TranslationTemplate t;
    if (!parse_template(en, t)) {
      table.exact.emplace(en, tr);
      continue;
    }
    if (t.literal_length <= 1) continue;  // "%dd" and the like stay untranslated
    t.translation = tr;
    table.templates.push_back(std::move(t));
  }
  std::stable_sort(table.templates.begin(), table.templates.end(),
                   [](const TranslationTemplate& a, const TranslationTemplate& b) {
                     return a.literal_length > b.literal_length;
                   });
  return table;
}

const TranslationTable& tr_table(std::string_view code) {
  if (code == "ar") {
    static const TranslationTable arabic = tr_build_table(tr_arabic_pairs());
    return arabic;
  }
  return empty_table();
}

void tr_set_language(std::string_view code) {
  State& s = state();
  s.language = code == "ar" ? "ar" : "en";
  s.table = &tr_table(s.language);
  s.cache.clear();
  rtl_set_direction(s.language == "ar");
}

const std::string& tr_language() { return state().language; }

bool tr_is_active() { return state().language != "en"; }

void tr_limit_to_labels(const char* label, const char* hint) {
  state().limit = LabelLimit{true, label, hint};
}

void tr_unlimit() { state().limit = LabelLimit{}; }

const std::string* tr_lookup(const char* start, const char* end) {
  State& s = state();
  if (s.language == "en" || start == nullptr || end == nullptr || start >= end) return nullptr;
  if (s.limit.on) {
    auto inside = [start](const char* text) {
      if (text == nullptr) return false;
      std::less_equal<const char*> le;
      std::less<const char*> lt;
      return le(text, start) && lt(start, text + std::strlen(text));
    };
    if (!inside(s.limit.label) && !inside(s.limit.hint)) return nullptr;
  }
  std::string_view text(start, static_cast<size_t>(end - start));
  auto it = s.cache.find(text);
  if (it == s.cache.end()) it = s.cache.emplace(std::string(text), tr_translate_text(text)).first;
  if (it->second == kTrNoTranslation) return nullptr;
  return &it->second;
}

std::string tr_translate_text(std::string_view text) {
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  size_t lead = 0;
  const size_t n = text.size();
  while (lead < n) {
    if (b[lead] == ' ' || b[lead] == '\t') {
      ++lead;
    } else if (n - lead >= 3 && is_pua3(b + lead)) {
      lead += 3;
    } else {
      break;
    }
  }
  size_t tail = n;
  while (tail > lead) {
    if (b[tail - 1] == ' ' || b[tail - 1] == '\t') {
      --tail;
    } else if (tail - lead >= 3 && is_pua3(b + tail - 3)) {
      tail -= 3;
    } else {
      break;
    }
  }
  std::string_view core = text.substr(lead, tail - lead);
  if (core.empty() || !has_ascii_letter(core)) return std::string(kTrNoTranslation);

  auto wrap = [&](std::string_view middle) {
    std::string r;
    r.reserve(lead + middle.size() + (n - tail));
    r.append(text.substr(0, lead));
    r.append(middle);
    r.append(text.substr(tail));
    return r;
  };

  std::string out;
  if (const std::string* found = tr_find(core, out, 0)) return wrap(*found);

  if (core.find('\n') != std::string_view::npos) {
    // A text that holds right-to-left letters on some line was translated
    // (or typed) already: its other lines are values (a path), not misses.
    const bool quiet = state().misses.on && rtl_has_rtl_letters(core.data(), core.data() + core.size());
    if (quiet) ++state().misses.quiet;
    std::string joined;
    bool any = false;
    size_t pos = 0;
    while (true) {
      size_t nl = core.find('\n', pos);
      std::string_view line = core.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
      if (!line.empty()) {
        std::string t = tr_translate_text(line);
        if (t != kTrNoTranslation) {
          joined += t;
          any = true;
        } else {
          joined.append(line);
        }
      }
      if (nl == std::string_view::npos) break;
      joined += '\n';
      pos = nl + 1;
    }
    if (quiet) --state().misses.quiet;
    if (any) return wrap(joined);
  }
  // (The lines of a multi-line text were noted one by one above.)
  note_miss(core);
  return std::string(kTrNoTranslation);
}

const std::string* tr_find(std::string_view text, std::string& out, int depth) {
  if (const std::string* e = exact_entry(text)) return e;
  if (text.size() >= 2) {
    auto with_suffix = [&](size_t cut, std::string_view add) -> const std::string* {
      const std::string* e = exact_entry(text.substr(0, text.size() - cut));
      if (!e) return nullptr;
      std::string r = *e;
      r.append(add);
      out = std::move(r);
      return &out;
    };
    const std::string* r = nullptr;
    if (text.ends_with(':') && (r = with_suffix(1, ":"))) return r;
    if (text.size() > 3 && text.ends_with("...") && (r = with_suffix(3, "..."))) return r;
    if (text.ends_with('.') && (r = with_suffix(1, "."))) return r;
    if (text.ends_with('?') && (r = with_suffix(1, "\xD8\x9F"))) return r;  // U+061F
    if (text.ends_with('!') && (r = with_suffix(1, "!"))) return r;
  }
  for (const TranslationTemplate& t : current_table().templates) {
    if (match_template(t, text, out, depth)) return &out;
  }
  return nullptr;
}

std::string tr_string(std::string_view text) {
  const std::string* t = tr_lookup(text.data(), text.data() + text.size());
  return t ? *t : std::string(text);
}

std::string tr_in_context(std::string_view context, std::string_view text) {
  if (!tr_is_active()) return std::string(text);
  std::string key = "#";
  key.append(context).append(" ").append(text);
  if (const std::string* entry = exact_entry(key)) return *entry;
  return std::string(text);
}

std::string tr_count(int n, const char* singular_format, const char* plural_format) {
  std::string_view plural = plural_format ? plural_format : "";
  std::string phrase = n == 1 ? (singular_format ? singular_format : "") : std::string(plural);
  if (size_t at = phrase.find("%d"); at != std::string::npos) phrase.replace(at, 2, std::to_string(n));
  if (!tr_is_active()) return phrase;

  std::string key = "#count ";
  key.append(plural);
  if (const std::string* entry = exact_entry(key)) {
    std::vector<std::string_view> forms;
    std::string_view rest = *entry;
    while (true) {
      size_t bar = rest.find('|');
      forms.push_back(rest.substr(0, bar));
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 1);
    }
    if (forms.size() >= 4) {
      const long long m = std::llabs(static_cast<long long>(n));
      size_t pick = 3;
      if (m == 1) {
        pick = 0;
      } else if (m == 2) {
        pick = 1;
      } else if (m % 100 >= 3 && m % 100 <= 10) {
        pick = 2;
      }
      std::string form(forms[pick]);
      if (size_t at = form.find("{1}"); at != std::string::npos) form.replace(at, 3, std::to_string(n));
      return form;
    }
  }
  const std::string* t = tr_lookup(phrase.data(), phrase.data() + phrase.size());
  return t ? *t : phrase;
}

void tr_trim_cache() {
  State& s = state();
  if (s.cache.size() > kCacheLimit || s.misses.clear_cache) s.cache.clear();
  s.misses.clear_cache = false;
}

size_t tr_cache_size() { return state().cache.size(); }

void tr_watch_misses(bool on) {
  MissRecorder& m = state().misses;
  if (on && !m.on) m.clear_cache = true;
  if (!on) m = MissRecorder{};
  m.on = on;
}

bool tr_watching_misses() { return state().misses.on; }

std::vector<std::string> tr_take_misses() { return std::exchange(state().misses.fresh, {}); }
