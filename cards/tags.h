// Tags across many notes: reading a typed tag list, the tag list with note
// counts, renaming and removing a tag with the tags under it, and adding or
// removing tags on chosen notes. Tags form a tree by "::" and compare
// ignoring ASCII case. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

struct TagCount {
  std::string name;   // the tag or prefix, spelled as first met
  int32_t count = 0;  // live notes carrying it or a tag under it
  int32_t depth = 0;  // number of "::" in the name
};

// ',' and ';' count as blanks; words split at white space, kept as typed.
std::vector<std::string> tag_parse_list(std::string_view text);
// Every tag and tag prefix of the live notes; parents right before their
// children.
std::vector<TagCount> tag_list_with_counts(Store& s);
// The tag is the name or lies under it, ignoring ASCII case.
bool tag_matches(std::string_view tag, std::string_view name);

// Each returns the number of notes changed (and touched).
int tag_rename(Store& s, std::string_view old_name, std::string_view new_name);
int tag_remove_everywhere(Store& s, std::string_view name);
int tag_add_to_notes(Store& s, const std::vector<std::string>& note_ids, const std::vector<std::string>& tags);
// Drops only tags equal to a given one; tags under them stay.
int tag_remove_from_notes(Store& s, const std::vector<std::string>& note_ids, const std::vector<std::string>& tags);
