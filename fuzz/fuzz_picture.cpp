// Pictures: the MIME sniff and the decoder to RGBA, for pictures of up to
// 4 MiB decoded so that a run stays fast (a few bytes may declare a large
// picture, which is then decoded in full).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)image_mime_type(bytes);
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  std::string message;
  if (image_decode_rgba(bytes, pixels, width, height, &message, 4 << 20) &&
      pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
    std::abort();
  }
  return 0;
}
