// An engine loaded from one of the stand-in modules (fake_engine.cpp), with
// texture hooks that count, and helpers to wait for the render worker.
#pragma once

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "pdf/engine.h"

inline std::string fake_module_path(const std::string& name) {
  return std::string(VD_FAKE_MODULE_DIR) + "/lib" + name + ".so";
}

struct FakeTextures {
  unsigned int next_id = 1;
  int made = 0;
  int released = 0;
  int last_stride = 0;
  std::string last_pixels;  // of the last texture made
  bool fail = false;        // texture_create gives id 0

  void install(PdfEngine& engine) {
    engine.texture_create = [this](const unsigned char* rgba, int width, int height, int stride) {
      last_stride = stride;
      last_pixels.assign(reinterpret_cast<const char*>(rgba), static_cast<size_t>(stride) * height);
      if (fail) return PdfTexture{};
      ++made;
      return PdfTexture{next_id++, width, height};
    };
    engine.texture_release = [this](PdfTexture& texture) {
      if (texture.id) ++released;
      texture = PdfTexture{};
    };
  }
};

// Polls until the condition holds (5 s at most).
inline bool wait_for(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct FakeEngine {
  PdfEngine engine;
  FakeTextures textures;
  std::atomic<int> wakes{0};  // the worker's calls of engine.wake

  explicit FakeEngine(const std::string& module = "vdpdf_fake") {
    textures.install(engine);
    engine.wake = [this] { ++wakes; };
    pdf_engine_load_module(engine, fake_module_path(module));
  }
  ~FakeEngine() {
    if (engine.loaded) block(false);
    pdf_engine_shutdown(engine);
  }

  template <class F>
  F* control(const char* name) {
    return reinterpret_cast<F*>(dlsym(engine.module, name));
  }
  int counter(const char* name) { return control<int(const char*)>("vdfake_counter")(name); }
  void block(bool on) { control<void(int)>("vdfake_block")(on ? 1 : 0); }
  int render_log(int i) { return control<int(int)>("vdfake_render_log")(i); }

  size_t jobs_waiting() {
    std::lock_guard<std::mutex> lock(engine.jobs_lock);
    return engine.jobs.size();
  }
  size_t results_waiting() {
    std::lock_guard<std::mutex> lock(engine.jobs_lock);
    return engine.results.size();
  }
  // Waits until the worker answered n jobs (not taken by a pump yet).
  bool wait_results(size_t n) {
    return wait_for([&] { return results_waiting() >= n; });
  }
  int32_t open(const std::string& bytes, PdfPageSizes* sizes = nullptr) {
    return pdf_open(engine, bytes, "", nullptr, nullptr, sizes);
  }
  // Asks until the picture of that key is there (pumping in between).
  const PdfTexture* texture_when_ready(int32_t doc, int32_t page, int32_t width) {
    const std::string key = pdf_picture_key(doc, page, width);
    const PdfTexture* t = nullptr;
    wait_for([&] {
      pdf_pump(engine);
      t = pdf_page_texture(engine, doc, page, width);
      return engine.textures.count(key) > 0;
    });
    return t;
  }
};

// The program's own engine (pdf_engine()) loaded from a stand-in module for
// one test, with counting texture hooks; shut down when this ends.
struct FakeProgramEngine {
  PdfEngine& engine = pdf_engine();
  FakeTextures textures;

  explicit FakeProgramEngine(const std::string& module = "vdpdf_fake") {
    textures.install(engine);
    pdf_engine_load_module(engine, fake_module_path(module));
  }
  ~FakeProgramEngine() { pdf_engine_shutdown(engine); }
  FakeProgramEngine(const FakeProgramEngine&) = delete;
  FakeProgramEngine& operator=(const FakeProgramEngine&) = delete;
};

// The program's own engine loaded from a stand-in module for a whole test
// program, as the application has one engine for its run (once shut down it
// doesn't load again).
class FakeProgramEngineEnvironment : public ::testing::Environment {
 public:
  explicit FakeProgramEngineEnvironment(std::string module) : module_(std::move(module)) {}
  void SetUp() override {
    textures_.install(pdf_engine());
    pdf_engine_load_module(pdf_engine(), fake_module_path(module_));
  }
  void TearDown() override { pdf_engine_shutdown(pdf_engine()); }

 private:
  std::string module_;
  FakeTextures textures_;
};
