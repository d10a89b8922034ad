// The drawn signature without a window: its strokes on the pad, the file
// "reader/signature.json" that keeps them, the caption's date and the box a
// click on a page gives it. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pdf/edit.h"

// The strokes of signature.json's text: points that aren't two numbers (true
// and false count as 1 and 0, numbers are held to 0..1, one too large for a
// float doesn't count) are skipped, and so are strokes left with fewer than
// two points. Empty for text that doesn't parse or isn't an object.
std::vector<SignStroke> signature_from_json(std::string_view text);
// {"strokes": [[[x, y], ...], ...]} compact, each number rounded to three
// decimals in single precision and written as that float's double value.
std::string signature_to_json(const std::vector<SignStroke>& strokes);
// The coordinate as it is written: round(v * 1000) / 1000 in single precision.
float signature_round(float v);

// One frame of the pad: `held` while the pointer is down on it, (x, y) the
// pointer in pad fractions (clamped to 0..1 here). A new point is kept only
// more than 0.003 (both distances summed) from the last; on release a stroke
// of fewer than two points is dropped, so a tap leaves nothing.
void signature_pad_input(std::vector<SignStroke>& strokes, bool& drawing, bool held, float x, float y);

// "Signed 05 Mar 2025": the day with two digits, the English month's short
// name and the year.
std::string signature_caption(int year, int month, int day);
// The same for today's local date.
std::string signature_caption_today();

// The box of a placing click in page fractions: a press and release less than
// 0.04 of the page's width apart is a tap, giving a box 0.3 of the page wide
// (at the pad's aspect) centred on the press and moved into the page;
// otherwise the dragged rectangle, held to the page.
PageRect signature_place_box(float press_x, float press_y, float release_x, float release_y, float page_width,
                             float page_height, float aspect);
