// Budget: while the worker builds the index of every document (300 documents
// of 100 pages of 3 KB) the UI thread's frame of the search stays under 16 ms.
// Aim: a words query and a regular expression over every document within 3
// times `grep -c -E` of the same texts written a page a line, so that grep
// counts the pages found as the search does (over the cached JSON, one line
// a document, grep's count would stop at a file's first match). Also
// printed: the first build beside `cat` of the cached texts, and re-indexing
// one opened document.
// Builds the heavy library in a temporary data folder (VD_BENCH_LIBRARY keeps
// and reuses one) and deletes it afterwards.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "bench/bench_ui.h"
#include "bench/heavy/heavy_library.h"
#include "bench/peers.h"
#include "core/files.h"
#include "docs/screens/docs_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// The fastest of three runs of the command, in ms; -1 when it failed.
double peer_ms(const std::vector<std::string>& args) {
  double best = -1;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    const int rc = peers_run(args);
    const double t = ms_since(start);
    if (rc != 0 && rc != 1) return -1;  // grep gives 1 when nothing matched
    if (best < 0 || t < best) best = t;
  }
  return best;
}

// A search of every document on the worker, until its result lands: the
// fastest of three, in ms.
double search_ms(AllIndex& index, const std::string& query, size_t& hits) {
  double best = -1;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    const uint64_t ticket = index.search(query, false, 400);
    AllIndexResult r;
    while (!index.take(r) || r.ticket != ticket) std::this_thread::sleep_for(std::chrono::microseconds(100));
    const double t = ms_since(start);
    hits = r.hits.size();
    if (best < 0 || t < best) best = t;
  }
  return best;
}

}  // namespace

