// The index of every document on its worker: updates that re-index only what
// changed find what a full rebuild finds, a search overtaken before it ran is
// dropped, the progress of a build, stopping half-way, and the cached text's
// stamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "docs/all_index.h"
#include "docs/library.h"
#include "support/test_support.h"

namespace {

Document text_doc(const std::vector<std::string>& pages) {
  Document d;
  for (const std::string& t : pages) {
    DocPage p;
    p.text = t;
    d.pages.push_back(p);
  }
  return d;
}

// A library in memory, newest first; a document's stamp is raised when its
// text changes. Loads may be held at a gate.
struct FakeLibrary {
  struct Doc {
    std::string id, name;
    int stamp = 1;
    Document doc;
  };
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Doc> docs;
  int allowed = 1 << 30;  // loads let through, counted from the first
  int loads = 0;

  AllIndex::ListSources lister() {
    return [this] {
      std::lock_guard<std::mutex> g(lock);
      std::vector<AllIndexSource> out;
      for (const Doc& d : docs) out.push_back({d.id, d.name, std::to_string(d.stamp)});
      return out;
    };
  }
  AllIndex::LoadDocument loader() {
    return [this](const std::string& id, Document& out) {
      std::unique_lock<std::mutex> g(lock);
      const int n = ++loads;
      changed.notify_all();
      changed.wait(g, [&] { return n <= allowed; });
      for (const Doc& d : docs)
        if (d.id == id) {
          out = d.doc;
          return !out.pages.empty();
        }
      return false;
    };
  }
  void allow(int n) {
    std::lock_guard<std::mutex> g(lock);
    allowed = n;
    changed.notify_all();
  }
  // Waits until the worker is inside its n-th load.
  bool wait_loads(int n) {
    std::unique_lock<std::mutex> g(lock);
    return changed.wait_for(g, std::chrono::seconds(10), [&] { return loads >= n; });
  }
  void put_front(const std::string& id, const std::string& name, const std::vector<std::string>& pages) {
    std::lock_guard<std::mutex> g(lock);
    docs.insert(docs.begin(), {id, name, 1, text_doc(pages)});
  }
  void rewrite(const std::string& id, const std::vector<std::string>& pages) {
    std::lock_guard<std::mutex> g(lock);
    for (Doc& d : docs)
      if (d.id == id) {
        d.doc = text_doc(pages);
        ++d.stamp;
      }
  }
  void remove(const std::string& id) {
    std::lock_guard<std::mutex> g(lock);
    docs.erase(std::remove_if(docs.begin(), docs.end(), [&](const Doc& d) { return d.id == id; }), docs.end());
  }
};

// Polls until the search with the ticket has landed; other results are kept in `others`.
AllIndexResult wait_for(AllIndex& index, uint64_t ticket, std::vector<uint64_t>* others = nullptr) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    AllIndexResult r;
    if (index.take(r)) {
      if (r.ticket == ticket) return r;
      if (others) others->push_back(r.ticket);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ADD_FAILURE() << "search " << ticket << " never landed";
  return {};
}

AllIndexResult run(AllIndex& index, const std::string& query, bool sync = true) {
  return wait_for(index, index.search(query, sync, 400));
}

using HitKey = std::tuple<std::string, int32_t>;

// Hits by document and page: what a rebuild puts in another row order.
std::map<HitKey, SearchHit> by_page(const std::vector<SearchHit>& hits) {
  std::map<HitKey, SearchHit> out;
  for (const SearchHit& h : hits) out[{h.doc_id, h.page}] = h;
  return out;
}

void expect_same_hits(const AllIndexResult& got, const AllIndexResult& want, const std::string& step) {
  EXPECT_EQ(got.error, want.error) << step << " " << want.query;
  EXPECT_EQ(got.names, want.names) << step;
  const auto g = by_page(got.hits), w = by_page(want.hits);
  ASSERT_EQ(g.size(), w.size()) << step << " " << want.query;
  for (const auto& [key, hit] : w) {
    const auto at = g.find(key);
    ASSERT_NE(at, g.end()) << step << " " << want.query << " " << std::get<0>(key) << " p" << std::get<1>(key);
    const SearchHit& other = at->second;
    EXPECT_EQ(other.snippet, hit.snippet) << step << " " << want.query;
    ASSERT_EQ(other.spans.size(), hit.spans.size()) << step << " " << want.query;
    for (size_t i = 0; i < hit.spans.size(); ++i) {
      EXPECT_EQ(other.spans[i].start, hit.spans[i].start);
      EXPECT_EQ(other.spans[i].length, hit.spans[i].length);
    }
    EXPECT_NEAR(other.score, hit.score, 1e-6 * std::max(1.0, std::abs(hit.score))) << step << " " << want.query;
  }
}

TEST(AllIndex, UpdatesFindWhatAFullRebuildFinds) {
  FakeLibrary lib;
  lib.put_front("a", "Cells.pdf", {"the cell membrane holds the cell", "mitochondria make energy"});
  lib.put_front("b", "Atoms.pdf", {"an atom has a nucleus", "the nucleus of a cell", "electrons orbit"});
  lib.put_front("c", "Notes.txt", {"energy and cells", "Atomic energy is not cellular"});
  AllIndex live(lib.lister(), lib.loader());
  const std::vector<std::string> queries = {"cell", "energy", "nucleus cell", "cell*", "\"the nucleus\"",
                                            "~nucleas", "re:ener.y", "re:(", "kinase"};
  auto check_all = [&](const std::string& step) {
    AllIndex rebuilt(lib.lister(), lib.loader());
    for (const std::string& q : queries) {
      const AllIndexResult got = run(live, q);
      EXPECT_EQ(got.query, q);
      expect_same_hits(got, run(rebuilt, q), step);
    }
  };
  check_all("first build");
  EXPECT_EQ(live.last_sync_indexed(), 0);  // the searches after the first found nothing changed

  const struct {
    const char* step;
    std::function<void()> change;
    int indexed, dropped;
  } steps[] = {
      {"added", [&] { lib.put_front("d", "Kinase.md", {"a kinase adds phosphate", "cell signalling by kinase"}); },
       1, 0},
      {"text changed", [&] { lib.rewrite("b", {"no more atoms here", "only energy and a cell"}); }, 1, 0},
      {"removed", [&] { lib.remove("a"); }, 0, 1},
      {"emptied", [&] { lib.rewrite("c", {}); }, 0, 1},  // a cached text without pages leaves the index
  };
  for (const auto& st : steps) {
    st.change();
    run(live, "cell");
    EXPECT_EQ(live.last_sync_indexed(), st.indexed) << st.step;
    EXPECT_EQ(live.last_sync_dropped(), st.dropped) << st.step;
    check_all(st.step);
  }
  const AllIndexResult last = run(live, "cell");
  EXPECT_EQ(last.names, (std::map<std::string, std::string>{{"b", "Atoms.pdf"}, {"d", "Kinase.md"}}));

  // Without a sync the index stays as it was.
  lib.rewrite("d", {"nothing of note"});
  EXPECT_FALSE(run(live, "kinase", false).hits.empty());
  EXPECT_TRUE(run(live, "kinase", true).hits.empty());
}

// A build held at its loads: the progress counts the documents indexed, and
// searches handed over meanwhile give only the newest one's result.
TEST(AllIndex, ProgressAndOvertakenSearches) {
  FakeLibrary lib;
  for (int i = 0; i < 4; ++i) lib.put_front("d" + std::to_string(i), "Doc " + std::to_string(i), {"shared words"});
  lib.allow(0);
  AllIndex index(lib.lister(), lib.loader());
  EXPECT_FALSE(index.progress().busy);
  const uint64_t first = index.search("shared", true, 400);
  for (int done = 0; done < 4; ++done) {
    ASSERT_TRUE(lib.wait_loads(done + 1));
    // The worker is inside the load after `done` documents.
    const AllIndexProgress p = index.progress();
    EXPECT_TRUE(p.busy);
    EXPECT_TRUE(p.building);
    EXPECT_EQ(p.done, done);
    EXPECT_EQ(p.total, 4);
    if (done == 1) {
      index.search("words", false, 400);
      index.search("shared words", false, 400);
    }
    lib.allow(done + 1);
  }
  const uint64_t newest = index.search("shar*", false, 400);
  std::vector<uint64_t> others;
  const AllIndexResult r = wait_for(index, newest, &others);
  EXPECT_EQ(r.query, "shar*");
  EXPECT_EQ(r.hits.size(), 4u);
  // The first search was overtaken during the build, the next ones replaced
  // before they ran; at most the one running when "shar*" came could land.
  for (uint64_t t : others) EXPECT_GT(t, first + 1) << t;
  const AllIndexProgress p = index.progress();
  EXPECT_FALSE(p.busy);
  EXPECT_FALSE(p.building);
  EXPECT_EQ(p.done, 4);
  AllIndexResult none;
  EXPECT_FALSE(index.take(none));
}

TEST(AllIndex, SearchesWaitingDuringABuildGiveOnlyTheNewest) {
  FakeLibrary lib;
  for (int i = 0; i < 3; ++i) lib.put_front("d" + std::to_string(i), "Doc", {"alpha beta"});
  lib.allow(0);
  AllIndex index(lib.lister(), lib.loader());
  index.search("alpha", true, 400);
  ASSERT_TRUE(lib.wait_loads(1));
  index.search("beta", false, 400);
  const uint64_t last = index.search("alpha beta", false, 400);
  lib.allow(100);
  std::vector<uint64_t> others;
  EXPECT_EQ(wait_for(index, last, &others).hits.size(), 3u);
  EXPECT_TRUE(others.empty());
}

TEST(AllIndex, DestroyingStopsABuildHalfWay) {
  FakeLibrary lib;
  for (int i = 0; i < 50; ++i) lib.put_front("d" + std::to_string(i), "Doc", {"text"});
  lib.allow(0);
  {
    AllIndex index(lib.lister(), lib.loader());
    index.search("text", true, 400);
    ASSERT_TRUE(lib.wait_loads(1));
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      lib.allow(1000);
    });
    release.detach();
  }  // returns once the load running ends
  std::lock_guard<std::mutex> g(lib.lock);
  EXPECT_LE(lib.loads, 2);
}

TEST(AllIndex, CachedStampChangesWithTheCachedText) {
  TempDir dir;
  Library lib;
  library_open(lib, dir.file("data"));
  const std::string path = dir.file("lecture.txt");
  write_file_raw(path, "one\ftwo");
  Document doc;
  LibraryEntry entry;
  ASSERT_TRUE(library_open_file(lib, path, doc, entry, nullptr));
  const std::string first = library_cached_stamp(lib, entry.id);
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(library_cached_stamp(lib, entry.id), first);
  ASSERT_TRUE(library_save_document(lib, entry, text_doc({"one", "two", "three and more"})));
  EXPECT_NE(library_cached_stamp(lib, entry.id), first);
  library_remove(lib, entry.id);
  EXPECT_EQ(library_cached_stamp(lib, entry.id), "");
  EXPECT_EQ(library_cached_stamp(lib, "../library"), "");
  EXPECT_EQ(library_cached_stamp(Library{}, entry.id), "");
}

}  // namespace
