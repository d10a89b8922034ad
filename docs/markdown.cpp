/*
 * Runs md4c over the cleaned bytes and turns its callbacks into calls on one MarkupWriter, handed
 * through as the user pointer. Block callbacks open and close paragraphs, lists, headings and
 * tables, and the text callback feeds the inline text between them. These return nonzero once the
 * writer's text is cut, which makes md4c stop early.
 */
#include "docs/markdown.h"

#include <md4c.h>

#include <algorithm>
#include <string>

#include "core/text.h"

namespace {

MarkupWriter& writer(void* user) { return *static_cast<MarkupWriter*>(user); }

int enter_block(MD_BLOCKTYPE type, void* detail, void* user) {
  MarkupWriter& w = writer(user);
  switch (type) {
    case MD_BLOCK_P:
    case MD_BLOCK_QUOTE:
    case MD_BLOCK_HR:
    case MD_BLOCK_CODE:
      markup_break(w, 2);
      break;
    case MD_BLOCK_UL: markup_list_begin(w, 0); break;
    // The writer takes 0 for a bulleted list, so a list that starts at "0." is raised to 1 to stay
    // numbered.
    case MD_BLOCK_OL: markup_list_begin(w, std::max(1u, static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start)); break;
    case MD_BLOCK_LI: markup_item(w); break;
    case MD_BLOCK_H:
      markup_heading_begin(w, static_cast<int>(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level));
      break;
    case MD_BLOCK_TABLE: markup_table_begin(w); break;
    case MD_BLOCK_TR: markup_row_begin(w); break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD: markup_cell_begin(w); break;
    default: break;
  }
  return w.out.cut ? 1 : 0;
}

int leave_block(MD_BLOCKTYPE type, void*, void* user) {
  MarkupWriter& w = writer(user);
  switch (type) {
    case MD_BLOCK_P:
    case MD_BLOCK_QUOTE:
    case MD_BLOCK_HR:
      markup_break(w, 2);
      break;
    case MD_BLOCK_CODE:
      // The code text ends in a line feed; the block ends there.
      while (!w.out.text.empty() && w.out.text.back() == '\n') w.out.text.pop_back();
      markup_break(w, 2);
      break;
    case MD_BLOCK_UL:
    case MD_BLOCK_OL: markup_list_end(w); break;
    // In a tight list md4c reports no paragraphs, so the item itself has to ask for the line
    // break.
    case MD_BLOCK_LI: markup_break(w, 1); break;
    case MD_BLOCK_H: markup_heading_end(w); break;
    case MD_BLOCK_TABLE: markup_table_end(w); break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD: markup_cell_end(w); break;
    default: break;
  }
  return w.out.cut ? 1 : 0;
}

// Emphasis, links and images add nothing of their own; the text inside them still arrives through
// the text callback.
int span(MD_SPANTYPE, void*, void*) { return 0; }

int text(MD_TEXTTYPE type, const MD_CHAR* data, MD_SIZE size, void* user) {
  MarkupWriter& w = writer(user);
  const std::string_view t(data, size);
  switch (type) {
    case MD_TEXT_NORMAL:
    case MD_TEXT_CODE:
    case MD_TEXT_LATEXMATH:
      markup_text(w, t, false);
      break;
    case MD_TEXT_NULLCHAR: markup_text(w, "\xEF\xBF\xBD", false); break;
    case MD_TEXT_BR: markup_line_feed(w); break;
    // A line end inside a paragraph is only wrapping in the source, so the words are joined by a
    // blank.
    case MD_TEXT_SOFTBR: markup_text(w, " ", false); break;
    case MD_TEXT_ENTITY: markup_text(w, html_to_text(t), false); break;
    case MD_TEXT_HTML: break;
  }
  return w.out.cut ? 1 : 0;
}

}  // namespace

MarkupText markdown_read_text(std::string_view bytes) {
  // A byte order mark left in front would keep a "#" on the first line from being seen as a
  // heading.
  bytes = text_skip_bom(bytes);
  const std::string input = utf8_sanitize(bytes);
  MarkupWriter w;
  MD_PARSER parser{};
  parser.flags = MD_FLAG_TABLES;
  parser.enter_block = enter_block;
  parser.leave_block = leave_block;
  parser.enter_span = span;
  parser.leave_span = span;
  parser.text = text;
  // When a callback ends the parse early, w.out holds the text up to the cap, with cut set.
  md_parse(input.data(), static_cast<MD_SIZE>(input.size()), &parser, &w);
  return std::move(w.out);
}

void markdown_read(Document& doc, std::string_view bytes) { markup_to_document(doc, markdown_read_text(bytes)); }
