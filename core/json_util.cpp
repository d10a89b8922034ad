/*
 * Parses JSON text and reads typed members out of the result, falling back to a default, or an
 * empty list, when a member is absent or of another type. Parsing checks the text for NUL bytes
 * and nesting depth, feeds the library's SAX parser into a builder, and on failure tries once more
 * if a number had to be clamped. Text that still fails gives a discarded value, which callers must
 * test for. Integer getters clamp large values instead of wrapping them.
 */
#include "core/json_util.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Fits in an int32_t, so narrowing after the clamp can't overflow.
constexpr int64_t kIntLimit = 1000000000;

using Member = json::object_t::Member;

// SAX handler that gathers the members of each open object and sorts them
// once when it closes; exact capacity for every object and array.
struct FlatBuilder {
  struct Open {
    bool object;
    size_t first;  // index in items of its first value
    JsonKey key;   // key waiting for its value
  };
  std::vector<Open> open;
  // One stack for all levels. In {"a":[1,2]} both containers start at 0; closing the array takes 1
  // and 2 off and puts the array back as one item with the key a.
  std::vector<Member> items;  // values of the open containers, array values keyless
  json root;

  ~FlatBuilder() {
    // A parse that stops between a key and its value leaves that key here, with no member to
    // release it.
    for (Open& o : open) json_key_release(o.key);
  }

  bool add(json&& value) {
    if (open.empty()) {
      root = std::move(value);
      return true;
    }
    Open& o = open.back();
    items.emplace_back(o.key, std::move(value));
    // The new member owns the key now; left here, it would be released twice.
    o.key = {};
    return true;
  }

