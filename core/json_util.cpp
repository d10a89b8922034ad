#include "core/json_util.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

const json* find_member(const json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

constexpr int64_t kIntLimit = 1000000000;

json parse_plain(std::string_view text) {
  return json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                     /*ignore_comments=*/false);
}

bool is_number_char(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Copies text into out with every number literal outside strings that
// overflows a double replaced by the largest double of its sign.
bool clamp_overflowing_numbers(std::string_view text, std::string& out) {
  bool in_text = false, any = false;
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (in_text) {
      out += c;
      if (c == '\\' && i + 1 < text.size()) out += text[++i];
      else if (c == '"') in_text = false;
      ++i;
      continue;
    }
    if (c == '"') {
      in_text = true;
      out += c;
      ++i;
      continue;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      size_t j = i;
      while (j < text.size() && is_number_char(text[j])) ++j;
      std::string token(text.substr(i, j - i));
      double d = std::strtod(token.c_str(), nullptr);
      if (std::isinf(d)) {
        out += d < 0 ? "-1.7976931348623157e308" : "1.7976931348623157e308";
        any = true;
      } else {
        out += token;
      }
      i = j;
      continue;
    }
    out += c;
    ++i;
  }
  return any;
}

}  // namespace

std::string json_get_string(const json& value, std::string_view key, const std::string& def) {
  const json* m = find_member(value, key);
  if (!m || !m->is_string()) return def;
  return m->get_ref<const std::string&>();
}

int64_t json_get_int64(const json& value, std::string_view key, int64_t def) {
  const json* m = find_member(value, key);
  if (!m) return def;
  if (m->is_number_integer() && !m->is_number_unsigned()) return m->get<int64_t>();
  if (m->is_number_unsigned()) {
    uint64_t u = m->get<uint64_t>();
    return u > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(u);
  }
  if (m->is_number_float()) {
    double d = m->get<double>();
    if (std::isnan(d)) return def;
    if (d > 9e18) d = 9e18;
    if (d < -9e18) d = -9e18;
    return static_cast<int64_t>(d);  // truncates toward zero
  }
  return def;
}

int json_get_int(const json& value, std::string_view key, int def) {
  int64_t v = json_get_int64(value, key, static_cast<int64_t>(def));
  if (v > kIntLimit) v = kIntLimit;
  if (v < -kIntLimit) v = -kIntLimit;
  return static_cast<int>(v);
}

double json_get_double(const json& value, std::string_view key, double def) {
  const json* m = find_member(value, key);
  if (!m || !m->is_number()) return def;
  return m->get<double>();
}

bool json_get_bool(const json& value, std::string_view key, bool def) {
  const json* m = find_member(value, key);
  if (!m || !m->is_boolean()) return def;
  return m->get<bool>();
}

json json_parse_safe(std::string_view text, int max_depth) {
  // The parser takes a NUL byte for the end of the input and would accept
  // "{}\0garbage"; valid JSON never holds a raw NUL.
  if (text.find('\0') != std::string_view::npos) return json(json::value_t::discarded);
  bool in_text = false;
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_text) {
      if (c == '"') in_text = false;
      else if (c == '\\') ++i;
      continue;
    }
    if (c == '"') {
      in_text = true;
    } else if (c == '[' || c == '{') {
      if (depth >= max_depth) return json(json::value_t::discarded);
      ++depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  json result = parse_plain(text);
  if (!result.is_discarded()) return result;
  // The parser refuses a whole text for one number beyond the range of a
  // double; such numbers are clamped to the largest double and parsed again.
  std::string clamped;
  if (clamp_overflowing_numbers(text, clamped)) return parse_plain(clamped);
  return result;
}

std::string json_dump(const json& value, int indent) {
  return value.dump(indent, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace);
}
