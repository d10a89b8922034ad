#include "docs/search.h"

#include <re2/re2.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "core/text.h"
#include "docs/fold.h"

// [SECTION] Query modes
// [SECTION] Words: what a word is, folded
// [SECTION] The FTS5 index
// [SECTION] Spans and snippets
// [SECTION] Searching
// [SECTION] Near words

namespace {

constexpr size_t kMaxSpans = 1000;       // per page
constexpr size_t kSnippetBytes = 110;
constexpr size_t kSnippetBefore = 30;    // bytes of text before the first match
constexpr int64_t kRegexMemory = 8 << 20;  // bytes for one compiled expression
// Many pages are matched on up to this many threads, each taking at least
// kRegexPagesPerThread pages.
constexpr size_t kRegexThreads = 8;
constexpr size_t kRegexPagesPerThread = 1000;
constexpr int kTypoVariants = 8;         // near words tried per typed word

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Query modes

int search_query_mode(std::string_view query, std::string& text) {
  const std::string q = text_trim(query);
  if (q.rfind("re:", 0) == 0 || q.rfind("regex:", 0) == 0) {
    text = q.substr(q.find(':') + 1);
    return SEARCH_REGEX;
  }
  if (q.size() >= 2 && q.front() == '/' && q.back() == '/') {
    text = q.substr(1, q.size() - 2);
    return SEARCH_REGEX;
  }
  if (q.size() >= 2 && q.front() == '"' && q.back() == '"' && std::count(q.begin(), q.end(), '"') == 2) {
    text = q.substr(1, q.size() - 2);
    return SEARCH_PHRASE;
  }
  if (!q.empty() && q.front() == '~') {
    text = text_trim(std::string_view(q).substr(1));
    return SEARCH_TYPO;
  }
  text = q;
  return SEARCH_WORDS;
}

// ---------------------------------------------------------------------------
// [SECTION] Words: what a word is, folded

namespace {

// A word is a run of ASCII letters and digits and of characters from U+00C0
// up, less the punctuation blocks; a malformed byte ends a word.
bool is_separator_cp(uint32_t cp) {
  return cp < 0xC0 || cp == 0xD7 || cp == 0xF7 || (cp >= 0x2000 && cp <= 0x206F) || (cp >= 0x3000 && cp <= 0x303F) ||
         cp == 0x060C || cp == 0x061B || cp == 0x061F || (cp >= 0x066A && cp <= 0x066D) || cp == 0x06D4 ||
         cp == 0xFEFF;
}

// Calls fn(start, end, folded) for every word of the text, in order, with
// byte offsets into the text; words that fold to nothing are left out.
// Stops early when fn gives false.
bool is_ascii_word_byte(unsigned char c) {
  return (c >= '0' && c <= '9') || static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}

// The length of the word character at text[i] (i < size), or 0 when a
// separator, a non-word byte or a malformed sequence starts there; `len` is
// how far a separator reaches.
size_t word_char_at(std::string_view text, size_t i, size_t& len) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) {
    len = 1;
    return is_ascii_word_byte(c) ? 1 : 0;
  }
  uint32_t cp = 0;
  len = utf8_decode_at(text, i, cp);
  if (len == 0) {
    len = 1;
    return 0;
  }
  return is_separator_cp(cp) ? 0 : len;
}

// Calls fn(start, end, folded) for every word of the text, in order, with
// byte offsets into the text; words that fold to nothing are left out.
// Stops early when fn gives false.
template <class Fn>
void for_each_word(std::string_view text, Fn&& fn) {
  std::string folded;
  const size_t n = text.size();
  size_t i = 0;
  size_t len = 0;
  while (i < n) {
    if (word_char_at(text, i, len) == 0) {
      i += len;
      continue;
    }
    const size_t start = i;
    bool ascii = true;
    while (i < n) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c < 0x80) {
        if (!is_ascii_word_byte(c)) break;
        ++i;
        continue;
      }
      const size_t w = word_char_at(text, i, len);
      if (w == 0) break;
      ascii = false;
      i += w;
    }
    const std::string_view w = text.substr(start, i - start);
    if (ascii) {
      folded.resize(w.size());
      for (size_t k = 0; k < w.size(); ++k) {
        const char c = w[k];
        folded[k] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      }
    } else {
      folded = search_fold(w);
    }
    if (folded.empty()) continue;
    if (!fn(start, i, std::string_view(folded))) return;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] The FTS5 index

void SearchDbClose::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