  bool null() { return add(json(nullptr)); }
  bool boolean(bool v) { return add(json(v)); }
  bool number_integer(json::number_integer_t v) { return add(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return add(json(v)); }
  bool number_float(json::number_float_t v, const json::string_t&) { return add(json(v)); }
  bool string(json::string_t& v) { return add(json(v)); }  // a copy has exact capacity
  bool binary(json::binary_t& v) { return add(json::binary(std::move(v))); }
  bool start_object(size_t) {
    open.push_back({true, items.size(), {}});
    return true;
  }
  bool key(json::string_t& k) {
    open.back().key = json_key_acquire(k);
    return true;
  }
  bool start_array(size_t) {
    open.push_back({false, items.size(), {}});
    return true;
  }

  bool end_object() {
    auto first = items.begin() + static_cast<std::ptrdiff_t>(open.back().first), last = items.end();
    // Popped before add, so that the finished object goes to its parent, under the key waiting
    // there, or becomes the root.
    open.pop_back();
    auto by_key = [](const Member& a, const Member& b) { return json_key_less(a.key, b.key); };
    // The sort must be stable for the last duplicate to win: {"b":1,"a":2,"b":3} becomes a:2, b:1,
    // b:3, and the loop below drops b:1.
    if (!std::is_sorted(first, last, by_key)) std::stable_sort(first, last, by_key);
    json value(json::value_t::object);
    std::vector<Member>& out = value.get_ref<json::object_t&>().members;
    out.reserve(static_cast<size_t>(last - first));
    for (auto it = first; it != last; ++it) {
      // Of equal keys, now side by side in text order, the last one wins.
      if (it + 1 != last && json_key_equal(it->key, (it + 1)->key)) continue;
      out.push_back(std::move(*it));
    }
    // Dropped duplicates leave spare room from the reserve above.
    if (out.size() < out.capacity()) out.shrink_to_fit();
    items.erase(first, last);
    return add(std::move(value));
  }

  bool end_array() {
    auto first = items.begin() + static_cast<std::ptrdiff_t>(open.back().first), last = items.end();
    open.pop_back();
    json value(json::value_t::array);
    json::array_t& out = value.get_ref<json::array_t&>();
    out.reserve(static_cast<size_t>(last - first));
    for (auto it = first; it != last; ++it) out.push_back(std::move(it->value));
    items.erase(first, last);
    return add(std::move(value));
  }

  // Returning false makes sax_parse fail without an exception; parse_plain then gives a discarded
  // value.
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

json parse_plain(std::string_view text) {
  FlatBuilder builder;
  if (!json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                       /*strict=*/true, /*ignore_comments=*/false))
    return json(json::value_t::discarded);
  return std::move(builder.root);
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
      // The escaped character is copied along with its backslash, so \" doesn't end the string.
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
      // strtod needs a terminated string, which a view into the text isn't.
      std::string token(text.substr(i, j - i));
      double d = std::strtod(token.c_str(), nullptr);
      // -1e999 reads as minus infinity and is replaced. 1e-999 underflows to something finite and
      // keeps its own spelling.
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

const json* json_find_member(const json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  // Points into value itself, so it is good only while that object lives and gains or loses no
  // members.
  return it == value.end() ? nullptr : &*it;
}

std::string json_get_string(const json& value, std::string_view key, const std::string& def) {
  const json* m = json_find_member(value, key);
  if (!m || !m->is_string()) return def;
  return m->get_ref<const std::string&>();
}

int64_t json_get_int64(const json& value, std::string_view key, int64_t def) {
  return json_value_int64(json_find_member(value, key), def);
}

int64_t json_value_int64(const json* m, int64_t def) {
  if (!m) return def;
  // is_number_integer is also true for unsigned numbers, which need the range check below.
  if (m->is_number_integer() && !m->is_number_unsigned()) return m->get<int64_t>();
  if (m->is_number_unsigned()) {
    uint64_t u = m->get<uint64_t>();
    return u > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(u);
  }
  if (m->is_number_float()) {
    double d = m->get<double>();
    if (std::isnan(d)) return def;
    // Casting a double outside the int64_t range is undefined; 9e18 lies just inside it.
    // Infinities end up at these bounds too.
    if (d > 9e18) d = 9e18;
    if (d < -9e18) d = -9e18;
    return static_cast<int64_t>(d);  // truncates toward zero
  }
  return def;
}

int json_get_int(const json& value, std::string_view key, int def) {
  return json_value_int(json_find_member(value, key), def);
}

int json_value_int(const json* m, int def) {
  // The default passes through the same clamp: a def of 2000000000 comes back as 1000000000.
  int64_t v = json_value_int64(m, static_cast<int64_t>(def));
  if (v > kIntLimit) v = kIntLimit;
  if (v < -kIntLimit) v = -kIntLimit;
  return static_cast<int>(v);
}

double json_get_double(const json& value, std::string_view key, double def) {
  const json* m = json_find_member(value, key);
  if (!m || !m->is_number()) return def;
  return m->get<double>();
}

bool json_get_bool(const json& value, std::string_view key, bool def) {
  return json_value_bool(json_find_member(value, key), def);
}

bool json_value_bool(const json* m, bool def) {
  if (!m || !m->is_boolean()) return def;
  return m->get<bool>();
}

std::vector<std::string> json_get_string_list(const json& value, std::string_view key) {
  std::vector<std::string> out;
  const json* m = json_find_member(value, key);
  if (!m || !m->is_array()) return out;
  out.reserve(m->size());
  for (const json& e : *m) {
    // Other elements are skipped, so positions in the result may differ from those in the array.
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

std::vector<int32_t> json_get_int_list(const json& value, std::string_view key) {
  std::vector<int32_t> out;
  const json* m = json_find_member(value, key);
  if (!m || !m->is_array()) return out;
  out.reserve(m->size());
  for (const json& e : *m) {
    // Tested first because is_number_integer accepts unsigned numbers too. Floats are skipped: [5,
    // 2.5, 3000000000] gives 5 and 1000000000.
    if (e.is_number_unsigned()) {
      out.push_back(static_cast<int32_t>(std::min<uint64_t>(e.get<uint64_t>(), kIntLimit)));
    } else if (e.is_number_integer()) {
      out.push_back(static_cast<int32_t>(std::clamp<int64_t>(e.get<int64_t>(), -kIntLimit, kIntLimit)));
    }
  }
  return out;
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
      // With max_depth 2, [[1]] passes and [[[1]]] is refused before the parser runs. Brackets
      // inside strings don't count.
      if (depth >= max_depth) return json(json::value_t::discarded);
      ++depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A stray closing bracket doesn't take the depth below zero; the parser refuses it later.
      --depth;
    }
  }
  json result = parse_plain(text);
  if (!result.is_discarded()) return result;
  // The parser refuses a whole text for one number beyond the range of a
  // double; such numbers are clamped to the largest double and parsed again.
  std::string clamped;
  // If no number was replaced, a second parse would fail the same way, so the first result stands.
  if (clamp_overflowing_numbers(text, clamped)) return parse_plain(clamped);
  return result;
}

std::string json_dump(const json& value, int indent) {
  // Invalid UTF-8 is written as the replacement character instead of throwing; a negative indent
  // puts everything on one line.
  return value.dump(indent, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace);
}
