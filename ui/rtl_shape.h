// Arabic shaping and bidirectional reordering of one line of text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Presentation forms of one joining letter (0 = the form does not exist).
struct JoiningForms {
    uint32_t letter = 0;
    uint32_t isolated = 0;
    uint32_t final = 0;
    uint32_t initial = 0;
    uint32_t medial = 0;
};

// One base character and the transparent marks after it, during reordering.
struct BidiCluster {
    uint64_t start = 0;  // index of the base code point
    uint64_t end = 0;    // one past the last mark
    uint8_t cls = 0;     // 0 L, 1 R, 2 D (digit), 3 N (neutral)
    int32_t level = -1;  // -1 while unresolved
    uint8_t digit_context = 0;  // D only: 1 when the last strong class before it was L
};

// Fast byte test: true when the bytes may hold a code point in U+0580..U+08FF,
// U+FB00..U+FDFF or U+FE40..U+FEFF.
bool rtl_has_rtl_letters(const char* begin, const char* end);
// 1 for a right-to-left line, 0 otherwise.
uint8_t rtl_base_direction(const char* begin, const char* end);
// Arabic marks that take no part in joining and travel with the character before them.
bool rtl_is_transparent_mark(uint32_t code_point);
// The letter's row of presentation forms, or null when it does not join.
const JoiningForms* rtl_joining_forms(uint32_t code_point);
// Contextual forms and lam-alef ligatures, in logical order. When given, source_index
// receives per output code point the index of the input code point it came from.
std::vector<uint32_t> rtl_shape_arabic(const std::vector<uint32_t>& code_points,
                                       std::vector<int>* source_index = nullptr);
// Visual order of one line. index holds one value per input code point on entry and
// one per output code point on return; rtl_flags receives 1 per right-to-left output.
std::vector<uint32_t> rtl_reorder(const std::vector<uint32_t>& code_points, uint8_t base_direction,
                                  std::vector<int>* index = nullptr, std::vector<uint8_t>* rtl_flags = nullptr);
// The line shaped and in visual order, through the cache.
std::string rtl_shape_line(const char* begin, const char* end);
// Appends the UTF-8 form of the code point (no check for surrogates or range).
void rtl_append_utf8(std::string& out, uint32_t code_point);
// One code point from [p, end), a short sequence cut to what remains and a
// stray byte of 0x80 or above read as U+FFFD; advances p past it.
uint32_t rtl_decode_utf8(const unsigned char*& p, const unsigned char* end);
