/*
 * Draws the card browser: a search field with ready-made filter chips, a sortable table of the
 * found cards, actions on the selected ones, and the open card beside the list or, in the narrow
 * layout, in its place. The widgets change the query and the sort in CardsScreenState;
 * cards_browser_search compares them with what was last asked, starts a search when they differ,
 * and puts a finished result into br_ids, which the table draws. Queries that read the review log
 * run at once on the Store, the others as a job on a snapshot of a corpus copied over several
 * frames. Selection and open card are held as card ids, so a new order of the list does not shift
 * them. Cell texts and column measures are cached, so the refresh steps have to run before the
 * table is drawn.
 */
#include "cards/screens/browser.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cards/card_browser.h"
#include "cards/card_info_panel.h"
#include "cards/card_labels.h"
#include "cards/deck_contents.h"
#include "cards/decks.h"
#include "cards/notes/notes.h"
#include "cards/sched/answer.h"
#include "cards/sched/card_fields.h"
#include "cards/sched/records.h"
#include "cards/screens/card_widgets.h"
#include "cards/search.h"
#include "cards/tags.h"
#include "core/files.h"
#include "core/text.h"
#include "core/timeid.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

// A search at one click: the query replaces the whole search text, so "Forgot today" leaves
// rated:1:1 in the field.
struct Chip {
  const char* label;
  const char* query;
};
constexpr Chip kChips[] = {
    {"Due", "is:due"},           {"New", "is:new"},           {"Learning", "is:learn"},
    {"Suspended", "is:suspended"}, {"Leeches", "is:leech"},     {"Added today", "added:1"},
    {"Forgot today", "rated:1:1"}, {"Marked", "tag:marked"},
};

constexpr const char* kSearchHelp[] = {
    "heart failure   both words, anywhere",
    "\"heart failure\"   the exact phrase      dog*   words starting with dog",
    "-word   without it      a or b   either      ( ... )   grouping",
    "deck:Pharma   tag:cardio   tag:none   note:Cloze   card:2   front:aspirin",
    "is:new  is:learn  is:review  is:due  is:suspended  is:buried  is:leech",
    "added:7   rated:3   rated:7:1 (forgot)   introduced:7   edited:5",
    "prop:ivl>=30   prop:due=1   prop:due<0   prop:lapses>3   prop:r<0.8   prop:d>7",
};

void toast(App& app, const std::string& text) { app_show_toast(app.toasts, text, false, app.app_time); }

// A copy, so that an action can go through the ids while the Store or the selection changes under
// it.
std::vector<std::string> selected_ids(const CardsScreenState& st) {
  return std::vector<std::string>(st.br_selected.begin(), st.br_selected.end());
}

// The row cache follows the Store, the day (the Due cell reads today) and
// the language (the Due cell is partly translated).
void refresh_row_cache(App& app, CardsScreenState& st) {
  // One difference is enough to drop the whole cache; nothing tracks which card changed.
  if (st.br_rows_generation == app.store.generation && st.br_rows_today == app.today &&
      st.br_rows_language == tr_language())
    return;
  st.br_rows_generation = app.store.generation;
  st.br_rows_today = app.today;
  st.br_rows_language = tr_language();
  // The cut texts kept in the rows (fit) go with them, which cell_text relies on.
  st.br_rows.clear();
  st.br_deck_names = cards_browser_deck_names(app.store);
}

// "in 2mo": translated as a whole (the word and the mark), so that no card
// text that begins with "in " is taken for a status.
std::string due_cell(std::string status) {
  // A status such as "due today" passes through unchanged.
  if (status.starts_with("in ")) status = tr_string(status);
  return status;
}

// The cells of a listed card, formatted the first time it is drawn; null
// without a live card.
CardBrowserRow* browser_row(App& app, CardsScreenState& st, const std::string& id) {
  if (auto it = st.br_rows.find(id); it != st.br_rows.end()) return &it->second;
  const json* card = store_get(app.store, "cards", id);
  if (!card) return nullptr;
  // A bound on memory while scrolling through a long list: when 4096 rows are kept, the next new
  // one empties the cache first. A pointer from an earlier call ends here, so use a row before
  // asking for another one.
  if (st.br_rows.size() >= 4096) st.br_rows.clear();
  CardBrowserRow row;
  // Question and answer get a first, fixed limit here; the cut to the column's real width comes
  // later, in cell_text.
  row.question = text_one_line(cards_plain_line(json_get_string(*card, "front")), 120);
  row.answer = text_one_line(cards_answer_part(*card), 100);
  // A card whose deck has no known name keeps an empty deck cell, which also gets no tooltip.
  if (auto deck = st.br_deck_names.find(json_get_string(*card, "deck_id")); deck != st.br_deck_names.end())
    row.deck = deck->second;
  row.status = due_cell(cards_card_status(*card, app.today));
  // A new card leaves the Interval cell empty instead of showing a length of 0.
  if (sched_card_state(*card) != kCardNew) row.interval = sched_interval_label(json_get_int(*card, "interval", 0));
  row.reps = std::to_string(json_get_int(*card, "reps", 0));
  row.lapses = json_get_int(*card, "lapses", 0);
  const int64_t created = json_get_int64(*card, "created_at", 0);
  // A missing created_at reads as 0 and leaves the cell empty, so no made-up day is shown.
  if (created > 0) row.added = day_to_text(day_from_ms(created));
  row.suspended = sched_card_is_suspended(*card);
  row.note_id = json_get_string(*card, "note_id");
  return &st.br_rows.emplace(id, std::move(row)).first->second;
}

