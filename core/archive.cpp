/*
 * Reads and writes zip archives held in memory and unpacks zlib and zstd data, with a caller's
 * byte limit on what is unpacked. One-shot calls open the archive, read and close it again; a
 * ZipReader keeps it open for several reads, so the bytes it was opened from must outlive it. The
 * limit tests compare a new piece with the room left instead of adding sizes up, which can't wrap
 * because the bytes already taken never exceed the limit.
 */
#include "core/archive.h"

#include "core/text.h"

#include <zip.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

namespace {

constexpr size_t kNameMax = 1023;
constexpr size_t kInflateWindow = 32768;
constexpr size_t kZstdBlock = 131072;

// An end-of-central-directory record and nothing else: a zip without entries.
constexpr char kEmptyZip[22] = {'P', 'K', 5, 6};

struct ZipCloser {
  void operator()(zip_t* za) const { zip_discard(za); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// Read-only view of the bytes; they must outlive the archive.
ZipPtr open_archive(std::string_view bytes) {
  if (bytes.empty()) return nullptr;
  zip_error_t err;
  zip_error_init(&err);
  zip_t* za = nullptr;
  if (zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err)) {
    za = zip_open_from_source(src, ZIP_RDONLY, &err);
    // A successful open takes over the source, so it is freed here only when the open failed.
    if (!za) zip_source_free(src);
  }
  zip_error_fini(&err);
  return ZipPtr(za);
}

// Streams one entry, failing as soon as it passes the limit, whatever its
// header claims. libzip checks the CRC at the end of the data.
bool read_index(zip_t* za, zip_uint64_t index, std::string& out, size_t limit) {
  zip_file_t* f = zip_fopen_index(za, index, 0);
  if (!f) return false;
  std::string data;
  std::unique_ptr<char[]> chunk(new char[65536]);
  bool ok = true;
  for (;;) {
    zip_int64_t n = zip_fread(f, chunk.get(), 65536);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    // With a limit of 100000, a first piece of 65536 leaves room for 34464; a longer second piece
    // fails the whole read, and `out` keeps its old content.
    if (static_cast<size_t>(n) > limit - data.size()) {
      ok = false;
      break;
    }
    data.append(chunk.get(), static_cast<size_t>(n));
  }
  if (zip_fclose(f) != 0) ok = false;
  if (ok) out = std::move(data);
  return ok;
}

// Takes the whole content of a finished buffer source.
bool source_bytes(zip_source_t* src, std::string& out) {
  if (zip_source_open(src) < 0) return false;
  std::string data;
  char chunk[65536];
  bool ok = true;
  for (;;) {
    zip_int64_t n = zip_source_read(src, chunk, sizeof chunk);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    data.append(chunk, static_cast<size_t>(n));
  }
  zip_source_close(src);
  if (ok) out = std::move(data);
  return ok;
}

}  // namespace

std::vector<std::string> zip_list_names(std::string_view zip) {
  std::vector<std::string> names;
  ZipPtr za = open_archive(zip);
  if (!za) return names;
  zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), 0);
    // An entry whose name can't be read still gets an empty string, so positions in the list match
    // the entry indexes.
    std::string_view view = name ? std::string_view(name) : std::string_view();
    names.emplace_back(view.substr(0, kNameMax));
  }
  return names;
}

namespace {

// Scans in archive order and takes the first entry whose name matches ignoring case; if reading
// that one fails, no later match is tried.
bool read_named(zip_t* za, std::string_view name, std::string& out, size_t limit) {
  zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* entry = zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
    if (entry && text_equal_nocase(entry, name)) return read_index(za, static_cast<zip_uint64_t>(i), out, limit);
  }
  return false;
}

}  // namespace

bool zip_read_entry(std::string_view zip, std::string_view name, std::string& out, size_t limit) {
  ZipPtr za = open_archive(zip);
  return za && read_named(za.get(), name, out, limit);
}

struct ZipReader {
  ZipPtr za;
};

std::shared_ptr<ZipReader> zip_reader_open(std::string_view zip) {
  ZipPtr za = open_archive(zip);
  if (!za) return nullptr;
  auto reader = std::make_shared<ZipReader>();
  reader->za = std::move(za);
  return reader;
}

bool zip_reader_read(ZipReader& reader, std::string_view name, std::string& out, size_t limit) {
  return read_named(reader.za.get(), name, out, limit);
}

