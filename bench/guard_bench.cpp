// Budget: one guard pass of the companion (list the user's processes, build the block list, find those to close) with 500 extra processes of the user within 2x of `ps -u <user> -o pid=,comm=` over the same processes.
// The pass runs once a second during focus periods; ps is what a shell
// script would use for the same listing.
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/timeid.h"
#include "focus/guard.h"
#include "focus/helpers/helpers.h"
#include "focus/profile.h"

namespace {

std::vector<int32_t> g_sleepers;

FocusGuard bench_guard() {
  FocusGuard g;
  g.enabled = true;
  g.categories = {"browsers", "social", "games", "video"};
  g.apps = {"discord", "slack", "telegram-desktop"};
  return g;
}

void BM_GuardPass(benchmark::State& state) {
  const FocusGuard guard = bench_guard();
  const json permits = {{"apps", {{"slack", time_now_ms() + 600000}}}};
  size_t listed = 0;
  for (auto _ : state) {
    std::vector<ProcessEntry> procs = os_list_processes();
    std::vector<std::string> block = guard_block_list(guard);
    std::vector<ProcessEntry> closing = guard_find_blocked(procs, block, permits, time_now_ms());
    listed = procs.size();
    benchmark::DoNotOptimize(closing);
  }
  state.counters["processes"] = static_cast<double>(listed);
}
BENCHMARK(BM_GuardPass)->Unit(benchmark::kMillisecond);

void BM_PsListing(benchmark::State& state) {
  const passwd* pw = ::getpwuid(::getuid());
  const std::string user = pw ? pw->pw_name : std::to_string(::getuid());
  size_t lines = 0;
  for (auto _ : state) {
    std::string out = os_run_capture({"ps", "-u", user, "-o", "pid=,comm="});
    lines = 0;
    for (char c : out) lines += c == '\n' ? 1 : 0;
    benchmark::DoNotOptimize(out);
  }
  state.counters["processes"] = static_cast<double>(lines);
}
BENCHMARK(BM_PsListing)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 0; i < 500; ++i) {
    int32_t pid = os_start_process({"/bin/sleep", "600"});
    if (pid > 0) g_sleepers.push_back(pid);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (int32_t pid : g_sleepers) ::kill(pid, SIGKILL);
  for (int32_t pid : g_sleepers) ::waitpid(pid, nullptr, 0);
  return 0;
}
