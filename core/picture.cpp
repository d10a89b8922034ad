#include "core/picture.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Largest single allocation the decoder may make during the current decode on
// this thread. Set from the picture's dimensions before decoding, so that
// compressed data expanding far beyond the picture (a PNG whose image data
// inflates to gigabytes) fails instead of exhausting memory.
thread_local size_t tl_alloc_cap = 0;

// Zeroed: the JPEG reader uses the Huffman and quantisation tables a scan
// names even when the file never defined them, so they must not hold what an
// earlier picture left in that memory.
void* capped_malloc(size_t size) { return size > tl_alloc_cap ? nullptr : std::calloc(1, size); }
void* capped_realloc(void* p, size_t size) {
  return size > tl_alloc_cap ? nullptr : std::realloc(p, size);
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_MALLOC(size) capped_malloc(size)
#define STBI_REALLOC(p, size) capped_realloc(p, size)
#define STBI_FREE(p) std::free(p)
#include <stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// The writer's level is a variable of this file; set once before main.
[[maybe_unused]] const bool kPngLevelSet = (stbi_write_png_compression_level = 6, true);

void append_bytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<size_t>(size));
}

void set_message(std::string* message, std::string text) {
  if (message) *message = std::move(text);
}

// A JPEG with a Huffman table of more than 256 codes is refused wherever the
// table stands: the reader refuses one before the scan itself, but passes
// over one after it and shows the picture. The walk reaches every table the
// reader would: it steps over segments by their length (bytes between
// segments one at a time, as the reader does), and over a scan's data to the
// next marker that is no restart; bytes past the end read as 0.
bool jpeg_tables_fit(std::string_view bytes) {
  const size_t n = bytes.size();
  auto at = [&](size_t k) -> unsigned { return k < n ? static_cast<uint8_t>(bytes[k]) : 0u; };
  size_t i = 0;
  while (i < n && at(i) == 0xFF) ++i;
  if (i == 0 || at(i) != 0xD8) return true;  // no JPEG
  ++i;
  while (i < n) {
    if (at(i) != 0xFF) {
      ++i;
      continue;
    }
    while (i < n && at(i) == 0xFF) ++i;
    const unsigned marker = at(i++);
    if (marker == 0xD9) break;                                                      // end of picture
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    const size_t length = at(i) << 8 | at(i + 1);
    if (marker == 0xC4) {
      size_t p = i + 2;
      int64_t left = static_cast<int64_t>(length) - 2;
      while (left > 0 && p < n) {
        const unsigned q = at(p);
        if ((q >> 4) > 1 || (q & 15) > 3) break;  // the reader refuses it
        size_t codes = 0;
        for (size_t k = 1; k <= 16; ++k) codes += at(p + k);
        if (codes > 256) return false;
        p += 17 + codes;
        left -= static_cast<int64_t>(17 + codes);
      }
    }
    i += length;
    if (marker == 0xDA) {
      while (i + 1 < n) {
        const unsigned next = at(i + 1);
        if (at(i) == 0xFF && next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7)) break;
        ++i;
      }
    }
  }
  return true;
}

}  // namespace

std::string image_png_encode(const uint8_t* pixels, int width, int height, int channels) {
  if (!pixels || width <= 0 || height <= 0 || (channels != 3 && channels != 4)) return {};
  // The writer works with int sizes.
  if (static_cast<int64_t>(width) * channels * height > INT_MAX / 2) return {};
  std::string png;
  if (!stbi_write_png_to_func(append_bytes, &png, width, height, channels, pixels,
                              width * channels))
    return {};
  return png;
}

bool image_decode_rgba(std::string_view bytes, std::vector<uint8_t>& pixels, int& width,
                       int& height, std::string* message, size_t max_bytes) {
  pixels.clear();
  width = 0;
  height = 0;
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) {
    set_message(message, "The picture is empty.");
    return false;
  }
  if (!jpeg_tables_fit(bytes)) {
    set_message(message, "The picture can't be read (bad DHT header).");
    return false;
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int size = static_cast<int>(bytes.size());
  int w = 0, h = 0, comp = 0;
  tl_alloc_cap = 1048576;  // the header readers keep small state records
  // Headers only; unreadable ones are left to the decoder for its own reason.
  if (stbi_info_from_memory(data, size, &w, &h, &comp)) {
    if (w <= 0 || h <= 0 ||
        static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4 > max_bytes) {
      set_message(message, "The picture is too large to open (" + std::to_string(w) + " x " +
                               std::to_string(h) + " pixels).");
      return false;
    }
    // Room for 16-bit samples and padded JPEG blocks, plus a little slack.
    tl_alloc_cap = (static_cast<size_t>(w) + 16) * (static_cast<size_t>(h) + 16) * 8 + 1048576;
  }
  int x = 0, y = 0, n = 0;
  stbi_uc* decoded = stbi_load_from_memory(data, size, &x, &y, &n, 4);
  tl_alloc_cap = 0;
  if (!decoded) {
    const char* reason = stbi_failure_reason();
    set_message(message, std::string("The picture can't be read (") + (reason ? reason : "unknown") +
                             ").");
    return false;
  }
  size_t total = static_cast<size_t>(x) * static_cast<size_t>(y) * 4;
  pixels.assign(decoded, decoded + total);
  std::free(decoded);
  width = x;
  height = y;
  return true;
}

std::string image_mime_type(std::string_view bytes) {
  static constexpr unsigned char kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (bytes.size() > 8 && std::memcmp(bytes.data(), kPng, 8) == 0) return "image/png";
  if (bytes.size() < 4) return {};
  if (static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8)
    return "image/jpeg";
  if (bytes.size() >= 7 && (bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a"))
    return "image/gif";
  return {};
}
