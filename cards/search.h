// The card search language: free words, quoted phrases, key:value terms,
// "-" negation, "or" and parentheses, tested against every live card.
//
// Escapes: a backslash before a double quote, a backslash, "*" or "_" takes
// that byte literally. A "\"" never opens or closes a quoted part. In a
// "deck:" value an escaped "*" or "_" is an ordinary byte, not a wildcard;
// other terms keep such escapes as typed. search_deck_term builds an escaped
// term from a deck's name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cards/sched/records.h"
#include "cards/search_corpus.h"
#include "core/store.h"

struct CardSearchResult {
  // Live "cards" records that match, in card id order. They point into the
  // Store and stay valid only until it next changes.
  std::vector<json*> matches;
  // Empty when the query was understood; else one message.
  std::string error;
};

// Never throws; an unreadable query still gives the matches of what could be
// read, with an error text.
CardSearchResult cardsearch_run(Store& s, std::string_view query, const SchedClock& clock);

// Whether the query reads the review log ("rated:", "prop:" of the memory
// state): such a query needs the live Store, the corpus holds no log.
bool cardsearch_reads_log(std::string_view query);

struct CardSearchFound {
  // Positions of the matching cards among the snapshot's cards (chunk after
  // chunk), ascending: card id order.
  std::vector<uint32_t> matches;
  std::string error;
};

// cardsearch_run over a snapshot, on any thread: the same matches and error
// as over the Store the snapshot was taken of, for a query that doesn't read
// the review log.
CardSearchFound cardsearch_run_snapshot(const CardSearchSnapshot& snap, std::string_view query,
                                        const SchedClock& clock);

// The query text split into tokens (quotes kept).
std::vector<std::string> cardsearch_tokenize(std::string_view query);

// Whole-text match: "*" any run of bytes, "_" any one byte.
bool cardsearch_glob(std::string_view pattern, std::string_view text);

// Backslashes before every double quote, backslash, "*" and "_".
std::string search_escape(std::string_view text);
// A "deck:" term that finds exactly the deck of this full name (any letter
// case) and its sub-decks, whatever bytes the name holds.
std::string search_deck_term(std::string_view deck_name);
