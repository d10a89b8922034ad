// Scaffolding: the "Make cards" chooser is being built.
#include "cards/screens/make_cards_page.h"

void cardimport_make_page(App&, CardsScreenState& st) {
  if (cards_back_button(st, "Back")) st.page = st.make_return_page == kCardsMakeCards ? kCardsDeckList : st.make_return_page;
  app_draw_not_available();
}

bool cardimport_choice_tile(const char*, const char*, const char*, const char*) { return false; }

void cardimport_read_photo(App&, CardsScreenState&, const std::string&, std::string) {}

json cardimport_photo_text_job(const AiConfig&, const std::string&) { return json::object(); }

void cards_open_make_cards(CardsScreenState& st, int32_t return_page) {
  st.make_deck_id.clear();
  st.make_return_page = return_page;
  st.page = kCardsMakeCards;
}