// The texts the numeric columns are measured by, as drawn; once per text
// size, language and day, never per card.
void refresh_measures(App& app, CardsScreenState& st) {
  const float font = ImGui::GetFontSize();
  if (st.br_measures_font == font && st.br_measures_language == tr_language() && st.br_measures_today == app.today)
    return;
  st.br_measures_font = font;
  st.br_measures_language = tr_language();
  st.br_measures_today = app.today;
  const ImGuiStyle& style = ImGui::GetStyle();
  // A sample as a cell draws it: translated when it has a translation, else
  // as it is (measured by the font alone, so that no untranslated sample
  // counts as drawn).
  auto widest = [](std::initializer_list<std::string> texts) {
    float w = 0;
    std::string composed;
    for (const std::string& t : texts) {
      const bool translated = tr_is_active() && tr_find(t, composed, 0) != nullptr;
      w = std::max(w, translated ? ImGui::CalcTextSize(t.c_str()).x
                                 : ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0.0f, t.c_str()).x);
    }
    return w;
  };
  // A header keeps room for the sort arrow.
  auto header = [&](const char* name) { return ImGui::CalcTextSize(name).x + 0.65f * font + style.FramePadding.x; };
  CardBrowserMeasures& m = st.br_measures;
  // For each numeric column, least holds the widest of its usual cell texts and natural also its
  // header, so natural is not below least. The rarer statuses such as "99d overdue" count for
  // natural alone; in a column at its least width cell_text may cut them.
  m.least[kBrowseDue] = widest({"new", "learning", "due today", due_cell("in " + sched_interval_label(330))});
  m.natural[kBrowseDue] =
      std::max({m.least[kBrowseDue], header("Due"), widest({"suspended", "buried", "99d overdue"})});
  m.least[kBrowseInterval] = widest({sched_interval_label(29), sched_interval_label(330), sched_interval_label(3650)});
  m.natural[kBrowseInterval] = std::max(m.least[kBrowseInterval], header("Interval"));
  m.least[kBrowseReviews] = widest({"9999"});
  m.natural[kBrowseReviews] = std::max(m.least[kBrowseReviews], header("Reviews"));
  m.least[kBrowseLapses] = widest({"99"});
  m.natural[kBrowseLapses] = std::max(m.least[kBrowseLapses], header("Lapses"));
  m.least[kBrowseAdded] = widest({day_to_text(app.today)});
  m.natural[kBrowseAdded] = std::max(m.least[kBrowseAdded], header("Added"));
}

// The table's layout for the list area's width this frame.
CardBrowserLayout browser_layout(CardsScreenState& st, float width, bool panel_open) {
  // Works on a copy: st.br_measures keeps what refresh_measures cached, while the fields set below
  // are this frame's own.
  CardBrowserMeasures m = st.br_measures;
  const ImGuiStyle& style = ImGui::GetStyle();
  m.width = width;
  m.em = ImGui::GetFontSize();
  m.check = ImGui::GetFrameHeight();
  // With a cell padding of 4 a column costs 9 pixels beyond its content; with a scrollbar of 14,
  // edge is then 5. A scrollbar narrower than 9 would make edge negative.
  m.cell = 2 * style.CellPadding.x + 1;
  m.edge = style.ScrollbarSize - m.cell;
  m.sorted = st.br_sort_column;
  // The columns the student keeps on, as apply_layout read them when the wide table was last
  // drawn, so a change in the table's menu reaches the layout a frame later.
  std::copy(std::begin(st.br_shown), std::end(st.br_shown), m.shown);
  m.panel_open = panel_open;
  m.narrow = ui_is_narrow();
  return cards_browser_layout(m);
}

// A cell's text, cut with "…" to its column (the cut text is kept in `fit`
// until the column's width or the text size changes). A deck's name is
// shortened by its path first, and shows whole as a tooltip.
void cell_text(const std::string& text, CardBrowserFit& fit, bool deck = false) {
  ImGui::AlignTextToFramePadding();
  const float width = ImGui::GetContentRegionAvail().x;
  const float font = ImGui::GetFontSize();
  // The text itself is not compared. A fit must therefore stay with one text, which holds because
  // it lives in its cached row and goes when the row does.
  if (fit.width != width || fit.font != font) {
    fit.width = width;
    fit.font = font;
    // A text that fits is drawn from the row's own string, and fit.text stays empty.
    fit.cut = ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size()).x > width;
    fit.text.clear();
    if (fit.cut) {
      auto measure = [](std::string_view t) { return ImGui::CalcTextSize(t.data(), t.data() + t.size()).x; };
      // A deck name first loses parts of its path, measured with the current font; ui_ellipsize
      // then cuts what is still too wide.
      const std::string shown = deck ? cards_browser_deck_fit(text, width, measure) : text;
      fit.text = ui_ellipsize(ImGui::GetFont(), font, shown.c_str(), width);
    }
  }
  const std::string& shown = fit.cut ? fit.text : text;
  ImGui::TextUnformatted(shown.c_str(), shown.c_str() + shown.size());
  // Shown for names that fit, too. The "%s" keeps a percent sign in a deck name from being read as
  // a format.
  if (deck && !text.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
    ImGui::SetTooltip("%s", text.c_str());
}

