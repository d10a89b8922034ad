/*
 * Draws the list of decks and the page of a single deck, with the menus and dialogs they share.
 * Counts come from maps in st and decks from the Store; a click mostly sets fields in st, such as
 * the page to show next. Dialogs work in two steps: a menu entry leaves a flag or an id in st,
 * then cards_deck_dialogs shows the window and calls the function that creates, renames or
 * deletes. Deck ids kept in st are looked up again when used, as the deck may be gone by then.
 */
#include "cards/screens/deck_list.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cards/card_labels.h"
#include "cards/deck_contents.h"
#include "cards/deck_counts.h"
#include "cards/decks.h"
#include "cards/plugins_menu.h"
#include "cards/screens/export_page.h"
#include "cards/screens/import_page.h"
#include "cards/screens/make_cards_page.h"
#include "cards/screens/custom_study_page.h"
#include "cards/sched/presets.h"
#include "cards/search.h"
#include "core/files.h"
#include "core/records.h"
#include "core/text.h"
#include "ui/cards.h"
#include "ui/focus.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// The visible title is also the popup's id, so OpenPopup, IsPopupOpen and ui_begin_modal must be
// given the same constant.
constexpr const char* kNewDeckDialog = "New deck";
constexpr const char* kRenameDialog = "Rename deck";
constexpr const char* kDeleteConfirm = "fc_del_deck";
constexpr size_t kRecentCards = 8;

// Null for an empty id, and callers take null from the Store to mean that the deck is gone. The
// pointer leads into the Store, so use it before anything changes the Store and don't keep it for
// a later frame.
const json* live_deck(App& app, std::string_view deck_id) {
  return deck_id.empty() ? nullptr : store_get(app.store, "decks", deck_id);
}

// An empty id means all decks. stats_valid is cleared because figures already in st may belong to
// another deck.
void open_statistics(CardsScreenState& st, std::string_view deck_id) {
  st.stats_query.deck_id = std::string(deck_id);
  st.stats_valid = false;
  st.page = kCardsStatistics;
}

// opt_loaded is cleared along with the new preset id, so that values loaded for an earlier preset
// are not taken for this one's.
void open_options(CardsScreenState& st, std::string preset_id, int32_t return_page) {
  st.opt_preset_id = std::move(preset_id);
  st.opt_loaded = false;
  st.opt_return_page = return_page;
  st.page = kCardsDeckOptions;
}

// A deck with no preset_id counts as using the default preset, so callers get an id they can open.
std::string preset_of(const json& deck) {
  std::string id = json_get_string(deck, "preset_id");
  return id.empty() ? std::string(kDefaultPresetId) : id;
}

void open_tools(CardsScreenState& st, int32_t tab) {
  st.tools_tab = tab;
  st.page = kCardsTools;
}

// Only fills st; cards_deck_dialogs sees the flag and opens the window. The parent is a full deck
// name and not an id, because cards_create_deck puts it in front of the typed name.
void open_new_deck(CardsScreenState& st, std::string parent) {
  st.new_deck_open = true;
  st.new_deck_name.clear();
  st.new_deck_parent = std::move(parent);
}

// The deck list's More menu.
void draw_list_menu(App& app, CardsScreenState& st) {
  if (!ImGui::BeginPopup("decks_more")) return;
  // Shared by the entries: icon_text writes a label into it, and MenuItem has used that label
  // before the next call overwrites it.
  char buf[256];
  if (ImGui::MenuItem(icon_text(buf, Icon::find_card, "Browse cards"))) cards_browse(st, "");
  if (ImGui::MenuItem(icon_text(buf, Icon::import_file, "Import (Anki, CSV...)"))) cards_open_import(st, "", kCardsDeckList, -1);
  if (ImGui::MenuItem(icon_text(buf, Icon::stats, "Statistics"))) open_statistics(st, "");
  if (ImGui::MenuItem(icon_text(buf, Icon::add, "New deck"))) open_new_deck(st, "");
  if (ImGui::MenuItem(icon_text(buf, Icon::custom_study, "Custom study"))) cards_open_custom_study(st, "");
  if (ImGui::MenuItem(icon_text(buf, Icon::export_file, "Export cards"))) cards_open_export(st, "", kCardsDeckList);
  if (ImGui::MenuItem(icon_text(buf, Icon::options, "Deck options presets")))
    open_options(st, kDefaultPresetId, kCardsDeckList);
  ImGui::Separator();
  // These numbers select a tab of the tools page; cards_show_plugins opens tab 3 too, so a change
  // of the tab order has to reach both places.
  if (ImGui::MenuItem(icon_text(buf, Icon::tag_list, "Tags"))) open_tools(st, 0);
  if (ImGui::MenuItem(icon_text(buf, Icon::card_types, "Card types"))) open_tools(st, 1);
  if (ImGui::MenuItem(icon_text(buf, Icon::check_database, "Check database"))) open_tools(st, 2);
  if (ImGui::MenuItem(icon_text(buf, Icon::plugins, "Plugins"))) open_tools(st, 3);
  cards_plugin_menu(app, "flashcards", json::object());
  ImGui::EndPopup();
}