namespace {

int tok_create(void*, const char**, int, Fts5Tokenizer** out) {
  static int dummy = 0;
  *out = reinterpret_cast<Fts5Tokenizer*>(&dummy);
  return SQLITE_OK;
}

void tok_delete(Fts5Tokenizer*) {}

// Folded words with byte offsets into the text as given, so that FTS5's
// offsets are those of the page text.
int tok_tokenize(Fts5Tokenizer*, void* ctx, int, const char* text, int n,
                 int (*token)(void*, int, const char*, int, int, int)) {
  int rc = SQLITE_OK;
  for_each_word(std::string_view(text, static_cast<size_t>(std::max(n, 0))),
                [&](size_t s, size_t e, std::string_view w) {
                  rc = token(ctx, 0, w.data(), static_cast<int>(w.size()), static_cast<int>(s), static_cast<int>(e));
                  return rc == SQLITE_OK;
                });
  return rc;
}

// vdinst(pages): the matches of the row as a blob of int32 pairs (phrase
// number, word position), for spans without reading the text again.
void aux_instances(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int, sqlite3_value**) {
  int n = 0;
  if (api->xInstCount(fts, &n) != SQLITE_OK) n = 0;
  std::vector<int32_t> out;
  out.reserve(static_cast<size_t>(n) * 2);
  for (int i = 0; i < n; ++i) {
    int phrase = 0, column = 0, offset = 0;
    if (api->xInst(fts, i, &phrase, &column, &offset) != SQLITE_OK) break;
    out.push_back(phrase);
    out.push_back(offset);
  }
  sqlite3_result_blob(ctx, out.data(), static_cast<int>(out.size() * sizeof(int32_t)), SQLITE_TRANSIENT);
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

struct Stmt {
  sqlite3_stmt* st = nullptr;
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) st = nullptr;
  }
  ~Stmt() { sqlite3_finalize(st); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
};

// Opens the in-memory database with the folding tokenizer, the pages table
// (contentless: the texts are kept in the WordIndex) and its vocabulary.
bool index_open(WordIndex& index) {
  if (index.db) return true;
  if (!sqlite3_compileoption_used("ENABLE_FTS5")) return false;
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    sqlite3_close_v2(raw);
    return false;
  }
  std::unique_ptr<sqlite3, SearchDbClose> db(raw);
  fts5_api* api = nullptr;
  {
    Stmt q(raw, "SELECT fts5(?1)");
    if (!q.st) return false;
    sqlite3_bind_pointer(q.st, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(q.st);
  }
  if (!api || api->iVersion < 2) return false;
  static fts5_tokenizer tokenizer = {tok_create, tok_delete, tok_tokenize};
  if (api->xCreateTokenizer(api, "vdfold", nullptr, &tokenizer, nullptr) != SQLITE_OK) return false;
  if (api->xCreateFunction(api, "vdinst", nullptr, aux_instances, nullptr) != SQLITE_OK) return false;
  if (!exec(raw, "CREATE VIRTUAL TABLE pages USING fts5(body, content='', tokenize='vdfold');"
                 "CREATE VIRTUAL TABLE vocab USING fts5vocab(pages, 'row');")) {
    return false;
  }
  index.db = std::move(db);
  return true;
}

}  // namespace

std::string search_page_text(const DocPage& page) {
  if (page.rows.empty()) return page.text;
  std::string out;
  for (size_t r = 0; r < page.rows.size(); ++r) {
    if (r) out += '\n';
    for (size_t c = 0; c < page.rows[r].size(); ++c) {
      if (c) out += " | ";
      out += page.rows[r][c];
    }
  }
  return out;
}

void search_index_add_document(WordIndex& index, const std::string& id, const Document& doc) {
  if (!index_open(index)) return;
  sqlite3* db = index.db.get();
  exec(db, "BEGIN");
  std::vector<int64_t>& rows = index.rows_of[id];
  {
    Stmt del(db, "INSERT INTO pages(pages, rowid, body) VALUES('delete', ?1, ?2)");
    for (const int64_t row : rows) {
      SearchPage& p = index.pages[static_cast<size_t>(row - 1)];
      sqlite3_bind_int64(del.st, 1, row);
      sqlite3_bind_text(del.st, 2, p.text.data(), static_cast<int>(p.text.size()), SQLITE_STATIC);
      sqlite3_step(del.st);
      sqlite3_reset(del.st);
      p = SearchPage{};
    }
  }
  rows.clear();
  Stmt ins(db, "INSERT INTO pages(rowid, body) VALUES(?1, ?2)");
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    index.pages.push_back({id, static_cast<int32_t>(i), search_page_text(doc.pages[i]), {}, {}, true});
    const int64_t row = static_cast<int64_t>(index.pages.size());
    SearchPage& added = index.pages.back();
    const std::string& text = added.text;
    // The same words, in the same order, as the tokenizer gives FTS5.
    for_each_word(text, [&](size_t s, size_t e, std::string_view) {
      added.word_starts.push_back(static_cast<uint32_t>(s));
      added.word_ends.push_back(static_cast<uint32_t>(e));
      return true;
    });
    sqlite3_bind_int64(ins.st, 1, row);
    sqlite3_bind_text(ins.st, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    sqlite3_step(ins.st);
    sqlite3_reset(ins.st);
    rows.push_back(row);
  }
  exec(db, "COMMIT");
  index.vocabulary_stale = true;
}

