// The byte count of cached page pictures (main thread, no lock).
#pragma once

#include <algorithm>
#include <cstdint>

#include "pdf/engine.h"

inline uint64_t pdf_texture_bytes(const PdfTexture& texture) {
  if (texture.width <= 0 || texture.height <= 0) return 0;
  return static_cast<uint64_t>(texture.width) * static_cast<uint64_t>(texture.height) * 4;
}

inline void pdf_forget_texture_bytes(PdfEngine& engine, const PdfTexture& texture) {
  engine.texture_bytes -= std::min(engine.texture_bytes, pdf_texture_bytes(texture));
}
