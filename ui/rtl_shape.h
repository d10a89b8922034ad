// Arabic shaping and bidirectional reordering of one line of text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct JoiningForms;

bool rtl_has_rtl_letters(const char* begin, const char* end);
// 1 for a right-to-left line, 0 otherwise.
uint8_t rtl_base_direction(const char* begin, const char* end);
bool rtl_is_transparent_mark(uint32_t code_point);
const JoiningForms* rtl_joining_forms(uint32_t code_point);
std::vector<uint32_t> rtl_shape_arabic(const std::vector<uint32_t>& code_points,
                                       std::vector<int>* source_index = nullptr);
std::vector<uint32_t> rtl_reorder(const std::vector<uint32_t>& code_points, uint8_t base_direction,
                                  std::vector<int>* index = nullptr, std::vector<uint8_t>* rtl_flags = nullptr);
// The line shaped and in visual order, through the cache.
std::string rtl_shape_line(const char* begin, const char* end);
void rtl_append_utf8(std::string& out, uint32_t code_point);
