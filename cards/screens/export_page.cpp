// Scaffolding: the export page is being built.
#include "cards/screens/export_page.h"

void cardexport_page(App&, CardsScreenState& st) {
  if (cards_back_button(st, "Back")) st.page = st.export_return_page == kCardsExport ? kCardsDeckList : st.export_return_page;
  app_draw_not_available();
}

void cards_open_export(CardsScreenState& st, std::string_view deck_id, int32_t return_page) {
  st.export_deck_id = std::string(deck_id);
  st.export_ids.clear();
  st.export_return_page = return_page;
  st.page = kCardsExport;
}
