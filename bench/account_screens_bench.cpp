// Budget: every frame of the welcome screen, the Google wait and the account page under 16 ms while the server takes 5 s to answer, with or without the heavy student's data.
// The stand-in server on 127.0.0.1 holds every request for 5 s, then
// answers. Three cases, each with an empty Store and with the heavy student's
// collection (Arg heavy): the welcome screen while its server probe is held;
// the welcome screen in the Google wait (the probe answered first, as the
// Google button is offered only then; the begin request held, then the page
// opened and its first poll); the Settings account page signed in, with a
// password change and the account status in flight and the profile card
// drawn. Frames are paced as a 60 Hz window would draw them, app_time
// following the wall clock. The counters: longest_frame_ms and mean_frame_ms
// over the whole case, the same for the hold (held_*) and for the frames
// after the answer (after_*), and the frames drawn in each. One iteration per
// case: the hold is the bulk of the run. VIZIVUDADER_BENCH_CARDS picks another
// number of cards.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/settings.h"
#include "app/shell/settings_screen.h"
#include "bench/bench_ui.h"
#include "bench/heavy/heavy_collection.h"
#include "bench/size_figures.h"
#include "core/timeid.h"
#include "net/account_status.h"
#include "net/google.h"
#include "net/screens/welcome_screen.h"
#include "net/server.h"
#include "net/standin/standin.h"
#include "net/sync.h"
#include "net/welcome.h"
#include "ui/rtl_hooks.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kHoldSeconds = 5.0;
constexpr std::chrono::nanoseconds kFramePeriod{16'666'667};
constexpr int kFramesAfter = 60;            // frames drawn once the answers are taken
constexpr double kAnswerLimitSeconds = 15;  // for the answers to come back after the hold
const ImVec2 kDisplay(1000, 1600);          // the account page's cards all in view

struct Phase {
  int frames = 0;
  double longest_ms = 0, total_ms = 0;
  void add(double ms) {
    ++frames;
    longest_ms = std::max(longest_ms, ms);
    total_ms += ms;
  }
  double mean_ms() const { return frames ? total_ms / frames : 0; }
};

std::vector<std::string> g_drawn;
void note_drawn(ImDrawList*, float, const ImVec2&, float, const ImVec4&, const char* begin, const char* end) {
  g_drawn.emplace_back(begin, end);
}

struct Bench {
  Standin standin;
  bool started = false;
  App empty, heavy;
  int64_t heavy_cards = 0;
  fs::path scratch;
  int accounts = 0;

  Bench() {
    bench_ui_context_create(kDisplay);
    rtl_install_hooks();
    started = standin_start(standin);
    standin_set_google(standin, true);
    setenv("VIZIVUDADER_DEFAULT_SERVER", standin.url.c_str(), 1);
    scratch = fs::temp_directory_path() / ("vd-account-screens-bench-" + id_new());
    fs::create_directories(scratch);
    for (App* app : {&empty, &heavy}) {
      app->read_only = true;
      app->data_dir = scratch.string();
      app->platform.open_external = [](const std::string&) { return true; };  // no browser
    }
    store_load_file(heavy.store, heavy_data_file(heavy_student(heavy_cards_wanted(20000))));
    heavy_cards = store_count(heavy.store, "cards");
  }
  ~Bench() {
    for (App* app : {&empty, &heavy}) forget_account_state(*app);
    standin_stop(standin);
    std::error_code ec;
    fs::remove_all(scratch, ec);
    ImGui::DestroyContext();
  }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  static void forget_account_state(App& app) {
    if (app.welcome) welcome_abandon_probe_thread(*app.welcome);
    if (app.google) account_google_abandon_threads(*app.google);
    if (app.sync) sync_abandon_threads(*app.sync);
    app.welcome.reset();
    app.google.reset();
    app.account_status.reset();
    app.sync.reset();
  }
  // The App as at a start without an account; the Store kept.
  App& fresh(bool with_heavy) {
    App& app = with_heavy ? heavy : empty;
    forget_account_state(app);
    app.settings = Settings{};
    app.settings.device_id = "0123456789ab";
    app.toasts.items.clear();
    app.app_time = 100;
    welcome_reset_probe_clock();
    return app;
  }
};

