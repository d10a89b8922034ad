/*
 * Fetches model files over HTTP into the models folder on one background thread, and tells what is
 * installed, how a download is going and how much disk is free. localai_init_models_dir has to run
 * first, since paths are built from the folder it stores. A start hands a copy of the catalogue
 * entry to the thread, which takes the model and then the projector through a ".part" file that
 * gets its final name only once size and SHA-256 match. Folder, progress and thread handle share
 * one lock; the cancel flag is atomic, so a transfer or a hash can poll it without waiting.
 */
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

#include "ai/local/local_ai.h"
#include "ai/local/runner_state.h"
#include "core/files.h"
#include "net/http.h"

namespace {

constexpr size_t kDigestBlock = 1048576;

// Names of models no longer offered, removed at start-up with their ".part".
constexpr const char* kRetiredFiles[] = {
    "qwen2.5-3b-instruct-q4_k_m.gguf", "Qwen3-4B-Instruct-2507-Q4_K_M.gguf", "qwen2.5-1.5b-instruct-q4_k_m.gguf",
    "gemma-3-4b-it-Q4_K_M.gguf",       "gemma-3-4b-it-mmproj-f16.gguf",
};

// The one download. Never freed: a thread detached at exit still uses it
// while the program's statics are destroyed.
struct ModelDownload {
  std::mutex lock;  // localai_download_lock
  std::string models_dir;
  ModelDownloadState state;
  // Stays joinable after its work ends, until the next start joins it or the exit detaches it.
  std::thread thread;
  std::atomic<bool> cancel{false};
};

ModelDownload& dl() {
  static ModelDownload* const d = new ModelDownload;
  return *d;
}

// Size of whatever is at the path; false when nothing can be told.
bool path_size(const std::string& path, uint64_t& size) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool file_has_size(const std::string& path, uint64_t want) {
  uint64_t size = 0;
  return path_size(path, size) && size == want;
}

void remove_path(const std::string& path) { ::unlink(path.c_str()); }

// With the download lock held.
bool localai_file_present(const ModelFile& f) {
  // An empty name means the entry has no such file, which counts as present, so a model without a
  // projector can be installed. Size is enough here because download_file renames only after the
  // digest matched.
  return f.file.empty() || file_has_size(localai_model_file_path(f), f.size);
}

// Lowercase only: the digest is compared as text with localai_file_sha256's lowercase output, so
// an uppercase one could never match.
bool is_digest(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Every file the entry has comes with an address and a well-formed digest.
bool entry_downloadable(const ModelEntry& e) {
  for (const ModelFile* f : {&e.model, &e.projector})
    if (!f->file.empty() && (f->url.empty() || !is_digest(f->sha256))) return false;
  return true;
}

// Takes the download lock itself, so calling it with that lock held would deadlock.
void set_status(const char* status) {
  std::lock_guard<std::mutex> lock(dl().lock);
  dl().state.status = status;
}

// One file into place: already there, or fetched, sized, checked and renamed.
// False on a stop (`stopped` set) or an error (`error` set).
bool download_file(const ModelFile& f, const std::string& dir, uint64_t& done_before, std::string& error,
                   bool& stopped) {
  ModelDownload& d = dl();
  const std::string final_path = file_join(dir, f.file);
  if (file_has_size(final_path, f.size)) {
    done_before += f.size;
    return true;
  }
  const std::string part = final_path + ".part";
  uint64_t part_size = 0;
  // A partial file longer than the wanted one can't be its beginning, so it goes; a shorter or
  // equal one is left for http_download to go on from.
  if (path_size(part, part_size) && part_size > f.size) remove_path(part);

  const uint64_t before = done_before, size = f.size;
  const DownloadResult r = http_download(f.url, part, [&d, before, size](uint64_t existing, uint64_t) {
    {
      std::lock_guard<std::mutex> lock(d.lock);
      // Progress runs over both files: with a 3000-byte model done and 500 bytes of the projector
      // here, it shows 3500. The cap keeps an oversized transfer from pushing it past the total.
      d.state.done = std::min(existing, size) + before;
    }
    return !d.cancel.load();
  });
  if (r.cancelled) {
    stopped = true;
    return false;
  }
  if (!r.ok) {
    error = r.error;
    return false;
  }
  if (!file_has_size(part, f.size)) {
    error = kModelWrongSize;
    remove_path(part);
    return false;
  }
  set_status("Checking");
  const std::string digest = localai_file_sha256(part, &d.cancel);
  // Looked at before the digest: a cancelled hash also comes back empty, and would otherwise be
  // taken for damage and cost the user the whole ".part".
  if (d.cancel.load()) {
    stopped = true;
    return false;
  }
  if (digest.empty() || digest != f.sha256) {
    error = kModelDamaged;
    remove_path(part);
    return false;
  }
  // Both names are in the same folder, so the rename swaps the checked file in at one stroke. If
  // it fails, the ".part" is kept.
  if (std::rename(part.c_str(), final_path.c_str()) != 0) {
    error = kModelNotSaved + dir + ".";
    return false;
  }
  done_before += f.size;
  set_status("Downloading");
  return true;
}

void localai_download_thread(ModelEntry entry, std::string dir) {
  uint64_t done_before = 0;
  std::string error;
  bool stopped = false;
  for (const ModelFile* f : {&entry.model, &entry.projector}) {
    if (f->file.empty()) continue;
    if (!download_file(*f, dir, done_before, error, stopped)) break;
  }
  ModelDownload& d = dl();
  std::lock_guard<std::mutex> lock(d.lock);
  // localai_download_start joins this thread while holding the lock once it sees `running` false,
  // so nothing after this block may take that lock.
  d.state.running = false;
  d.state.error = stopped ? std::string() : error;
  d.state.finished_ok = !stopped && error.empty();
  if (d.state.finished_ok) d.state.done = d.state.total;
}

}  // namespace

std::mutex& localai_download_lock() { return dl().lock; }

// Reads the folder without locking, because callers such as localai_delete_model already hold the
// download lock; any other caller must take it first.
std::string localai_model_file_path(const ModelFile& file) { return file_join(dl().models_dir, file.file); }

// Returns 64 lowercase hex digits, or an empty string on a read error, a failed digest or a
// cancel; the caller tells a cancel apart by its own flag.
std::string localai_file_sha256(const std::string& path, const std::atomic<bool>* cancel) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  std::unique_ptr<unsigned char[]> buf(new unsigned char[kDigestBlock]);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
  while (ok) {
    // A whole block, unless the file ends first.
    size_t got = 0;
    while (got < kDigestBlock) {
      const ssize_t n = ::read(fd, buf.get() + got, kDigestBlock - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (!ok) break;
    if (got > 0 && EVP_DigestUpdate(ctx, buf.get(), got) != 1) ok = false;
    if (cancel && cancel->load()) ok = false;
    // A short block means the end of the file. 2.5 MiB takes blocks of 1, 1 and 0.5 MiB; exactly 2
    // MiB takes a third, empty one.
    if (got < kDigestBlock) break;
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  ok = ok && EVP_DigestFinal_ex(ctx, md, &len) == 1 && len == 32;
  EVP_MD_CTX_free(ctx);
  ::close(fd);
  if (!ok) return std::string();
  static const char kHex[] = "0123456789abcdef";
  std::string out(64, '0');
  for (unsigned i = 0; i < 32; ++i) {
    // High four bits first: the byte 0x3f becomes "3" and then "f".
    out[2 * i] = kHex[md[i] >> 4];
    out[2 * i + 1] = kHex[md[i] & 15];
  }
  return out;
}

void localai_init_models_dir(const std::string& path) {
  ModelDownload& d = dl();
  std::lock_guard<std::mutex> lock(d.lock);
  d.models_dir = path;
  file_make_dir(path);
  for (const char* name : kRetiredFiles) {
    const std::string p = file_join(path, name);
    remove_path(p);
    remove_path(p + ".part");
  }
}

bool localai_model_installed(std::string_view id) {
  const std::optional<ModelEntry> e = localai_find_model(id);
  if (!e) return false;
  std::lock_guard<std::mutex> lock(dl().lock);
  return !dl().models_dir.empty() && localai_file_present(e->model) && localai_file_present(e->projector);
}

uint64_t localai_free_disk_space() {
  std::lock_guard<std::mutex> lock(dl().lock);
  const std::string& dir = dl().models_dir;
  struct statvfs st{};
  // A failed query gives 0, the same as a full disk.
  if (::statvfs(dir.empty() ? "." : dir.c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

void localai_download_start(std::string_view id) {
  const std::optional<ModelEntry> e = localai_find_model(id);
  if (!e) return;
  ModelDownload& d = dl();
  std::lock_guard<std::mutex> lock(d.lock);
  if (d.state.running) return;
  if (d.thread.joinable()) d.thread.join();  // it has set `running` false: it is at its end
  d.state = ModelDownloadState{};
  d.state.model_id = e->id;
  d.state.total = localai_model_download_size(*e);
  if (!entry_downloadable(*e)) {
    // Nothing is fetched or trusted without an address and a digest to check it.
    d.state.error = kModelNoAddress;
    return;
  }
  d.state.running = true;
  d.state.status = "Downloading";
  // Clears what an earlier cancel left behind; the new thread would otherwise stop at its first
  // progress call.
  d.cancel.store(false);
  try {
    d.thread = std::thread(localai_download_thread, *e, d.models_dir);
  } catch (const std::system_error&) {
    d.state.running = false;
    d.state.error = kModelNoThread;
  }
}

// Gives the flag's former value, so true means a cancel had already been asked for since the last
// start.
bool localai_download_cancel() { return dl().cancel.exchange(true); }

ModelDownloadState localai_download_state() {
  std::lock_guard<std::mutex> lock(dl().lock);
  return dl().state;
}

bool localai_download_running() {
  std::lock_guard<std::mutex> lock(dl().lock);
  return dl().state.running;
}

void localai_stop_download_at_exit() {
  localai_runner().stop.store(true);
  ModelDownload& d = dl();
  d.cancel.store(true);
  std::thread t;
  {
    std::lock_guard<std::mutex> lock(d.lock);
    t = std::move(d.thread);
  }
  // Not waited for: a stalled transfer would hold the exit. It ends at its
  // next piece; the ".part" stays for the next start.
  if (t.joinable()) t.detach();
}

bool localai_delete_model(std::string_view id) {
  const std::optional<ModelEntry> e = localai_find_model(id);
  if (!e || localai_busy()) return false;
  LocalAiRunner& r = localai_runner();
  {
    // A request holds the lock for its whole length: never waited for here.
    std::unique_lock<std::mutex> model(r.model_lock, std::try_to_lock);
    if (!model.owns_lock()) return false;
    // Unloaded before the files go: an unlinked file that is still mapped or open keeps its disk
    // space.
    if (r.loaded_id == e->id) {
      if (r.unload) r.unload();
      r.unload = nullptr;
      r.loaded_id.clear();
    }
  }
  ModelDownload& d = dl();
  // The model lock is released by now. A request takes this lock while holding the model lock, so
  // taking the two in the opposite order could deadlock.
  std::lock_guard<std::mutex> lock(d.lock);
  if (d.state.running && d.state.model_id == e->id) return false;
  for (const ModelFile* f : {&e->model, &e->projector}) {
    if (f->file.empty()) continue;
    const std::string p = localai_model_file_path(*f);
    remove_path(p);
    remove_path(p + ".part");
  }
  return true;
}