void draw_search_field(CardsScreenState& st, bool narrow) {
  // The wide layout leaves 2.4 em for the help icon beside the field; the narrow one fills the
  // line and returns before the icon.
  ImGui::SetNextItemWidth(narrow ? -1.0f : ImGui::GetContentRegionAvail().x - ui_em(2.4f));
  ui_input_string("##q", "Search: words, deck:Name, tag:x, is:due, prop:ivl>30 ...", st.br_query);
  // Reads the state left by the last search step, since this frame's step comes after the field is
  // drawn.
  if (cards_browser_searching(st)) ui_searching_mark();
  if (narrow) return;
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::PushStyleColor(ImGuiCol_Text, ui_theme().text_muted);
  ImGui::TextUnformatted(icon(Icon::search_help));
  ImGui::PopStyleColor();
  if (ImGui::BeginItemTooltip()) {
    for (const char* line : kSearchHelp) ui_text(line);
    ImGui::EndTooltip();
  }
}

void draw_chips(CardsScreenState& st) {
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ui_em(0.6f), ui_em(0.15f)));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, ui_em(0.8f));
  ui_flow_suspend();
  // Null means no click, while an empty string means that the lit chip was clicked and the search
  // is to be cleared. The choice is applied after the loop, so that all chips of a frame are
  // compared with the same query.
  const char* chosen = nullptr;
  bool first = true;
  for (const Chip& chip : kChips) {
    if (!first) {
      ImGui::SameLine(0, ui_em(0.3f));
      // The width the next chip needs: its label, the 0.6 em of padding pushed above on both
      // sides, and one item spacing to spare. SameLine has already put the cursor behind the last
      // chip, so what is available is the rest of this line; NewLine takes the step back when it
      // is too little.
      const float need = ImGui::CalcTextSize(chip.label).x + ui_em(1.2f) + ImGui::GetStyle().ItemSpacing.x;
      if (ImGui::GetContentRegionAvail().x < need) ImGui::NewLine();
    }
    first = false;
    // The whole text has to be equal: is:due typed by hand lights the chip as well, is:due with
    // another word does not.
    const bool active = st.br_query == chip.query;
    if (active ? ui_primary_button(chip.label) : ui_secondary_button(chip.label)) chosen = active ? "" : chip.query;
  }
  ui_flow_resume();
  ImGui::PopStyleVar(2);
  if (chosen) st.br_query = chosen;
}

// The sort step, on a header click: the column and direction taken over;
// the next search step asks for the list in that order.
void sort_step(CardsScreenState& st) {
  ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs();
  if (!specs || !specs->SpecsDirty) return;
  // ImGui sets this on a change of the sort and for a new table, and leaves it set until it is
  // cleared here.
  specs->SpecsDirty = false;
  if (specs->SpecsCount == 0) {
    // With -1, both cards_browser_search and sort_flags fall back to Due, ascending.
    st.br_sort_column = -1;
    st.br_sort_desc = false;
    return;
  }
  // The user id given in TableSetupColumn, not the column's position: Due stands at another
  // position in the narrow table than in the wide one. One entry is enough, as the table does not
  // ask for sorting by several columns.
  st.br_sort_column = static_cast<int32_t>(specs->Specs[0].ColumnUserID);
  st.br_sort_desc = specs->Specs[0].SortDirection == ImGuiSortDirection_Descending;
}

// What a row asked for, acted on after the table.
struct RowActions {
  std::string edit_note;  // a double click
  bool open_menu = false;
};

void draw_row(App& app, CardsScreenState& st, int32_t i, float row_h, RowActions& out) {
  const std::string& id = st.br_ids[static_cast<size_t>(i)];
  // The row is begun before the card is looked up, so an index stays one table row. A card deleted
  // since the search leaves an empty row until the next list lands.
  ImGui::TableNextRow(0, ui_is_narrow() ? row_h : 0.0f);
  CardBrowserRow* row = browser_row(app, st, id);
  if (!row) return;
  const ThemeColors& t = ui_theme();
  const bool narrow = ui_is_narrow();
  // The labels ##t and ##row repeat in each row; the index makes their ids differ.
  ImGui::PushID(i);
  if (row->suspended) ImGui::PushStyleColor(ImGuiCol_Text, t.text_faint);
  ImGui::TableNextColumn();
  // A local copy for the checkbox to draw and flip; the selection itself changes in
  // cards_browser_toggle.
  bool checked = st.br_selected.contains(id);
  if (ui_cell_checkbox("##t", &checked)) cards_browser_toggle(st.br_ids, i, st.br_selected, st.br_anchor);
  ImGui::TableNextColumn();
  // The selectable without text covers the whole row and takes its clicks. The cursor then goes
  // back here, so that the question is drawn over it.
  const ImVec2 at = ImGui::GetCursorPos();
  const bool highlighted = st.br_selected.contains(id) || id == st.br_open_id;
  if (ImGui::Selectable("##row", highlighted,
                        ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick |
                            ImGuiSelectableFlags_AllowOverlap,
                        ImVec2(0, narrow ? row_h : 0.0f))) {
    const ImGuiIO& io = ImGui::GetIO();
    cards_browser_click(st.br_ids, i, io.KeyShift, io.KeyCtrl, st.br_selected, st.br_anchor, st.br_open_id);
  }
  // A double click also goes through the click step above; opening the note is left to draw_table,
  // after the table has ended.
  if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) out.edit_note = row->note_id;
  if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
    // A right click inside the selection keeps it; outside, that card becomes the selection. With
    // A and B selected, the menu on B acts on both, the menu on C on C alone.
    if (!st.br_selected.contains(id)) st.br_selected = {id};
    st.br_menu_id = id;
    out.open_menu = true;
  }
  ImGui::SetCursorPos(at);
  CardBrowserFit* fit = row->fit;
  cell_text(row->question, fit[kBrowseQuestion]);
  if (!narrow) {
    // The cells must come in the order of the TableSetupColumn calls in draw_table.
    // TableNextColumn has to be called for a hidden column too: it returns false, and the text is
    // skipped.
    if (ImGui::TableNextColumn()) cell_text(row->answer, fit[kBrowseAnswer]);
    if (ImGui::TableNextColumn()) cell_text(row->deck, fit[kBrowseDeck], true);
  }
  ImGui::TableNextColumn();
  cell_text(row->status, fit[kBrowseDue]);
  if (!narrow) {
    if (ImGui::TableNextColumn()) cell_text(row->interval, fit[kBrowseInterval]);
    if (ImGui::TableNextColumn()) cell_text(row->reps, fit[kBrowseReviews]);
    if (ImGui::TableNextColumn()) {
      ImGui::AlignTextToFramePadding();
      if (row->lapses >= 4) ui_textf_colored(t.danger, "%d", row->lapses);
      else ImGui::Text("%d", row->lapses);
    }
    if (ImGui::TableNextColumn()) cell_text(row->added, fit[kBrowseAdded]);
  }
  if (row->suspended) ImGui::PopStyleColor();
  ImGui::PopID();
}

