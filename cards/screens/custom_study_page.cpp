/*
 * Draws the custom study page and does the work behind its controls. The left card fills the
 * search, order and schedule flag in st from an idea or a saved search; the right card edits those
 * same fields, so neither side keeps a copy of its own. Two caches in st, the lists of ideas and
 * saved searches and the match count, are keyed by the Store's generation and brought up to date
 * just before they are read. Start then copies the fields into a StudyRequest.
 */
#include "cards/screens/custom_study_page.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "cards/screens/card_widgets.h"
#include "cards/search.h"
#include "cards/sched/records.h"
#include "core/text.h"
#include "core/timeid.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

struct Order {
  const char* label;
  const char* keyword;
};

// The position in this table is the value held in cs_order, while saved searches and study
// requests carry the keyword. Moving rows therefore changes what an index already in st means, and
// also which order the fallback index 1 in cards_order_index picks.
constexpr Order kOrders[] = {
    {"Due date", "due"},
    {"Random", "random"},
    {"Order added", "added"},
    {"Hardest first", "difficulty"},
    {"Most likely forgotten first", "retrievability"},
};
constexpr int32_t kOrderCount = static_cast<int32_t>(std::size(kOrders));

// True for an empty string as well, since all_of over nothing holds. The range from '\t' to '\r'
// takes in tab, line feed, vertical tab, form feed and carriage return.
bool is_blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

void draw_ideas(App& app, CardsScreenState& st) {
  ui_section_label("Ideas");
  cards_deck_chooser(app.store, ui_field_label("Deck", 16), st.cs_deck_id, true, "All decks");
  // Has to follow the chooser, so that a deck picked in this frame counts, and come before the
  // loop, which indexes cs_idea_queries by the idea's number.
  cards_custom_study_refresh_lists(app, st);
  ui_text(st.cs_deck_title.c_str());  // an empty line for all decks: the rows stay put
  ImGui::Spacing();
  const auto& ideas = deck_custom_study_presets();
  for (size_t i = 0; i < ideas.size(); ++i) {
    // An idea is marked while its built search equals cs_query exactly, so editing one character
    // by hand clears the mark.
    if (ui_wrapped_row(ideas[i].label.c_str(), st.cs_query == st.cs_idea_queries[i]))
      cards_custom_study_choose_idea(app, st, i);
  }
  if (st.cs_filters.empty()) return;
  ImGui::Spacing();
  ui_section_label("Saved");
  // Both point into st.cs_filters and hold only until the next refresh rebuilds that vector.
  // Clicks are noted in the loop and acted on after it, when the rows are finished.
  const CustomStudyFilter* chosen = nullptr;
  const CustomStudyFilter* removed = nullptr;
  char remove_label[16];
  std::snprintf(remove_label, sizeof remove_label, "%s##rm", icon(Icon::close));
  for (const CustomStudyFilter& f : st.cs_filters) {
    // The Remove buttons all have the same label; the filter's id keeps them apart, and likewise
    // two saved searches of the same name.
    ImGui::PushID(f.id.c_str());
    ImGui::AlignTextToFramePadding();  // the row as high as its button
    // The selectable spans the full width, so without AllowOverlap it would take the clicks meant
    // for the Remove button on top of it.
    if (ImGui::Selectable(f.name.c_str(), st.cs_query == f.query, ImGuiSelectableFlags_AllowOverlap)) chosen = &f;
    ImGui::SameLine(ImGui::GetContentRegionMax().x - ImGui::GetFrameHeight());
    if (ui_tool_button(remove_label, "Remove")) removed = &f;
    ImGui::PopID();
  }
  if (chosen) cards_custom_study_choose_filter(st, *chosen);
  if (removed) store_remove(app.store, "filters", removed->id);
}

