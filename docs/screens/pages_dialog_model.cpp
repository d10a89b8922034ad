/*
 * Turns the state of the pages dialog and of the book cards dialog into page lists, prompts,
 * counts and a job, without drawing anything or writing to the store. For a question about the
 * whole document, pages_for_question ranks the pages, pages_question_text gathers their text and
 * pages_whole_message wraps it in the instruction. For book cards, the summary and the job both
 * take each chapter's card count from book_cards_for_chapter, so they start from the same numbers.
 */
#include "docs/screens/pages_dialog_model.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "core/files.h"
#include "core/json_util.h"
#include "core/text.h"
#include "docs/notes.h"
#include "docs/screens/reader.h"

namespace {

// Applies to the ranked pages only; the current page may come on top, which makes 15.
constexpr size_t kQuestionPages = 14;
constexpr int kQuestionHits = 200;

struct AnswerStyle {
  const char* label;
  const char* instruction;
};

constexpr AnswerStyle kAnswerStyles[kPagesAnswerStyles] = {
    {"Answer",
     "Answer my question from these pages of the document; say which page each part comes from, and say so if "
     "the pages don't cover it."},
    {"Translate the pages into English", "Translate these pages into English, keeping headings and lists:"},
    {"Translate the pages into Arabic", "Translate these pages into Arabic, keeping headings and lists:"},
    {"Explain it simply", "Explain these pages simply, with an example, as if to a first-year student:"},
};

// An out-of-range style takes the nearest entry: -1 gives the first one.
const AnswerStyle& answer_style(int32_t style) { return kAnswerStyles[std::clamp(style, 0, kPagesAnswerStyles - 1)]; }

}  // namespace

// With 20 pages, typing 0 gives index 0, 7 gives 6 and 99 gives 19. The 64-bit parameter keeps
// typed - 1 from overflowing for the smallest int.
int32_t pages_typed_page(int64_t typed, int32_t page_count) {
  const int64_t n = std::max(page_count, 1);
  return static_cast<int32_t>(std::clamp<int64_t>(typed - 1, 0, n - 1));
}

std::string pages_range_title(const DocsScreenState& s, int32_t from, int32_t to) {
  std::string title = file_stem(s.doc.name);
  const int32_t n = std::max(reader_page_count(s), 1);
  // The full range gets the bare file name, and so does the only page of a one-page document.
  if (from == 0 && to == n - 1) return title;
  title += " - " + reader_hit_title(s, from);
  if (to != from) title += " to " + reader_hit_title(s, to);
  return title;
}

int32_t pages_word_count(std::string_view text) {
  // Capped before the cast so that the count can't turn negative; the dialog uses -1 for "not
  // counted yet".
  return static_cast<int32_t>(std::min<unsigned>(text_word_count(text), INT32_MAX));
}

std::string text_limit_for_ai(std::string_view text) {
  if (text.size() <= kPagesTextLimit) return std::string(text);
  // The marker is added after the cut, so the result can be a little longer than kPagesTextLimit.
  return utf8_truncate(text, kPagesTextLimit) + "\n[...]";
}