void draw_row_menu(App& app, CardsScreenState& st, bool open) {
  // ImGui finds a popup by its name within the current id stack, so opening and drawing must
  // happen at the same level. A row, inside the table and its own PushID, therefore sets a flag
  // instead of opening the menu itself.
  if (open) ImGui::OpenPopup("rowctx");
  if (!ImGui::BeginPopup("rowctx")) return;
  // Looked up again in each frame the menu is open, since the card may have gone in the meantime;
  // the menu then closes, with EndPopup still owed.
  const json* card = store_get(app.store, "cards", st.br_menu_id);
  if (!card) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  const std::string note_id = json_get_string(*card, "note_id");
  // The clicked card decides for the whole selection: if it is suspended, the selected cards are
  // all unsuspended, including those that were not suspended. Both values are read before the
  // Store is changed.
  const bool suspended = sched_card_is_suspended(*card);
  char buf[160];
  if (ImGui::MenuItem(icon_text(buf, Icon::edit, "Edit note"))) {
    cards_edit_note(st, note_id, kCardsBrowser);
  } else if (ImGui::MenuItem(suspended ? icon_text(buf, Icon::unsuspend, "Unsuspend")
                                       : icon_text(buf, Icon::suspend, "Suspend"))) {
    for (const std::string& id : selected_ids(st)) sched_set_suspended(app.store, id, !suspended);
  } else if (ImGui::MenuItem(icon_text(buf, Icon::forget, "Forget (back to new)"))) {
    cards_browser_bulk_forget(app.store, selected_ids(st), app.today);
  } else if (ImGui::MenuItem(icon_text(buf, Icon::delete_item, "Delete"))) {
    // Asks for the confirmation alone; cards_draw_browser draws it and deletes.
    ui_confirm_request("br_del");
  }
  ImGui::EndPopup();
}

// A header, cut with "…" when its column is narrower than its text (the
// translation is cut, not the English source), beside the sort arrow's room.
void header_cell(const char* name) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float font = ImGui::GetFontSize();
  // ImGui rounds column widths down to whole pixels, so the room taken off is rounded down as
  // well. With a font of 18 and a padding of 4 the room is 15.7: a header of 50 has a natural
  // width of 65.7 and gets 65; less 15 that is 50, which fits, while less 15.7 it would be cut.
  const float space = ImGui::GetContentRegionAvail().x - std::trunc(0.65f * font + style.FramePadding.x);
  if (ImGui::CalcTextSize(name).x <= space) {
    ImGui::TableHeader(name);
    return;
  }
  // ImGui takes the id from the ### on, so the id of a cut header stays the same while dragging
  // the column changes its visible text.
  const std::string cut = ui_ellipsize(ImGui::GetFont(), font, name, space) + "###" + name;
  ImGui::TableHeader(cut.c_str());
}

// The sort a new table starts with: the list's own when the table is made
// again (the list moves into or out of the pane beside the card, or between
// the wide and narrow layouts), so that its order stays; else Due, ascending.
ImGuiTableColumnFlags sort_flags(const CardsScreenState& st, int32_t id) {
  int32_t sorted = st.br_sort_column;
  // The narrow table can sort by Question and Due alone, so a list sorted by Lapses starts there
  // on Due.
  if (sorted < 0 || (ui_is_narrow() && sorted != kBrowseQuestion && sorted != kBrowseDue)) sorted = kBrowseDue;
  if (id != sorted) return 0;
  // The direction belongs to the column it was chosen for: Lapses descending turns into Due
  // ascending, not Due descending.
  const bool desc = sorted == st.br_sort_column && st.br_sort_desc;
  return ImGuiTableColumnFlags_DefaultSort | (desc ? ImGuiTableColumnFlags_PreferSortDescending : 0);
}

// The column flags of the layout: a column left out for want of room is
// disabled (the student's own choice of columns stays as it was).
ImGuiTableColumnFlags column_flags(const CardBrowserLayout& layout, int32_t id, ImGuiTableColumnFlags flags) {
  return flags | (layout.dropped[id] ? ImGuiTableColumnFlags_Disabled : 0);
}

