#include "exchange/cards/backup_check.h"

#include "core/json_util.h"

namespace {

constexpr int kMaxDepth = 200;

// Walks the JSON events without keeping any value: notes whether the outer
// value is an object with the key "collections", and refuses deep nesting.
struct BackupCheck {
  int depth = 0;
  bool first = true;
  bool outer_object = false;
  bool collections = false;

  bool value() {
    first = false;
    return true;
  }
  bool null() { return value(); }
  bool boolean(bool) { return value(); }
  bool number_integer(json::number_integer_t) { return value(); }
  bool number_unsigned(json::number_unsigned_t) { return value(); }
  bool number_float(json::number_float_t, const json::string_t&) { return value(); }
  bool string(json::string_t&) { return value(); }
  bool binary(json::binary_t&) { return value(); }
  bool open() {
    first = false;
    return ++depth <= kMaxDepth;
  }
  bool start_object(size_t) {
    if (first) outer_object = true;
    return open();
  }
  bool start_array(size_t) { return open(); }
  bool key(json::string_t& k) {
    if (depth == 1 && outer_object && k == "collections") collections = true;
    return true;
  }
  bool end_object() {
    --depth;
    return true;
  }
  bool end_array() {
    --depth;
    return true;
  }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

}  // namespace

bool cardimport_json_is_backup(std::string_view text) {
  // The parser takes a NUL byte for the end of the input.
  if (text.find('\0') != std::string_view::npos) return false;
  BackupCheck check;
  const bool ok = json::sax_parse(text.begin(), text.end(), &check, nlohmann::detail::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false);
  return ok && check.outer_object && check.collections;
}
