/*
 * Turns stored answers and marking options into JSON and back. An answer is written without the
 * fields that still hold their defaults, and the reader puts the same defaults in for absent keys,
 * so the two sides must agree on them.
 */
#include "quiz/answer.h"

#include <algorithm>

json answer_to_json(const StoredAnswer& a) {
  json j = json::object();
  j["answered"] = a.answered;
  // 0 is a real option index, so the test is against the unset value -1; "self" likewise has to
  // keep 0, which means wrong.
  if (a.choice >= 0) j["choice"] = a.choice;
  if (!a.choices.empty()) j["choices"] = a.choices;
  if (!a.texts.empty()) j["texts"] = a.texts;
  if (!a.matches.empty()) j["matches"] = a.matches;
  if (a.self >= 0) j["self"] = a.self;
  if (a.conf != 0) j["conf"] = a.conf;
  return j;
}

StoredAnswer answer_from_json(const json& value) {
  StoredAnswer a;
  if (!value.is_object()) return a;
  a.answered = json_get_bool(value, "answered", false);
  a.choice = json_get_int(value, "choice", -1);
  a.choices = json_get_int_list(value, "choices");
  a.texts = json_get_string_list(value, "texts");
  a.matches = json_get_int_list(value, "matches");
  a.self = json_get_int(value, "self", -1);
  // Out-of-range confidence is pulled to the nearest end: 7 reads as 3, -2 as 0.
  a.conf = std::clamp(json_get_int(value, "conf", 0), 0, 3);
  return a;
}

json marking_to_json(const MarkingOptions& m) {
  return {{"partial", m.partial}, {"negative", m.negative}, {"cbm", m.cbm}};
}

MarkingOptions marking_from_json(const json& value) {
  MarkingOptions m;
  if (!value.is_object()) return m;
  m.partial = json_get_bool(value, "partial", true);
  const double negative = json_get_double(value, "negative", 0);
  // Written this way round so that NaN gives 0.
  m.negative = negative > 0 ? std::min(negative, 1.0) : 0;
  m.cbm = json_get_bool(value, "cbm", false);
  return m;
}
