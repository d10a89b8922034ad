// Budget: one 40 s ambient sound file (1,764,000 stereo frames plus the 2 s
// blend, synthesised sample by sample in double precision, then written)
// under 1 s for every sound; beside it, writing the same 7 MB alone.
// The file is made on a background task the first time a sound and volume
// are wanted, so this is how long the student waits for the first note.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/files.h"
#include "sound/ambient.h"

namespace {

namespace fs = std::filesystem;

fs::path bench_folder() {
  const fs::path folder = fs::temp_directory_path() / "vd-ambient-bench";
  fs::create_directories(folder);
  return folder;
}

void BM_AmbientFile(benchmark::State& state, const char* id) {
  const fs::path folder = bench_folder();
  int volume = 50;
  for (auto _ : state) {
    // A new volume each time: never a cache hit.
    volume = volume == 50 ? 55 : 50;
    const std::string path = sound_ambient_file(folder.string(), id, volume);
    if (path.empty()) state.SkipWithError("the file could not be written");
    benchmark::DoNotOptimize(path);
  }
  fs::remove_all(folder);
  state.SetBytesProcessed(state.iterations() * 7056044);
}
BENCHMARK_CAPTURE(BM_AmbientFile, rain, "rain")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AmbientFile, storm, "storm")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AmbientFile, ocean, "ocean")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AmbientFile, stream, "stream")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AmbientFile, wind, "wind")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AmbientFile, fire, "fire")->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same number of bytes through the same atomic writer.
void BM_Write7MB(benchmark::State& state) {
  const fs::path folder = bench_folder();
  const std::string bytes(7056044, '\x11');
  const std::string path = (folder / "plain.wav").string();
  for (auto _ : state) {
    if (!file_write_atomic(path, bytes)) state.SkipWithError("the file could not be written");
  }
  fs::remove_all(folder);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Write7MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
