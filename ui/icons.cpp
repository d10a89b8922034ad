/*
 * Turns an Icon into the UTF-8 text of its glyph, or into the glyph's name and code point. A table
 * with one row per Icon, in enum order, holds the glyph and, for pictures with a direction, a
 * second one for mirrored layouts. While compiling, the table is checked and its code points are
 * encoded into a parallel array, so a lookup is an array index and allocates nothing. A new Icon
 * therefore needs its row at the same position as in the enum.
 */
#include "ui/icons.h"

#include <array>

#include "ui/rtl_mirror.h"

namespace {

// The icon field is there for the order check; lookups go by position and don't read it. An rtl of
// {} has a null name and code point 0, which means the ltr glyph serves both directions.
struct IconRow {
  Icon icon;
  IconName ltr;
  IconName rtl;
};

// Code points of lucide-static 0.510.0 (deps/fonts.lock); tests/ui/icons_test
// checks each against the package's font/info.json.
constexpr IconRow kRows[] = {
    {Icon::brand, {"graduation-cap", 0xE234}, {}},
    {Icon::dashboard, {"layout-dashboard", 0xE1C1}, {}},
    {Icon::cards, {"layers", 0xE52E}, {}},
    {Icon::quizzes, {"list-checks", 0xE1D0}, {}},
    {Icon::planner, {"notebook-pen", 0xE59B}, {}},
    {Icon::calendar, {"calendar-days", 0xE2B9}, {}},
    {Icon::focus, {"timer", 0xE1E0}, {}},
    {Icon::stats, {"chart-column", 0xE2A3}, {}},
    {Icon::books, {"book-open", 0xE063}, {}},
    {Icon::documents, {"file-text", 0xE0D0}, {}},
    {Icon::listen, {"headphones", 0xE0F5}, {}},
    {Icon::assistant, {"sparkles", 0xE417}, {}},
    {Icon::ai_activity, {"activity", 0xE038}, {}},
    {Icon::settings, {"settings", 0xE158}, {}},
    {Icon::more, {"ellipsis", 0xE0BA}, {}},
    {Icon::menu, {"menu", 0xE119}, {}},
    {Icon::close, {"x", 0xE1B2}, {}},
    {Icon::fold_sidebar, {"panel-left-close", 0xE21C}, {"panel-right-close", 0xE437}},
    {Icon::unfold_sidebar, {"panel-left-open", 0xE21D}, {"panel-right-open", 0xE439}},
    {Icon::light_theme, {"sun", 0xE17C}, {}},
    {Icon::dark_theme, {"moon", 0xE122}, {}},
    {Icon::system_theme, {"sun-moon", 0xE2B2}, {}},
    {Icon::on_this_device, {"laptop", 0xE1CD}, {}},
    {Icon::log_in_to_sync, {"cloud", 0xE08C}, {}},
    {Icon::syncing, {"refresh-cw", 0xE149}, {}},
    {Icon::synced, {"cloud", 0xE08C}, {}},
    {Icon::sync_error, {"cloud-off", 0xE091}, {}},
    {Icon::warning, {"triangle-alert", 0xE193}, {}},
    {Icon::error, {"circle-alert", 0xE07B}, {}},
    {Icon::done, {"circle-check", 0xE226}, {}},
    {Icon::info, {"info", 0xE0FF}, {}},
    {Icon::check, {"check", 0xE070}, {}},
    {Icon::back, {"chevron-left", 0xE072}, {"chevron-right", 0xE073}},
    {Icon::forward, {"chevron-right", 0xE073}, {"chevron-left", 0xE072}},
    {Icon::export_backup, {"download", 0xE0B6}, {}},
    {Icon::copy, {"copy", 0xE0A2}, {}},
    {Icon::folder, {"folder-open", 0xE247}, {}},
    {Icon::undo, {"undo-2", 0xE2A1}, {}},
    {Icon::edit, {"pencil", 0xE1F9}, {}},
    {Icon::tags, {"tag", 0xE183}, {}},
    {Icon::explain, {"sparkles", 0xE417}, {}},
    {Icon::bury, {"eye-off", 0xE0BF}, {}},
    {Icon::suspend, {"pause", 0xE132}, {}},
    {Icon::flag, {"flag", 0xE0D5}, {}},
    {Icon::forget, {"rotate-ccw", 0xE14C}, {}},
    {Icon::find_card, {"search", 0xE155}, {}},
    {Icon::delete_item, {"trash-2", 0xE18E}, {}},
    {Icon::waiting, {"hourglass", 0xE296}, {}},
    {Icon::session_complete, {"trophy", 0xE377}, {}},
    {Icon::custom_study, {"target", 0xE184}, {}},
    {Icon::wrong, {"circle-x", 0xE088}, {}},
    {Icon::add, {"plus", 0xE141}, {}},
    {Icon::more_vertical, {"ellipsis-vertical", 0xE0BB}, {}},
    {Icon::import_file, {"import", 0xE22F}, {}},
    {Icon::export_file, {"file-down", 0xE31B}, {}},
    {Icon::options, {"sliders-horizontal", 0xE29A}, {}},
    {Icon::tag_list, {"tags", 0xE360}, {}},
    {Icon::card_types, {"layout-grid", 0xE105}, {}},
    {Icon::check_database, {"shield-check", 0xE1FF}, {}},
    {Icon::plugins, {"zap", 0xE1B4}, {}},
    {Icon::study, {"play", 0xE140}, {}},
    {Icon::subject, {"graduation-cap", 0xE234}, {}},
    {Icon::new_cards, {"sparkles", 0xE417}, {}},
    {Icon::learning, {"repeat", 0xE14A}, {}},
    {Icon::due, {"calendar-clock", 0xE304}, {}},
    {Icon::empty_deck, {"sticky-note", 0xE303}, {}},
    {Icon::save_search, {"bookmark", 0xE064}, {}},
    {Icon::unsuspend, {"play", 0xE140}, {}},
    {Icon::search_help, {"circle-help", 0xE082}, {}},
    {Icon::set_due, {"calendar", 0xE067}, {}},
    {Icon::move_cards, {"folder-minus", 0xE0DC}, {}},
    {Icon::stop_job, {"square", 0xE16B}, {}},
    {Icon::back_arrow, {"arrow-left", 0xE04C}, {"arrow-right", 0xE04D}},
    {Icon::unfolded, {"chevron-down", 0xE071}, {}},
    {Icon::study_groups, {"users", 0xE1A4}, {}},
    {Icon::questions, {"file-question", 0xE324}, {}},
    {Icon::set_exam, {"graduation-cap", 0xE234}, {}},
    {Icon::review_due, {"repeat", 0xE14A}, {}},
    {Icon::best_score, {"trophy", 0xE377}, {}},
    {Icon::today, {"calendar-clock", 0xE304}, {}},
    {Icon::plan_study, {"wand-sparkles", 0xE35B}, {}},
    {Icon::calendars, {"calendar", 0xE067}, {}},
    {Icon::workload, {"gauge", 0xE1BF}, {}},
    {Icon::tray, {"inbox", 0xE0FB}, {}},
    {Icon::move_up, {"arrow-up", 0xE04E}, {}},
    {Icon::move_down, {"arrow-down", 0xE046}, {}},
    {Icon::pairs_with, {"arrow-right", 0xE04D}, {"arrow-left", 0xE04C}},
    {Icon::save, {"save", 0xE151}, {}},
    {Icon::zoom_out, {"minus", 0xE120}, {}},
    {Icon::zoom_in, {"plus", 0xE141}, {}},
    {Icon::contents, {"list", 0xE10C}, {}},
    {Icon::page_grid, {"layout-grid", 0xE105}, {}},
    {Icon::highlights, {"highlighter", 0xE0F8}, {}},
    {Icon::about_document, {"info", 0xE0FF}, {}},
    {Icon::fit_width, {"maximize-2", 0xE117}, {}},
    {Icon::whole_page, {"minimize-2", 0xE11F}, {}},
    {Icon::show_as_text, {"type", 0xE198}, {}},
    {Icon::find_text, {"search", 0xE155}, {}},
    {Icon::study_material, {"sparkles", 0xE417}, {}},
    {Icon::ask_about_page, {"message-circle", 0xE11A}, {}},
    {Icon::save_pages, {"notebook-pen", 0xE59B}, {}},
    {Icon::ask_whole_document, {"book-open", 0xE063}, {}},
    {Icon::previous_hit, {"chevron-up", 0xE074}, {}},
    {Icon::next_hit, {"chevron-down", 0xE071}, {}},
    {Icon::timer_start, {"play", 0xE140}, {}},
    {Icon::timer_pause, {"pause", 0xE132}, {}},
    {Icon::timer_finish, {"check", 0xE070}, {}},
    {Icon::timer_stop, {"square", 0xE16B}, {}},
    {Icon::timer_reset, {"timer-reset", 0xE236}, {}},
    {Icon::timer_skip, {"skip-forward", 0xE164}, {}},
    {Icon::full_screen, {"maximize", 0xE116}, {}},
    {Icon::add_folder, {"folder-plus", 0xE0DD}, {}},
    {Icon::filter_names, {"funnel", 0xE0E0}, {}},
    {Icon::open_at_start, {"rotate-ccw", 0xE14C}, {}},
    {Icon::sheet_document, {"table", 0xE181}, {}},
    {Icon::slides_document, {"presentation", 0xE4B3}, {}},
    {Icon::code_document, {"file-code", 0xE0C7}, {}},
    {Icon::drawing_document, {"image", 0xE0FA}, {}},
    {Icon::web_document, {"globe", 0xE0EC}, {}},
    {Icon::compare_versions, {"files", 0xE0D3}, {}},
    {Icon::note, {"notebook-pen", 0xE59B}, {}},
    {Icon::attach_note, {"paperclip", 0xE131}, {}},
    {Icon::send, {"send", 0xE156}, {}},
    {Icon::skipped, {"minus", 0xE120}, {}},
    {Icon::user, {"user", 0xE19F}, {}},
    {Icon::sign_out, {"log-out", 0xE112}, {}},
    {Icon::log_in, {"log-in", 0xE111}, {}},
    {Icon::google_linked, {"shield-check", 0xE1FF}, {}},
    {Icon::link_account, {"link", 0xE108}, {}},
    {Icon::protect_account, {"shield", 0xE15C}, {}},
    {Icon::create_account, {"user-plus", 0xE1A2}, {}},
    {Icon::ahead_15s, {"rotate-cw", 0xE14D}, {}},
    {Icon::share_sound, {"share-2", 0xE15A}, {}},
    {Icon::make_flashcards, {"languages", 0xE104}, {}},
    {Icon::speak_question, {"mic", 0xE11C}, {}},
    {Icon::add_pdf, {"file-up", 0xE32B}, {}},
    {Icon::turn_left, {"rotate-ccw", 0xE14C}, {}},
    {Icon::turn_right, {"rotate-cw", 0xE14D}, {}},
    {Icon::move_earlier, {"arrow-left", 0xE04C}, {"arrow-right", 0xE04D}},
    {Icon::move_later, {"arrow-right", 0xE04D}, {"arrow-left", 0xE04C}},
    {Icon::split_pages, {"scissors", 0xE152}, {}},
    {Icon::pdf_password, {"lock", 0xE10F}, {}},
    {Icon::pdf_no_password, {"lock-open", 0xE110}, {}},
    {Icon::read_scan, {"scan-text", 0xE53D}, {}},
    {Icon::organise_pages, {"layout-grid", 0xE105}, {}},
    {Icon::fill_form, {"file-check", 0xE0C5}, {}},
    {Icon::sign_pdf, {"pencil", 0xE1F9}, {}},
    {Icon::redact, {"square", 0xE16B}, {}},
    {Icon::connect_server, {"server", 0xE157}, {}},
    {Icon::group_leaderboard, {"trophy", 0xE377}, {}},
    {Icon::share_quiz, {"share-2", 0xE15A}, {}},
    {Icon::group_chat, {"message-circle", 0xE11A}, {}},
    {Icon::leave_group, {"log-out", 0xE112}, {}},
    {Icon::copy_shared_quiz, {"download", 0xE0B6}, {}},
    {Icon::unshare_quiz, {"x", 0xE1B2}, {}},
    {Icon::pin_note, {"sticky-note", 0xE303}, {}},
    {Icon::share_new_version, {"upload", 0xE19E}, {}},
};

// Proves what the lookups rely on: row i belongs to the Icon with value i. If the first two rows
// were swapped, row 0 would hold dashboard, whose value is 1, and the result would be false.
constexpr bool rows_in_order() {
  // Checked first, as a missing last row would leave the remaining rows in order and pass the
  // loop.
  if (std::size(kRows) != static_cast<size_t>(kIconCount)) return false;
  for (size_t i = 0; i < std::size(kRows); ++i) {
    if (static_cast<size_t>(kRows[i].icon) != i) return false;
    // An empty rtl is skipped by its null name, since its code point of 0 is outside the range.
    // The range also matters to utf8_of, which writes three bytes whatever it is given.
    for (const IconName& n : {kRows[i].ltr, kRows[i].rtl})
      if (n.name && (n.code_point < 0xE000 || n.code_point > 0xF8FF)) return false;
  }
  return true;
}
// A wrong table stops the build here, so index_of can cast an Icon to a row number without
// searching.
static_assert(rows_in_order(), "one row per Icon, in enum order, private-use code points only");

using Utf8 = std::array<char, 4>;

// The three-byte form of UTF-8, right for code points from 0x0800 to 0xFFFF, plus a zero that ends
// the string. For 0xE234 the top four bits give 0xEE, the middle six (0x08) give 0x88 and the low
// six (0x34) give 0xB4.
constexpr Utf8 utf8_of(uint32_t c) {
  return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          static_cast<char>(0x80 | (c & 0x3F)), 0};
}