// Feeds an entry to the sink piece by piece, without holding it whole. Bytes already handed over
// can't be taken back, so the caller has to look at the result: damage can show up after the last
// piece.
ZipStream zip_reader_stream(ZipReader& reader, std::string_view name, size_t limit,
                            const std::function<bool(std::string_view)>& sink, bool exact_name) {
  zip_t* za = reader.za.get();
  const zip_int64_t count = zip_get_num_entries(za, 0);
  zip_int64_t index = -1;
  for (zip_int64_t i = 0; i < count && index < 0; ++i) {
    const char* entry = zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
    if (entry && (exact_name ? name == entry : text_equal_nocase(entry, name))) index = i;
  }
  if (index < 0) return ZipStream::missing;
  zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0);
  if (!f) return ZipStream::damaged;
  std::unique_ptr<char[]> chunk(new char[65536]);
  size_t given = 0;
  ZipStream end = ZipStream::done;
  for (;;) {
    const zip_int64_t n = zip_fread(f, chunk.get(), 65536);
    if (n < 0) {
      end = ZipStream::damaged;
      break;
    }
    if (n == 0) break;
    // Hands over the part that still fits. With a limit of 100000 and an entry of 131072 bytes
    // read in two equal pieces, the second gives 34464 bytes and the result is cut; an entry of
    // exactly 100000 bytes ends as done.
    const size_t piece = std::min(static_cast<size_t>(n), limit - given);
    if (piece > 0 && !sink(std::string_view(chunk.get(), piece))) {
      end = ZipStream::stopped;
      break;
    }
    given += piece;
    if (piece < static_cast<size_t>(n)) {
      end = ZipStream::cut;
      break;
    }
  }
  // The checksum is only known once the whole entry was read.
  if (zip_fclose(f) != 0 && end == ZipStream::done) end = ZipStream::damaged;
  return end;
}

bool zip_read_all(std::string_view zip, std::vector<ZipEntry>& out, size_t entry_limit,
                  size_t total_limit) {
  out.clear();
  ZipPtr za = open_archive(zip);
  if (!za) return false;
  std::vector<ZipEntry> entries;
  size_t total = 0;
  zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), 0);
    if (!name) return false;
    std::string_view view(name);
    if (!view.empty() && view.back() == '/') continue;
    std::string data;
    // The smaller of the two limits holds: with 100 allowed per entry and 250 in total, a third
    // entry after 200 bytes may have 50.
    size_t limit = std::min(entry_limit, total_limit - total);
    if (!read_index(za.get(), static_cast<zip_uint64_t>(i), data, limit)) return false;
    total += data.size();
    entries.emplace_back(std::string(view), std::move(data));
  }
  out = std::move(entries);
  return true;
}

// Builds the archive in a growable memory source and returns its bytes, or an empty string when
// libzip fails as a whole. An entry that can't be added is left out and the rest is still written.
std::string zip_write(const std::vector<ZipEntry>& entries, bool compress) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_error_fini(&err);
  if (!src) return {};
  zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, nullptr);
  if (!za) {
    zip_source_free(src);
    return {};
  }
  zip_source_keep(src);  // still needed after zip_close, to read the result
  zip_int32_t method = compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
  zip_uint32_t level = compress ? 6 : 0;
  for (const ZipEntry& e : entries) {
    if (e.first.empty() || e.first.find('\0') != std::string::npos) continue;
    // The bytes are read at zip_close, while the list is still alive.
    zip_source_t* data = zip_source_buffer(za, e.second.data(), e.second.size(), 0);
    if (!data) continue;
    zip_int64_t index = zip_file_add(za, e.first.c_str(), data, ZIP_FL_ENC_GUESS);
    if (index < 0) {
      zip_source_free(data);
      continue;
    }
    if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), method, level) != 0)
      zip_delete(za, static_cast<zip_uint64_t>(index));
  }
  // libzip writes nothing at all for an archive without entries.
  if (zip_get_num_entries(za, 0) <= 0) {
    // zip_discard gives up the archive's hold on the source; the free after it gives up the one
    // zip_source_keep added.
    zip_discard(za);
    zip_source_free(src);
    return std::string(kEmptyZip, sizeof kEmptyZip);
  }
  if (zip_close(za) != 0) {
    zip_discard(za);
    zip_source_free(src);
    return {};
  }
  std::string result;
  if (!source_bytes(src, result)) result.clear();
  zip_source_free(src);
  return result;
}

