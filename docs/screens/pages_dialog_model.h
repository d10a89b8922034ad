// What the reader's "With these pages" and "Cards from the whole book"
// dialogs work out without drawing: the range's title and word count, a
// typed page held to the document, the pages that best match a question
// about the whole document, texts cut for the AI, and the cards and AI
// requests planned per chapter. Main thread (they read the open document).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ai/material/book_cards.h"
#include "ai/material/chapters.h"
#include "core/store.h"
#include "docs/screens/docs_state.h"

// At most this many bytes of page text go to the AI in one message.
inline constexpr size_t kPagesTextLimit = 60000;
// Above this many bytes the cards choice suggests going chapter by chapter.
inline constexpr size_t kPagesCardsWarnBytes = 40000;

// A page typed counted from 1, as a zero-based page of `page_count` pages
// (taken as at least 1): below 1 gives 0, past the end the last page.
int32_t pages_typed_page(int64_t typed, int32_t page_count);
// The document's file stem; " - " and the page's label for one page; " - ",
// first label, " to ", last label for a part of the document.
std::string pages_range_title(const DocsScreenState& s, int32_t from, int32_t to);
// Runs of bytes other than blank, tab, line feed and carriage return.
int32_t pages_word_count(std::string_view text);
// The text unchanged up to the limit, else cut at a character start at or
// before it, with "\n[...]" after.
std::string text_limit_for_ai(std::string_view text);

// The whole-document question: up to 14 pages by points (2 for a page where
// a word of 4 bytes or more matched 3 times or more, else 1), the current
// page always among them, in page order.
std::vector<int32_t> pages_for_question(DocsScreenState& s, std::string_view question);
// Their texts, "\n\n" between them, stopping at the page that would pass
// the limit.
std::string pages_question_text(const DocsScreenState& s, const std::vector<int32_t>& pages);
// The answer styles: 4 of them.
inline constexpr int32_t kPagesAnswerStyles = 4;
const char* pages_answer_style_label(int32_t style);
std::string pages_whole_message(int32_t style, std::string_view doc_name, std::string_view pages_text,
                                std::string_view question);
std::string pages_summary_message(std::string_view title, std::string_view pages_text);
std::string pages_ask_message(std::string_view title, std::string_view pages_text, std::string_view question);

// Cards for a chapter estimated at `estimate` under the density (0 Fewer,
// 1 Recommended, 2 Maximum): none below 1, else at least 1.
int32_t book_cards_for_chapter(int32_t estimate, int32_t density);
// max(1, min(cards, chunks of the chapter's characters)).
int32_t book_cards_chapter_requests(int32_t cards, int64_t chars, int64_t chunk_chars);
struct BookCardsSummary {
  int32_t cards = 0;
  int32_t chapters = 0;
  int32_t requests = 0;
};
// Over the ticked chapters with an estimate above 0.
BookCardsSummary book_cards_summary(const DocsScreenState& s, int64_t chunk_chars);
// "<parent deck>::<book>" when the parent names a live deck, else the book.
std::string book_cards_deck_name(const Store& store, const std::string& parent_id, const std::string& book_title);
// The job Start hands over: every chapter's title, the requests planned for
// the ticked ones, the kinds, subject, check flag and limits. No requests
// when the ticked chapters have no text.
BookCardsJob book_cards_make_job(const Store& store, const DocsScreenState& s, const ChapterRequestLimits& limits);
