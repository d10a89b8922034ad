// Attachments of records: links to a file, a web address, a note, a deck or
// a question bank, kept in a record's "links" array, and a course's
// syllabus link. Also the topic titles found in a syllabus text. Main
// thread only, like all Store access.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

// kind: "file", "url", "material" (a note), "deck" or "bank"; ref: a path,
// an address or a record id; label: the student's name for it, may be empty.
struct Link {
  std::string kind;
  std::string ref;
  std::string label;
};

// Most links one record keeps.
constexpr size_t kTaskLinksMax = 50;

// The record's usable links in array order: objects with a non-empty "ref".
std::vector<Link> task_links_read(const json& record);
// Appends the link; false (nothing changed) for a record that is not live, a
// blank ref, a link of the same kind and ref already there, or a full array.
bool task_link_add(Store& s, std::string_view collection, std::string_view id, const Link& link);
// task_link_add with the information text a screen shows: "Attached." or,
// when refused, "Already attached.".
const char* task_link_attach(Store& s, std::string_view collection, std::string_view id, const Link& link);
// Removes the link at `index` of task_links_read's list (elements it skips
// stay where they are); false when the record is not live or has no such link.
bool task_link_remove(Store& s, std::string_view collection, std::string_view id, uint64_t index);
// The kind word, ": " and the label (or the target's name when it has none).
std::string task_link_label(Store& s, const Link& link);
// True when the target is gone: a note, deck or bank no longer live, or a
// file path that does not exist.
bool task_link_target_missing(Store& s, const Link& link);
// Whether the system may open the link: a "file" link, or a "url" link to an
// http or https address. Other kinds open inside the program, never outside.
bool task_link_can_open(const Link& link);
json task_link_to_json(const Link& link);

// The course's syllabus; three empty texts when it has none.
Link task_syllabus_read(const json& course);
// Sets the syllabus of a live course, or removes it when the ref is empty.
void task_syllabus_set(Store& s, std::string_view course_id, const Link& link);

// Up to 300 distinct topic titles from the list lines and headings of a text.
std::vector<std::string> plan_topic_lines(std::string_view text);
