// The study text an audio overview is written from, gathered from the Store
// and the document library for a MaterialSource. Main thread (reads the Store).
#pragma once

#include <string>
#include <string_view>

#include "core/store.h"
#include "docs/material_source.h"

// Fills source.text with the material of the source's type ("doc", "notes",
// "subject"; any other type is the student's mistakes), the label of a "doc"
// when it has none, and source.subject_id for "notes" and "subject". False
// with the student's message in *error (when given), the source unchanged.
bool overview_gather_material(Store& s, const std::string& data_folder, MaterialSource& source,
                              std::string* error);

// "- front :: back\n" (plain text) for the first `at_most` cards the filter
// accepts (every card without one), most lapses first, id order among equals.
std::string overview_cards_text(Store& s, const RecordPredicate& filter, int at_most);

// "Q: ...", its options lettered, "Answer: ..." and "Why: ..." when it has an
// explanation; empty when the question isn't live.
std::string overview_question_text(Store& s, std::string_view question_id);
