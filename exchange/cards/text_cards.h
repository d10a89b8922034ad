// Cards written as plain text lines: term lines ("t :: d", "t ::: d"), "Q:"/"A:"
// blocks, cloze gaps, ==highlights==, tag lines, headings and bullets with
// indented sub-bullets, read into card drafts; and the card lines of one of
// the student's notes. cardimport_from_text and the helpers below it are pure
// (any thread); the functions taking a Store run on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/store.h"
#include "exchange/cards/import_sink.h"

// What headings do.
enum : int32_t { kHeadingsSubdecks = 0, kHeadingsTag = 1, kHeadingsIgnore = 2 };

struct TextCardOptions {
  std::string deck_id;  // read only by cardimport_text_into_deck
  int32_t headings_mode = kHeadingsSubdecks;
  bool indented_bullets = true;   // indented bullets under a list item are its answer
  std::vector<std::string> tags;  // given to every card, before the text's own
  IfPresentPolicy if_present = kIfPresentSkip;
};

// The drafts of the text's card lines, in line order. The bytes may be a
// file's (byte-order marks, UTF-16, legacy code pages) or pasted text.
std::vector<CardDraft> cardimport_from_text(std::string_view bytes, const TextCardOptions& options);
// The drafts added to options.deck_id; the "No cards found. …" error when the
// text holds none (nothing is added then).
DeckImportResult cardimport_text_into_deck(Store& s, std::string_view bytes, const TextCardOptions& options,
                                           int32_t day);
// The card lines of the record of "notes" added to the deck; run again, it
// updates the notes it made before. Errors: the note is gone, or marks no card.
DeckImportResult cardimport_from_note(Store& s, std::string_view note_id, std::string_view deck_id, int32_t day);

// On a trimmed line: whether it is a bullet ("- ", "* ", "+ ") or numbered item
// ("1. ", "2) "), and its content without the marker, trimmed (the line
// itself when it is no item).
std::pair<bool, std::string> cardimport_strip_list_marker(std::string_view line);
// Each ==highlight== becomes the next cloze gap after the highest one in the
// text; an empty or unclosed highlight ends the scan, the rest is kept.
std::string cardimport_highlights_to_cloze(std::string_view text);
