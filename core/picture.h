// PNG encoding, picture decoding to RGBA and MIME sniffing.
// No shared state: every call may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Largest decoded picture, width x height x 4 bytes (256 MiB).
inline constexpr size_t kPictureMaxBytes = 268435456;

// PNG bytes (compression level 6) of packed rows, top to bottom, with 3 (RGB)
// or 4 (RGBA) channels; empty on bad input or when encoding fails.
std::string image_png_encode(const uint8_t* pixels, int width, int height, int channels);

// Decodes a PNG, JPEG, BMP or GIF (first frame) to 8-bit RGBA rows, top to
// bottom. On failure gives false and, when asked for, a message for the
// student. A picture of more than max_bytes decoded is refused from its header.
bool image_decode_rgba(std::string_view bytes, std::vector<uint8_t>& pixels, int& width,
                       int& height, std::string* message = nullptr,
                       size_t max_bytes = kPictureMaxBytes);

// "image/png", "image/jpeg", "image/gif" or "" from the first bytes.
std::string image_mime_type(std::string_view bytes);
