// Tolerant JSON accessors, safe parsing and the one JSON writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_object.h"

// Objects keep their members flat and sorted by key bytes (core/json_object.h):
// text is read and written exactly as with nlohmann::json.
using json = nlohmann::basic_json<JsonObjectMap>;

// The member under the key; null for a non-object or a missing key.
const json* json_find_member(const json& value, std::string_view key);

// Each accessor gives the default for a non-object, a missing key or a value
// of the wrong kind, and never throws.
std::string json_get_string(const json& value, std::string_view key, const std::string& def = std::string());
int64_t json_get_int64(const json& value, std::string_view key, int64_t def);
int json_get_int(const json& value, std::string_view key, int def);  // clamped to +-1e9
double json_get_double(const json& value, std::string_view key, double def);
bool json_get_bool(const json& value, std::string_view key, bool def);
// The same readings of a member already found (null gives the default).
int64_t json_value_int64(const json* member, int64_t def);
int json_value_int(const json* member, int def);
bool json_value_bool(const json* member, bool def);

// The string (or integer) elements of the array under the key, in order;
// other elements are skipped. Integers are held to +-1e9.
std::vector<std::string> json_get_string_list(const json& value, std::string_view key);
std::vector<int32_t> json_get_int_list(const json& value, std::string_view key);

// Parses without throwing; text nested deeper than max_depth is refused before
// the parser sees it. Failure gives a discarded value (json::is_discarded()).
// Objects are sorted once when closed, so key order costs no more than
// n log n; of duplicate keys the last wins.
json json_parse_safe(std::string_view text, int max_depth = 200);

// indent -1: compact. Non-ASCII stays UTF-8; invalid UTF-8 becomes U+FFFD.
std::string json_dump(const json& value, int indent);