Bench& bench() {
  static Bench b;
  return b;
}

void welcome_frame(App& app) {
  ImGui::NewFrame();
  welcome_draw(app);
  ImGui::Render();
}

// Frames paced at 60 Hz, each timed into `phase`, until `done` after a frame
// or `seconds` have passed; app_time follows the wall clock. False when
// `seconds` ran out first.
bool frames(App& app, Phase& phase, const std::function<void()>& frame, const std::function<bool()>& done,
            double seconds) {
  const Clock::time_point start = Clock::now();
  const double app_start = app.app_time;
  Clock::time_point next = start;
  while (true) {
    const Clock::time_point t = Clock::now();
    app.app_time = app_start + std::chrono::duration<double>(t - start).count();
    frame();
    phase.add(bench_ms_since(t));
    if (done && done()) return true;
    if (std::chrono::duration<double>(Clock::now() - start).count() >= seconds) return false;
    next += kFramePeriod;
    std::this_thread::sleep_until(next);
  }
}

// One untimed frame whose drawn texts are kept; true when every one of
// `wanted` is among them (or ends one, after an icon).
bool draws(const std::function<void()>& frame, const std::vector<std::string>& wanted, std::string& missing) {
  g_drawn.clear();
  rtl_capture_hook = note_drawn;
  frame();
  rtl_capture_hook = nullptr;
  for (const std::string& w : wanted) {
    const bool found = std::any_of(g_drawn.begin(), g_drawn.end(),
                                   [&](const std::string& d) { return d == w || d.ends_with("  " + w); });
    if (!found) {
      missing = w;
      return false;
    }
  }
  return true;
}

enum Case { kWelcomeProbe, kGoogleWait, kAccountPage };