void search_index_remove_document(WordIndex& index, const std::string& id) {
  if (!index.db || !index.rows_of.count(id)) return;
  search_index_add_document(index, id, Document{});
  index.rows_of.erase(id);
}

// ---------------------------------------------------------------------------
// [SECTION] Spans and snippets

namespace {

bool is_continuation(std::string_view text, size_t at) {
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// A UTF-8 boundary at or before `at` (at most three bytes back).
size_t boundary_before(std::string_view text, size_t at) {
  for (int k = 0; k < 3 && at > 0 && is_continuation(text, at); ++k) --at;
  return at;
}

void append_clean(std::string& out, std::string_view s) {
  for (const char c : s) {
    out += (c == '\n' || c == '\r' || c == '\t' || c == '\x01' || c == '\x02') ? ' ' : c;
  }
}

// About kSnippetBytes of the text from a little before the first span, each
// span inside it between 0x01 and 0x02; line breaks become blanks.
std::string make_snippet(std::string_view text, const std::vector<SearchSpan>& spans) {
  if (spans.empty()) return text_one_line(text.substr(0, boundary_before(text, std::min(text.size(), kSnippetBytes))), kSnippetBytes);
  const size_t first = static_cast<size_t>(spans.front().start);
  size_t from = boundary_before(text, first > kSnippetBefore ? first - kSnippetBefore : 0);
  size_t to = boundary_before(text, std::min(text.size(), from + kSnippetBytes));
  if (to < first) to = first;
  std::string out;
  size_t pos = from;
  for (const SearchSpan& s : spans) {
    const size_t a = static_cast<size_t>(s.start);
    if (a < pos) continue;
    if (a >= to) break;
    // A match may begin or end inside a malformed sequence: never before a.
    const size_t b = std::max(a, boundary_before(text, std::min(to, a + static_cast<size_t>(s.length))));
    append_clean(out, text.substr(pos, a - pos));
    out += '\x01';
    append_clean(out, text.substr(a, b - a));
    out += '\x02';
    pos = b;
  }
  if (to > pos) append_clean(out, text.substr(pos, to - pos));
  return out;
}

// A typed word: folded, a prefix when typed with a trailing "*", and the near
// words that also count in typo mode.
struct Term {
  std::string word;
  bool prefix = false;
  std::vector<std::string> also;
};

std::vector<Term> query_terms(std::string_view text, bool stars) {
  std::vector<Term> terms;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    size_t j = i;
    while (j < text.size() && !(text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r')) ++j;
    const std::string_view piece = text.substr(i, j - i);
    const size_t before = terms.size();
    for_each_word(piece, [&](size_t, size_t, std::string_view w) {
      terms.push_back({std::string(w), false, {}});
      return true;
    });
    if (stars && terms.size() > before && !piece.empty() && piece.back() == '*') terms.back().prefix = true;
    i = j;
  }
  return terms;
}

std::string fts_quoted(std::string_view w) {
  std::string out = "\"";
  for (const char c : w) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

// The FTS5 expression of the terms: only quoted folded words.
std::string match_expression(const std::vector<Term>& terms, bool phrase) {
  std::string out;
  for (const Term& t : terms) {
    if (!out.empty()) out += phrase ? " + " : " AND ";
    if (t.prefix) {
      out += fts_quoted(t.word) + "*";
    } else if (!t.also.empty()) {
      out += "(" + fts_quoted(t.word);
      for (const std::string& a : t.also) out += " OR " + fts_quoted(a);
      out += ")";
    } else {
      out += fts_quoted(t.word);
    }
  }
  return out;
}

// The spans of vdinst's blob: each match covers `words` words from its
// position; in text order, one per start, at most kMaxSpans.
std::vector<SearchSpan> instance_spans(const SearchPage& p, const void* blob, int bytes, size_t words) {
  std::vector<SearchSpan> spans;
  const size_t n = bytes > 0 ? static_cast<size_t>(bytes) / (2 * sizeof(int32_t)) : 0;
  const size_t count = p.word_starts.size();
  for (size_t i = 0; i < n; ++i) {
    int32_t at = 0;
    std::memcpy(&at, static_cast<const char*>(blob) + (2 * i + 1) * sizeof(int32_t), sizeof at);
    if (at < 0 || static_cast<size_t>(at) + words > count) continue;
    const uint32_t s = p.word_starts[static_cast<size_t>(at)];
    const uint32_t e = p.word_ends[static_cast<size_t>(at) + words - 1];
    spans.push_back({static_cast<int32_t>(s), static_cast<int32_t>(e - s)});
  }
  std::sort(spans.begin(), spans.end(), [](const SearchSpan& a, const SearchSpan& b) {
    return a.start != b.start ? a.start < b.start : a.length > b.length;
  });
  spans.erase(std::unique(spans.begin(), spans.end(),
                          [](const SearchSpan& a, const SearchSpan& b) { return a.start == b.start; }),
              spans.end());
  if (spans.size() > kMaxSpans) spans.resize(kMaxSpans);
  return spans;
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Searching

namespace {

std::vector<SearchHit> search_regex(WordIndex& index, const std::string& pattern, size_t max_hits,
                                    std::string& message) {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_max_mem(kRegexMemory);
  const RE2 re(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (!re.ok()) {
    const RE2::ErrorCode code = re.error_code();
    message = code == RE2::ErrorPatternTooLarge || code == RE2::ErrorRepeatSize
                  ? "That regular expression is too complicated to run."
                  : "That isn't a valid regular expression.";
    return {};
  }
  // The pages are matched in slices on several threads when there are many
  // (RE2 matches from any thread); each slice keeps the page order.
  const std::vector<SearchPage>& pages = index.pages;
  const auto match_slice = [&](size_t first, size_t last, std::vector<std::pair<size_t, std::vector<SearchSpan>>>& out) {
    for (size_t k = first; k < last; ++k) {
      const SearchPage& p = pages[k];
      if (!p.live) continue;
      const re2::StringPiece text(p.text.data(), p.text.size());
      std::vector<SearchSpan> spans;
      size_t pos = 0;
      re2::StringPiece m;
      while (pos <= p.text.size() && spans.size() < kMaxSpans &&
             re.Match(text, pos, p.text.size(), RE2::UNANCHORED, &m, 1)) {
        const size_t s = static_cast<size_t>(m.data() - p.text.data());
        if (m.empty()) {
          // An empty match is no span; go on from the next character.
          pos = s + 1;
          while (is_continuation(p.text, pos)) ++pos;
          continue;
        }
        spans.push_back({static_cast<int32_t>(s), static_cast<int32_t>(m.size())});
        pos = s + m.size();
      }
      if (!spans.empty()) out.emplace_back(k, std::move(spans));
    }
  };
  const size_t threads =
      pages.size() < kRegexPagesPerThread
          ? 1
          : std::clamp<size_t>(std::min<size_t>(std::thread::hardware_concurrency(), kRegexThreads), 1,
                               pages.size() / kRegexPagesPerThread);
  std::vector<std::vector<std::pair<size_t, std::vector<SearchSpan>>>> found(threads);
  const size_t per = (pages.size() + threads - 1) / threads;
  std::vector<std::thread> helpers;
  for (size_t i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(match_slice, i * per, std::min(pages.size(), (i + 1) * per), std::ref(found[i]));
    } catch (const std::system_error&) {
      match_slice(i * per, std::min(pages.size(), (i + 1) * per), found[i]);
    }
  }
  match_slice(0, std::min(pages.size(), per), found[0]);
  for (std::thread& h : helpers) h.join();

  std::vector<std::pair<size_t, std::vector<SearchSpan>>> matched;
  for (auto& slice : found)
    for (auto& m : slice) matched.push_back(std::move(m));
  // Most matches first, page order among equals; snippets for the hits kept only.
  std::stable_sort(matched.begin(), matched.end(),
                   [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
  if (matched.size() > max_hits) matched.resize(max_hits);
  std::vector<SearchHit> hits;
  hits.reserve(matched.size());
  for (auto& [k, spans] : matched) {
    SearchHit hit;
    hit.doc_id = pages[k].doc_id;
    hit.page = pages[k].page;
    hit.score = static_cast<double>(spans.size());
    hit.snippet = make_snippet(pages[k].text, spans);
    hit.spans = std::move(spans);
    hits.push_back(std::move(hit));
  }
  return hits;
}

}  // namespace

std::vector<SearchHit> search_documents(WordIndex& index, std::string_view query, int mode, int max_hits,
                                        std::string& message) {
  message.clear();
  // A regular expression keeps its blanks; the word modes have no words in
  // a blank query.
  if (max_hits <= 0 || !index.db || (mode == SEARCH_REGEX ? query.empty() : text_trim(query).empty())) return {};
  std::vector<SearchHit> hits;
  if (mode == SEARCH_REGEX) {
    hits = search_regex(index, std::string(query), static_cast<size_t>(max_hits), message);
  } else {
    const bool phrase = mode == SEARCH_PHRASE;
    std::vector<Term> terms = query_terms(query, !phrase);
    if (terms.empty()) return {};
    if (mode == SEARCH_TYPO) {
      for (Term& t : terms) {
        if (!t.prefix) t.also = search_index_lookup(index, t.word, kTypoVariants);
      }
    }
    const std::string expr = match_expression(terms, phrase);
    Stmt q(index.db.get(), "SELECT rowid, rank, vdinst(pages) FROM pages WHERE pages MATCH ?1 ORDER BY rank LIMIT ?2");
    if (!q.st) return {};
    sqlite3_bind_text(q.st, 1, expr.data(), static_cast<int>(expr.size()), SQLITE_STATIC);
    sqlite3_bind_int(q.st, 2, max_hits);
    while (sqlite3_step(q.st) == SQLITE_ROW) {
      const int64_t row = sqlite3_column_int64(q.st, 0);
      if (row < 1 || row > static_cast<int64_t>(index.pages.size())) continue;
      const SearchPage& p = index.pages[static_cast<size_t>(row - 1)];
      SearchHit hit;
      hit.doc_id = p.doc_id;
      hit.page = p.page;
      hit.score = -sqlite3_column_double(q.st, 1);  // bm25: lower is better
      hit.spans = instance_spans(p, sqlite3_column_blob(q.st, 2), sqlite3_column_bytes(q.st, 2),
                                 phrase ? terms.size() : 1);
      hit.snippet = make_snippet(p.text, hit.spans);
      hits.push_back(std::move(hit));
    }
  }
  return hits;
}

// ---------------------------------------------------------------------------
// [SECTION] Near words

namespace {

std::vector<uint32_t> code_points(std::string_view s) {
  std::vector<uint32_t> out;
  size_t i = 0;
  while (i < s.size()) {
    uint32_t cp = 0;
    const size_t len = utf8_decode_at(s, i, cp);
    out.push_back(len ? cp : 0xFFFD);
    i += len ? len : 1;
  }
  return out;
}

// The edit distance of a and b in characters, or limit + 1 when above limit.
int edit_distance(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int limit) {
  std::vector<int> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = static_cast<int>(i);
    int best = cur[0];
    for (size_t j = 1; j <= b.size(); ++j) {
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      best = std::min(best, cur[j]);
    }
    if (best > limit) return limit + 1;
    prev.swap(cur);
  }
  return std::min(prev[b.size()], limit + 1);
}

}  // namespace

std::vector<std::string> search_index_lookup(WordIndex& index, std::string_view word, int n) {
  const std::string w = search_fold(text_trim(word));
  if (n <= 0 || w.empty() || !index.db) return {};
  const int limit = w.size() < 7 ? 1 : 2;
  const std::vector<uint32_t> wc = code_points(w);
  if (index.vocabulary_stale) {
    // Reading fts5vocab walks the whole index: once per change, not per word.
    index.vocabulary.clear();
    Stmt q(index.db.get(), "SELECT term FROM vocab");
    if (!q.st) return {};
    while (sqlite3_step(q.st) == SQLITE_ROW) {
      const char* t = reinterpret_cast<const char*>(sqlite3_column_text(q.st, 0));
      index.vocabulary.emplace_back(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(q.st, 0)));
    }
    index.vocabulary_stale = false;
  }
  std::vector<std::pair<int, std::string>> near;
  for (const std::string& term : index.vocabulary) {
    if (term == w || term.size() + 3 < w.size() || term.size() > w.size() + 3) continue;
    const int d = edit_distance(wc, code_points(term), limit);
    if (d <= limit) near.emplace_back(d, term);
  }
  std::sort(near.begin(), near.end());
  std::vector<std::string> out;
  for (size_t i = 0; i < near.size() && out.size() < static_cast<size_t>(n); ++i) out.push_back(std::move(near[i].second));
  return out;
}
