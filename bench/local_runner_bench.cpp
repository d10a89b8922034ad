// The on-device runner writing 256 tokens on the tiny test model, in tokens
// per second, beside llama-bench's generation speed on the same file with the
// same threads. The runner's figure includes reading its short prompt,
// sampling and its status updates; llama-bench times the decodes alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ai/local/local_ai.h"
#include "ai/local/runner.h"
#include "ai/local/runner_text.h"
#include "ai/local/tools/tiny_model.h"

namespace {

constexpr int kTokens = 256;
std::string g_dir;

int threads() { return localai_thread_count(static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN))); }

bool cut_short(const AiReply& r) { return r.ok && r.text.find("(The answer was cut short") != std::string::npos; }

void BM_Runner(benchmark::State& state) {
  localai_runner_use_greedy(true);  // the same reply each time
  // The first prompt whose greedy reply uses the whole budget, so that every
  // run writes kTokens tokens.
  std::vector<AiMessage> msgs;
  for (int i = 0; i < 50 && msgs.empty(); ++i) {
    std::vector<AiMessage> m = {{"user", "Write a long story, part " + std::to_string(i), {}}};
    if (cut_short(localai_chat("Be brief.", m, kTokens, false))) msgs = m;
  }
  if (msgs.empty()) {
    state.SkipWithError("every reply ended early");
    return;
  }
  for (auto _ : state) {
    if (!cut_short(localai_chat("Be brief.", msgs, kTokens, false))) {
      state.SkipWithError("the reply ended early");
      return;
    }
  }
  state.counters["tokens_per_s"] = benchmark::Counter(double(state.iterations()) * kTokens, benchmark::Counter::kIsRate);
}

void BM_LlamaBench(benchmark::State& state) {
  const std::string command = std::string("'") + VD_LLAMA_TOOLS_DIR + "/llama-bench' -m '" + g_dir +
                              "/tiny.gguf' -p 0 -n " + std::to_string(kTokens) + " -t " + std::to_string(threads()) +
                              " -ngl 0 -r 3 -o csv 2>/dev/null";
  double ts = 0;
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
      state.SkipWithError("llama-bench can't be run");
      return;
    }
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    // The last line's "avg_ts" column: the header names the columns.
    const size_t header_end = out.find('\n');
    if (header_end == std::string::npos) break;
    std::string header = out.substr(0, header_end);
    std::string last = out.substr(header_end + 1);
    while (!last.empty() && last.back() == '\n') last.pop_back();
    last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
    int column = -1, i = 0;
    for (size_t a = 0, b; a <= header.size(); a = b + 1, ++i) {
      b = std::min(header.find(',', a), header.size());
      if (header.substr(a, b - a) == "\"avg_ts\"" || header.substr(a, b - a) == "avg_ts") column = i;
    }
    i = 0;
    for (size_t a = 0, b; a <= last.size() && column >= 0; a = b + 1, ++i) {
      b = std::min(last.find(',', a), last.size());
      if (i == column) {
        std::string v = last.substr(a, b - a);
        if (!v.empty() && v.front() == '"') v = v.substr(1, v.size() - 2);
        ts = std::atof(v.c_str());
      }
    }
  }
  if (ts <= 0) state.SkipWithError("no figure from llama-bench");
  state.counters["tokens_per_s"] = ts;
}

BENCHMARK(BM_Runner)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LlamaBench)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  std::string dir = (std::filesystem::temp_directory_path() / "vd-runner-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) return 2;
  g_dir = dir;
  std::string error;
  TinyModelOptions o;
  o.context_length = 2048;
  if (!tiny_model_write(dir + "/tiny.gguf", o, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  struct stat st{};
  ::stat((dir + "/tiny.gguf").c_str(), &st);
  const std::string catalogue = dir + "/catalogue.json";
  if (FILE* f = std::fopen(catalogue.c_str(), "w")) {
    std::fprintf(f,
                 "[{\"id\":\"tiny\",\"name\":\"Tiny\",\"model_file\":\"tiny.gguf\",\"model_size\":%lld,"
                 "\"context_length\":512}]",
                 static_cast<long long>(st.st_size));
    std::fclose(f);
  }
  setenv("VIZIVUDADER_MODEL_CATALOGUE", catalogue.c_str(), 1);
  localai_init_models_dir(dir);
  localai_install_hooks([] { return std::string("tiny"); });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(dir);
  return 0;
}