// Accepts relative names only: no leading slash or backslash, no zero byte, no colon (as in a
// Windows drive letter) and no ".." part under either separator. It looks at the text alone.
bool zip_entry_name_is_safe(std::string_view name) {
  if (name.empty()) return false;
  if (name.front() == '/' || name.front() == '\\') return false;
  if (name.find('\0') != std::string_view::npos) return false;
  if (name.find(':') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    // Only a whole part counts, so "a/../b" is refused and "a..b" passes.
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool zlib_inflate(std::string_view in, std::string& out, size_t limit) {
  out.clear();
  if (in.empty()) return false;
  size_t skip = 0;
  if (in.size() >= 2) {
    unsigned b0 = static_cast<unsigned char>(in[0]);
    unsigned b1 = static_cast<unsigned char>(in[1]);
    // A zlib header has 8 in the low four bits of its first byte, and its two bytes divide by 31:
    // 0x78 0x9C is 30876, or 996 times 31. It is skipped because the negative window bits below
    // make zlib expect bare deflate data; input without the header is taken as it is.
    if ((b0 & 0x0F) == 8 && (b0 * 256 + b1) % 31 == 0) skip = 2;
  }
  z_stream zs{};
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return false;
  const char* next = in.data() + skip;
  size_t left = in.size() - skip;
  std::unique_ptr<unsigned char[]> window(new unsigned char[kInflateWindow]);
  bool ended = false;
  bool over = false;
  for (;;) {
    if (zs.avail_in == 0 && left > 0) {
      // avail_in is a uInt, so input longer than UINT_MAX goes in by pieces.
      uInt n = static_cast<uInt>(std::min<size_t>(left, UINT_MAX));
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next));
      zs.avail_in = n;
      next += n;
      left -= n;
    }
    uInt in_before = zs.avail_in;
    zs.next_out = window.get();
    zs.avail_out = static_cast<uInt>(kInflateWindow);
    int rc = inflate(&zs, Z_NO_FLUSH);
    size_t produced = kInflateWindow - zs.avail_out;
    if (produced > limit - out.size()) {
      over = true;
      break;
    }
    out.append(reinterpret_cast<const char*>(window.get()), produced);
    if (rc == Z_STREAM_END) {
      ended = true;
      break;
    }
    if (rc != Z_OK) break;                               // damaged, or no progress possible
    if (produced == 0 && zs.avail_in == in_before) break;  // no progress
    // A full window may mean more output is waiting, so only a part-filled one shows that the data
    // ended too early.
    if (zs.avail_in == 0 && left == 0 && zs.avail_out != 0) break;  // wants more input
  }
  inflateEnd(&zs);
  if (over) {
    out.clear();
    out.shrink_to_fit();
    return false;
  }
  // Data that breaks off or turns bad still counts as success if some bytes came out; a stream
  // that ended properly may be empty.
  return ended || !out.empty();
}

bool zstd_is_frame(std::string_view data) {
  return data.size() >= 4 && static_cast<unsigned char>(data[0]) == 0x28 &&
         static_cast<unsigned char>(data[1]) == 0xB5 && static_cast<unsigned char>(data[2]) == 0x2F &&
         static_cast<unsigned char>(data[3]) == 0xFD;
}

bool zstd_decompress(std::string_view in, std::string& out, size_t limit) {
  out.clear();
  if (in.empty()) return false;
  std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> dctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!dctx) return false;
  // The decoder's window is bounded too, so a frame that claims a huge size
  // is refused instead of being given the memory: twice the limit, at least
  // 8 MiB (the window of ordinary streamed frames), at most the default 128 MiB.
  int window_log = 23;
  while (window_log < 27 && (size_t{1} << (window_log - 1)) < limit) ++window_log;
  // With a limit of 10 MiB the loop stops at 25, a 32 MiB window: the first power of two that
  // holds twice the limit.
  ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, window_log);

  std::unique_ptr<char[]> block(new char[kZstdBlock]);
  ZSTD_inBuffer src{in.data(), in.size(), 0};
  size_t pending = 1;  // 0 once a frame is complete and flushed
  bool ok = true;
  // One decoder call. False means an error, too much output or no progress; only too much output
  // clears `ok` here, the input loop clears it for the others. `full` says the block was filled,
  // so more may be held back.
  auto step = [&](bool& full) {
    ZSTD_outBuffer dst{block.get(), kZstdBlock, 0};
    size_t in_before = src.pos;
    size_t rc = ZSTD_decompressStream(dctx.get(), &dst, &src);
    if (ZSTD_isError(rc)) return false;
    if (dst.pos > limit - out.size()) {
      ok = false;
      return false;
    }
    out.append(block.get(), dst.pos);
    full = dst.pos == dst.size;
    bool progress = src.pos != in_before || dst.pos != 0;
    // A call with nothing left to do reports the next frame's header size.
    if (progress || rc == 0) pending = rc;
    return progress;
  };
  bool full = false;
  while (src.pos < src.size) {
    if (!step(full)) {
      ok = false;
      break;
    }
    // Frames may follow one another; a session-only reset readies the decoder for the next and
    // keeps the window bound.
    if (pending == 0 && src.pos < src.size) ZSTD_DCtx_reset(dctx.get(), ZSTD_reset_session_only);
  }
  // Flush what the decoder still holds once the input is used.
  for (int i = 0; ok && full && i < 1000000; ++i) {
    if (!step(full)) break;
  }
  // `pending` above 0 means the last frame was cut short. A complete frame that holds nothing
  // fails too.
  if (!ok || pending != 0 || out.empty()) {
    out.clear();
    out.shrink_to_fit();
    return false;
  }
  return true;
}
