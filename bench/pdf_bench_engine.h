// The PDF engine without OpenGL for the benchmarks: texture calls that count
// and keep sizes, a wait for the render worker, and the first page picture of
// a file from its bytes. Main thread, apart from the worker's wake call.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/files.h"
#include "pdf/engine.h"

// What the texture calls saw. With copy_pixels each picture's pixels are
// copied once into a buffer kept for it, as an upload copies them at the
// least, so the frame pays for touching them.
struct BenchTextures {
  bool copy_pixels = false;
  unsigned int next_id = 1;
  uint64_t made = 0;
  uint64_t released = 0;
  uint64_t uploaded_bytes = 0;  // since the last bench_textures_take_uploaded
  std::vector<unsigned char> upload;
  // Set by the worker's wake call.
  std::mutex lock;
  std::condition_variable cv;
  bool woken = false;
};

inline void bench_textures_install(PdfEngine& engine, const std::shared_ptr<BenchTextures>& t) {
  engine.texture_create = [t](const unsigned char* rgba, int width, int height, int stride) {
    PdfTexture texture;
    if (!rgba || width <= 0 || height <= 0) return texture;
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    if (t->copy_pixels) {
      if (t->upload.size() < bytes) t->upload.resize(bytes);
      std::memcpy(t->upload.data(), rgba, bytes);
    }
    t->uploaded_bytes += bytes;
    ++t->made;
    texture.id = t->next_id++;
    texture.width = width;
    texture.height = height;
    return texture;
  };
  engine.texture_release = [t](PdfTexture& texture) {
    if (texture.id != 0) ++t->released;
    texture = PdfTexture{};
  };
  engine.wake = [t] {
    {
      std::lock_guard<std::mutex> lock(t->lock);
      t->woken = true;
    }
    t->cv.notify_one();
  };
}

// Waits until the worker posted a result, at most `limit`.
inline void bench_wait_for_worker(BenchTextures& t, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(t.lock);
  t.cv.wait_for(lock, limit, [&] { return t.woken; });
  t.woken = false;
}

// The pixel width the page view asks for a page of `page_width` points shown
// at fit width in a wide window: 1.6 times its natural size at a 16-pixel font.
inline int32_t bench_fit_width(float page_width) {
  return static_cast<int32_t>(1.6f * (16.0f / 12.0f) * page_width + 0.5f);
}

struct BenchFirstPage {
  bool ok = false;
  int32_t doc = 0;
  double open_ms = 0;     // the file read and pdf_open
  double picture_ms = 0;  // from the first ask to the texture, pumping
  int32_t asked_width = 0;
  int32_t width = 0, height = 0;  // the picture made
};

// Reads the file, opens it and asks for page 0 at fit width (or `width` when
// positive), pumping until the picture is a texture. The document stays open.
inline BenchFirstPage bench_first_page(PdfEngine& engine, BenchTextures& t, const std::string& path,
                                       int32_t width = 0) {
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  BenchFirstPage out;
  const auto start = Clock::now();
  std::string bytes;
  if (!file_read_all(path, bytes)) return out;
  PdfPageSizes sizes;
  out.doc = pdf_open(engine, bytes, std::string(), nullptr, nullptr, &sizes);
  if (out.doc == 0 || sizes.pages.empty()) return out;
  const auto opened = Clock::now();
  out.open_ms = ms(opened - start);
  out.asked_width = width > 0 ? width : bench_fit_width(sizes.pages[0].width);
  int32_t want_w = 0, want_h = 0;
  pdf_render_size(sizes.pages[0].width, sizes.pages[0].height, pdf_quantise_width(out.asked_width), want_w, want_h);
  {
    std::lock_guard<std::mutex> lock(t.lock);
    t.woken = false;
  }
  const auto give_up = opened + std::chrono::seconds(30);
  for (;;) {
    const PdfTexture* texture = pdf_page_texture(engine, out.doc, 0, out.asked_width);
    if (texture && texture->width == want_w) {
      out.ok = true;
      out.width = texture->width;
      out.height = texture->height;
      break;
    }
    if (Clock::now() > give_up) break;
    bench_wait_for_worker(t, std::chrono::milliseconds(50));
    pdf_pump(engine);
  }
  out.picture_ms = ms(Clock::now() - opened);
  return out;
}
