// Notes: the student's texts that cards are made from, with their tags.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"

// Field name -> text, in byte order of the names. In a note record each field
// is the key "f:" + name.
using FieldMap = std::map<std::string, std::string>;

// Every "f:<name>" key with a string value and a non-empty name.
FieldMap note_fields(const json& note);
// The map becomes the note's whole field set: other "f:" keys are removed.
void note_set_fields(json& note, const FieldMap& fields);
// The non-empty texts of "tags", in stored order.
std::vector<std::string> note_tags(const json& note);
// Stores the tags trimmed, inner blanks as "_", without empties or duplicates
// (ignoring ASCII case; the first spelling wins), sorted ignoring ASCII case.
void note_set_tags(json& note, const std::vector<std::string>& tags);
// Drops the highlight bytes 0x02 and 0x03.
std::string note_strip_markers(std::string_view text);
// The distinct cloze numbers 1..499 that "{{cN::answer::hint}}" clozes of the
// text use, nested ones in answers included, ascending.
std::vector<int> note_cloze_numbers(std::string_view text);
