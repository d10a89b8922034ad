// The assistant's "chat.json" at its largest: 200 messages of about 4 KB
// (the answers with an action block) and 400 decided actions. Loading it at
// start must stay under 20 ms; a save (after every message, the write on a
// worker) is timed beside, and the write itself.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "ai/assistant/engine.h"
#include "core/files.h"
#include "core/timeid.h"

namespace {

// A file of its own in the temporary folder, removed when done.
std::string bench_path() {
  return (std::filesystem::temp_directory_path() / ("vd-chat-bench-" + id_new() + ".json")).string();
}

AssistantState big_chat() {
  AssistantState st;
  st.chat_path = bench_path();
  std::mt19937 rng(7);
  static const char* const kWords[] = {"cell", "membrane", "protein", "enzyme", "كلية", "نيفرون",
                                       "glucose", "insulin", "neuron", "synapse", "\"quoted\"", "line\n"};
  for (int i = 0; i < 200; ++i) {
    std::string text;
    while (text.size() < 4000) {
      text += kWords[rng() % 12];
      text += ' ';
    }
    const bool answer = i % 2 == 1;
    if (answer) {
      text += "\n```actions\n[{\"do\":\"add_task\",\"title\":\"Revise chapter " + std::to_string(i) +
              "\",\"due\":\"2026-12-24\"},{\"do\":\"start_quiz\",\"quiz\":\"Biology\"}]\n```";
    }
    st.messages.push_back(AiMessage{answer ? "assistant" : "user", text, {}});
    if (answer) {
      st.actions[assistant_join_key(st.messages.back(), 0)] = "done: Added the task \"Revise\".";
      st.actions[assistant_join_key(st.messages.back(), 1)] = "skipped";
    }
  }
  for (int i = 0; i < 200; ++i) st.actions["1" + std::to_string(i) + ":0"] = "skipped";
  return st;
}

void BM_LoadChat(benchmark::State& state) {
  AssistantState st = big_chat();
  if (!assistant_save_chat(st)) std::abort();
  assistant_wait_for_save(st);
  AssistantState loaded;
  for (auto _ : state) {
    assistant_load_chat(loaded, st.chat_path);
    benchmark::DoNotOptimize(loaded.messages.data());
  }
  if (loaded.messages.size() != 200) std::abort();
  std::string text;
  file_read_all(st.chat_path, text);
  state.counters["file_kb"] = static_cast<double>(text.size()) / 1024.0;
  std::filesystem::remove(st.chat_path);
}
BENCHMARK(BM_LoadChat)->Unit(benchmark::kMillisecond);

void BM_SaveChat(benchmark::State& state) {
  AssistantState st = big_chat();
  // What the frame pays: the text built and handed to the writer.
  for (auto _ : state) benchmark::DoNotOptimize(assistant_save_chat(st));
  assistant_wait_for_save(st);
  std::filesystem::remove(st.chat_path);
}
BENCHMARK(BM_SaveChat)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_SaveChatWritten(benchmark::State& state) {
  AssistantState st = big_chat();
  for (auto _ : state) {
    assistant_save_chat(st);
    assistant_wait_for_save(st);
  }
  std::filesystem::remove(st.chat_path);
}
BENCHMARK(BM_SaveChatWritten)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