// The fixed widths of the layout, given to the table when they change (a
// column the student dragged keeps its width until then), and the columns
// the student keeps on, read back for the next frame's layout.
void apply_layout(CardsScreenState& st, const CardBrowserLayout& layout) {
  // Reads and sets fields of ImGui's internal table, which the public interface does not offer. It
  // has to run after the columns are set up and before the first row, which fixes the widths for
  // the frame.
  ImGuiTable* table = ImGui::GetCurrentTable();
  const bool narrow = ui_is_narrow();
  for (int32_t id = kBrowseQuestion; id < kBrowseColumns; ++id) {
    if (narrow && id != kBrowseQuestion && id != kBrowseDue) continue;
    // Position 0 is the checkbox. In the wide table the kBrowse ids must therefore follow the
    // order of the setup calls, one position later; the narrow table has Question at 1 and Due at
    // 2.
    const int index = narrow ? (id == kBrowseQuestion ? 1 : 2) : id + 1;
    ImGuiTableColumn& column = table->Columns[index];
    // Left alone in the narrow layout, so that the choice of columns is still there when the wide
    // table returns.
    if (!narrow) st.br_shown[id] = column.IsUserEnabled;
    // The columns before Due stretch and have no fixed width to give.
    if (id < kBrowseDue || layout.dropped[id]) continue;
    // Compared with the width last given, not with the column's present one, or a dragged column
    // would snap back in the next frame. Shifts of up to half a pixel are ignored.
    if (std::abs(st.br_widths_given[id] - layout.width[id]) > 0.5f) {
      column.WidthRequest = layout.width[id];
      st.br_widths_given[id] = layout.width[id];
    }
  }
}

void draw_table(App& app, CardsScreenState& st, float height, const CardBrowserLayout& layout) {
  const bool narrow = ui_is_narrow();
  const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Hideable | ImGuiTableFlags_Sortable |
                                ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY | ImGuiTableFlags_BordersInnerH;
  RowActions actions;
  // The horizontal padding stays as it is, because browser_layout has counted with it; the rows
  // just get lower.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(ImGui::GetStyle().CellPadding.x, ui_em(0.15f)));
  // When the number of columns changes between 4 and 9 under this name, ImGui sets the table up
  // anew, and the flags from sort_flags count again.
  if (ImGui::BeginTable("cards", narrow ? 4 : 9, flags, ImVec2(0, height))) {
    const float frame_h = ImGui::GetFrameHeight();
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("##sel", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoSort | ImGuiTableColumnFlags_NoHide,
                            frame_h, 0);
    ImGui::TableSetupColumn("Question",
                            ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_NoHide |
                                sort_flags(st, kBrowseQuestion),
                            2.0f, kBrowseQuestion);
    if (!narrow) {
      ImGui::TableSetupColumn("Answer", ImGuiTableColumnFlags_WidthStretch | sort_flags(st, kBrowseAnswer), 1.6f,
                              kBrowseAnswer);
      ImGui::TableSetupColumn("Deck", ImGuiTableColumnFlags_WidthStretch | sort_flags(st, kBrowseDeck), 1.0f,
                              kBrowseDeck);
    }
    // The numeric columns: widths from their measured texts (the layout).
    ImGui::TableSetupColumn("Due", ImGuiTableColumnFlags_WidthFixed | sort_flags(st, kBrowseDue),
                            layout.width[kBrowseDue], kBrowseDue);
    if (!narrow) {
      const ImGuiTableColumnFlags fixed = ImGuiTableColumnFlags_WidthFixed;
      auto numeric = [&](const char* name, int32_t id, ImGuiTableColumnFlags more) {
        // A column without a width from the layout starts with its natural one, as ImGui would
        // size a fixed column given 0 by its contents.
        ImGui::TableSetupColumn(name, column_flags(layout, id, fixed | more | sort_flags(st, id)),
                                layout.width[id] > 0 ? layout.width[id] : st.br_measures.natural[id], id);
      };
      numeric("Interval", kBrowseInterval, 0);
      numeric("Reviews", kBrowseReviews, 0);
      numeric("Lapses", kBrowseLapses, 0);
      numeric("Added", kBrowseAdded, ImGuiTableColumnFlags_DefaultHide);
    } else {
      ImGui::TableSetupColumn("##x", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoSort, 1.0f, 0);
    }
    apply_layout(st, layout);
    // The header row; the checkbox and filler columns have no header text.
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
    for (int c = 0; c < ImGui::TableGetColumnCount(); ++c) {
      const char* name = ImGui::TableGetColumnName(c);
      if (ImGui::TableSetColumnIndex(c) && std::strncmp(name, "##", 2) != 0) header_cell(name);
    }
    // After the headers, so that a click on one is seen in the same frame.
    sort_step(st);

    const float row_h = narrow ? frame_h + ui_em(0.5f) : frame_h;
    // Just the rows in sight are drawn, and so formatted by browser_row. The clipper reckons with
    // one height for all rows, so a cell must not grow to a second line.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(st.br_ids.size()));
    while (clipper.Step())
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) draw_row(app, st, i, row_h, actions);

    const ImGuiIO& io = ImGui::GetIO();
    // Left to the search field while text is being typed. The selection takes the whole list, not
    // just the rows in sight.
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows) && !io.WantTextInput && io.KeyCtrl &&
        ImGui::IsKeyPressed(ImGuiKey_A, false))
      cards_browser_select_all(st.br_ids, st.br_selected);
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  draw_row_menu(app, st, actions.open_menu);
  // Empty without a double click, and also for a card that has no note: nothing opens then.
  if (!actions.edit_note.empty()) cards_edit_note(st, actions.edit_note, kCardsBrowser);
}