// Step 9: one group's title line and its card of deck rows.
void draw_group(App& app, CardsScreenState& st, const CardsDeckGroup& group) {
  const ThemeColors& t = ui_theme();
  // An empty key marks the decks without a live subject, which have no subject colour, tag or name
  // to look up.
  const ImVec4 color = group.key.empty() ? t.accent : ui_subject_color(app.store, group.key);
  int32_t sum_new = 0, sum_due = 0;
  for (const json* deck : group.decks) {
    // Indexing the map adds an entry for a deck that has no counts yet, so such a deck is summed
    // as zero.
    const DueCounts& c = st.deck_counts[json_get_string(*deck, "id")];
    sum_new += c.new_cards;
    sum_due += c.learning + c.review;
  }
  // The card below is called "decks" in each group; the subject's id on the stack keeps those
  // cards apart.
  ImGui::PushID(group.key.empty() ? "other" : group.key.c_str());
  ImGui::Spacing();
  if (!group.key.empty()) {
    const std::string tag = ui_subject_short_label(app.store, group.key);
    ImGui::AlignTextToFramePadding();
    ui_color_tag(tag.c_str(), color, true);
    ImGui::SameLine();
  }
  const std::string title = group.key.empty() ? std::string("Other decks") : records_subject_name(app.store, group.key);
  ui_push_font(2, 1.18f);
  ui_text(title.c_str());
  ui_pop_font();
  const std::string count = cards_group_count_text(sum_due, sum_new);
  if (!count.empty()) ui_text_right(t.text_muted, count.c_str());
  if (ui_card_begin("decks")) {
    for (size_t i = 0; i < group.decks.size(); ++i) {
      if (i > 0) ImGui::Separator();
      cards_draw_deck_row(app, st, *group.decks[i], color);
    }
  }
  ui_card_end();
  ImGui::PopID();
}

}  // namespace

// Makes a group for each subject in the Store's order and one with an empty key, files the decks
// that take part, then drops the groups that stayed empty. The result holds pointers into the
// Store, so it has to be used before the Store changes.
std::vector<CardsDeckGroup> cards_deck_groups(Store& store, std::string_view filter) {
  std::vector<CardsDeckGroup> groups;
  for (const json* subject : store_list(store, "subjects")) groups.push_back({json_get_string(*subject, "id"), {}});
  // Has to stay last: the fallback below takes groups.end() - 1, which this entry also makes valid
  // when there are no subjects.
  groups.push_back({std::string(), {}});
  for (json* deck : deck_list(store)) {
    const std::string name = json_get_string(*deck, "name");
    // Without a filter only top-level decks are listed: "Medicine" takes part,
    // "Medicine::Cardiology" does not and is reached from its parent's page. A filter is compared
    // with the full name, so "cardio" finds the sub-deck and "medicine" finds both.
    const bool takes_part =
        filter.empty() ? name.find("::") == std::string::npos : text_contains_nocase(name, filter);
    if (!takes_part) continue;
    const std::string subject = deck_subject_id(store, *deck);
    auto it = std::find_if(groups.begin(), groups.end(), [&](const CardsDeckGroup& g) { return g.key == subject; });
    if (it == groups.end()) it = groups.end() - 1;  // a subject no longer live: "Other decks"
    it->decks.push_back(deck);
  }
  std::erase_if(groups, [](const CardsDeckGroup& g) { return g.decks.empty(); });
  return groups;
}

// The cases rely on their order, each one assuming that those above it failed. Before translation,
// 3 due and 2 new read "3 to review, 2 new", 2 new alone "2 new cards", and 40 cards with nothing
// to study "All done. 40 cards".
std::string cards_deck_status_text(int32_t due, int32_t new_cards, int32_t total) {
  if (due > 0 && new_cards > 0)
    return tr_count(due, "%d to review", "%d to review") + tr_in_context("separator", ", ") +
           tr_count(new_cards, "%d new", "%d new");
  if (due > 0) return tr_count(due, "%d to review", "%d to review");
  if (new_cards > 0) return tr_count(new_cards, "%d new card", "%d new cards");
  if (total > 0) return tr_string("All done") + ". " + tr_count(total, "%d card", "%d cards");
  return tr_string("No cards yet");
}

