// zstd frames, with a 4 MiB output cap.
#include <cstdint>
#include <string>

#include "core/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  (void)zstd_is_frame(in);
  std::string out;
  (void)zstd_decompress(in, out, 4 << 20);
  return 0;
}
