// Budget: ics_read of a calendar of 5,000 events (the fixture large.ics that
// python3-icalendar wrote: all-day, UTC, Berlin with its VTIMEZONE, floating,
// DURATION, EXDATE, changed and cancelled instances, folded Arabic text) at
// least 5x quicker than python3-icalendar's Calendar.from_ical of the same
// file, timed inside its own process without the interpreter's start.
// Read with TZ=Europe/Berlin from the test zones.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/peers.h"
#include "core/files.h"
#include "plan/calexchange/ics.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kPeer = R"py(import sys, time
from icalendar import Calendar
with open(sys.argv[1], "rb") as f:
    data = f.read()
start = time.perf_counter()
cal = Calendar.from_ical(data)
ms = (time.perf_counter() - start) * 1000
print("%.3f %d" % (ms, len(cal.walk("VEVENT"))))
)py";

struct Fixture {
  std::string text;
  std::string peer_path;
  double peer = 0;  // ms, once measured; -1 when the peer couldn't run
  int peer_events = 0;
  Fixture() {
    setenv("TZDIR", VD_ICS_ZONES, 1);
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    file_read_all(VD_ICS_LARGE, text);
    peer_path = "/tmp/vd_ics_read_peer_" + std::to_string(::getpid()) + ".py";
    file_write_atomic(peer_path, kPeer);
  }
  ~Fixture() { std::remove(peer_path.c_str()); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The fastest of three of the time python3-icalendar takes, in ms; -1 when it
// couldn't run (the Debian package lives with the system's python).
double peer_ms(const Fixture& f, int& events) {
  double best = -1;
  events = 0;
  for (int i = 0; i < 3; ++i) {
    std::string out;
    if (peers_run({"/usr/bin/python3", f.peer_path, VD_ICS_LARGE}, &out) != 0) return -1;
    const double t = std::atof(out.c_str());
    const size_t space = out.find(' ');
    events = space == std::string::npos ? 0 : std::atoi(out.c_str() + space + 1);
    if (best < 0 || t < best) best = t;
  }
  return best;
}

void BM_IcsReadLarge(benchmark::State& state) {
  Fixture& f = fixture();
  if (f.text.empty()) {
    state.SkipWithError("no large.ics");
    return;
  }
  std::vector<double> times;
  size_t events = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    IcsCalendar cal = ics_read(f.text);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    events = cal.events.size();
    if (!cal.warnings.empty()) {
      state.SkipWithError(cal.warnings.front().c_str());
      return;
    }
    benchmark::DoNotOptimize(cal.events.data());
  }
  std::sort(times.begin(), times.end());
  const double fastest = times.front(), median = times[times.size() / 2];
  if (f.peer == 0) f.peer = peer_ms(f, f.peer_events);  // the function runs more than once
  const double peer = f.peer;
  const int peer_events = f.peer_events;
  state.counters["file_MB"] = f.text.size() / 1e6;
  state.counters["events"] = static_cast<double>(events);
  state.counters["median_ms"] = median;
  state.counters["python3_icalendar_ms"] = peer;
  state.counters["x_quicker"] = peer > 0 ? peer / median : 0;
  const bool ok = peer > 0 && peer >= 5 * median;
  std::printf("ics_read of %zu events kept of %d VEVENTs (%.2f MB): fastest %.2f ms, median %.2f ms; "
              "python3-icalendar Calendar.from_ical %.0f ms (fastest of 3), %.1fx our median: %s\n",
              events, peer_events, f.text.size() / 1e6, fastest, median, peer, peer > 0 ? peer / median : 0,
              peer < 0 ? "NO PEER (install python3-icalendar)" : ok ? "within budget" : "OVER BUDGET");
}
BENCHMARK(BM_IcsReadLarge)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
