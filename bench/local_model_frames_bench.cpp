// Budget: every frame of the Settings AI page under 16 ms while a model
// downloads and the on-device model writes.
// The page with "On this device" chosen, drawn headless at the window's pace
// (a frame every 16.7 ms, VIZIVUDADER_BENCH_FRAMES frames, 600 by default)
// while a download of a 400 MB model runs from a slow server on 127.0.0.1
// (zero bytes made as they are sent, about 8 MB/s) and the runner writes
// greedy replies of 512 tokens on the tiny test model, one after another, on
// a thread of its own. The counters give the frame's p50, p99 and longest time, the
// frames over 16 ms, the bytes the download took meanwhile and the share of
// frames the runner was working in; the bench fails when either of them
// wasn't running for the whole of it.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <imgui.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ai/local/local_ai.h"
#include "ai/local/runner.h"
#include "ai/local/runner_state.h"
#include "ai/local/tools/tiny_model.h"
#include "app/app.h"
#include "app/shell/settings_screen.h"
#include "bench/bench_ui.h"
#include "bench/size_figures.h"
#include "core/json_util.h"
#include "core/timeid.h"
#include "tests/net/http_fixture.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr ImVec2 kDisplay(1280, 820);
constexpr uint64_t kBigSize = 400'000'000;
constexpr size_t kPiece = 64 * 1024;  // sent every 8 ms
constexpr double kFrameMs = 1000.0 / 60;

int frames_wanted() {
  const char* v = std::getenv("VIZIVUDADER_BENCH_FRAMES");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 600;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

// The slow server: /big.bin is kBigSize zero bytes, a piece every 8 ms.
struct SlowServer {
  httplib::Server srv;
  std::atomic<bool> closing{false};
  std::unique_ptr<ServerRunner> run;

  SlowServer() {
    srv.Get("/big.bin", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(kBigSize, "application/octet-stream",
                               [this](size_t, size_t length, httplib::DataSink& sink) {
                                 static const std::string zeros(kPiece, '\0');
                                 std::this_thread::sleep_for(std::chrono::milliseconds(8));
                                 if (closing) return false;
                                 return sink.write(zeros.data(), std::min(length, kPiece));
                               });
    });
    run = std::make_unique<ServerRunner>(srv);
  }
  ~SlowServer() {
    closing = true;
    run.reset();
  }
};

struct Fixture {
  fs::path scratch;
  std::string models;
  std::unique_ptr<SlowServer> server;
  App app;
  SettingsScreen screen;
  bool ready = false;

