// Text helpers: everything is UTF-8 in byte strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Small conversions.
std::string text_trim(std::string_view s);
// The same without a copy: a view into `s`.
std::string_view text_trim_view(std::string_view s);
// `s` without a UTF-8 byte-order mark in front.
std::string_view text_skip_bom(std::string_view s);
std::string text_lower(std::string_view s);
bool text_contains_nocase(std::string_view haystack, std::string_view needle);
// Equal when ASCII letters are lower-cased; other bytes compare exactly.
bool text_equal_nocase(std::string_view a, std::string_view b);
std::string text_ascii_digits(std::string_view s);
int text_to_int(std::string_view s, int def);
double text_to_double(std::string_view s, double def);
// strtod with "." as the decimal point whatever the process locale.
double text_strtod_c(const char* s, char** end);
std::string text_one_line(std::string_view s, size_t n);
// The parts between the separators, each trimmed; empty parts left out.
std::vector<std::string> text_split_trim(std::string_view s, char separator);

// UTF-8 and UTF-16.
bool utf8_is_valid(std::string_view s);
std::string utf8_sanitize(std::string_view s);
std::string utf8_truncate(std::string_view s, size_t n);
// The characters of UTF-8 text (bytes that start one).
size_t utf8_count_chars(std::string_view s);
void utf8_append_codepoint(std::string& out, uint32_t cp);
// Decodes one well-formed character at s[i] (i < s.size()): its length, or 0
// when none starts there (a stray, overlong, surrogate or cut-off sequence).
size_t utf8_decode_at(std::string_view s, size_t i, uint32_t& cp);
std::string utf16_to_utf8(std::u16string_view units);
std::u16string utf8_to_utf16(std::string_view s);

// Bytes of a text file of unknown encoding to UTF-8 (BOM, UTF-8,
// Windows-1256 or Windows-1252).
std::string text_decode_file_bytes(std::string_view bytes);

// HTML.
bool html_looks_like(std::string_view s);
std::string html_to_text(std::string_view html);
std::string html_escape(std::string_view s);

// The first eight bytes as a big-endian number (short texts padded with
// zeros): ordering by it agrees with the byte order of the texts, except that
// equal keys still need the texts compared.
uint64_t text_prefix_key(std::string_view text);
