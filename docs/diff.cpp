/*
 * Compares two documents by flattening them into lists of lines, hashing each line and working on
 * the hashes alone. diff_hashes takes the equal head and tail off a range, then either hands the
 * rest to the table in diff_lcs or splits it at anchors and calls itself on the pieces between
 * them. Both append their steps to one shared output in reading order, which diff_lines turns back
 * into text and doc_diff_lines labels with pages. The word comparison runs diff_lcs on word hashes
 * in the same way. Two lines or words count as equal when their 64-bit hashes are equal; the texts
 * aren't compared again.
 */
#include "docs/diff.h"

#include <algorithm>
#include <unordered_map>

#include "core/text.h"


namespace {

constexpr uint64_t kLineHashStart = 0x14650fb0739d0383ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;
// Table sizes (products of range lengths): the table decides up to the
// first; beyond recursion depth 40 it decides up to the second.
constexpr int64_t kTableCells = 400000;
// A table of this many uint32_t entries takes about 16 MB, which bounds what one range can ask
// for.
constexpr int64_t kDeepTableCells = 4000000;
// 500 by 500 words still get a table, 500 by 501 no longer do.
constexpr int64_t kWordCells = 250000;
constexpr int kMaxDepth = 40;

uint64_t fnv_step(uint64_t h, unsigned char c) { return (h ^ c) * kFnvPrime; }

bool is_gap(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Removals go first because compare_rows_from_lines pairs a run of '-' only with the '+' run right
// after it.
void all_removed_then_added(int32_t a, int32_t a_end, int32_t b, int32_t b_end, std::vector<DiffOp>& out) {
  for (int32_t i = a; i < a_end; ++i) out.push_back({'-', i, 0});
  for (int32_t j = b; j < b_end; ++j) out.push_back({'+', 0, j});
}

// Unlike diff_line_hash this takes the bytes as they are, so "end" and "end." are different words.
uint64_t word_hash(std::string_view word) {
  uint64_t h = kLineHashStart;
  for (char c : word) h = fnv_step(h, static_cast<unsigned char>(c));
  return h;
}

// Where a hash stands in a range: how often, and its last position.
struct Seen {
  int32_t count = 0;
  int32_t pos = 0;
};

}  // namespace

// There is at least one piece: empty text gives one empty string. A "\r" before the line feed
// stays in its piece.
std::vector<std::string> text_split_at_newlines(std::string_view text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

std::vector<std::string> text_split_words(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

uint64_t diff_line_hash(std::string_view line) {
  uint64_t h = kLineHashStart;
  bool in_gap = false;
  for (char c : text_trim_view(line)) {
    if (is_gap(c)) {
      // Only the first byte of a gap is hashed, and as a blank, so "a \t b" and "a b" get the same
      // hash.
      if (!in_gap) h = fnv_step(h, ' ');
      in_gap = true;
    } else {
      h = fnv_step(h, static_cast<unsigned char>(c));
      in_gap = false;
    }
  }
  return h;
}

FlatLines doc_flatten_lines(const Document& doc) {
  FlatLines flat;
  for (size_t p = 0; p < doc.pages.size(); ++p) {
    const DocPage& page = doc.pages[p];
    const int32_t index = static_cast<int32_t>(p);
    // A page with table rows is read from its rows alone; its text is not looked at. Blank lines
    // are dropped only in the text branch, while a table row of empty cells stays a line.
    if (page.rows.empty()) {
      for (std::string& line : text_split_at_newlines(page.text)) {
        if (text_trim_view(line).empty()) continue;
        flat.lines.push_back(std::move(line));
        flat.pages.push_back(index);
      }
      continue;
    }
    for (const std::vector<std::string>& row : page.rows) {
      std::string line;
      for (size_t c = 0; c < row.size(); ++c) {
        if (c > 0) line += " | ";
        line += row[c];
      }
      flat.lines.push_back(std::move(line));
      flat.pages.push_back(index);
    }
  }
  return flat;
}

// Cell (i, j) of the table holds the length of the longest common subsequence of the left range
// from i on and the right range from j on. Filling it from the end lets the walk below go forward
// and emit steps in reading order. The extra last row and column stay 0 and stand for a used-up
// side. The caller bounds the size, since memory grows with the product of both ranges.
void diff_lcs(const std::vector<uint64_t>& left, int32_t a, int32_t a_end, const std::vector<uint64_t>& right,
              int32_t b, int32_t b_end, std::vector<DiffOp>& out) {
  const size_t n = static_cast<size_t>(std::max(a_end - a, 0));
  const size_t m = static_cast<size_t>(std::max(b_end - b, 0));
  const size_t w = m + 1;
  std::vector<uint32_t> t((n + 1) * w, 0);
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      t[i * w + j] = left[a + i] == right[b + j] ? t[(i + 1) * w + j + 1] + 1
                                                 : std::max(t[(i + 1) * w + j], t[i * w + j + 1]);
  size_t i = 0, j = 0;
  while (i < n && j < m) {
    if (left[a + i] == right[b + j]) {
      out.push_back({'=', static_cast<int32_t>(a + i), static_cast<int32_t>(b + j)});
      ++i;
      ++j;
    } else if (t[(i + 1) * w + j] < t[i * w + j + 1]) {
      out.push_back({'+', 0, static_cast<int32_t>(b + j)});
      ++j;
    } else {
      // A tie lands here, so removals come before additions: left A B against right B A gives -A,
      // =B, +A.
      out.push_back({'-', static_cast<int32_t>(a + i), 0});
      ++i;
    }
  }
  all_removed_then_added(static_cast<int32_t>(a + i), a_end, static_cast<int32_t>(b + j), b_end, out);
}

// Appends the steps for left[a, a_end) and right[b, b_end) to `out`. Indexes in the steps refer to
// the whole vectors, not to the range, so results of nested calls fit together without shifting.
void diff_hashes(const std::vector<uint64_t>& left, int32_t a, int32_t a_end, const std::vector<uint64_t>& right,
                 int32_t b, int32_t b_end, std::vector<DiffOp>& out, int depth) {
  while (a < a_end && b < b_end && left[a] == right[b]) out.push_back({'=', a++, b++});
  // The tail is found back to front and before the middle is known, so it waits here, is reversed,
  // and goes out last. Every branch below must reach that final insert or the matching end is
  // lost.
  std::vector<DiffOp> tail;
  while (a < a_end && b < b_end && left[a_end - 1] == right[b_end - 1]) tail.push_back({'=', --a_end, --b_end});
  std::reverse(tail.begin(), tail.end());

  if (a == a_end || b == b_end) {
    all_removed_then_added(a, a_end, b, b_end, out);
  } else {
    // The cast comes before the multiplication because two ranges of 100000 lines give 10^10
    // cells, too many for 32 bits.
    const int64_t cells = static_cast<int64_t>(a_end - a) * (b_end - b);
    if (depth > kMaxDepth || cells <= kTableCells) {
      if (cells > kDeepTableCells)
        all_removed_then_added(a, a_end, b, b_end, out);
      else
        diff_lcs(left, a, a_end, right, b, b_end, out);
    } else {
      // Anchors: lines found exactly once on each side, in left order.
      std::unordered_map<uint64_t, Seen> in_left, in_right;
      in_left.reserve(static_cast<size_t>(a_end - a));
      in_right.reserve(static_cast<size_t>(b_end - b));
      for (int32_t i = a; i < a_end; ++i) {
        Seen& s = in_left[left[i]];
        ++s.count;
        s.pos = i;
      }
      for (int32_t j = b; j < b_end; ++j) {
        Seen& s = in_right[right[j]];
        ++s.count;
        s.pos = j;
      }
      std::vector<DiffOp> candidates;
      for (int32_t i = a; i < a_end; ++i) {
        // A line that occurs more than once can't tell which copy it matches. It may still become
        // an anchor deeper down, where a smaller range holds just one copy.
        if (in_left[left[i]].count != 1) continue;
        const auto r = in_right.find(left[i]);
        if (r != in_right.end() && r->second.count == 1) candidates.push_back({'=', i, r->second.pos});
      }
      if (candidates.empty()) {
        all_removed_then_added(a, a_end, b, b_end, out);
      } else {
        // The longest chain with rising right positions (patience sorting).
        std::vector<int32_t> tops;  // candidate index on top of each pile
        // For each candidate, the one before it in the best chain that ends with it; -1 starts a
        // chain.
        std::vector<int32_t> link(candidates.size(), -1);
        // Candidates come in left order, so only their right positions need to rise. Positions 5,
        // 2, 8, 3: 2 replaces 5 on the first pile, 8 opens a second pile linked to 2, and 3
        // replaces 8, also linked to 2. Following the links from the last pile gives the chain 2,
        // 3.
        for (size_t k = 0; k < candidates.size(); ++k) {
          const int32_t pos = candidates[k].b;
          const auto pile = std::lower_bound(tops.begin(), tops.end(), pos,
                                             [&](int32_t top, int32_t p) { return candidates[top].b < p; });
          if (pile != tops.begin()) link[k] = *(pile - 1);
          if (pile == tops.end())
            tops.push_back(static_cast<int32_t>(k));
          else
            *pile = static_cast<int32_t>(k);
        }
        std::vector<DiffOp> chain;
        for (int32_t k = tops.back(); k >= 0; k = link[k]) chain.push_back(candidates[k]);
        std::reverse(chain.begin(), chain.end());
        // Each gap between anchors is a smaller problem of its own. The anchor is pushed after its
        // gap, and a and b then step past it, which keeps the output in order and the anchor out
        // of later ranges.
        for (const DiffOp& anchor : chain) {
          diff_hashes(left, a, anchor.a, right, b, anchor.b, out, depth + 1);
          out.push_back(anchor);
          a = anchor.a + 1;
          b = anchor.b + 1;
        }
        diff_hashes(left, a, a_end, right, b, b_end, out, depth + 1);
      }
    }
  }
  out.insert(out.end(), tail.begin(), tail.end());
}

// Equal lines may differ in spacing, and then the left text is the one kept. The index of a side
// that an op doesn't touch stays -1 in the DiffLine, although DiffOp holds 0 there; doc_diff_lines
// relies on this to leave that page unset.
LineDiff diff_lines(const std::vector<std::string>& left, const std::vector<std::string>& right) {
  std::vector<uint64_t> hl(left.size()), hr(right.size());
  for (size_t i = 0; i < left.size(); ++i) hl[i] = diff_line_hash(left[i]);
  for (size_t j = 0; j < right.size(); ++j) hr[j] = diff_line_hash(right[j]);
  std::vector<DiffOp> ops;
  ops.reserve(std::max(left.size(), right.size()));
  diff_hashes(hl, 0, static_cast<int32_t>(hl.size()), hr, 0, static_cast<int32_t>(hr.size()), ops, 0);
  LineDiff diff;
  diff.lines.reserve(ops.size());
  for (const DiffOp& op : ops) {
    DiffLine line;
    line.op = op.op;
    if (op.op == '+') {
      line.text = right[op.b];
      line.line_b = op.b;
      ++diff.added;
    } else {
      line.text = left[op.a];
      line.line_a = op.a;
      if (op.op == '=') {
        line.line_b = op.b;
        ++diff.same;
      } else {
        ++diff.removed;
      }
    }
    diff.lines.push_back(std::move(line));
  }
  return diff;
}

LineDiff doc_diff_lines(const Document& left, const Document& right) {
  const FlatLines l = doc_flatten_lines(left);
  const FlatLines r = doc_flatten_lines(right);
  LineDiff diff = diff_lines(l.lines, r.lines);
  for (DiffLine& line : diff.lines) {
    if (line.line_a >= 0) line.page_a = l.pages[line.line_a];
    if (line.line_b >= 0) line.page_b = r.pages[line.line_b];
  }
  return diff;
}

// Too many words give the two texts back whole, as one removed and one added segment with their
// spacing kept. Otherwise words are joined by single blanks, so the original spacing is lost. "a b
// c" against "a x c" gives =a, -b, +x, =c, and two texts without words give no segments.
std::vector<WordSegment> text_diff_words(std::string_view old_text, std::string_view new_text) {
  const std::vector<std::string> ow = text_split_words(old_text);
  const std::vector<std::string> nw = text_split_words(new_text);
  if (static_cast<int64_t>(ow.size()) * static_cast<int64_t>(nw.size()) > kWordCells)
    return {{'-', std::string(old_text)}, {'+', std::string(new_text)}};
  std::vector<uint64_t> ho(ow.size()), hn(nw.size());
  for (size_t i = 0; i < ow.size(); ++i) ho[i] = word_hash(ow[i]);
  for (size_t j = 0; j < nw.size(); ++j) hn[j] = word_hash(nw[j]);
  std::vector<DiffOp> ops;
  diff_lcs(ho, 0, static_cast<int32_t>(ho.size()), hn, 0, static_cast<int32_t>(hn.size()), ops);
  std::vector<WordSegment> segments;
  for (const DiffOp& op : ops) {
    // The index of the untouched side is 0 rather than invalid, so the op has to choose the list.
    const std::string& word = op.op == '+' ? nw[op.b] : ow[op.a];
    if (segments.empty() || segments.back().op != op.op) {
      segments.push_back({op.op, word});
    } else {
      segments.back().text += ' ';
      segments.back().text += word;
    }
  }
  return segments;
}

LineDiff marks_compare_marks(const Document& older, const Document& newer) { return doc_diff_lines(older, newer); }

std::vector<WordToken> marks_diff_texts(std::string_view older_line, std::string_view newer_line) {
  return text_diff_words(older_line, newer_line);
}