  Fixture() {
    bench_ui_context_create(kDisplay, 16);  // the program's font size
    scratch = fs::temp_directory_path() / ("vd-local-model-frames-bench-" + id_new());
    models = (scratch / "models").string();
    fs::create_directories(models);
    TinyModelOptions o;
    o.context_length = 2048;
    std::string error;
    if (!tiny_model_write(models + "/tiny.gguf", o, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return;
    }
    server = std::make_unique<SlowServer>();
    const json list = json::array(
        {{{"id", "tiny"},
          {"name", "Tiny"},
          {"description", "The test model."},
          {"licence", "Test licence."},
          {"model_file", "tiny.gguf"},
          {"model_size", fs::file_size(models + "/tiny.gguf")},
          {"context_length", 2048}},
         {{"id", "big"},
          {"name", "Big"},
          {"description", "A model served slowly."},
          {"licence", "Test licence."},
          {"model_file", "big.gguf"},
          {"model_url", server->run->url("/big.bin")},
          {"model_sha256", std::string(64, '0')},  // never checked: it is stopped first
          {"model_size", kBigSize},
          {"context_length", 4096}}});
    const std::string catalogue = (scratch / "catalogue.json").string();
    if (FILE* f = std::fopen(catalogue.c_str(), "w")) {
      std::fputs(list.dump().c_str(), f);
      std::fclose(f);
    }
    setenv("VIZIVUDADER_MODEL_CATALOGUE", catalogue.c_str(), 1);
    localai_init_models_dir(models);
    localai_install_hooks([] { return std::string("tiny"); });
    localai_runner_use_greedy(true);
    app.read_only = true;
    app.data_dir = scratch.string();
    app.settings.ai_provider = 3;
    app.settings.ai_local_model = "tiny";
    ready = localai_model_catalogue().size() == 2 && localai_model_installed("tiny");
  }
  ~Fixture() {
    server.reset();
    std::error_code ec;
    fs::remove_all(scratch, ec);
    ImGui::DestroyContext();
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  void frame() {
    bench_ui_frame(kDisplay, [&] { settings_screen_ai_page(screen, app); });
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

constexpr char kSystem[] = "Write at length.";
constexpr int kMaxTokens = 512;  // the tiny model's greedy replies end before 1,024

// Writing its reply or its thinking part (not reading the request).
bool generating() {
  const std::string s = localai_status_text();
  return s.rfind("Writing", 0) == 0 || s.rfind("Thinking", 0) == 0;
}

bool cut_short(const AiReply& r) { return r.ok && r.text.find("(The answer was cut short") != std::string::npos; }

// The first request whose greedy reply takes the whole budget; none when
// every one ends early.
std::vector<AiMessage> long_request() {
  for (int i = 0; i < 200; ++i) {
    std::vector<AiMessage> m = {{"user", "Write a very long story about a study group, part " + std::to_string(i), {}}};
    if (cut_short(localai_chat(kSystem, m, kMaxTokens, false))) return m;
  }
  return {};
}

// The request's reply, again and again, until `stop`.
struct Writer {
  std::atomic<bool> stop{false}, ended{false};
  std::atomic<int> replies{0};
  std::thread thread;

  explicit Writer(std::vector<AiMessage> msgs) {
    thread = std::thread([this, msgs] {
      while (!stop) {
        if (cut_short(localai_chat(kSystem, msgs, kMaxTokens, false))) ++replies;
      }
      ended = true;
    });
  }
  ~Writer() {
    stop = true;
    // The reply being written ends at its next token; asked again, as a reply
    // starting just now clears the flag.
    while (!ended) {
      localai_runner().stop = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    thread.join();
    localai_runner().stop = false;
  }
};

bool wait_for(const std::function<bool()>& done, int ms) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void BM_PageWhileDownloadingAndWriting(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) return state.SkipWithError("the models folder couldn't be set up");
  std::vector<double> times;
  int busy_frames = 0, status_frames = 0, stalls = 0;
  uint64_t downloaded = 0;
  double seconds = 0;
  int replies = 0;
  const std::vector<AiMessage> request = long_request();
  if (request.empty()) return state.SkipWithError("every reply ended early");
  for (auto _ : state) {
    localai_download_start("big");
    auto writer = std::make_unique<Writer>(request);
    // Both under way before the first frame timed.
    const bool started = wait_for([] { return localai_download_state().done > 0; }, 10000) &&
                         wait_for(generating, 10000);
    const uint64_t done_before = localai_download_state().done;
    uint64_t done_last = done_before;
    const Clock::time_point start = Clock::now();
    for (int i = 0; started && i < frames_wanted(); ++i) {
      const Clock::time_point t0 = Clock::now();
      f.frame();
      const double ms = bench_ms_since(t0);
      times.push_back(ms);
      if (localai_busy()) ++busy_frames;
      if (i % 60 == 59) {  // the download still taking bytes, each second
        const uint64_t done = localai_download_state().done;
        if (done <= done_last) ++stalls;
        done_last = done;
      }
      if (generating()) ++status_frames;
      if (ms < kFrameMs) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(kFrameMs - ms));
    }
    seconds = bench_ms_since(start) / 1000;
    const ModelDownloadState end = localai_download_state();
    downloaded = end.done - done_before;
    replies = writer->replies;
    const bool downloading = end.running && end.model_id == "big";
    // Stopped cleanly: the download told to stop and ended, the reply stopped
    // and its thread joined.
    localai_download_cancel();
    writer.reset();
    const bool download_ended = wait_for([] { return !localai_download_running(); }, 10000);
    if (!started) return state.SkipWithError("the download or the reply didn't start");
    if (!downloading) return state.SkipWithError(("the download ended early: " + end.error).c_str());
    if (!download_ended) return state.SkipWithError("the download didn't stop");
    if (localai_busy()) return state.SkipWithError("the runner didn't stop");
    if (downloaded == 0 || stalls > 0) return state.SkipWithError("the download stalled during the frames");
    if (busy_frames < static_cast<int>(times.size()) * 9 / 10 || status_frames == 0)
      return state.SkipWithError("the runner wasn't writing during the frames");
  }
  const size_t n = times.size();
  if (n == 0) return;
  const double worst = *std::max_element(times.begin(), times.end());
  const int over = static_cast<int>(std::count_if(times.begin(), times.end(), [](double t) { return t >= 16; }));
  auto& c = state.counters;
  c["frames"] = static_cast<double>(n);
  c["frame_p50_ms"] = percentile(times, 0.5);
  c["frame_p99_ms"] = percentile(times, 0.99);
  c["frame_max_ms"] = worst;
  c["frames_over_16ms"] = over;
  c["download_MB"] = static_cast<double>(downloaded) / 1e6;
  c["download_MBps"] = static_cast<double>(downloaded) / 1e6 / seconds;
  c["runner_busy_share"] = static_cast<double>(busy_frames) / static_cast<double>(n);
  c["runner_writing_share"] = static_cast<double>(status_frames) / static_cast<double>(n);
  c["whole_replies"] = replies;
  c["runner_tokens_per_s"] = replies * kMaxTokens / seconds;  // of the whole replies
  std::printf(
      "%zu frames over %.1f s: p50 %.2f ms, p99 %.2f ms, longest %.2f ms, %d over 16 ms: %s\n"
      "download %.0f MB meanwhile (%.1f MB/s); the runner working in %.0f%% of the frames (writing in %.0f%%), "
      "%d whole replies of %d tokens\n",
      n, seconds, percentile(times, 0.5), percentile(times, 0.99), worst, over,
      over == 0 ? "within budget" : "OVER BUDGET", static_cast<double>(downloaded) / 1e6,
      static_cast<double>(downloaded) / 1e6 / seconds, 100.0 * busy_frames / static_cast<double>(n),
      100.0 * status_frames / static_cast<double>(n), replies, kMaxTokens);
}

}  // namespace

BENCHMARK(BM_PageWhileDownloadingAndWriting)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
