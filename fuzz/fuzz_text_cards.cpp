// Card lines of a text: under each heading mode, with indented bullets on and
// off, every draft's line lies inside the text's lines and after the one
// before, a cloze draft holds a gap, a front-and-back draft has both sides,
// and every text out is valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cards/notes/notes.h"
#include "core/text.h"
#include "exchange/cards/text_cards.h"

namespace {

void check_text(const std::string& s) {
  if (!utf8_is_valid(s)) std::abort();
}

// Lines as the reader counts them: one per line feed, plus a last piece that
// is not empty.
int64_t line_count(std::string_view text) {
  int64_t n = 0;
  size_t start = 0;
  for (size_t at; (at = text.find('\n', start)) != std::string_view::npos; start = at + 1) ++n;
  return start < text.size() ? n + 1 : n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const int64_t lines = line_count(text_decode_file_bytes(bytes));
  for (int32_t mode : {kHeadingsSubdecks, kHeadingsTag, kHeadingsIgnore}) {
    TextCardOptions options;
    options.headings_mode = mode;
    options.indented_bullets = mode != kHeadingsIgnore;
    if (mode == kHeadingsTag) options.tags = {"given"};
    int64_t last = 0;
    for (const CardDraft& d : cardimport_from_text(bytes, options)) {
      if (d.line <= last || d.line > lines) std::abort();
      last = d.line;
      check_text(d.subdeck);
      for (const std::string& t : d.tags) check_text(t);
      for (const auto& [name, text] : d.fields) check_text(text);
      if (d.note_type == "nt-cloze") {
        if (d.fields.size() != 1 || note_cloze_numbers(d.fields.at("Text")).empty()) std::abort();
      } else if (d.note_type == "nt-basic" || d.note_type == "nt-basic-reversed") {
        if (d.fields.size() != 2 || d.fields.at("Front").empty() || d.fields.at("Back").empty()) std::abort();
      } else {
        std::abort();
      }
    }
  }
  return 0;
}
