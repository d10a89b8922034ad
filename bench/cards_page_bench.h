// A page of the Cards screen on the heavy collection, drawn in a UI context
// without a window (display 1280 x 820) inside a window of the given size.
// Main thread.
#pragma once

#include <imgui.h>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "bench/heavy/heavy_collection.h"
#include "cards/screens/cards_screen.h"

struct CardsPageBench {
  using Draw = void (*)(App&, CardsScreenState&);
  App app;
  CardsScreenState st;
  Draw draw;
  ImVec2 window;

  // A read-only App on `cards` cards with that many answers each.
  CardsPageBench(int cards, int answers_per_card, Draw page, ImVec2 window_size = ImVec2(1280, 820))
      : draw(page), window(window_size) {
    bench_ui_context_create(ImVec2(1280, 820));
    app.read_only = true;
    HeavyCollection spec;
    spec.cards = heavy_cards_wanted(cards);
    spec.answers_per_card = answers_per_card;
    store_load_file(app.store, heavy_data_file(spec));
  }
  ~CardsPageBench() { ImGui::DestroyContext(); }
  CardsPageBench(const CardsPageBench&) = delete;
  CardsPageBench& operator=(const CardsPageBench&) = delete;

  void frame() { bench_ui_frame(window, [&] { draw(app, st); }); }
};
