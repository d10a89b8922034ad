// Budget: the runner within 1.2x of llama-bench's tokens per second.
// The on-device runner writing 256 tokens on the tiny test model beside
// llama-bench on the same file with the same threads, in tokens per second.
// This machine's speed wanders a lot from one run to the next, so the two are
// run in turns, several times each (VIZIVUDADER_BENCH_ROUNDS rounds, 7 by
// default, of 3 runner replies and 3 llama-bench repetitions), and each
// side's best and median are compared.
//
// Two comparisons: the runner's 256 tokens over its whole reply (its prompt
// read first) against llama-bench generating 256 after as much context as
// the prompt ("tg", the decodes alone), and the runner's prompt and reply
// together against llama-bench reading a prompt of the same length then
// generating 256 ("pg", the same work as the runner's).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/client.h"
#include "ai/local/local_ai.h"
#include "ai/local/runner.h"
#include "ai/local/runner_text.h"
#include "ai/local/tools/tiny_model.h"
#include "core/json_util.h"
#include "llama.h"

namespace {

constexpr int kTokens = 256;
constexpr int kRunnerRuns = 3;  // replies per round
constexpr int kLlamaRuns = 3;   // llama-bench repetitions per round
constexpr char kSystem[] = "Be brief.";
std::string g_dir;

int threads() { return localai_thread_count(static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN))); }

bool cut_short(const AiReply& r) { return r.ok && r.text.find("(The answer was cut short") != std::string::npos; }

int rounds() {
  const char* v = std::getenv("VIZIVUDADER_BENCH_ROUNDS");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 7;
}

double best(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The runner's prompt in tokens, as it builds it for the tiny model (whose
// template uses "<|turn>" markers).
int prompt_tokens(const std::vector<AiMessage>& msgs) {
  const std::vector<LocalTurn> turns = {{"system", localai_instructions(kSystem, msgs, false)},
                                        {"user", msgs.back().content}};
  const std::string prompt = localai_turn_prompt(turns);
  llama_model_params mp = llama_model_default_params();
  mp.vocab_only = true;
  llama_model* model = llama_model_load_from_file((g_dir + "/tiny.gguf").c_str(), mp);
  if (!model) return -1;
  const int n = -llama_tokenize(llama_model_get_vocab(model), prompt.data(), static_cast<int32_t>(prompt.size()),
                                nullptr, 0, true, true);
  llama_model_free(model);
  return n;
}

struct LlamaSamples {
  std::vector<double> tg, pg;  // tokens per second, one per repetition
};

// llama-bench's figures for its arguments (after -m, -t and -r), one per
// repetition; false when it gave none.
bool llama_bench(const std::string& args, std::vector<double>& out) {
  const std::string command = std::string("'") + VD_LLAMA_TOOLS_DIR + "/llama-bench' -m '" + g_dir +
                              "/tiny.gguf' -t " + std::to_string(threads()) + " -ngl 0 -r " +
                              std::to_string(kLlamaRuns) + " " + args + " -o json 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return false;
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  pclose(p);
  const json results = json_parse_safe(text);
  const size_t before = out.size();
  for (const json& r : results.is_array() ? results : json::array()) {
    const json* samples = json_find_member(r, "samples_ts");
    if (!samples || !samples->is_array()) continue;
    for (const json& s : *samples)
      if (s.is_number()) out.push_back(s.get<double>());
  }
  return out.size() > before;
}

// Both of llama-bench's tests: generating 256 tokens after the prompt's
// length of context, and reading the prompt then generating 256.
bool llama_bench_round(int prompt, LlamaSamples& out) {
  const std::string n = std::to_string(kTokens), p = std::to_string(prompt);
  return llama_bench("-p 0 -n " + n + " -d " + p, out.tg) && llama_bench("-p 0 -n 0 -pg " + p + "," + n, out.pg);
}

void BM_RunnerBesideLlamaBench(benchmark::State& state) {
  localai_runner_use_greedy(true);  // the same reply each time
  // The first prompt whose greedy reply uses the whole budget, so that every
  // reply writes kTokens tokens.
  std::vector<AiMessage> msgs;
  for (int i = 0; i < 50 && msgs.empty(); ++i) {
    std::vector<AiMessage> m = {{"user", "Write a long story, part " + std::to_string(i), {}}};
    if (cut_short(localai_chat(kSystem, m, kTokens, false))) msgs = m;
  }
  if (msgs.empty()) {
    state.SkipWithError("every reply ended early");
    return;
  }
  const int prompt = prompt_tokens(msgs);
  if (prompt <= 0) {
    state.SkipWithError("the prompt couldn't be read");
    return;
  }
  std::vector<double> runner_tg, runner_pg;  // the reply's tokens, and the prompt's with them, per second
  LlamaSamples llama;
  auto run_runner = [&] {
    for (int i = 0; i < kRunnerRuns; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const AiReply r = localai_chat(kSystem, msgs, kTokens, false);
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!cut_short(r)) return false;
      runner_tg.push_back(kTokens / s);
      runner_pg.push_back((prompt + kTokens) / s);
    }
    return true;
  };
  for (auto _ : state) {
    for (int round = 0; round < rounds(); ++round) {
      // Taking turns at who goes first, so neither always follows the other.
      const bool runner_first = round % 2 == 0;
      if (runner_first && !run_runner()) return state.SkipWithError("the reply ended early");
      if (!llama_bench_round(prompt, llama)) return state.SkipWithError("no figures from llama-bench");
      if (!runner_first && !run_runner()) return state.SkipWithError("the reply ended early");
    }
  }
  std::printf("%d threads, prompt of %d tokens, %zu runner replies, %zu llama-bench repetitions of each test\n"
              "tokens/s         best     median\n",
              threads(), prompt, runner_tg.size(), llama.tg.size());
  struct Side {
    const char* test;
    const char* runner_label;
    const std::vector<double>& runner;
    const std::vector<double>& llama;
  };
  for (const Side& s :
       {Side{"tg", "runner (reply)", runner_tg, llama.tg}, Side{"pg", "runner (all)", runner_pg, llama.pg}}) {
    const std::string t = s.test;
    auto& c = state.counters;
    c["runner_" + t + "_best_tps"] = best(s.runner);
    c["runner_" + t + "_median_tps"] = median(s.runner);
    c["llama_" + t + "_best_tps"] = best(s.llama);
    c["llama_" + t + "_median_tps"] = median(s.llama);
    c[t + "_best_ratio"] = best(s.llama) / best(s.runner);
    c[t + "_median_ratio"] = median(s.llama) / median(s.runner);
    std::printf("%-16s %7.0f  %7.0f\nllama-bench %s   %7.0f  %7.0f   llama-bench / runner: best %.2fx, median %.2fx\n",
                s.runner_label, best(s.runner), median(s.runner), s.test, best(s.llama), median(s.llama),
                best(s.llama) / best(s.runner), median(s.llama) / median(s.runner));
  }
}

BENCHMARK(BM_RunnerBesideLlamaBench)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