int main() {
  const char* kept = std::getenv("VD_BENCH_LIBRARY");
  const std::string data = kept ? kept : (std::filesystem::temp_directory_path() / "vd_docs_library_bench").string();
  const bool reuse = kept && std::filesystem::exists(file_join(data, "reader/library.json"));
  if (!reuse) {
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
    const auto start = Clock::now();
    if (!heavy_library_build(data)) {
      std::fprintf(stderr, "couldn't build the library in %s\n", data.c_str());
      return 1;
    }
    std::printf("heavy library built in %.1f s\n", ms_since(start) / 1000);
  }

  App app;
  app.read_only = true;
  app.data_dir = data;
  DocsScreenState s;
  std::vector<std::string> texts;
  {
    LockedLibrary lib = docs_screen_library_read(app, s);
    for (const LibraryEntry& e : lib->entries) texts.push_back(file_join(lib->folder, e.id + ".json"));
  }
  uint64_t bytes = 0;
  for (const std::string& t : texts) bytes += std::filesystem::file_size(t);
  std::printf("%zu documents, %.1f MB of cached texts\n", texts.size(), static_cast<double>(bytes) / 1e6);

  std::vector<std::string> cat = {"cat"};
  cat.insert(cat.end(), texts.begin(), texts.end());
  const double cat_ms = peer_ms(cat);

  // The screen's search while the worker builds: every frame timed.
  bench_ui_context_create(ImVec2(1280, 800), 16);
  s.search_all_input = "w1234 heart";
  std::vector<double> frames;
  const auto build_start = Clock::now();
  do {
    const auto start = Clock::now();
    bench_ui_frame(ImVec2(1280, 800), [&] { docs_search_all(app, s); });
    frames.push_back(ms_since(start));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (s.search_all_running);
  const double build_ms = ms_since(build_start);
  std::vector<double> shown;
  for (int i = 0; i < 60; ++i) {
    const auto start = Clock::now();
    bench_ui_frame(ImVec2(1280, 800), [&] { docs_search_all(app, s); });
    shown.push_back(ms_since(start));
  }
  std::printf("first build on the worker (with its search): %.2f s; cat of the cached texts: %.3f s\n",
              build_ms / 1000, cat_ms / 1000);
  std::printf("UI frame while building: median %.3f ms, 99%% %.3f ms, max %.3f ms over %zu frames (budget 16 ms)\n",
              percentile(frames, 0.5), percentile(frames, 0.99), percentile(frames, 1.0), frames.size());
  std::printf("UI frame showing %zu hits: median %.3f ms, max %.3f ms\n", s.search_all_hits.size(),
              percentile(shown, 0.5), percentile(shown, 1.0));

  // The peer's texts: every document's pages, one a line.
  std::vector<std::string> page_lines;
  {
    Library cache;
    cache.folder = file_join(data, "reader");
    const std::string folder = file_join(data, "page-lines");
    std::filesystem::create_directories(folder);
    for (const std::string& t : texts) {
      const std::string id = std::filesystem::path(t).stem().string();
      Document doc;
      if (!library_load_document(cache, id, doc)) continue;
      std::string out;
      for (const DocPage& page : doc.pages) {
        std::string line = search_page_text(page);
        std::replace(line.begin(), line.end(), '\n', ' ');
        out += line;
        out += '\n';
      }
      page_lines.push_back(file_join(folder, id + ".txt"));
      file_write_atomic(page_lines.back(), out);
    }
  }

  AllIndex& index = *s.all_index;
  struct Query {
    const char* ours;
    const char* grep;
  };
  const Query queries[] = {
      {"w1234 heart", "w1234"},
      {"digoxin", "digoxin"},
      {"re:w12[0-9]4 heart", "w12[0-9]4 heart"},
      {"re:blood (pressure|volume) w[0-9]+", "blood (pressure|volume) w[0-9]+"},
  };
  int over = 0;
  for (const Query& q : queries) {
    size_t hits = 0;
    const double ours = search_ms(index, q.ours, hits);
    std::vector<std::string> grep = {"grep", "-c", "-E", q.grep};
    grep.insert(grep.end(), page_lines.begin(), page_lines.end());
    const double theirs = peer_ms(grep);
    const double ratio = theirs > 0 ? ours / theirs : 0;
    if (ratio > 3) ++over;
    std::printf("search %-36s %8.2f ms (%zu hits); grep -c -E %8.2f ms; %.2fx%s\n", q.ours, ours, hits, theirs, ratio,
                ratio > 3 ? " (over the 3x aim)" : "");
  }

  // One document opened again with a changed text: the next search re-indexes it alone.
  {
    LibraryEntry entry;
    Document doc;
    std::string message;
    {
      LockedLibrary lib = docs_screen_library_read(app, s);
      entry = lib->entries.front();
    }
    Library cache;
    cache.folder = file_join(data, "reader");
    library_load_document(cache, entry.id, doc);
    doc.pages[0].text += " reopened with a change";
    {
      LockedLibrary lib = docs_screen_library(app, s);
      library_keep_version(*lib, entry.path, entry.size + 1, (entry.modified + 1) * 1000000000 + 1, doc, entry,
                           message);
    }
    const auto start = Clock::now();
    const uint64_t ticket = index.search("reopened", true, 400);
    AllIndexResult r;
    while (!index.take(r) || r.ticket != ticket) std::this_thread::sleep_for(std::chrono::microseconds(100));
    std::printf("re-indexing one opened document (with its search): %.1f ms; %d indexed, %zu hits\n", ms_since(start),
                index.last_sync_indexed(), r.hits.size());
  }

  docs_state_destroy(s);
  s.library.reset();
  ImGui::DestroyContext();
  if (!kept) {
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
  }
  // The frame is the budget; the searches' ratios are an aim, reported.
  const bool frame_ok = percentile(frames, 1.0) < 16;
  std::printf("%s; %d search%s over 3x grep\n", frame_ok ? "frames within budget" : "FRAMES OVER BUDGET", over,
              over == 1 ? "" : "es");
  return frame_ok ? 0 : 1;
}
