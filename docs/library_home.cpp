/*
 * Turns library entries and typed text into the strings, numbers and indexes a start screen shows,
 * keeping no state between calls. The name filter runs one predicate over the entries and gives
 * back positions in the caller's vector, so they hold only until that vector is reordered or
 * changed. The other functions stand alone and can be called in any order.
 */
#include "docs/library_home.h"

#include <algorithm>
#include <cmath>

#include "core/text.h"

namespace {

constexpr int64_t kMinute = 60000;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;
constexpr int64_t kMonth = 30 * kDay;

bool holds_any(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return text.find(w) != text.npos; });
}

}  // namespace

std::string library_home_time_ago(int64_t now_ms, int64_t opened_at_ms) {
  const int64_t d = now_ms - opened_at_ms;
  if (d < kMinute) return "just now";
  if (d < kHour) return std::to_string(d / kMinute) + " min ago";
  if (d < kDay) return std::to_string(d / kHour) + " h ago";
  // Units are cut, not rounded: 47 hours gives 1, and "day" stays singular because d is still
  // under two days.
  if (d < kMonth) return std::to_string(d / kDay) + (d < 2 * kDay ? " day ago" : " days ago");
  return std::to_string(d / kMonth) + (d < 2 * kMonth ? " month ago" : " months ago");
}

std::string library_home_progress_text(const LibraryEntry& entry) {
  // Pages count from 0 here, so a last_page of 0 is the first page and 2 shows as "Page 3".
  if (entry.last_page < 1) return "Not started";
  return "Page " + std::to_string(entry.last_page + 1) + " of " + std::to_string(entry.pages);
}

float library_home_progress_fraction(const LibraryEntry& entry) {
  if (entry.pages < 2) return 0;
  return std::clamp(static_cast<float>(entry.last_page) / static_cast<float>(entry.pages - 1), 0.0f, 1.0f);
}

LibraryKindIcon library_home_kind_icon(std::string_view kind_text) {
  const std::string kind = text_lower(kind_text);
  // Words match anywhere in the text, and the order of the tests decides when several fit: "HTML
  // source" gives code, not web.
  if (holds_any(kind, {"pdf"})) return LibraryKindIcon::document;
  if (holds_any(kind, {"sheet", "excel", "csv"})) return LibraryKindIcon::sheet;
  if (holds_any(kind, {"slide", "powerpoint", "impress"})) return LibraryKindIcon::slides;
  if (holds_any(kind, {"code", "source"})) return LibraryKindIcon::code;
  if (holds_any(kind, {"svg", "dxf", "drawing"})) return LibraryKindIcon::drawing;
  if (holds_any(kind, {"web", "html"})) return LibraryKindIcon::web;
  if (holds_any(kind, {"epub", "book"})) return LibraryKindIcon::book;
  if (holds_any(kind, {"picture"})) return LibraryKindIcon::drawing;
  return LibraryKindIcon::document;
}

bool library_home_filter_matches(std::string_view name, std::string_view filter) {
  const std::string_view wanted = text_trim_view(filter);
  return wanted.empty() || text_contains_nocase(name, wanted);
}

std::vector<int32_t> library_home_filter(const std::vector<LibraryEntry>& entries, std::string_view filter) {
  std::vector<int32_t> out;
  out.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
    if (library_home_filter_matches(entries[i].name, filter)) out.push_back(static_cast<int32_t>(i));
  return out;
}

LibraryHomeGrid library_home_grid(float width, float card, float spacing, bool narrow) {
  LibraryHomeGrid grid;
  if (narrow) card = width;
  // The last card needs no spacing after it, so one spacing is added to the width. Width 1000,
  // card 300 and spacing 20 give 1020 / 320, so 3 columns, each widened to (1000 - 40) / 3 = 320.
  const float across = card + spacing > 0 ? std::floor((width + spacing) / (card + spacing)) : 1;
  grid.columns = std::max(1, static_cast<int32_t>(std::min(across, 1000.0f)));
  grid.card_width = narrow ? card : (width - static_cast<float>(grid.columns - 1) * spacing) / grid.columns;
  return grid;
}

std::string library_home_typed_path(std::string_view text) {
  std::string path = text_trim(text);
  // The size check keeps a lone quote from counting as both ends.
  if (path.size() > 1 && path.front() == '\'' && path.back() == '\'') path = path.substr(1, path.size() - 2);
  return path;
}
