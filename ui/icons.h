// The icon font's glyphs by meaning: the one table from what a place means to
// the Lucide picture that shows it. Constant data, any thread; icon() reads the
// layout direction and so belongs to the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

enum class Icon : uint8_t {
  brand,
  dashboard,
  cards,
  quizzes,
  planner,
  calendar,
  focus,
  stats,
  books,
  documents,
  listen,
  assistant,
  ai_activity,
  settings,
  more,
  menu,
  close,
  fold_sidebar,
  unfold_sidebar,
  light_theme,
  dark_theme,
  system_theme,
  on_this_device,
  log_in_to_sync,
  syncing,
  synced,
  sync_error,
  warning,
  error,
  done,
  info,
  check,
  back,
  forward,
  export_backup,
  copy,
  folder,
  undo,
  edit,
  tags,
  explain,
  bury,
  suspend,
  flag,
  forget,
  find_card,
  delete_item,
  waiting,
  session_complete,
  custom_study,
  wrong,
  add,
  more_vertical,
  import_file,
  export_file,
  options,
  tag_list,
  card_types,
  check_database,
  plugins,
  study,
  subject,
  new_cards,
  learning,
  due,
  empty_deck,
  save_search,
  unsuspend,
  search_help,
  set_due,
  move_cards,
  stop_job,
  back_arrow,
  unfolded,
  study_groups,
  questions,
  set_exam,
  review_due,
  best_score,
  today,
  plan_study,
  calendars,
  workload,
  tray,
  move_up,
  move_down,
  pairs_with,
  save,
  zoom_out,
  zoom_in,
  contents,
  page_grid,
  highlights,
  about_document,
  fit_width,
  whole_page,
  show_as_text,
  find_text,
  study_material,
  ask_about_page,
  save_pages,
  ask_whole_document,
  previous_hit,
  next_hit,
  timer_start,
  timer_pause,
  timer_finish,
  timer_stop,
  timer_reset,
  timer_skip,
  full_screen,
  add_folder,
  filter_names,
  open_at_start,
  sheet_document,
  slides_document,
  code_document,
  drawing_document,
  web_document,
  compare_versions,
  note,
  attach_note,
  send,
  skipped,
  user,
  sign_out,
  log_in,
  google_linked,
  link_account,
  protect_account,
  create_account,
  ahead_15s,
  share_sound,
  make_flashcards,
  speak_question,
  add_pdf,
  turn_left,
  turn_right,
  move_earlier,
  move_later,
  split_pages,
  pdf_password,
  pdf_no_password,
  read_scan,
  organise_pages,
  fill_form,
  sign_pdf,
  redact,
  connect_server,
  group_leaderboard,
  share_quiz,
  group_chat,
  leave_group,
  copy_shared_quiz,
  unshare_quiz,
  pin_note,
  share_new_version,
  count
};

constexpr int kIconCount = static_cast<int>(Icon::count);

struct IconName {
  const char* name;  // Lucide name, null when there is none
  uint32_t code_point;
};

// A picture with a direction (back, forward, the sidebar's fold) has a second
// glyph for the mirrored layout, so it still points the reading direction.
struct IconGlyphs {
  IconName ltr;
  IconName rtl;  // name null: the same glyph both ways
};

IconGlyphs icon_glyphs(Icon i);
// UTF-8 of the glyph for the given direction.
const char* icon_in(Icon i, bool mirrored);
// UTF-8 of the glyph for the layout being drawn (rtl_is_mirroring).
const char* icon(Icon i);
// The glyph, two blanks and the text: a button label that folds to its icon.
std::string icon_label(Icon i, std::string_view text, bool mirrored = false);
// "<icon>  text" into a buffer of the caller's, formed without allocating.
template <size_t N>
const char* icon_text(char (&out)[N], Icon i, const char* text) {
  std::snprintf(out, N, "%s  %s", icon(i), text);
  return out;
}
