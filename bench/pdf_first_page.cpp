// The first page picture of a PDF in a fresh process, as pdf_bench holds it
// against pdftoppm: loads the engine module, reads and opens the file, asks
// for page 0 at fit width (or WIDTH) and pumps until the picture is there,
// then shuts the engine down. Prints "load open picture width height" (ms,
// ms, ms, px, px) on stdout; exit status 1 when there was no picture.
// usage: pdf_first_page MODULE PDF [WIDTH]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/pdf_bench_engine.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: pdf_first_page MODULE PDF [WIDTH]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  PdfEngine engine;
  auto textures = std::make_shared<BenchTextures>();
  bench_textures_install(engine, textures);
  pdf_engine_load_module(engine, argv[1]);
  if (!pdf_engine_available(engine)) {
    std::fprintf(stderr, "pdf_first_page: %s\n", pdf_engine_status(engine).c_str());
    return 1;
  }
  const double load_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const BenchFirstPage first = bench_first_page(engine, *textures, argv[2], argc > 3 ? std::atoi(argv[3]) : 0);
  pdf_engine_shutdown(engine);
  if (!first.ok) {
    std::fprintf(stderr, "pdf_first_page: no picture of page 1 of %s\n", argv[2]);
    return 1;
  }
  std::printf("%.3f %.3f %.3f %d %d\n", load_ms, first.open_ms, first.picture_ms, first.width, first.height);
  return 0;
}
