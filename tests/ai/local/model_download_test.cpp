/*
 * Downloads models from an HTTP server in the same process and checks what is left on disk and in
 * the download state. One World holds the served bytes, the server and a catalogue file that
 * points at it; it has to exist before the catalogue is first read. The fixture gives each test an
 * empty models folder and waits for the one shared download to be idle before and after. A typical
 * test starts a download by id, polls the state until it is no longer running, then compares
 * files, error text and the Range header the server last saw. The cut and release flags let a test
 * choose when a transfer breaks off or stalls.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "ai/local/local_ai.h"
#include "ai/local/runner_state.h"
#include "core/json_util.h"
#include "net/server.h"
#include "support/test_support.h"
#include "tests/net/http_fixture.h"

namespace {

// The error texts are written out here and compared whole, so a change of wording in the
// downloader fails these tests.
constexpr const char kWrongSize[] = "The download came out the wrong size - try again.";
constexpr const char kDamaged[] = "The downloaded file is damaged (its check didn't match) - try again.";
constexpr const char kNoAddress[] =
    "This model can't be downloaded: its address or its check is missing from this build.";
constexpr const char kCutOff[] = "The download was cut off - try again to carry on where it stopped.";

// The i / 7 term makes a misplaced piece show. Without it the bytes would repeat every 256, and
// all the 8192-byte pieces would look alike; with it, a shift by 8192 raises i / 7 by 1170 or
// 1171, neither a multiple of 256, so each byte differs. With seed 1, byte 0 is 1 and byte 7 is
// 217 + 1 + 1 = 219.
std::string bytes_of(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + i / 7 + seed) & 0xff);
  return s;
}

// One server for the process, and a catalogue file naming its addresses,
// set in the environment before the catalogue is first read.
struct World {
  // The handlers keep references to these strings. They are declared before the server, so they
  // are destroyed after it.
  const std::string a = bytes_of(300000, 1), b = bytes_of(50000, 2), c = bytes_of(400000, 3);
  const std::string big = bytes_of(24 << 20, 4);  // its check takes a few dozen blocks
  // Guards `requests`, which the handlers fill on the server's threads while the tests read it.
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> requests;  // path, Range
  std::atomic<bool> cut{true};       // /cut.bin drops the connection half way
  std::atomic<bool> release{false};  // /stall.bin goes on past its first piece
  httplib::Server srv;
  std::unique_ptr<ServerRunner> run;
  TempDir dir;

  // The order matters: the routes are added before the server runs, the runner has to exist before
  // its addresses can go into the entries, and the environment is set once the file is written.
  World() {
    serve("/a.bin", a, [](size_t, size_t) { return true; });
    serve("/b.bin", b, [](size_t, size_t) { return true; });
    serve("/big.bin", big, [](size_t, size_t) { return true; });
    // 400000 bytes in pieces of 8192 are 49 pieces, so a whole transfer takes at least 98 ms and a
    // test has time to stop it half way.
    serve("/slow.bin", c, [](size_t, size_t) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return true;
    });
    // Pieces of a transfer from the start begin at multiples of 8192. The one at 196608 still goes
    // out and the one at 204800 is refused, so 204800 of the 400000 bytes are sent.
    serve("/cut.bin", c, [this](size_t offset, size_t) { return !(cut && offset >= 200000); });
    // The piece at offset 0 goes out at once, which lets a test see progress; the following ones
    // wait for `release`.
    serve("/stall.bin", c, [this](size_t offset, size_t) {
      while (offset > 0 && !release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return true;
    });
    run = std::make_unique<ServerRunner>(srv);

    const std::string sa = sha256_hex(a), sb = sha256_hex(b), sc = sha256_hex(c);
    // An empty path gives an empty address instead of the server's root, which is what the entry
    // without an address needs.
    auto entry = [&](const std::string& id, const std::string& file, const std::string& path, const std::string& sha,
                     size_t size) {
      json e = {{"id", id},     {"name", id}, {"model_file", file}, {"model_url", path.empty() ? "" : run->url(path)},
                {"model_sha256", sha}, {"model_size", size}, {"context_length", 4096}};
      return e;
    };
    json list = json::array();
    json good = entry("good", "a.gguf", "/a.bin", sa, a.size());
    good["projector_file"] = "b.gguf";
    good["projector_url"] = run->url("/b.bin");
    good["projector_sha256"] = sb;
    good["projector_size"] = b.size();
    list.push_back(good);
    list.push_back(entry("solo", "solo.gguf", "/a.bin", sa, a.size()));
    list.push_back(entry("slow", "slow.gguf", "/slow.bin", sc, c.size()));
    list.push_back(entry("big", "big.gguf", "/big.bin", sha256_hex(big), big.size()));
    list.push_back(entry("cut", "cut.gguf", "/cut.bin", sc, c.size()));
    list.push_back(entry("stall", "stall.gguf", "/stall.bin", sc, c.size()));
    // The digest is right and the size is one too many, 300001 against 300000 served, so only the
    // size check can fail.
    list.push_back(entry("wrongsize", "ws.gguf", "/a.bin", sa, a.size() + 1));
    // The size is right and the digest is that of another body, so only the digest check can fail.
    list.push_back(entry("damaged", "dmg.gguf", "/a.bin", sb, a.size()));
    list.push_back(entry("nourl", "nu.gguf", "", sa, a.size()));
    list.push_back(entry("nosha", "ns.gguf", "/a.bin", "", a.size()));
    // Dropping the first digit leaves 63 hex digits where a SHA-256 has 64.
    list.push_back(entry("shortsha", "ss.gguf", "/a.bin", sa.substr(1), a.size()));
    // The model half of this entry is valid and only the projector's digest is missing. The file
    // names are its own, so that a file of this entry can't be mistaken for one of "good".
    json noprojsha = good;
    noprojsha["id"] = "noprojsha";
    noprojsha["model_file"] = "n.gguf";
    noprojsha["projector_file"] = "np.gguf";
    noprojsha["projector_sha256"] = "";
    list.push_back(noprojsha);
    write_file_raw(dir.file("catalogue.json"), list.dump());
    setenv("VIZIVUDADER_MODEL_CATALOGUE", dir.file("catalogue.json").c_str(), 1);
  }
  // Runs before the members are destroyed, so a handler still waiting in /stall.bin is let go
  // before the server is stopped.
  ~World() { release = true; }

  // Serves the bytes in pieces of 8 KiB, ranges honoured (416 past the end);
  // `piece` runs before each piece and drops the connection when false.
  template <class Piece>
  void serve(const std::string& path, const std::string& body, Piece piece) {
    // `body` is captured by reference and has to outlive the server, as the strings of World do;
    // the path and `piece` are copied into the handler.
    srv.Get(path, [this, path, &body, piece](const httplib::Request& req, httplib::Response& res) {
      {
        // The lock covers just the record and is released before the answer, so a stalled transfer
        // doesn't block request_count() or last_request().
        std::lock_guard<std::mutex> lock(mutex);
        requests.emplace_back(path, req.get_header_value("Range"));
      }
      // An offset equal to the size is already past the end: with 300000 bytes, "bytes=300000-"
      // gets the 416 that a complete part file leads to.
      if (!req.ranges.empty() && req.ranges[0].first >= static_cast<ssize_t>(body.size())) {
        res.status = 416;
        return;
      }
      res.set_content_provider(body.size(), "application/octet-stream",
                               [&body, piece](size_t offset, size_t length, httplib::DataSink& sink) {
                                 if (!piece(offset, length)) return false;
                                 // httplib calls again with the next offset until the whole length
                                 // is sent, so each call may write less than it was asked for.
                                 return sink.write(body.data() + offset, std::min<size_t>(length, 8192));
                               });
    });
  }
  size_t request_count() {
    std::lock_guard<std::mutex> lock(mutex);
    return requests.size();
  }
  std::pair<std::string, std::string> last_request() {
    std::lock_guard<std::mutex> lock(mutex);
    return requests.empty() ? std::make_pair(std::string("(none)"), std::string()) : requests.back();
  }
};

// Built at the first call and kept for the process, as the catalogue that names its addresses is
// also read once.
World& world() {
  static World w;
  return w;
}

// Each test has a models folder of its own and starts from an idle download.
class ModelDownloadTest : public ::testing::Test {
 protected:
  // world() comes first because it sets the environment the catalogue is read from. The folder
  // changes only after the wait, when no download is writing into the previous one.
  void SetUp() override {
    world();
    world().cut = true;
    world().release = false;
    ASSERT_TRUE(wait_idle());
    localai_init_models_dir(models.path());
  }
  // The stalled handler is released first, since a download blocked in its read would not notice
  // the cancel. The wait then ends the thread's work before the folder is deleted. The stop flag
  // is cleared because the exit test leaves it set.
  void TearDown() override {
    world().release = true;
    localai_download_cancel();
    EXPECT_TRUE(wait_idle());
    localai_runner().stop = false;
  }
  static bool wait_idle() {
    return wait_for([] { return !localai_download_state().running; });
  }
  // Polls every millisecond and gives up with false after 20 seconds, stretched by kTimeScale on
  // slow builds.
  template <class F>
  static bool wait_for(F f) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20 * kTimeScale);
    while (!f()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // A time-out is recorded as a failure, but the state is still returned so that the caller's own
  // checks can report it.
  ModelDownloadState run(const char* id) {
    localai_download_start(id);
    EXPECT_TRUE(wait_idle());
    return localai_download_state();
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(models.file(name)); }
  TempDir models;
};

TEST_F(ModelDownloadTest, CatalogueComesFromTheNamedFile) {
  EXPECT_EQ(localai_model_catalogue().size(), 12u);
  // The named file replaces the built-in list; the two are not merged.
  EXPECT_FALSE(localai_find_model("gemma-4-e4b"));
  const std::optional<ModelEntry> good = localai_find_model("good");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->context_length, 4096);
  EXPECT_EQ(localai_model_download_size(*good), world().a.size() + world().b.size());
}

TEST_F(ModelDownloadTest, DownloadsBothFilesAndChecksThem) {
  EXPECT_FALSE(localai_model_installed("good"));
  const ModelDownloadState s = run("good");
  EXPECT_TRUE(s.finished_ok) << s.error;
  EXPECT_EQ(s.model_id, "good");
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(s.done, s.total);
  // 300000 + 50000: the progress covers the model and its projector together, 350000 bytes in all.
  EXPECT_EQ(s.total, world().a.size() + world().b.size());
  EXPECT_EQ(read_file_raw(models.file("a.gguf")), world().a);
  EXPECT_EQ(read_file_raw(models.file("b.gguf")), world().b);
  EXPECT_FALSE(exists("a.gguf.part"));
  EXPECT_FALSE(exists("b.gguf.part"));
  EXPECT_TRUE(localai_model_installed("good"));
  EXPECT_FALSE(localai_model_installed("nope"));

  // A model without a projector is installed with its model file alone.
  write_file_raw(models.file("solo.gguf"), std::string(world().a.size(), 'x'));
  // The content is 300000 letters instead of the model, and it still counts as installed because
  // only the size is compared; the five bytes of "short" don't.
  EXPECT_TRUE(localai_model_installed("solo"));
  write_file_raw(models.file("solo.gguf"), "short");
  EXPECT_FALSE(localai_model_installed("solo"));
}

TEST_F(ModelDownloadTest, FilesAlreadyThere) {
  // Right sizes: no request, done at once (sizes are what is looked at).
  write_file_raw(models.file("a.gguf"), std::string(world().a.size(), '\0'));
  write_file_raw(models.file("b.gguf"), std::string(world().b.size(), '\0'));
  // Taken before the start, so that an unchanged count proves that no request was made.
  const size_t before = world().request_count();
  ModelDownloadState s = run("good");
  EXPECT_TRUE(s.finished_ok) << s.error;
  EXPECT_EQ(s.done, s.total);
  EXPECT_EQ(world().request_count(), before);

  // A whole ".part": the range past its end gets 416, then the checks and the rename.
  write_file_raw(models.file("solo.gguf.part"), world().a);
  s = run("solo");
  EXPECT_TRUE(s.finished_ok) << s.error;
  // The part is complete, so the resume offset is its full size and the header reads
  // "bytes=300000-".
  EXPECT_EQ(world().last_request().second, "bytes=" + std::to_string(world().a.size()) + "-");
  EXPECT_EQ(read_file_raw(models.file("solo.gguf")), world().a);
  EXPECT_FALSE(exists("solo.gguf.part"));

  // A ".part" larger than the file: deleted, fetched from the start.
  std::filesystem::remove(models.file("solo.gguf"));
  write_file_raw(models.file("solo.gguf.part"), world().a + "extra");
  s = run("solo");
  EXPECT_TRUE(s.finished_ok) << s.error;
  EXPECT_EQ(world().last_request().second, "");
  EXPECT_EQ(read_file_raw(models.file("solo.gguf")), world().a);
}

TEST_F(ModelDownloadTest, StopThenStartAgainResumes) {
  localai_download_start("slow");
  // Waits for the first bytes, so that the stop falls inside the transfer and leaves a part to
  // resume.
  ASSERT_TRUE(wait_for([] { return localai_download_state().done > 0; }));
  localai_download_start("good");  // one download at a time, whatever the model
  EXPECT_EQ(localai_download_state().model_id, "slow");
  // The first request to stop returns false, and a second one while the first is still pending
  // returns true.
  EXPECT_FALSE(localai_download_cancel());
  EXPECT_TRUE(localai_download_cancel());
  ASSERT_TRUE(wait_idle());
  ModelDownloadState s = localai_download_state();
  EXPECT_FALSE(s.finished_ok);
  EXPECT_EQ(s.error, "");
  const std::string part = read_file_raw(models.file("slow.gguf.part"));
  ASSERT_GT(part.size(), 0u);
  ASSERT_LT(part.size(), world().c.size());
  // After a stop, `done` is exactly what the part file holds, so the progress shown is also where
  // the next start goes on.
  EXPECT_EQ(s.done, part.size());
  EXPECT_FALSE(exists("slow.gguf"));

  s = run("slow");
  EXPECT_TRUE(s.finished_ok) << s.error;
  EXPECT_EQ(world().last_request().second, "bytes=" + std::to_string(part.size()) + "-");
  EXPECT_EQ(read_file_raw(models.file("slow.gguf")), world().c);
}

TEST_F(ModelDownloadTest, StopWhileCheckingKeepsTheWholePart) {
  localai_download_start("big");
  // The 24 MiB body keeps the check going long enough for a poll of 1 ms to catch this status.
  ASSERT_TRUE(wait_for([] { return localai_download_state().status == "Checking"; }));
  localai_download_cancel();
  ASSERT_TRUE(wait_idle());
  ModelDownloadState s = localai_download_state();
  EXPECT_EQ(s.error, "");
  EXPECT_FALSE(s.finished_ok);
  EXPECT_FALSE(exists("big.gguf"));
  // The transfer had finished before the stop, so the part is complete and nothing needs fetching
  // again.
  EXPECT_EQ(std::filesystem::file_size(models.file("big.gguf.part")), world().big.size());

  // The next start asks past the end (416) and checks the part again.
  s = run("big");
  EXPECT_TRUE(s.finished_ok) << s.error;
  EXPECT_EQ(world().last_request().second, "bytes=" + std::to_string(world().big.size()) + "-");
  EXPECT_TRUE(exists("big.gguf"));
  EXPECT_FALSE(exists("big.gguf.part"));
}

TEST_F(ModelDownloadTest, CutTransferKeepsThePartForTheNextStart) {
  ModelDownloadState s = run("cut");
  EXPECT_FALSE(s.finished_ok);
  EXPECT_EQ(s.error, kCutOff);
  const size_t kept = read_file_raw(models.file("cut.gguf.part")).size();
  EXPECT_GE(kept, 200000u);
  EXPECT_LT(kept, world().c.size());
  EXPECT_FALSE(exists("cut.gguf"));

  // From here the same route serves the rest, so the second run shows that the kept bytes and the
  // new ones join without a gap.
  world().cut = false;
  s = run("cut");
  EXPECT_TRUE(s.finished_ok) << s.error;
  EXPECT_EQ(world().last_request().second, "bytes=" + std::to_string(kept) + "-");
  EXPECT_EQ(read_file_raw(models.file("cut.gguf")), world().c);
}

// Unlike a cut transfer, a failed check removes the part. A complete but damaged part would be
// resumed at its end, answered with 416 and fail the same check at each new start.
TEST_F(ModelDownloadTest, WrongSizeOrDigestDeletesThePart) {
  struct Case {
    const char* id;
    const char* file;
    const char* error;
  };
  for (const Case& c : {Case{"wrongsize", "ws.gguf", kWrongSize}, Case{"damaged", "dmg.gguf", kDamaged}}) {
    const ModelDownloadState s = run(c.id);
    EXPECT_FALSE(s.finished_ok) << c.id;
    EXPECT_EQ(s.error, c.error) << c.id;
    EXPECT_FALSE(exists(std::string(c.file) + ".part")) << c.id;
    EXPECT_FALSE(exists(c.file)) << c.id;  // never moved into place unchecked
    EXPECT_FALSE(localai_model_installed(c.id));
  }
}

TEST_F(ModelDownloadTest, MissingAddressOrDigestStartsNothing) {
  const size_t before = world().request_count();
  for (const char* id : {"nourl", "nosha", "shortsha", "noprojsha"}) {
    localai_download_start(id);
    // Read without waiting: the refusal happens inside the start call, before any thread runs.
    const ModelDownloadState s = localai_download_state();
    EXPECT_FALSE(s.running) << id;
    EXPECT_EQ(s.model_id, id);
    EXPECT_EQ(s.error, kNoAddress) << id;
    EXPECT_FALSE(s.finished_ok) << id;
  }
  EXPECT_EQ(world().request_count(), before);
  // The model's own address and digest are valid in "noprojsha", so the missing part shows that
  // both files are checked before the first one is fetched.
  EXPECT_FALSE(exists("n.gguf.part"));

  localai_download_start("unknown");  // nothing at all
  // An unknown id doesn't touch the state, so the last refused entry of the loop is still named
  // there.
  EXPECT_EQ(localai_download_state().model_id, "noprojsha");
}

TEST_F(ModelDownloadTest, InitDeletesRetiredFiles) {
  const char* retired[] = {"qwen2.5-3b-instruct-q4_k_m.gguf", "Qwen3-4B-Instruct-2507-Q4_K_M.gguf",
                           "qwen2.5-1.5b-instruct-q4_k_m.gguf", "gemma-3-4b-it-Q4_K_M.gguf",
                           "gemma-3-4b-it-mmproj-f16.gguf"};
  const std::string dir = models.file("deeper/models");
  std::filesystem::create_directories(dir);
  for (const char* name : retired) {
    write_file_raw(dir + "/" + name, "x");
    write_file_raw(dir + "/" + name + ".part", "x");
  }
  // This file isn't on the retired list, so the clean-up has to leave it alone.
  write_file_raw(dir + "/a.gguf", "mine");
  localai_init_models_dir(dir);
  for (const char* name : retired) {
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + name)) << name;
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + name + ".part")) << name;
  }
  EXPECT_TRUE(std::filesystem::exists(dir + "/a.gguf"));
  EXPECT_GT(localai_free_disk_space(), 0u);

  localai_init_models_dir(models.file("new/folder"));  // made with its parents
  EXPECT_TRUE(std::filesystem::is_directory(models.file("new/folder")));
}

TEST_F(ModelDownloadTest, DeleteNeverWaitsForTheRunner) {
  ASSERT_TRUE(run("good").finished_ok);
  LocalAiRunner& r = localai_runner();

  // A request holds the loaded-model lock: false at once, nothing changed.
  std::atomic<bool> held{false}, done{false};
  // Plays a request in progress: it keeps model_lock until `done` is set. `held` tells the test
  // that the lock is really taken before the delete is tried.
  std::thread request([&] {
    std::lock_guard<std::mutex> lock(r.model_lock);
    held = true;
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  ASSERT_TRUE(wait_for([&] { return held.load(); }));
  bool deleted = true;
  // `done` is set only further down, so a delete that waited for the lock would not return within
  // this second.
  EXPECT_TRUE(finishes_within(1.0, [&] { deleted = localai_delete_model("good"); }));
  EXPECT_FALSE(deleted);
  done = true;
  request.join();
  EXPECT_TRUE(exists("a.gguf"));

  // The lock is free now, so the `working` flag alone has to be enough for a refusal.
  r.working = true;
  EXPECT_FALSE(localai_delete_model("good"));
  r.working = false;
  EXPECT_FALSE(localai_delete_model("unknown"));

  // The loaded model is unloaded first, then its files go (".part" too).
  int unloads = 0;
  {
    // The loaded model's fields are changed under the lock that guards them, and the unload hook
    // is replaced by a counter.
    std::lock_guard<std::mutex> lock(r.model_lock);
    r.loaded_id = "good";
    r.unload = [&] { ++unloads; };
  }
  write_file_raw(models.file("b.gguf.part"), "x");
  EXPECT_TRUE(localai_delete_model("good"));
  EXPECT_EQ(unloads, 1);
  EXPECT_EQ(r.loaded_id, "");
  EXPECT_FALSE(exists("a.gguf"));
  EXPECT_FALSE(exists("b.gguf"));
  EXPECT_FALSE(exists("b.gguf.part"));
  EXPECT_FALSE(localai_model_installed("good"));
}

TEST_F(ModelDownloadTest, DeleteRefusedWhileThatModelDownloads) {
  localai_download_start("stall");
  // Once bytes have arrived the server holds the rest back, so the download is sure to be running
  // during the deletes below.
  ASSERT_TRUE(wait_for([] { return localai_download_state().done > 0; }));
  EXPECT_FALSE(exists("stall.gguf"));  // only the ".part" while it transfers
  EXPECT_FALSE(localai_delete_model("stall"));
  EXPECT_TRUE(exists("stall.gguf.part"));
  // None of the files of "solo" exist in this folder, and the delete still returns true.
  EXPECT_TRUE(localai_delete_model("solo"));  // another model's files may go
}

TEST_F(ModelDownloadTest, StopAtExitDoesNotWaitForAStalledTransfer) {
  localai_download_start("stall");
  ASSERT_TRUE(wait_for([] { return localai_download_state().done > 0; }));
  // The transfer is blocked in a read that the server won't end, so a stop that joined the thread
  // would take longer than a second.
  EXPECT_TRUE(finishes_within(1.0, [] { localai_stop_download_at_exit(); }));
  EXPECT_TRUE(localai_runner().stop.load());
  EXPECT_TRUE(localai_download_state().running);  // the thread is still in its read

  world().release = true;  // its next piece ends it, as a stop
  ASSERT_TRUE(wait_idle());
  const ModelDownloadState s = localai_download_state();
  EXPECT_EQ(s.error, "");
  EXPECT_FALSE(s.finished_ok);
  EXPECT_TRUE(exists("stall.gguf.part"));
  EXPECT_FALSE(exists("stall.gguf"));
}

TEST(ModelFileDigest, ReadsInBlocks) {
  TempDir dir;
  // 2097157 bytes: twice 1048576 and five more, so the digest has to take in a short last read.
  // "block" has no remainder, and "empty" has nothing to read.
  const std::string big = bytes_of(2 * 1048576 + 5, 9);
  write_file_raw(dir.file("big"), big);
  write_file_raw(dir.file("block"), big.substr(0, 1048576));
  write_file_raw(dir.file("empty"), "");
  EXPECT_EQ(localai_file_sha256(dir.file("big")), sha256_hex(big));
  EXPECT_EQ(localai_file_sha256(dir.file("block")), sha256_hex(big.substr(0, 1048576)));
  EXPECT_EQ(localai_file_sha256(dir.file("empty")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // An empty string stands for failure. It can't be confused with an empty file, which has a
  // digest of 64 digits.
  EXPECT_EQ(localai_file_sha256(dir.file("missing")), "");
  EXPECT_EQ(localai_file_sha256(dir.path()), "");  // a folder can't be read
  // The flag is set before the call, so the digest of a readable file is given up as well.
  std::atomic<bool> cancel{true};
  EXPECT_EQ(localai_file_sha256(dir.file("big"), &cancel), "");
}

}  // namespace