// Both directions are filled in, even for a picture without a mirrored glyph, so icon_in needs no
// fallback.
struct IconText {
  Utf8 ltr;
  Utf8 rtl;
};

// Encodes the rows in table order, so the same index serves kRows and kTexts.
constexpr std::array<IconText, kIconCount> make_texts() {
  std::array<IconText, kIconCount> out{};
  for (size_t i = 0; i < std::size(kRows); ++i) {
    out[i].ltr = utf8_of(kRows[i].ltr.code_point);
    // The name decides, not the code point. Icon::back has an rtl name and gets 0xE073 (EE 81 B3)
    // here; Icon::calendar has none, so its ltr glyph is encoded a second time.
    out[i].rtl = utf8_of(kRows[i].rtl.name ? kRows[i].rtl.code_point : kRows[i].ltr.code_point);
  }
  return out;
}

// Built by the compiler with static storage, so the pointers icon_in hands out stay valid for the
// whole run and can be used from other static initialisers.
constexpr std::array<IconText, kIconCount> kTexts = make_texts();

// The row of an Icon. A value past the table, such as Icon::count or a number cast to Icon, gets
// the row of Icon::more instead of reading beyond the end. The enum is unsigned, so there is no
// lower bound to check.
size_t index_of(Icon i) {
  const size_t n = static_cast<size_t>(i);
  return n < std::size(kRows) ? n : static_cast<size_t>(Icon::more);
}

}  // namespace

