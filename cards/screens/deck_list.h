// The Cards screen's first two pages: the deck list (page 0), grouped by
// subject with today's counts, and the deck page (page 1); the deck menu they
// share, the New deck and Rename deck dialogs and the delete confirmation.
// Main thread, inside the Cards screen's draw slot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/app.h"
#include "cards/screens/cards_screen.h"

// One group of the deck list: a subject id (empty: "Other decks") and its
// decks in the deck list's name order.
struct CardsDeckGroup {
  std::string key;
  std::vector<json*> decks;
};

// The groups that hold decks, in key order: live subjects in id order, then
// the empty key. Without a filter only top-level decks take part; with one,
// every deck whose full name holds it ignoring ASCII case.
std::vector<CardsDeckGroup> cards_deck_groups(Store& store, std::string_view filter);
// The "Find a deck" field shows from this many decks on.
inline constexpr size_t kCardsDeckFilterFrom = 7;
// On the deck list `due` is learning plus review cards. "Due" elsewhere on
// the Cards screen (the deck page, the review's counts) is the review cards
// alone, so here they are "to review".
// The muted line under a deck's name: "2 to review, 1 new", "1 new card",
// "All done. 3 cards", "No cards yet" (translated).
std::string cards_deck_status_text(int32_t due, int32_t new_cards, int32_t total);
// A group title's count: "3 to review" when anything is due, else "2 new",
// else empty (translated).
std::string cards_group_count_text(int32_t due, int32_t new_cards);
// The label of the deck list's study-all button, whose numbers add up to the
// header's "cards to study today": "Review 3 cards", "Review 3 cards, then
// 2 new" or "Dedur 2 new cards" (translated, without the icon).
std::string cards_study_all_text(int32_t due, int32_t new_cards);

// Opens the card browser on exactly the deck's cards and those of its
// sub-decks (nothing happens when the id names no live deck).
void cards_browse_deck(App& app, CardsScreenState& st, std::string_view deck_id);
// The New deck dialog's Create: the full name made of the parent and the
// trimmed name; the deck found or made; its page shown with a toast. False
// (the dialog stays) when the trimmed name is empty.
bool cards_create_deck(App& app, CardsScreenState& st);
// The Rename deck dialog's Save: renames rename_deck_id to the trimmed
// name with a toast of the outcome; false (the dialog stays) when the
// trimmed name is empty.
bool cards_rename_deck(App& app, CardsScreenState& st);
// The delete confirmation's Delete: removes delete_deck_id with its
// sub-decks and cards; the deck list when its page was open.
void cards_delete_deck(App& app, CardsScreenState& st);

void cards_draw_deck_list(App& app, CardsScreenState& st);
void cards_draw_deck_row(App& app, CardsScreenState& st, const json& deck, const ImVec4& color);
// The items of a deck's menu inside an open popup; `page` is the page it is
// used on (0 or 1).
void cards_deck_menu(App& app, CardsScreenState& st, std::string_view deck_id, int32_t page);
void cards_deck_dialogs(App& app, CardsScreenState& st);
void cards_draw_deck_page(App& app, CardsScreenState& st);
// The card tools page on its plug-ins tab (the Settings screen's Plugins).
void cards_show_plugins(CardsScreenState& st);