void draw_save_popup(App& app, CardsScreenState& st) {
  if (!ImGui::BeginPopup("save_filter")) return;
  ui_text("Name");
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(ui_em(16));
  const bool enter = ui_input_string("##n", nullptr, st.cs_filter_name, ImGuiInputTextFlags_EnterReturnsTrue);
  // The button stands before || because it would not be drawn on the frame Enter is pressed if the
  // order were reversed. A blank name makes the save return false, and the popup stays open.
  if ((ui_primary_button("Save") || enter) && cards_custom_study_save(app, st)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void draw_query(App& app, CardsScreenState& st) {
  ui_section_label("Cards to study");
  ImGui::SetNextItemWidth(-FLT_MIN);
  ui_input_string("##q", "A search, e.g. deck:Pharma tag:exam is:review", st.cs_query);
  // After the input field, so that the count belongs to the text as it stands in this frame; the
  // line below and the Start button both depend on it.
  cards_custom_study_count(app, st);
  if (st.cs_match_count >= 0) {
    ui_textf_colored(st.cs_match_count > 0 ? ui_success_color() : ui_warning_color(), "%d card%s match.",
                     st.cs_match_count, st.cs_match_count == 1 ? "" : "s");
  }

  const char* at_most = ui_field_label("At most", 8);
  ImGui::InputInt(at_most, &st.cs_limit, 10, 50);
  // InputInt has no range of its own: a typed 0 becomes 1 and 20000 becomes 9999.
  st.cs_limit = std::clamp(st.cs_limit, 1, 9999);

  const char* order = ui_field_label("Order", 14);
  st.cs_order = std::clamp(st.cs_order, 0, kOrderCount - 1);
  if (ui_begin_combo(order, kOrders[st.cs_order].label)) {
    for (int32_t i = 0; i < kOrderCount; ++i)
      if (ImGui::Selectable(kOrders[i].label, i == st.cs_order)) st.cs_order = i;
    ImGui::EndCombo();
  }

  ui_checkbox("Change the schedules (off = just practise)", &st.cs_reschedule);
  ui_muted_textf("%s", st.cs_reschedule ? "Your answers count like normal reviews."
                                        : "Practice: nothing about the cards changes.");

  ImGui::Spacing();
  char label[96];
  // Covers 0 matches and also -1, the value for a blank search.
  ImGui::BeginDisabled(st.cs_match_count < 1);
  // The click is kept until the rest of the card is drawn, and label can be reused because each
  // button is drawn before the next icon_text call.
  const bool start =
      ui_primary_button(icon_text(label, Icon::study, "Start"), ImVec2(ui_is_narrow() ? -FLT_MIN : ui_em(10), ui_em(2.4f)));
  ImGui::EndDisabled();
  ui_same_line_wide();
  ImGui::BeginDisabled(is_blank(st.cs_query));
  if (ui_secondary_button(icon_text(label, Icon::save_search, "Save this search"))) {
    st.cs_filter_name.clear();
    ImGui::OpenPopup("save_filter");
  }
  ImGui::EndDisabled();
  draw_save_popup(app, st);
  ImGui::SameLine();
  if (ui_ghost_button(icon_text(label, Icon::find_card, "Show them"))) {
    cards_browse(st, st.cs_query);
    return;
  }
  if (start) cards_custom_study_start(app, st);
}

}  // namespace

void cards_open_custom_study(CardsScreenState& st, std::string_view deck_id) {
  st.cs_deck_id = std::string(deck_id);
  st.page = kCardsCustomStudy;
}

int32_t cards_order_index(std::string_view keyword) {
  for (int32_t i = 0; i < kOrderCount; ++i)
    if (keyword == kOrders[i].keyword) return i;
  return 1;
}

const char* cards_order_keyword(int32_t index) { return kOrders[std::clamp(index, 0, kOrderCount - 1)].keyword; }

void cards_custom_study_refresh_lists(App& app, CardsScreenState& st) {
  // The last condition forces the first build, when the remembered generation and deck could
  // already equal the current ones.
  if (st.cs_listed_generation == app.store.generation && st.cs_listed_deck_id == st.cs_deck_id &&
      !st.cs_idea_queries.empty())
    return;
  st.cs_listed_generation = app.store.generation;
  st.cs_listed_deck_id = st.cs_deck_id;
  // A deck that was deleted reads "All decks", which then stands in the term.
  st.cs_deck_title = st.cs_deck_id.empty() ? std::string() : cards_deck_title(app, st.cs_deck_id);
  // Filled in the order of the presets, so one index means the same idea in both lists.
  st.cs_idea_queries.clear();
  for (const CustomStudyPreset& idea : deck_custom_study_presets())
    st.cs_idea_queries.push_back(deck_custom_study_query(idea, st.cs_deck_title));
  st.cs_filters = deck_list_filters(app.store);
}

// Refreshes by itself, so it does not depend on the page having been drawn for this deck. Unlike a
// saved search, an idea leaves cs_limit as it is.
void cards_custom_study_choose_idea(App& app, CardsScreenState& st, size_t index) {
  const auto& ideas = deck_custom_study_presets();
  if (index >= ideas.size()) return;
  cards_custom_study_refresh_lists(app, st);
  st.cs_query = st.cs_idea_queries[index];
  st.cs_order = cards_order_index(ideas[index].order);
  st.cs_reschedule = ideas[index].reschedule;
}

void cards_custom_study_choose_filter(CardsScreenState& st, const CustomStudyFilter& filter) {
  st.cs_query = filter.query;
  st.cs_limit = filter.limit;
  st.cs_order = cards_order_index(filter.order);
  st.cs_reschedule = filter.reschedule;
}

void cards_custom_study_count(App& app, CardsScreenState& st) {
  // Idle frames stop here; the full search runs again only after a change to the text or the
  // Store.
  if (st.cs_query == st.cs_counted_query && st.cs_counted_generation == app.store.generation) return;
  st.cs_counted_query = st.cs_query;
  st.cs_counted_generation = app.store.generation;
  st.cs_match_count = is_blank(st.cs_query)
                          ? -1
                          : static_cast<int32_t>(cardsearch_run(app.store, st.cs_query, sched_clock_now()).matches.size());
}

void cards_custom_study_count_line(int32_t count, char* out, size_t size) {
  if (count < 0) {
    // The terminator needs one byte, hence the test; snprintf below copes with a size of 0 itself
    // and cuts text that is too long.
    if (size > 0) out[0] = '\0';
    return;
  }
  std::snprintf(out, size, "%d card%s match.", count, count == 1 ? "" : "s");
}

bool cards_custom_study_save(App& app, CardsScreenState& st) {
  CustomStudyFilter filter;
  filter.name = text_trim(st.cs_filter_name);
  if (filter.name.empty()) return false;
  filter.query = st.cs_query;
  filter.limit = st.cs_limit;
  // Stored as the keyword, which cards_order_index turns back into an index when the search is
  // chosen.
  filter.order = cards_order_keyword(st.cs_order);
  filter.reschedule = st.cs_reschedule;
  deck_save_filter(app.store, filter);
  return true;
}

void cards_custom_study_start(App& app, CardsScreenState& st) {
  StudyRequest request;
  request.query = st.cs_query;
  request.limit = st.cs_limit;
  request.reschedule = st.cs_reschedule;
  request.order = cards_order_keyword(st.cs_order);
  request.new_limit = -1;
  cards_start_study(app, st, request, st.cs_deck_id, "Custom study");
}

void cards_draw_custom_study(App& app, CardsScreenState& st) {
  if (cards_back_button(st, "Back")) {
    // The deck page draws st.deck_id, so the deck chosen here is handed over first.
    if (!st.cs_deck_id.empty()) st.deck_id = st.cs_deck_id;
    st.page = cards_deck_or_list(app, st.cs_deck_id);
    return;
  }
  ui_page_header(icon(Icon::custom_study), "Custom study",
                 "Dedur more than today's cards: forgotten ones, ahead of time, a search...");
  ui_columns_begin("cs_split", 0.5f);
  // Drawn before the query card, so a search chosen here is counted and shown there in the same
  // frame. ui_card_end is called whatever ui_card_begin returned, unlike EndPopup, which belongs
  // inside its if.
  if (ui_card_begin("ideas")) draw_ideas(app, st);
  ui_card_end();
  ui_columns_next();
  if (ui_card_begin("query")) draw_query(app, st);
  ui_card_end();
  ui_columns_end();
}