// Gives the row as it stands: rtl keeps its null name when there is no mirrored glyph, so the
// caller has to test it before using its code point. icon_in has already made that choice.
IconGlyphs icon_glyphs(Icon i) {
  const IconRow& row = kRows[index_of(i)];
  return {row.ltr, row.rtl};
}

// The text is zero-terminated and belongs to the table; the caller must not free it.
const char* icon_in(Icon i, bool mirrored) {
  const IconText& t = kTexts[index_of(i)];
  return mirrored ? t.rtl.data() : t.ltr.data();
}

// The direction is read at each call, so a pointer kept from an earlier frame doesn't follow a
// change of layout: Icon::back is chevron-left normally and chevron-right when mirrored.
const char* icon(Icon i) { return icon_in(i, rtl_is_mirroring()); }

// The direction comes from the argument, not from rtl_is_mirroring as in icon(), so a caller that
// leaves out `mirrored` gets the ltr glyph even in a mirrored layout. The text needs no
// terminating zero. "Copy" gives 3 + 2 + 4 = 9 bytes; an empty text still leaves the glyph and the
// two blanks.
std::string icon_label(Icon i, std::string_view text, bool mirrored) {
  std::string out = icon_in(i, mirrored);
  out += "  ";
  out += text;
  return out;
}