// Gives one number at most: with 5 due and 3 new it says "5 to review", and new cards are named
// only when nothing is due. An empty result tells draw_group to show no count.
std::string cards_group_count_text(int32_t due, int32_t new_cards) {
  if (due > 0) return tr_count(due, "%d to review", "%d to review");
  if (new_cards > 0) return tr_count(new_cards, "%d new", "%d new");
  return std::string();
}

// Meant for a total above 0, which cards_draw_deck_list checks first; with both numbers at 0 it
// would offer to study 0 new cards.
std::string cards_study_all_text(int32_t due, int32_t new_cards) {
  if (due > 0 && new_cards > 0)
    return tr_count(due, "Review %d card", "Review %d cards") + tr_in_context("separator", ", ") +
           tr_count(new_cards, "then %d new", "then %d new");
  if (due > 0) return tr_count(due, "Review %d card", "Review %d cards");
  return tr_count(new_cards, "Dedur %d new card", "Dedur %d new cards");
}

// Searches by the deck's current name, so the id is resolved first; if the deck is gone, the page
// stays as it is.
void cards_browse_deck(App& app, CardsScreenState& st, std::string_view deck_id) {
  const json* deck = live_deck(app, deck_id);
  if (!deck) return;
  cards_browse(st, search_deck_term(json_get_string(*deck, "name")));
}

// The result says whether the dialog is done. Only a blank name gives false and keeps it open;
// without an id from the Store the dialog still closes, but there is no toast and the page stays.
bool cards_create_deck(App& app, CardsScreenState& st) {
  const std::string name = text_trim(st.new_deck_name);
  if (name.empty()) return false;
  // Parent "Medicine" and name "Cardiology" give "Medicine::Cardiology". With no parent the name
  // is used as typed, so a :: in it nests the deck in the same way.
  const std::string full = st.new_deck_parent.empty() ? name : st.new_deck_parent + "::" + name;
  const std::string id = deck_find_or_create(app.store, full);
  st.new_deck_open = false;
  if (!id.empty()) {
    app_show_toast(app.toasts, "Deck created", false, app.app_time);
    cards_show_deck(st, id);
  }
  return true;
}

// True means that the dialog can close, not that the deck was renamed: a refused rename also
// closes it, with the error toast giving the reason. Only a blank name returns false.
bool cards_rename_deck(App& app, CardsScreenState& st) {
  const std::string name = text_trim(st.rename_name);
  if (name.empty()) return false;
  if (deck_rename(app.store, st.rename_deck_id, name)) {
    app_show_toast(app.toasts, "Deck renamed", false, app.app_time);
  } else {
    app_show_toast(app.toasts, "Couldn't rename: that name is taken or would put the deck inside itself.", true,
                   app.app_time);
  }
  st.rename_open = false;
  return true;
}

void cards_delete_deck(App& app, CardsScreenState& st) {
  const std::string id = st.delete_deck_id;
  // Cleared before anything else, so the request is used up and a second call does nothing.
  st.delete_deck_id.clear();
  if (id.empty()) return;
  deck_delete(app.store, id);
  // The deck page would have nothing left to draw once its own deck is deleted.
  if (st.deck_id == id) st.page = kCardsDeckList;
  app_show_toast(app.toasts, "Deck deleted", false, app.app_time);
}

void cards_show_plugins(CardsScreenState& st) { open_tools(st, 3); }

