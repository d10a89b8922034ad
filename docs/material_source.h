// The hand-over record of a piece of study material (pages of a document,
// notes, a course, the student's mistakes) and its JSON "source" form, kept
// with a job made from it. A plain value; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json_util.h"

struct MaterialSource {
  std::string type;  // "doc", "notes", "subject" or "mistakes"
  std::string id;    // the document id ("doc") or the course id ("subject")
  std::vector<std::string> ids;  // note ids ("notes")
  std::string label;
  std::string title;
  std::string subject_id;
  std::string text;  // filled in when the material is read
  int32_t from = 0;  // zero-based pages of a "doc"
  int32_t to = 0;
};

// {"type", "id", "label", "from", "to", "ids"}.
inline json material_source_json(const MaterialSource& m) {
  return json{{"type", m.type}, {"id", m.id}, {"label", m.label}, {"from", m.from}, {"to", m.to}, {"ids", m.ids}};
}
