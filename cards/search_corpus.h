// The card search's own copy of what it reads, for searches on a worker: the
// searched members of every live card and note, and the decks and note types
// whole. Built once per Store content a slice per frame, then patched from
// the Store's journal; a snapshot of it is cheap and stays unchanged while
// the corpus moves on. Sync and snapshot on the main thread; a snapshot may
// be read on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/store.h"

// A run of records of one collection in id order: the id and the record's
// searched members.
struct CardSearchChunk {
  std::vector<std::pair<std::string, json>> items;
};
using CardSearchChunks = std::vector<std::shared_ptr<const CardSearchChunk>>;

// What a worker searches; nobody changes it once taken.
struct CardSearchSnapshot {
  int64_t generation = -1;  // of the Store it copies
  CardSearchChunks cards;   // live "cards", in id order
  CardSearchChunks notes;   // live "cardnotes", in id order
  size_t card_count = 0;
  size_t note_count = 0;
  std::shared_ptr<const Store> small;  // "decks" and "notetypes"
};

struct CardSearchTable {
  explicit CardSearchTable(std::string name) : collection(std::move(name)) {}
  std::string collection;
  std::vector<std::shared_ptr<CardSearchChunk>> chunks;
  // The snapshot count when each chunk was copied: a chunk made before the
  // last snapshot is shared with it and copied before it changes.
  std::vector<uint64_t> made;
  bool done = false;
  std::string next;  // while building: the first id not copied yet
  size_t count = 0;
};

struct CardSearchCorpus {
  StoreCursor cursor;
  int64_t generation = -1;  // the Store's generation last followed
  CardSearchTable cards = CardSearchTable("cards");
  CardSearchTable notes = CardSearchTable("cardnotes");
  std::shared_ptr<const Store> small;
  bool small_stale = true;
  uint64_t snapshots = 0;
};

// Follows the Store's changes since the last call (starting over when the
// journal doesn't reach back, or for a bulk change), then copies what is
// left to copy for at most about `budget_ms`. True when the corpus holds the
// Store as it is now.
bool card_search_corpus_sync(CardSearchCorpus& c, const Store& s, double budget_ms);
// Needs a corpus that holds the Store (the last sync gave true).
CardSearchSnapshot card_search_corpus_snapshot(CardSearchCorpus& c);