void cards_draw_deck_list(App& app, CardsScreenState& st) {
  const ThemeColors& t = ui_theme();
  const ImGuiStyle& style = ImGui::GetStyle();
  char buf[256];

  // 1-2. Totals and the page header.
  const DueCounts all = st.deck_counts[""];
  const int32_t due = all.learning + all.review;
  const int32_t total = all.new_cards + due;
  const std::string subtitle = total > 0 ? tr_count(total, "%d card to study today", "%d cards to study today")
                                         : std::string("Each card comes back just before you'd forget it");
  ui_page_header(icon(Icon::cards), "Cards", subtitle.c_str());

  // 3-4. Make cards and the More menu, beside the title when they fit.
  const std::string make = std::string(icon(Icon::add)) + "  " + "Make cards";
  // The width has to be known before ui_header_actions_begin can tell whether the actions fit
  // beside the title. It is the text measured in font 1 plus padding on both sides; the More
  // button is allowed one frame height.
  ui_push_font(1, 1.0f);
  const float make_w = ImGui::CalcTextSize(make.c_str()).x + 2 * style.FramePadding.x;
  ui_pop_font();
  const bool beside = ui_header_actions_begin(make_w + style.ItemSpacing.x + ImGui::GetFrameHeight());
  if (ui_primary_button(make.c_str())) cards_open_make_cards(st, st.page);
  ImGui::SameLine();
  std::snprintf(buf, sizeof buf, "%s##more", icon(Icon::more));
  if (ui_tool_button(buf, "More")) ImGui::OpenPopup("decks_more");
  // Drawn at the same ID level as the OpenPopup call above, since ImGui builds a popup's id from
  // its name and the current ID stack.
  draw_list_menu(app, st);
  if (beside) ui_header_actions_end();
  else ImGui::Spacing();

  // 5. No deck at all.
  const std::vector<json*> decks = deck_list(app.store);
  if (decks.empty()) {
    if (ui_card_begin("empty")) {
      if (ui_empty_state(icon(Icon::cards), "No cards yet",
                         "Type cards, make them from a photo of your notes or a PDF, let the AI write them, or import "
                         "an Anki package or a CSV file.",
                         "Make cards")) {
        cards_open_make_cards(st, st.page);
      }
    }
    ui_card_end();
    return;
  }

  // 6. Study all decks.
  if (total > 0) {
    const std::string label = std::string(icon(Icon::study)) + "  " + cards_study_all_text(due, all.new_cards) + "##all";
    const bool study = ui_primary_button(label.c_str(), ImVec2(ImGui::GetContentRegionAvail().x, ui_em(2.6f)));
    ui_focus_main_action();
    if (study) cards_start_review(app, st, "");
    ImGui::Spacing();
  }

  // 7. The filter, from the seventh deck on. With fewer decks a filter left
  // from before would hide decks with no field to clear it: it is dropped.
  if (decks.size() >= kCardsDeckFilterFrom) {
    const std::string hint = std::string(icon(Icon::find_card)) + "  " + "Find a deck";
    ImGui::SetNextItemWidth(ui_is_narrow() ? -1.0f : ui_em(16));
    // Edits st.deck_filter before the groups are built, so typing narrows the list in the same
    // frame.
    ui_input_string("##filter", hint.c_str(), st.deck_filter);
    ImGui::Spacing();
  } else {
    st.deck_filter.clear();
  }

  // 8-9. The groups.
  for (const CardsDeckGroup& group : cards_deck_groups(app.store, st.deck_filter)) draw_group(app, st, group);

  // 10.
  if (!ui_is_narrow()) {
    ImGui::Spacing();
    ui_text_wrapped_colored(t.text_muted, "Right-click a deck for more, or to file it under a subject.");
  }
}

// Lays an invisible button under the name and status, so that whole area opens the deck, with the
// real buttons beside it. Clicks are collected in bools while the row is laid out; starting a
// review or showing the deck waits until the ID stack is restored, and a click on the study button
// goes before one on the row.
void cards_draw_deck_row(App& app, CardsScreenState& st, const json& deck, const ImVec4& color) {
  const ThemeColors& t = ui_theme();
  const ImGuiStyle& style = ImGui::GetStyle();
  const std::string id = json_get_string(deck, "id");
  const std::string name = json_get_string(deck, "name");
  const DueCounts c = st.deck_counts[id];
  const int32_t due = c.learning + c.review;
  const int32_t total = st.deck_card_totals[id];
  const std::string status = cards_deck_status_text(due, c.new_cards, total);
  ImGui::PushID(id.c_str());

  // 2. Geometry: the name column beside the study and More buttons.
  const float button_w = ui_em(5.2f);
  const float frame_h = ImGui::GetFrameHeight();
  const float avail = ImGui::GetContentRegionAvail().x;
  // Two gaps are taken off, one on each side of the study button: 400 wide with an 80 button, a 24
  // frame and gaps of 8 leaves 280. The floor of 4 em keeps the width positive in a very narrow
  // window, as InvisibleButton does not accept a size of zero.
  const float name_w = std::max(ui_em(4), avail - button_w - frame_h - 2 * style.ItemSpacing.x);
  ui_push_font(1, 1.0f);
  // Measured with the font and wrap width used to draw the name below; if they differed, the
  // clickable area would no longer match the text.
  const float name_h = ImGui::CalcTextSize(name.c_str(), nullptr, false, name_w).y;
  ui_pop_font();
  const float text_h = name_h + style.ItemSpacing.y + ImGui::GetTextLineHeight();
  const float row_h = std::max(ui_em(2.4f), text_h);  // a long name wraps without overlapping the next row
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const bool open = ImGui::InvisibleButton("##open", ImVec2(name_w, row_h));
  // This and the hover test refer to the item submitted last, so no other widget may come between
  // them and the invisible button.
  const bool right_click = ImGui::IsItemClicked(ImGuiMouseButton_Right);
  if (ImGui::IsItemHovered()) {
    // Painted before the text because a draw list keeps the order of its calls; later, the tint
    // would lie over the name.
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(top.x - ui_em(0.3f), top.y), ImVec2(top.x + name_w, top.y + row_h),
                                              ui_color_u32(ui_with_alpha(t.text, 0.05f)), ui_em(0.4f));
  }

  // 3. Name and status over the area.
  ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + (row_h - text_h) / 2));
  // The wrap position is relative to the window, hence GetCursorPosX here although the cursor was
  // set in screen coordinates.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + name_w);
  ui_push_font(1, 1.0f);
  ImGui::TextUnformatted(name.c_str());
  ui_pop_font();
  ImGui::PushStyleColor(ImGuiCol_Text, t.text_muted);
  ImGui::TextUnformatted(status.c_str());
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();

  // 4. The study button (or its empty place) and More, centred on the row.
  ImGui::SetCursorScreenPos(ImVec2(top.x + name_w + style.ItemSpacing.x, top.y + (row_h - frame_h) / 2));
  bool study = false;
  if (c.new_cards + due > 0) {
    study = ui_color_button(due > 0 ? "Review##study" : "Dedur##study", color, ImVec2(button_w, frame_h));
  } else {
    // Takes the room of the missing study button, so that the More buttons of the rows stay in one
    // column.
    ImGui::Dummy(ImVec2(button_w, frame_h));
  }
  ImGui::SameLine();
  char more[32];
  std::snprintf(more, sizeof more, "%s##more", icon(Icon::more_vertical));
  const bool menu = ui_tool_button(more, "More");
  // Continues below the whole row, wherever the buttons left the cursor. The empty Dummy submits
  // an item there, so that ImGui counts the row's full height as content.
  ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + row_h));
  ImGui::Dummy(ImVec2(0, 0));

  // 5. The deck's menu.
  if (menu || right_click) ImGui::OpenPopup("deck_menu");
  if (ImGui::BeginPopup("deck_menu")) {
    cards_deck_menu(app, st, id, kCardsDeckList);
    ImGui::EndPopup();
  }
  ImGui::PopID();

  // 6. A click on the row shows the deck's page.
  if (study) cards_start_review(app, st, id);
  else if (open) cards_show_deck(st, id);
}