std::vector<int32_t> pages_for_question(DocsScreenState& s, std::string_view question) {
  std::string cleaned(text_trim_view(question));
  for (char& c : cleaned) {
    const unsigned char b = static_cast<unsigned char>(c);
    // Bytes from 0x80 up belong to UTF-8 letters outside ASCII and are kept, so Arabic words
    // survive. Other signs become spaces: "beta-blocker" is searched as two words.
    const bool keep = (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b >= 0x80;
    if (!keep) c = ' ';
  }
  std::map<int32_t, int32_t> points;
  for (const std::string& piece : text_split_trim(cleaned, ' ')) {
    // Measured in bytes: "the" is skipped, while a two-letter Arabic word has four bytes and is
    // searched.
    if (piece.size() < 4) continue;
    std::string message;
    // Points add up over all the words. A page with one hit of three spans and one hit of a single
    // span gets 2 + 1 = 3.
    for (const SearchHit& hit : search_documents(s.index, piece, SEARCH_WORDS, kQuestionHits, message))
      points[hit.page] += hit.spans.size() >= 3 ? 2 : 1;
  }
  std::vector<std::pair<int32_t, int32_t>> ranked(points.begin(), points.end());
  // The map delivers pages in ascending order and the stable sort keeps it among equals, so on a
  // tie the earlier page survives the cut.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (ranked.size() > kQuestionPages) ranked.resize(kQuestionPages);
  std::vector<int32_t> pages;
  for (const auto& [page, score] : ranked) pages.push_back(page);
  // The page being read is included even without a hit. The final sort puts the pages back in
  // reading order.
  if (std::find(pages.begin(), pages.end(), s.page) == pages.end()) pages.push_back(s.page);
  std::sort(pages.begin(), pages.end());
  return pages;
}

std::string pages_question_text(const DocsScreenState& s, const std::vector<int32_t>& pages) {
  std::string text;
  for (int32_t page : pages) {
    const std::string block = reader_pages_text(s, page, page);
    if (block.empty()) continue;
    const size_t gap = text.empty() ? 0 : 2;
    // Only whole blocks are added, with the blank line counted, and the first one that doesn't fit
    // ends the text. Later pages are the ones dropped, whatever their score.
    if (text.size() + gap + block.size() > kPagesTextLimit) break;
    if (gap) text += "\n\n";
    text += block;
  }
  return text;
}

const char* pages_answer_style_label(int32_t style) { return answer_style(style).label; }

std::string pages_whole_message(int32_t style, std::string_view doc_name, std::string_view pages_text,
                                std::string_view question) {
  std::string message = answer_style(style).instruction;
  message += " (from \"";
  message += doc_name;
  message += "\")\n\n";
  message += pages_text;
  const std::string_view q = text_trim_view(question);
  if (!q.empty()) {
    message += "\n\nMy question: ";
    message += q;
  }
  return message;
}

std::string pages_summary_message(std::string_view title, std::string_view pages_text) {
  return "Summarise this into the key points I must remember, with headings and short bullets. It's from \"" +
         std::string(title) + "\":\n\n" + text_limit_for_ai(pages_text);
}

std::string pages_ask_message(std::string_view title, std::string_view pages_text, std::string_view question) {
  return "From \"" + std::string(title) + "\":\n\n" + text_limit_for_ai(pages_text) + "\n\nMy question: " +
         text_trim(question);
}

int32_t book_cards_for_chapter(int32_t estimate, int32_t density) {
  if (estimate < 1) return 0;
  // An estimate of 10 gives 3 cards at density 0 (2.5 rounded up), 5 at density 1 and 10 above. An
  // estimate of 1 at density 0 rounds to 0 and is raised to 1.
  const double factor = density <= 0 ? 0.25 : density == 1 ? 0.5 : 1.0;
  return std::max<int32_t>(1, static_cast<int32_t>(std::lround(estimate * factor)));
}

int32_t book_cards_chapter_requests(int32_t cards, int64_t chars, int64_t chunk_chars) {
  // Division rounded up: 25000 characters in chunks of 10000 make 3 requests. With only 2 cards
  // wanted it is 2, since a request without a card has no use.
  const int64_t chunks = chunk_chars > 0 ? (std::max<int64_t>(chars, 0) + chunk_chars - 1) / chunk_chars : 1;
  return static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(cards, chunks)));
}

BookCardsSummary book_cards_summary(const DocsScreenState& s, int64_t chunk_chars) {
  BookCardsSummary sum;
  // The three lists are read by the same index, so the shortest one sets the end.
  const size_t n = std::min({s.book_plan.chapters.size(), s.book_ticked.size(), s.book_estimates.size()});
  for (size_t i = 0; i < n; ++i) {
    if (!s.book_ticked[i] || s.book_estimates[i] <= 0) continue;
    const int32_t cards = book_cards_for_chapter(s.book_estimates[i], s.book_density);
    sum.cards += cards;
    sum.chapters += 1;
    sum.requests += book_cards_chapter_requests(cards, s.book_plan.chapters[i].chars, chunk_chars);
  }
  return sum;
}

std::string book_cards_deck_name(const Store& store, const std::string& parent_id, const std::string& book_title) {
  if (parent_id.empty()) return book_title;
  const json* deck = store_get(store, "decks", parent_id);
  if (!deck) return book_title;
  const std::string name = json_get_string(*deck, "name");
  // "Medicine" and "Anatomy" give "Medicine::Anatomy". Without a parent, or when it is gone or
  // nameless, the book's title stands alone.
  return name.empty() ? book_title : name + "::" + book_title;
}

BookCardsJob book_cards_make_job(const Store& store, const DocsScreenState& s, const ChapterRequestLimits& limits) {
  BookCardsJob job;
  job.book_title = file_stem(s.doc.name);
  job.deck_name = book_cards_deck_name(store, s.book_parent_deck, job.book_title);
  const size_t n = s.book_plan.chapters.size();
  std::vector<bool> chosen(n);
  std::vector<int32_t> wanted(n);
  // Chapters that aren't ticked keep their entries too, so the titles, chosen and wanted share the
  // plan's indexes. A missing tick counts as unticked and a missing estimate as 0 cards.
  for (size_t i = 0; i < n; ++i) {
    job.chapter_titles.push_back(s.book_plan.chapters[i].title);
    chosen[i] = i < s.book_ticked.size() && s.book_ticked[i] != 0;
    wanted[i] = i < s.book_estimates.size() ? book_cards_for_chapter(s.book_estimates[i], s.book_density) : 0;
  }
  job.requests = chapters_plan_requests(s.doc, s.book_plan.chapters, chosen, wanted, limits);
  job.options.basic = s.book_qa;
  job.options.cloze = s.book_cloze;
  job.focus_subject = text_trim(s.book_subject);
  job.check_first = s.book_check;
  job.limits = limits;
  return job;
}