void run_case(benchmark::State& state, Case which) {
  Bench& b = bench();
  if (!b.started) {
    state.SkipWithError("the stand-in server didn't start");
    return;
  }
  const bool with_heavy = state.range(0) != 0;
  const char* names[] = {"welcome, probe held", "welcome, Google wait", "account page"};
  Phase held, after;
  double case_ms = 0;
  for (auto _ : state) {
    App& app = b.fresh(with_heavy);
    SettingsScreen screen;
    screen.page = kSettingsAccount;
    standin_set_mode(b.standin, StandinMode::answer);
    if (which == kAccountPage) {
      const std::string name = "bench" + std::to_string(++b.accounts);
      const AuthReply reg = server_register(b.standin.url, name, "", "old-password", true, app.settings.device_id);
      if (!reg.ok) {
        state.SkipWithError(("the stand-in didn't register the account: " + reg.error).c_str());
        return;
      }
      app.settings.server_url = b.standin.url;
      app.settings.token = reg.token;
      app.settings.account_name = name;
      app.settings.welcome_done = true;
    }

    std::function<void()> frame;
    std::function<bool()> in_flight, answered;
    std::vector<std::string> held_texts, after_texts;
    switch (which) {
      case kWelcomeProbe:
        frame = [&] { welcome_frame(app); };
        in_flight = [&] { return welcome_state(app).probe.valid() && !welcome_state(app).info_known; };
        answered = [&] { return welcome_state(app).info_known; };
        held_texts = {"Continue as guest"};
        after_texts = {"Continue with Google"};  // the stand-in offers Google
        break;
      case kGoogleWait:
        frame = [&] {
          account_google_flow(app);
          welcome_frame(app);
        };
        in_flight = [&] { return google_sign_in(app).state == kGoogleOpening && google_sign_in(app).begin.valid(); };
        // The page open, and its first poll asked and answered.
        answered = [&, polled = false]() mutable {
          const GoogleSignInState& flow = google_sign_in(app);
          if (flow.poll.valid()) polled = true;
          return flow.state == kGoogleWaiting && polled && !flow.poll.valid();
        };
        held_texts = {"Opening Google..."};
        after_texts = {"Waiting for Google...", "Open the Google page again"};
        break;
      case kAccountPage:
        frame = [&] {
          account_status_tick(app);
          bench_ui_frame(kDisplay, [&] { settings_screen_draw(screen, app); });
        };
        in_flight = [&] { return screen.password_request.valid() && account_status(app).request.valid(); };
        answered = [&] {
          return !screen.password_request.valid() && !account_status(app).request.valid() &&
                 !screen.password_message.empty();
        };
        held_texts = {"Change password", "How the AI teaches you"};
        break;
    }

    if (which == kGoogleWait) {
      // "Continue with Google" is offered once the probe said so: the probe
      // answers before the hold.
      Phase warm_up;
      if (!frames(app, warm_up, frame, [&] { return welcome_state(app).info_known; }, kAnswerLimitSeconds) ||
          !welcome_state(app).info.google) {
        state.SkipWithError("the probe didn't offer Google");
        return;
      }
    }

    standin_set_mode(b.standin, StandinMode::silent);
    const Clock::time_point start = Clock::now();
    if (which == kGoogleWait) {
      account_google_start(app, false);
      welcome_state(app).google_chosen = true;
    } else if (which == kAccountPage) {
      screen.new_password = screen.new_password_again = "new-password-1";
      settings_screen_change_password(screen, app);
    }

    frames(app, held, frame, {}, kHoldSeconds);
    std::string missing;
    const bool still_held = in_flight();
    const bool drawn = draws(frame, held_texts, missing);
    standin_set_mode(b.standin, StandinMode::answer);
    if (!still_held) {
      state.SkipWithError("the requests weren't held through the hold");
      return;
    }
    if (!drawn) {
      state.SkipWithError(("not drawn in the hold: " + missing).c_str());
      return;
    }

    if (!frames(app, after, frame, answered, kAnswerLimitSeconds)) {
      state.SkipWithError("no answer came after the hold");
      return;
    }
    Phase tail;
    int left = kFramesAfter;
    frames(app, tail, frame, [&] { return --left <= 0; }, kAnswerLimitSeconds);
    if (!draws(frame, after_texts, missing)) {
      state.SkipWithError(("not drawn after the answer: " + missing).c_str());
      return;
    }
    after.frames += tail.frames;
    after.total_ms += tail.total_ms;
    after.longest_ms = std::max(after.longest_ms, tail.longest_ms);
    case_ms = bench_ms_since(start);
    state.SetIterationTime(case_ms / 1000);

    if (which == kWelcomeProbe && !welcome_state(app).info.ok) {
      state.SkipWithError(("the probe failed: " + welcome_state(app).info.error).c_str());
      return;
    }
    if (which == kAccountPage && !screen.password_message_ok) {
      state.SkipWithError(("the password change failed: " + screen.password_message).c_str());
      return;
    }
  }

  Phase whole = held;
  whole.frames += after.frames;
  whole.total_ms += after.total_ms;
  whole.longest_ms = std::max(held.longest_ms, after.longest_ms);
  state.counters["cards"] = static_cast<double>(with_heavy ? b.heavy_cards : 0);
  state.counters["longest_frame_ms"] = whole.longest_ms;
  state.counters["mean_frame_ms"] = whole.mean_ms();
  state.counters["held_frames"] = held.frames;
  state.counters["held_longest_ms"] = held.longest_ms;
  state.counters["held_mean_ms"] = held.mean_ms();
  state.counters["after_frames"] = after.frames;
  state.counters["after_longest_ms"] = after.longest_ms;
  state.counters["after_mean_ms"] = after.mean_ms();
  std::printf(
      "%s, %s: %d frames in the %.0f s hold (longest %.2f ms, mean %.3f ms), %d after the answer "
      "(longest %.2f ms, mean %.3f ms): %s\n",
      names[which], with_heavy ? "heavy student" : "empty store", held.frames, kHoldSeconds, held.longest_ms,
      held.mean_ms(), after.frames, after.longest_ms, after.mean_ms(),
      whole.longest_ms < 16 ? "within budget" : "OVER BUDGET");
}

void BM_WelcomeProbeHeld(benchmark::State& state) { run_case(state, kWelcomeProbe); }
void BM_WelcomeGoogleWait(benchmark::State& state) { run_case(state, kGoogleWait); }
void BM_AccountPageInFlight(benchmark::State& state) { run_case(state, kAccountPage); }

}  // namespace

BENCHMARK(BM_WelcomeProbeHeld)
    ->ArgName("heavy")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WelcomeGoogleWait)
    ->ArgName("heavy")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AccountPageInFlight)
    ->ArgName("heavy")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