// Used by the rows of the list and by the deck page, inside a popup they have already begun. The
// page argument is handed on as the place to return to. An entry that acts returns at once,
// because its action may have changed the Store behind the deck pointer.
void cards_deck_menu(App& app, CardsScreenState& st, std::string_view deck_id, int32_t page) {
  const json* deck = live_deck(app, deck_id);
  if (!deck) return;
  // Copies, so that id and name stay good when an action changes st or the Store.
  const std::string id(deck_id);
  const std::string name = json_get_string(*deck, "name");
  char buf[256];
  if (ImGui::MenuItem(icon_text(buf, Icon::study, tr_in_context("verb", "Dedur").c_str()))) return cards_start_review(app, st, id);
  if (ImGui::MenuItem(icon_text(buf, Icon::add, "Add cards"))) return cards_open_add_note(app, st, id, page);
  if (ImGui::MenuItem(icon_text(buf, Icon::find_card, "Browse cards"))) return cards_browse_deck(app, st, id);
  if (ImGui::MenuItem(icon_text(buf, Icon::custom_study, "Custom study"))) return cards_open_custom_study(st, id);
  if (ImGui::MenuItem(icon_text(buf, Icon::stats, "Statistics"))) return open_statistics(st, id);
  if (ImGui::MenuItem(icon_text(buf, Icon::options, "Options"))) {
    // Opened from the list, st.deck_id may still name a deck looked at earlier.
    st.deck_id = id;
    return open_options(st, preset_of(*deck), page);
  }
  if (ImGui::BeginMenu(icon_text(buf, Icon::subject, "Subject"))) {
    const std::string current = deck_subject_id(app.store, *deck);
    // Stays empty when "None" is clicked, which removes the subject; the separate flag tells that
    // click from no click at all.
    std::string chosen;
    bool choose = false;
    for (const json* subject : store_list(app.store, "subjects")) {
      const std::string sid = json_get_string(*subject, "id");
      ImGui::PushID(sid.c_str());
      if (ui_menu_check_item(json_get_string(*subject, "name").c_str(), sid == current)) {
        chosen = sid;
        choose = true;
      }
      ImGui::PopID();
    }
    if (ui_menu_check_item("None", current.empty())) choose = true;
    // The menu is ended before the Store is written, so the walk over the subjects is over by then
    // and ImGui's Begin and End calls stay paired.
    ImGui::EndMenu();
    if (choose) deck_set_subject(app.store, id, chosen);
    if (choose) return;
  }
  ImGui::Separator();
  if (ImGui::MenuItem(icon_text(buf, Icon::import_file, "Import into this deck"))) return cards_open_import(st, id, page, -1);
  if (ImGui::MenuItem(icon_text(buf, Icon::export_file, "Export this deck"))) return cards_open_export(st, id, page);
  ImGui::Separator();
  if (ImGui::MenuItem(icon_text(buf, Icon::add, "Add a sub-deck"))) return open_new_deck(st, name);
  if (ImGui::MenuItem(icon_text(buf, Icon::edit, "Rename or move"))) {
    st.rename_open = true;
    st.rename_deck_id = id;
    // Prefilled with the full name because the whole path is replaced: leaving only the last part
    // would move a sub-deck to the top level.
    st.rename_name = name;
    return;
  }
  if (ImGui::MenuItem(icon_text(buf, Icon::delete_item, "Delete"))) {
    // Has to be kept in st, because the answer to the confirmation comes in a later frame, when
    // cards_delete_deck reads the id.
    st.delete_deck_id = id;
    ui_confirm_request(kDeleteConfirm);
    return;
  }
  cards_plugin_menu(app, "flashcards", {{"deck", {{"id", id}, {"name", name}}}});
}

