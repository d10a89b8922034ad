// zlib and raw deflate streams, with a 4 MiB output cap.
#include <cstdint>
#include <string>

#include "core/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string out;
  (void)zlib_inflate(std::string_view(reinterpret_cast<const char*>(data), size), out, 4 << 20);
  return 0;
}