void draw_list(App& app, CardsScreenState& st, float height, const CardBrowserLayout& layout) {
  if (st.br_ids.empty()) {
    if (cards_browser_searching(st)) return;  // the first list is on its way
    if (ui_card_begin("none", ImVec2(0, 0))) {
      ui_empty_state(icon(Icon::find_card), "No cards",
                     st.br_query.empty() ? "There are no cards yet." : "Nothing matches that search.", nullptr);
    }
    ui_card_end();
    return;
  }
  draw_table(app, st, height, layout);
}

// A bulk-bar action button, then a same-line step that moves down when less
// than 7 em is left.
bool bulk_button(Icon i, const char* text) {
  char buf[160];
  const bool clicked = ui_secondary_button(icon_text(buf, i, text));
  ImGui::SameLine();
  if (ImGui::GetContentRegionAvail().x < ui_em(7)) ImGui::NewLine();
  return clicked;
}

void draw_due_popup(App& app, CardsScreenState& st) {
  if (!ImGui::BeginPopup("bulk_due", ui_popup_fit(0))) return;
  ui_text("Review them in how many days? (0 = today)");
  ImGui::SetNextItemWidth(ui_em(8));
  ImGui::InputInt("##d", &st.bulk_due_days, 1, 100);
  // Applied in each frame the popup is drawn, so that Set works with the number after this step
  // and not with the raw input.
  st.bulk_due_days = cards_browser_due_days(st.bulk_due_days);
  if (ui_primary_button("Set")) {
    toast(app, cards_browser_bulk_set_due(app.store, selected_ids(st), st.bulk_due_days, app.today));
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void draw_move_popup(App& app, CardsScreenState& st) {
  if (!ImGui::BeginPopup("bulk_move", ui_popup_fit(0))) return;
  ui_text("Move to");
  ImGui::SetNextItemWidth(ui_em(16));
  cards_deck_chooser(app.store, "##deck", st.bulk_move_deck, false, "All decks");
  // The bulk bar empties the choice on opening, so Move waits until a deck is picked anew and
  // cannot reuse the last target.
  ImGui::BeginDisabled(st.bulk_move_deck.empty());
  if (ui_primary_button("Move")) {
    deck_move_cards(app.store, selected_ids(st), st.bulk_move_deck);
    toast(app, "Moved to " + cards_deck_title(app, st.bulk_move_deck));
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndDisabled();
  ImGui::EndPopup();
}

void draw_tags_popup(App& app, CardsScreenState& st) {
  if (!ImGui::BeginPopup("bulk_tags", ui_popup_fit(0))) return;
  ui_text("Tags (separated by spaces)");
  // Done when the popup appears and not afterwards, or the focus would be pulled back to the field
  // in each frame.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(ui_em(16));
  ui_input_string("##tg", nullptr, st.bulk_tags);
  ImGui::BeginDisabled(tag_parse_list(st.bulk_tags).empty());
  const bool add = ui_primary_button("Add");
  ImGui::SameLine();
  const bool remove = ui_secondary_button("Remove");
  ImGui::EndDisabled();
  // The flag add tells the two buttons apart: true adds the tags, false removes them. When
  // cards_browser_bulk_tags returns false, the popup stays open with its text.
  if ((add || remove) && cards_browser_bulk_tags(app.store, selected_ids(st), st.bulk_tags, add)) {
    toast(app, add ? "Tags added" : "Tags removed");
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace

namespace {

// What copying the corpus may take of a frame, while it is being copied.
constexpr double kCorpusBudgetMs = 3.0;

void show_found(CardsScreenState& st, CardBrowserFound&& found, uint64_t ask, const std::string& query) {
  st.br_ids = std::move(found.ids);
  st.br_error = std::move(found.error);
  st.br_shown_ask = ask;
  // Another query drops the anchor; the same query, asked again because the Store or the sort
  // changed, keeps it.
  if (query != st.br_shown_query) st.br_anchor = -1;
  st.br_shown_query = query;
  cards_browser_keep_listed(st.br_ids, st.br_selected);
}

}  // namespace

// To be called in each frame the browser is shown: finished results are taken over and the corpus
// copy moves on in here. It first takes a result, then decides whether to ask again.
void cards_browser_search(Store& store, CardsScreenState& st, const SchedClock& clock) {
  latest_job_poll(st.br_job);
  // A result that lands is the newest ask's: of br_last_query.
  if (st.br_job.result && st.br_job.result_key > st.br_shown_ask)
    show_found(st, std::move(*st.br_job.result), st.br_job.result_key, st.br_last_query);
  // Sorted as the table is: by Due until a header is clicked.
  const int32_t column = st.br_sort_column >= 0 ? st.br_sort_column : kBrowseDue;
  const bool desc = st.br_sort_column >= 0 && st.br_sort_desc;
  const bool changed = st.br_query != st.br_last_query || store.generation != st.br_last_generation ||
                       column != st.br_asked_column || desc != st.br_asked_desc;
  // An unfinished corpus copy has to go on even when nothing else has changed.
  if (!changed && !st.br_waiting) return;
  st.br_last_query = st.br_query;
  st.br_last_generation = store.generation;
  st.br_asked_column = column;
  st.br_asked_desc = desc;
  // A greater number is a newer ask. The first one is above 0, which cards_draw_browser reads as
  // no list shown yet.
  const uint64_t ask = ++st.br_asks;
  if (cardsearch_reads_log(st.br_query)) {
    // The corpus holds no review log: this one runs here, on the Store.
    st.br_waiting = false;
    CardSearchResult result = cardsearch_run(store, st.br_query, clock);
    CardBrowserFound found;
    found.error = std::move(result.error);
    std::vector<const json*> records;
    cards_browser_list(store, result.matches, column, desc, found.ids, records);
    show_found(st, std::move(found), ask, st.br_query);
    return;
  }
  // A copy that takes 10 ms in all is spread over about four frames, with no job started until it
  // is complete. The list shown before stays in place meanwhile.
  st.br_waiting = !card_search_corpus_sync(st.br_corpus, store, kCorpusBudgetMs);
  if (st.br_waiting) return;  // asked again next frame, as the copy goes on
  // Query, clock and sort are captured by value along with the snapshot, so the search does not
  // read them from st, which may change while it runs.
  latest_job_ask<CardBrowserFound>(
      st.br_job, ask,
      [snap = card_search_corpus_snapshot(st.br_corpus), query = st.br_query, clock, column, desc,
       keys = st.br_keys] { return cards_browser_find(snap, query, clock, column, desc, *keys); });
}

bool cards_browser_searching(const CardsScreenState& st) {
  // A job still busy with an ask older than the list shown does not count: its result would not be
  // taken.
  return st.br_waiting || (latest_job_busy(st.br_job) && st.br_job.asked_key > st.br_shown_ask);
}

std::string cards_browser_delete_selected(Store& store, CardsScreenState& st) {
  const std::vector<std::string> ids = selected_ids(st);
  deck_delete_cards(store, ids);
  // Has to come before the selection is cleared: it closes the open card if that was among the
  // deleted ones.
  if (st.br_selected.contains(st.br_open_id)) st.br_open_id.clear();
  st.br_selected.clear();
  return tr_count(static_cast<int>(ids.size()), "Deleted %d card", "Deleted %d cards");
}

void cards_draw_browser(App& app, CardsScreenState& st) {
  // 1. Back.
  if (cards_back_button(st, "Back")) {
    // A return page that is the browser itself would lead nowhere, so Back goes to the deck list.
    st.page = st.br_return_page == kCardsBrowser ? kCardsDeckList : st.br_return_page;
    return;
  }
  const bool narrow = ui_is_narrow();
  // 2. The narrow layout shows the open card alone.
  if (narrow && !st.br_open_id.empty() && store_get(app.store, "cards", st.br_open_id)) {
    cards_draw_card_page(app, st);
    return;
  }
  // Before the table is drawn, so that no row shows a text from before a change of the Store, the
  // day or the language.
  refresh_row_cache(app, st);
  // 3. Header; no count before the first list has landed.
  const std::string count = st.br_shown_ask == 0 && cards_browser_searching(st)
                                ? std::string()
                                : tr_count(static_cast<int>(st.br_ids.size()), "%d card", "%d cards");
  ui_page_header(icon(Icon::find_card), "Browse cards", count.c_str());
  // 4-5. Search field and chips.
  draw_search_field(st, narrow);
  // Field and chips come before the search step, so a changed query is searched in the same frame.
  // The count in the header above is still that of the list before.
  draw_chips(st);
  // 6. The search, when its text, the Store or the sort changed.
  cards_browser_search(app.store, st, sched_clock_now());
  // 7. What the search didn't understand.
  if (!st.br_error.empty()) {
    const std::string message = tr_string("Didn't understand:") + " " + tr_string(st.br_error);
    ui_text_wrapped_colored(ui_theme().warning, message.c_str());
  }
  // 8. Bulk actions.
  if (!st.br_selected.empty()) cards_draw_bulk_bar(app, st);
  // 9-12. The list, with the card beside it in the wide layout.
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  float height = avail.y - ui_em(0.3f);
  // The narrow list keeps at least 20 em, however much height the field, the chips and the bulk
  // bar have taken.
  if (narrow) height = std::max(height, ui_em(20));
  refresh_measures(app, st);
  const bool panel = !narrow && !st.br_open_id.empty();
  // Worked out from the full width before the panes are opened; table_width is the part the list
  // gets beside the card.
  const CardBrowserLayout layout = browser_layout(st, avail.x, panel);
  if (panel) {
    // The pane does not scroll, as the table inside has its own scrolling. EndChild is owed
    // whatever BeginChild returns.
    if (ImGui::BeginChild("table_pane", ImVec2(layout.table_width, height), ImGuiChildFlags_NavFlattened,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse))
      draw_list(app, st, ImGui::GetContentRegionAvail().y, layout);
    ImGui::EndChild();
    ImGui::SameLine();
    if (ImGui::BeginChild("side_pane", ImVec2(0, height), ImGuiChildFlags_NavFlattened)) cards_draw_card_page(app, st);
    ImGui::EndChild();
  } else {
    draw_list(app, st, height, layout);
  }
  // 13. Deleting the selected cards.
  if (ui_confirm_popup("br_del", "Delete the selected cards? (also on your other devices)", "Delete"))
    toast(app, cards_browser_delete_selected(app.store, st));
}

void cards_draw_bulk_bar(App& app, CardsScreenState& st) {
  const bool narrow = ui_is_narrow();
  if (ui_card_begin("bulk", ImVec2(0, 0))) {
    const std::string count = tr_count(static_cast<int>(st.br_selected.size()), "%d selected", "%d selected");
    ui_push_font(1);
    ImGui::AlignTextToFramePadding();
    ui_text(count.c_str());
    ui_pop_font();
    ImGui::SameLine();
    // The rest of the bar is still drawn in this frame with an empty selection; in the next one
    // cards_draw_browser leaves the bar out.
    if (ui_ghost_button("Clear")) st.br_selected.clear();
    ImGui::SameLine();
    if (ui_ghost_button("Select all")) cards_browser_select_all(st.br_ids, st.br_selected);
    if (!narrow) ImGui::SameLine();
    if (bulk_button(Icon::suspend, "Suspend")) toast(app, cards_browser_bulk_suspend(app.store, selected_ids(st)));
    // Asks first, because the cards' progress is reset; the confirmation is drawn further down in
    // this bar.
    if (bulk_button(Icon::forget, "Forget")) ui_confirm_request("bulk_forget");
    if (bulk_button(Icon::set_due, "Set due")) ImGui::OpenPopup("bulk_due");
    if (bulk_button(Icon::move_cards, "Move")) {
      st.bulk_move_deck.clear();
      ImGui::OpenPopup("bulk_move");
    }
    if (bulk_button(Icon::tags, "Tags")) {
      // Starts empty, so that the tags of an earlier action are not applied to these cards.
      st.bulk_tags.clear();
      ImGui::OpenPopup("bulk_tags");
    }
    if (bulk_button(Icon::export_file, "Export")) {
      // The export page gets a copy of the ids, so a later change of the selection does not reach
      // it. The deck id is emptied so that no deck from an earlier export is left beside them.
      st.export_ids = selected_ids(st);
      st.export_deck_id.clear();
      st.export_return_page = kCardsBrowser;
      st.page = kCardsExport;
    }
    char buf[160];
    // The same request as in the row menu. Its popup is drawn by cards_draw_browser, outside both,
    // so one confirmation serves the two.
    if (ui_danger_button(icon_text(buf, Icon::delete_item, "Delete"))) ui_confirm_request("br_del");
    if (ui_confirm_popup("bulk_forget", "Put the selected cards back to new? Their progress is reset.", "Forget")) {
      cards_browser_bulk_forget(app.store, selected_ids(st), app.today);
      toast(app, "Back to new");
    }
    // The three popups are drawn at the level where the buttons above open them; elsewhere ImGui
    // would not find them by name.
    draw_due_popup(app, st);
    draw_move_popup(app, st);
    draw_tags_popup(app, st);
  }
  ui_card_end();
}

// Used both as the pane beside the list and as the whole narrow page, where it adds its own way
// back to the list.
void cards_draw_card_page(App& app, CardsScreenState& st) {
  const json* card = st.br_open_id.empty() ? nullptr : store_get(app.store, "cards", st.br_open_id);
  if (!card) {
    // A card deleted in the meantime closes the page; in the wide layout the list takes the full
    // width from the next frame on.
    st.br_open_id.clear();
    return;
  }
  char buf[160];
  if (ui_is_narrow() && ui_ghost_button(icon_text(buf, Icon::back, "Back to the list"))) {
    st.br_open_id.clear();
    return;
  }
  // Copies, because the buttons below change the Store and may empty br_open_id while the id is
  // still needed. The card pointer is not used after those changes.
  const std::string id = st.br_open_id;
  const std::string note_id = json_get_string(*card, "note_id");
  const bool suspended = sched_card_is_suspended(*card);
  const ThemeColors& t = ui_theme();
  if (ui_card_begin("side", ImVec2(0, 0))) {
    const float width = ImGui::GetContentRegionAvail().x;
    const ImU32 highlight = ui_color_u32(t.accent);
    ui_section_label("Question");
    ui_push_font(1, 1.1f);
    cards_draw_card_text(json_get_string(*card, "front"), width, highlight);
    ui_pop_font();
    ImGui::Separator();
    ui_section_label("Answer");
    const std::string back = json_get_string(*card, "back");
    // The answer starts after the first line made of three dashes; the mark is five characters
    // long with its line breaks. With Q, the mark and A, it is found at 1 and the text goes on at
    // 6, with A. Without the mark the whole back is shown.
    const size_t cut = back.find("\n---\n");
    cards_draw_card_text(cut == std::string::npos ? std::string_view(back) : std::string_view(back).substr(cut + 5),
                         width, highlight);
    ImGui::Separator();
    // Without a note, both the tags and their separator are left out.
    if (const json* note = note_id.empty() ? nullptr : store_get(app.store, "cardnotes", note_id)) {
      bool first = true;
      for (const std::string& tag : note_tags(*note)) {
        if (!first) ImGui::SameLine();
        first = false;
        ui_badge(tag.c_str(), t.accent, false);
      }
      ImGui::Separator();
    }
    if (ui_primary_button(icon_text(buf, Icon::edit, "Edit"))) cards_edit_note(st, note_id, kCardsBrowser);
    ImGui::SameLine();
    if (ui_secondary_button(suspended ? icon_text(buf, Icon::unsuspend, "Unsuspend")
                                      : icon_text(buf, Icon::suspend, "Suspend")))
      sched_set_suspended(app.store, id, !suspended);
    ImGui::SameLine();
    char del[48];
    // The part from ## on is not drawn, but sets this button's id apart from others with the same
    // icon.
    std::snprintf(del, sizeof del, "%s##del1", icon(Icon::delete_item));
    if (ui_tool_button(del, "Delete this card", false)) {
      // Replaces the whole selection with this card. The deletion below goes by id and not by the
      // selection, and its popup has a name of its own, apart from the one for the selected cards.
      st.br_selected = {id};
      ui_confirm_request("br_del1");
    }
    if (ui_confirm_popup("br_del1", "Delete this card? (also on your other devices)", "Delete")) {
      deck_delete_cards(app.store, {id});
      st.br_selected.clear();
      st.br_open_id.clear();
    } else {
      // Drawn unless the card was deleted just above, as its record is then gone within this same
      // frame.
      ImGui::Separator();
      cards_draw_card_info(app, id);
    }
  }
  ui_card_end();
}