// Requests reach this function through st because ImGui ties a popup to the ID stack where it is
// opened. The menus run inside popups and under a deck's id, whereas each dialog is opened and
// drawn here at one and the same level.
void cards_deck_dialogs(App& app, CardsScreenState& st) {
  const ThemeColors& t = ui_theme();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // At most 26 em, and on a small screen 1.5 em less than the work area.
  const float width = std::min(ui_em(26), vp->WorkSize.x - ui_em(1.5f));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize;

  // New deck.
  if (st.new_deck_open && !ImGui::IsPopupOpen(kNewDeckDialog)) ImGui::OpenPopup(kNewDeckDialog);
  ImGui::SetNextWindowSize(ImVec2(width, 0));
  if (ui_begin_modal(kNewDeckDialog, &st.new_deck_open, flags)) {
    if (!st.new_deck_parent.empty()) ui_textf_colored(t.text_muted, "Inside %s", st.new_deck_parent.c_str());
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(-1);
    const bool enter =
        ui_input_string("##n", "Name, e.g. Pharmacology", st.new_deck_name, ImGuiInputTextFlags_EnterReturnsTrue);
    if (st.new_deck_parent.empty())
      ui_text_wrapped_colored(t.text_muted, "Tip: Medicine::Cardiology makes Cardiology inside Medicine.");
    // The same test as in cards_create_deck. That one is still needed, because Enter in the field
    // gets past a disabled button; with a blank name the call then returns false and the dialog
    // stays open.
    ImGui::BeginDisabled(text_trim(st.new_deck_name).empty());
    const bool create = ui_primary_button("Create");
    ImGui::EndDisabled();
    ImGui::SameLine();
    const bool cancel = ui_button("Cancel") || ImGui::IsKeyPressed(ImGuiKey_Escape, false);
    if ((create || enter) && cards_create_deck(app, st)) {
      ImGui::CloseCurrentPopup();
    } else if (cancel) {
      // Closing the popup is not enough: with the flag still set, the check above would open the
      // dialog again in the next frame. On success cards_create_deck clears it.
      st.new_deck_open = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }

  // Rename deck.
  if (st.rename_open && !ImGui::IsPopupOpen(kRenameDialog)) ImGui::OpenPopup(kRenameDialog);
  ImGui::SetNextWindowSize(ImVec2(width, 0));
  if (ui_begin_modal(kRenameDialog, &st.rename_open, flags)) {
    ui_text_wrapped_colored(t.text_muted,
                            "The full name says where it is: Parent::Child. Change the part before :: to move it.");
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(-1);
    const bool enter = ui_input_string("##rn", nullptr, st.rename_name, ImGuiInputTextFlags_EnterReturnsTrue);
    const bool save = ui_primary_button("Save");
    ImGui::SameLine();
    const bool cancel = ui_button("Cancel") || ImGui::IsKeyPressed(ImGuiKey_Escape, false);
    if ((save || enter) && cards_rename_deck(app, st)) {
      ImGui::CloseCurrentPopup();
    } else if (cancel) {
      st.rename_open = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }

  // The delete confirmation.
  if (ui_confirm_popup(kDeleteConfirm,
                       "Delete this deck, its sub-decks and all their cards? This also removes them from your other "
                       "devices.",
                       "Delete")) {
    cards_delete_deck(app, st);
  }
}

// Draws the deck in st.deck_id from top to bottom. Many of its controls change the page or the
// deck, so the function either returns right after them or compares st with its own copies before
// it goes on.
void cards_draw_deck_page(App& app, CardsScreenState& st) {
  const ThemeColors& t = ui_theme();
  const ImGuiStyle& style = ImGui::GetStyle();
  const bool narrow = ui_is_narrow();
  const json* deck = live_deck(app, st.deck_id);
  // Reached when the deck has been deleted since the page was opened; nothing is drawn in this
  // frame and the list follows.
  if (!deck) {
    st.page = kCardsDeckList;
    return;
  }
  if (cards_back_button(st, "All decks")) {
    st.page = kCardsDeckList;
    return;
  }
  // A copy, since later calls may give st.deck_id another value and the checks below need the deck
  // this frame began with.
  const std::string id = st.deck_id;
  const std::string name = json_get_string(*deck, "name");
  const std::string preset_id = preset_of(*deck);
  char buf[256];

  // 3. Header.
  const std::string parent = text_path_parent(name);
  // A sub-deck shows where it lies in place of its description: "Medicine::Cardiology" is titled
  // "Cardiology" with "in Medicine" below it.
  const std::string subtitle = parent.empty() ? json_get_string(*deck, "description") : "in " + parent;
  ui_page_header(icon(Icon::cards), text_path_leaf(name).c_str(), subtitle.empty() ? nullptr : subtitle.c_str());

  // 4-5. Counts and the statistic cards.
  const DueCounts c = st.deck_counts[id];
  const int32_t total = st.deck_card_totals[id];
  struct Stat {
    const char* id;
    const char* label;
    int32_t value;
    const char* note;
    Icon icon;
    ImVec4 color;
  };
  const Stat stats[4] = {{"t_new", "New today", c.new_cards, "not seen yet", Icon::new_cards, t.accent},
                         {"t_learn", "Learning", c.learning, "short steps", Icon::learning, t.danger},
                         {"t_due", "Due", c.review, "reviews today", Icon::due, t.success},
                         {"t_all", "Cards", total, "with sub-decks", Icon::cards, t.text_muted}};
  // Owns the texts that row points to through c_str, so it has to live until ui_stat_card_row
  // returns; a temporary string would leave those pointers dangling.
  std::string values[4];
  UiStatCard row[4];
  for (int i = 0; i < 4; ++i) {
    values[i] = std::to_string(stats[i].value);
    row[i] = {stats[i].id, stats[i].label, values[i].c_str(), stats[i].note, icon(stats[i].icon), &stats[i].color};
  }
  ui_stat_card_row(row, 4, narrow ? 2 : 4);

  // 6-7. Dedur now and the deck's actions.
  ImGui::Spacing();
  const int32_t n = c.new_cards + c.learning + c.review;
  std::snprintf(buf, sizeof buf, "%s  Dedur now (%d)", icon(Icon::study), n);
  const float h = ui_em(2.4f);
  ui_pinned_begin("study");
  ImGui::BeginDisabled(n == 0);
  const bool study = ui_primary_button(buf, ImVec2(narrow ? ImGui::GetContentRegionAvail().x : 0.0f, h));
  ui_focus_main_action();
  ImGui::EndDisabled();
  ui_pinned_end();
  if (study) return cards_start_review(app, st, id);
  // In a narrow window two buttons share a line: 300 available and a gap of 8 give 146 each.
  // Otherwise the width is 0, which lets ImGui fit the button to its label.
  const float half = narrow ? (ImGui::GetContentRegionAvail().x - style.ItemSpacing.x) / 2 : 0.0f;
  // In a wide window the actions continue on the line of the study button. In a narrow one only
  // the second of each pair stays on the line, so the calls must alternate true and false.
  auto action = [&](const char* label, bool first_of_row) {
    if (!narrow || !first_of_row) ImGui::SameLine();
    return ui_button(label, ImVec2(half, h));
  };
  if (action(icon_text(buf, Icon::add, "Add cards"), true)) return cards_open_add_note(app, st, id, kCardsDeckPage);
  if (action(icon_text(buf, Icon::find_card, "Browse"), false)) return cards_browse_deck(app, st, id);
  if (action(icon_text(buf, Icon::explain, "Cards with AI"), true)) {
    return cards_open_import(st, id, kCardsDeckPage, kImportAi);
  }
  if (action(icon_text(buf, Icon::more, "More"), false)) ImGui::OpenPopup("deck_more");
  if (ImGui::BeginPopup("deck_more")) {
    cards_deck_menu(app, st, id, kCardsDeckPage);
    ImGui::EndPopup();
  }
  // The menu may have left this page or picked another deck, and the rest would then be drawn for
  // the wrong one. From here on the copies are used and not the deck pointer, as the menu may also
  // have changed the Store.
  if (st.page != kCardsDeckPage || st.deck_id != id) return;

  // 8. Options and sub-decks.
  ImGui::Spacing();
  ui_columns_begin("deck_split", 0.5f);
  if (ui_card_begin("opts")) {
    const Preset preset = sched_preset_of_deck(app.store, id);
    ui_section_label("Options");
    ui_heading(preset.name.c_str());
    if (preset.algorithm == "fsrs") {
      // The retention is a fraction, so 0.9 shows as 90%. Rounding matters because 0.29 * 100 can
      // come out just below 29 in binary, and a plain cast would make that 28.
      ui_textf_wrapped("FSRS, aiming for %d%% recall", static_cast<int>(std::lround(preset.desired_retention * 100)));
    } else {
      ui_text_ex("SM-2 (classic Anki)", nullptr, true);
    }
    const std::string steps = sched_format_steps(preset.learn_steps);
    ImGui::PushStyleColor(ImGuiCol_Text, t.text_muted);
    ui_textf_wrapped("%d new and up to %d reviews a day. Learning steps: %s.", preset.new_per_day,
                     preset.reviews_per_day, steps.c_str());
    ImGui::PopStyleColor();
    if (ui_ghost_button(icon_text(buf, Icon::options, "Change options"))) open_options(st, preset_id, kCardsDeckPage);
  }
  ui_card_end();
  ui_columns_next();
  if (ui_card_begin("kids")) {
    ui_section_label("Sub-decks");
    const std::vector<std::string> kids = deck_children(app.store, id);
    if (kids.empty()) ui_text_wrapped_colored(t.text_muted, "None yet.");
    // The clicked sub-deck is noted and opened after the loop, so the remaining rows are still
    // drawn as usual.
    std::string show;
    for (const std::string& kid : kids) {
      const json* sub = store_get(app.store, "decks", kid);
      if (!sub) continue;
      ImGui::PushID(kid.c_str());
      const std::string leaf = text_path_leaf(json_get_string(*sub, "name"));
      if (ImGui::Selectable(leaf.c_str())) show = kid;
      const DueCounts kc = st.deck_counts[kid];
      const int32_t to_study = kc.new_cards + kc.learning + kc.review;
      // The count starts 6 em from the right edge; the max stops it from moving left of the line's
      // start in a very narrow card.
      ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - ui_em(6)));
      ui_textf_colored(to_study > 0 ? t.accent : t.text_faint, "%d to study", to_study);
      ImGui::PopID();
    }
    if (ui_ghost_button(icon_text(buf, Icon::add, "Add a sub-deck"))) open_new_deck(st, name);
    if (!show.empty()) cards_show_deck(st, show);
  }
  ui_card_end();
  ui_columns_end();
  // A click on a sub-deck or on the options above has already changed st, and the cards of the old
  // deck should not follow in the same frame.
  if (st.page != kCardsDeckPage || st.deck_id != id) return;

  // 9. The newest cards of this deck alone.
  ImGui::Spacing();
  if (ui_card_begin("recent")) {
    ui_section_label("Cards in this deck");
    // The full list is fetched although at most kRecentCards rows are drawn, because its size
    // decides between the empty state and the rows and appears in the button below them.
    const std::vector<json*> cards = deck_cards_matching(app.store, id, "");  // newest first
    if (cards.empty()) {
      if (ui_empty_state(icon(Icon::empty_deck), "No cards here yet",
                         "Add your first card, import a file or make cards with AI.", "Add a card")) {
        cards_open_add_note(app, st, id, kCardsDeckPage);
      }
    } else {
      // Holds the note's id and not the card's, since the editor works on notes; it is opened once
      // the rows are done.
      std::string edit;
      for (size_t i = 0; i < cards.size() && i < kRecentCards; ++i) {
        const json& card = *cards[i];
        const std::string card_id = json_get_string(card, "id");
        ImGui::PushID(card_id.c_str());
        const std::string line = text_one_line(cards_plain_line(json_get_string(card, "front")), 80);
        if (ImGui::Selectable(line.c_str())) edit = json_get_string(card, "note_id");
        ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - ui_em(7)));
        const std::string status = cards_card_status(card, app.today);
        ui_textf_colored(t.text_muted, "%s", status.c_str());
        ImGui::PopID();
      }
      // Needed from the ninth card on; with exactly eight, the rows already show them all.
      if (cards.size() > kRecentCards) {
        std::snprintf(buf, sizeof buf, "See all %d cards", static_cast<int>(cards.size()));
        if (ui_ghost_button(buf)) cards_browse_deck(app, st, id);
      }
      if (!edit.empty()) cards_edit_note(st, edit, kCardsDeckPage);
    }
  }
  ui_card_end();
}
