// The AI item generator: flashcards or multiple-choice questions asked for
// from a piece of study material, one request at a time on a detached
// worker, collected on a later frame for the review dialog. Main thread.
#pragma once

#include <cstdint>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "ai/client.h"
#include "core/records.h"
#include "exchange/simple_lines.h"

struct App;

enum : int32_t { kAigenCards = 0, kAigenQuestions = 1 };

struct AigenState {
  int32_t kind = kAigenCards;
  std::string target_id;  // deck or bank; empty or gone: a new one
  std::string new_name;   // trimmed; empty: "AI deck <date>" / "AI quiz <date>"
  std::future<AiReply> in_flight;
  bool review_open = false;
  std::vector<CardPair> cards;
  std::vector<QuestionDraft> questions;
  std::vector<uint8_t> keep;  // one per item, 1 keep
};

// The App's generator, made on first use.
AigenState& aigen_state(App& app);
// Starts a request, or says in a toast why not.
void aigen_items(App& app, int32_t kind, const std::string& target_id, std::string_view material, int32_t count,
                 const std::string& new_name);
// Once per frame: takes a finished reply and reads it into items.
void aigen_item_result(AigenState& st, App& app);
void aigen_abandon_thread(AigenState& st);
bool aigen_busy(const AigenState& st);
// What the dialog names the target: the deck's or bank's name, else
// new deck "AI deck 2026-12-20".
std::string aigen_target_label(AigenState& st, App& app);
// Adds the kept items; gives the toast's text.
std::string aigen_add_kept(AigenState& st, App& app);
