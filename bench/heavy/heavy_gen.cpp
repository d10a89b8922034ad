// Writes a heavy collection as "data.json": heavy_gen CARDS OUT_PATH
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/heavy/heavy_collection.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: heavy_gen CARDS OUT_PATH\n");
    return 2;
  }
  HeavyCollection spec;
  spec.cards = std::atoi(argv[1]);
  if (spec.cards <= 0) return 2;
  std::error_code ec;
  std::filesystem::copy_file(heavy_data_file(spec), argv[2], std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    std::fprintf(stderr, "heavy_gen: %s\n", ec.message().c_str());
    return 1;
  }
  return 0;
}
