/*
 * The tests pack data in memory and feed it to the zip, deflate and zstd readers, first intact and
 * then cut, altered or larger than a limit. Zip archives come from zip_write, while the other
 * streams are made with zlib and zstd directly, so those decoders are checked against an
 * independent encoder. Outputs are often filled beforehand to show what a failure does to them: a
 * failed read of one zip entry leaves the output as it was, whereas zip_read_all, zlib_inflate and
 * zstd_decompress empty theirs.
 */
#include "core/archive.h"

#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr size_t kMiB = 1048576;

std::string zlib_compress(const std::string& data) {
  // Holds the room available on the way in and the bytes written on the way out, which is why the
  // string is cut to it afterwards.
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), data.size(), 6);
  out.resize(size);
  return out;
}

std::string raw_deflate(const std::string& data) {
  z_stream zs{};
  // Negative window bits make zlib write bare deflate data, without the two-byte header and the
  // checksum at the end.
  deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  // One call is enough, because the buffer has the size deflateBound gives for finishing in a
  // single step.
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::string zstd_compress(const std::string& data) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
  // An error code is a huge size_t, so it is turned into an empty string instead of being used as
  // a length.
  out.resize(ZSTD_isError(n) ? 0 : n);
  return out;
}

// Varied text that still compresses well.
std::string sample_text(size_t size) {
  // The number in each line jumps about (0, 919, 838, ...), while the words around it repeat. The
  // last line is cut so that the size is exact.
  std::string s;
  for (int i = 0; s.size() < size; ++i) s += "line " + std::to_string(i * 7919 % 1000) + " of the notes\n";
  s.resize(size);
  return s;
}

// Bytes that do not compress.
std::string noise(size_t size) {
  std::string s(size, '\0');
  // A xorshift generator with a fixed start gives the same bytes on every run. The start must not
  // be 0, since shifts and XORs of 0 stay 0.
  uint32_t x = 2463534242u;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

// Covers a folder entry, an empty file and binary data. The length of 11 is spelled out because
// the text begins with a NUL and would otherwise end there. Several tests use index 2 as the long
// text, so its place matters.
const std::vector<ZipEntry> kEntries = {
    {"mimetype", "application/epub+zip"},
    {"Word/", ""},
    {"Word/Document.xml", sample_text(20000)},
    {"media/0", std::string("\0\x01\xff binary\0", 11)},
    {"empty.txt", ""},
};

}  // namespace

// ---------------------------------------------------------------- zip

TEST(Zip, WriteThenListAndReadBothMethods) {
  for (bool compress : {true, false}) {
    SCOPED_TRACE(compress ? "deflate" : "stored");
    std::string zip = zip_write(kEntries, compress);
    ASSERT_FALSE(zip.empty());
    std::vector<std::string> expected;
    for (const auto& e : kEntries) expected.push_back(e.first);
    EXPECT_EQ(zip_list_names(zip), expected);
    for (const auto& e : kEntries) {
      // Old content shows that a read replaces the string, which matters most for the empty
      // entries.
      std::string out = "old";
      ASSERT_TRUE(zip_read_entry(zip, e.first, out)) << e.first;
      EXPECT_EQ(out, e.second) << e.first;
    }
    // Stored entries sit in the archive as they are; deflated text shrinks.
    const std::string& text = kEntries[2].second;
    // Finding the plain text in the archive is what tells the two methods apart, as both read back
    // the same.
    EXPECT_EQ(zip.find(text) != std::string::npos, !compress);
    if (compress) {
      EXPECT_LT(zip.size(), text.size() / 2);
    }
  }
}

// Letter case is ignored, but the full path must match: neither a missing ending, a missing folder
// nor a shortened start is accepted. A miss leaves the output untouched.
TEST(Zip, NamesMatchWholeWithoutRegardToCase) {
  std::string zip = zip_write(kEntries, true);
  std::string out;
  ASSERT_TRUE(zip_read_entry(zip, "word/document.xml", out));
  EXPECT_EQ(out, kEntries[2].second);
  EXPECT_TRUE(zip_read_entry(zip, "MIMETYPE", out));
  EXPECT_EQ(out, "application/epub+zip");

  out = "kept";
  for (const char* missing : {"word/document", "Document.xml", "ord/Document.xml", ""})
    EXPECT_FALSE(zip_read_entry(zip, missing, out)) << missing;
  EXPECT_EQ(out, "kept");
}

TEST(Zip, EmptyListGivesValidEmptyArchive) {
  std::string zip = zip_write({}, true);
  // 22 bytes is the size of the zip end record alone, with no entries and no comment.
  ASSERT_EQ(zip.size(), 22u);
  EXPECT_TRUE(zip_list_names(zip).empty());
  // Starts with an entry in it, so the check below proves that a successful read of nothing still
  // clears the list.
  std::vector<ZipEntry> all = {{"x", "y"}};
  EXPECT_TRUE(zip_read_all(zip, all));  // opens, unlike garbage
  EXPECT_TRUE(all.empty());
  EXPECT_FALSE(zip_read_all("garbage", all));
}

TEST(Zip, EntriesThatCannotBeAddedAreSkipped) {
  // A nameless entry and a second "a.txt" are left out without failing the whole archive, and the
  // first "a.txt" keeps its content.
  std::string zip = zip_write({{"a.txt", "1"}, {"", "no name"}, {"a.txt", "again"}, {"b.txt", "2"}}, false);
  EXPECT_EQ(zip_list_names(zip), (std::vector<std::string>{"a.txt", "b.txt"}));
  std::string out;
  ASSERT_TRUE(zip_read_entry(zip, "a.txt", out));
  EXPECT_EQ(out, "1");
}

TEST(Zip, LongNamesAreListedCutTo1023Bytes) {
  // The cut affects only the listing. The archive holds the full name of 1500 bytes, and reading
  // by that name still works.
  std::string name(1500, 'n');
  std::string zip = zip_write({{name, "x"}}, false);
  std::vector<std::string> names = zip_list_names(zip);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], name.substr(0, 1023));
  std::string out;
  EXPECT_TRUE(zip_read_entry(zip, name, out));
}

TEST(Zip, DamagedArchivesFailCleanly) {
  std::string stored = zip_write(kEntries, false);
  std::string deflated = zip_write(kEntries, true);
  const std::string& text = kEntries[2].second;

  std::string flipped = stored;  // stored bytes changed: the CRC no longer matches
  // Changes one byte inside the stored text. The structure of the archive stays whole, so only the
  // checksum can reveal it.
  flipped[stored.find(text) + 100] ^= 0x55;
  std::string broken = deflated;  // deflate data scrambled
  // The first match is the name in the entry's own header, ahead of the directory at the end. The
  // name has 17 bytes, so 40 on lands 23 bytes past it, in the compressed data.
  size_t mid = deflated.find("Word/Document.xml") + 40;
  for (size_t i = 0; i < 64; ++i) broken[mid + i] = static_cast<char>(0xA5 ^ i);

  struct Case {
    const char* what;
    std::string zip;
    bool lists;
  };
  // Listing needs only the directory at the end of the archive, so it works in the last two cases
  // although the entry itself is damaged. Taking off 30 bytes removes the 22-byte end record and 8
  // bytes of the directory before it.
  const Case cases[] = {
      {"empty", "", false},
      {"not a zip", "PK\x03\x04 this is not really a zip", false},
      {"cut in half", deflated.substr(0, deflated.size() / 2), false},
      {"directory cut off", deflated.substr(0, deflated.size() - 30), false},
      {"stored bytes changed", flipped, true},
      {"deflate data scrambled", broken, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(zip_list_names(c.zip).size(), c.lists ? kEntries.size() : 0u);
    std::string out = "kept";
    EXPECT_FALSE(zip_read_entry(c.zip, "Word/Document.xml", out));
    EXPECT_EQ(out, "kept");
    std::vector<ZipEntry> all;
    // One bad entry fails the whole read, and the good entries aren't handed out either.
    EXPECT_FALSE(zip_read_all(c.zip, all));
    EXPECT_TRUE(all.empty());
  }
}

TEST(Zip, SizeLimitsStopZipBombs) {
  // 8 MiB of zeros deflate to a few KiB.
  std::string bomb = zip_write({{"zeros", std::string(8 * kMiB, '\0')}}, true);
  // Makes sure the archive really is small, so the size of the input alone would give no warning.
  ASSERT_LT(bomb.size(), 64 * 1024u);
  std::string out = "kept";
  EXPECT_FALSE(zip_read_entry(bomb, "zeros", out, kMiB));
  EXPECT_EQ(out, "kept");
  EXPECT_TRUE(zip_read_entry(bomb, "zeros", out, 8 * kMiB));  // exactly at the limit
  EXPECT_EQ(out.size(), 8 * kMiB);

  // The central directory claims the entry is 100 bytes: reading still stops
  // at the limit instead of trusting it.
  std::string lying = bomb;
  size_t central = lying.rfind("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  // The uncompressed size sits 24 bytes into a directory record, low byte first, so 64 00 00 00
  // reads as 100.
  lying.replace(central + 24, 4, std::string("\x64\0\0\0", 4));
  EXPECT_FALSE(zip_read_entry(lying, "zeros", out, kMiB));

  std::string three = zip_write({{"a", std::string(kMiB, 'a')}, {"dir/", ""}, {"b", std::string(kMiB, 'b')},
                                 {"c", std::string(kMiB, 'c')}},
                                true);
  std::vector<ZipEntry> all;
  // Each entry fits its own limit, but the total of 3 MiB passes 2.5 MiB at the third one. The
  // next call turns it round: the total is fine and the first entry alone is over half a MiB.
  EXPECT_FALSE(zip_read_all(three, all, kZipEntryLimit, 2 * kMiB + kMiB / 2));
  EXPECT_TRUE(all.empty());
  EXPECT_FALSE(zip_read_all(three, all, kMiB / 2, kZipTotalLimit));
  // Both limits are met exactly, which is allowed.
  ASSERT_TRUE(zip_read_all(three, all, kMiB, 3 * kMiB));
  ASSERT_EQ(all.size(), 3u);  // the folder entry is left out
  EXPECT_EQ(all[2].first, "c");
  EXPECT_EQ(all[2].second, std::string(kMiB, 'c'));
}

TEST(Zip, StreamGivesTheEntryInPiecesUpToTheLimit) {
  const std::string text = sample_text(300000);
  const std::string deflated = zip_write({{"a.xml", text}, {"b", "bee"}}, true);
  std::string flipped = zip_write({{"a.xml", text}}, false);
  flipped[flipped.find(text) + 100] ^= 0x55;
  // The zip member is a reference, so both archives have to outlive the table.
  const struct {
    const char* what;
    const std::string& zip;
    const char* name;
    size_t limit;
    size_t stop_after;  // the sink says stop once it holds this many bytes
    ZipStream end;
    size_t given;
  } cases[] = {
      {"whole", deflated, "A.XML", kZipEntryLimit, SIZE_MAX, ZipStream::done, text.size()},
      {"exactly at the limit", deflated, "a.xml", text.size(), SIZE_MAX, ZipStream::done, text.size()},
      {"over the limit", deflated, "a.xml", 100001, SIZE_MAX, ZipStream::cut, 100001},
      {"stopped", deflated, "a.xml", kZipEntryLimit, 0, ZipStream::stopped, 0},
      {"missing", deflated, "c", kZipEntryLimit, SIZE_MAX, ZipStream::missing, 0},
      {"bad checksum", flipped, "a.xml", kZipEntryLimit, SIZE_MAX, ZipStream::damaged, text.size()},
  };
  // At the limit the sink has received exactly that many bytes, 100001 of 300000, and the result
  // is "cut". A bad checksum is known only once the entry has been read to its end, so the sink
  // has the full length by then and the caller must be ready to throw it away.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto reader = zip_reader_open(c.zip);
    ASSERT_TRUE(reader);
    std::string got;
    size_t pieces = 0;
    const ZipStream end = zip_reader_stream(*reader, c.name, c.limit, [&](std::string_view piece) {
      // A stop_after of 0 refuses the very first piece, and SIZE_MAX never refuses.
      if (got.size() >= c.stop_after) return false;
      got.append(piece);
      ++pieces;
      return true;
    });
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(got.size(), c.given);
    // The damaged entry has the right length but one changed byte, so only its size is compared.
    if (c.end != ZipStream::damaged) {
      EXPECT_EQ(got, text.substr(0, c.given));
    }
    if (c.given == text.size()) {
      // More than one piece shows that a long entry isn't gathered in memory and passed on whole.
      EXPECT_GT(pieces, 1u);
    }
  }
  // The reader stays usable for other entries.
  auto reader = zip_reader_open(deflated);
  std::string b;
  // Ends in the middle of the entry on purpose. The full read after it must start again from the
  // first byte and replace "be", not add to it.
  EXPECT_EQ(zip_reader_stream(*reader, "b", 2, [&](std::string_view p) { b.append(p); return true; }), ZipStream::cut);
  EXPECT_EQ(b, "be");
  EXPECT_TRUE(zip_reader_read(*reader, "b", b));
  EXPECT_EQ(b, "bee");
}

TEST(Zip, EntryNameSafety) {
  // A ".." counts only as a whole path part, so "a..b" is accepted, while "a/.." is refused even
  // though it climbs no higher than the start. Backslashes split parts like slashes do. A leading
  // separator or a colon anywhere is refused, which covers drives and named streams.
  const std::pair<const char*, bool> cases[] = {
      {"word/document.xml", true},
      {"OEBPS/images/cover.jpg", true},
      {"media/", true},
      {"a..b/c...txt", true},
      {"./file", true},
      {"", false},
      {"..", false},
      {"../evil", false},
      {"a/../../evil", false},
      {"a\\..\\evil", false},
      {"a/..", false},
      {"/etc/passwd", false},
      {"\\\\server\\share", false},
      {"C:", false},
      {"C:evil", false},
      {"c:\\windows\\evil.dll", false},
      {"file.txt:stream", false},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(zip_entry_name_is_safe(name), safe) << name;
  // Needs a string with a given length, because the names in the table above end at their first
  // NUL.
  EXPECT_FALSE(zip_entry_name_is_safe(std::string("a\0b", 3)));
}

// ---------------------------------------------------------------- deflate

TEST(Inflate, ZlibAndRawDeflateGiveTheSameText) {
  const std::string text = sample_text(300000);  // more than one 32 KiB window
  std::string zlib = zlib_compress(text);
  // Confirms the usual zlib header: 0x789C is 30876, which is 31 x 996, so it passes the
  // multiple-of-31 test.
  ASSERT_EQ(zlib.substr(0, 2), "\x78\x9c");
  std::string out;
  ASSERT_TRUE(zlib_inflate(zlib, out));
  EXPECT_EQ(out, text);
  ASSERT_TRUE(zlib_inflate(raw_deflate(text), out));
  EXPECT_EQ(out, text);
  // The last four bytes are the Adler-32 checksum. The deflate data before them is complete, so
  // the full text still comes out.
  ASSERT_TRUE(zlib_inflate(zlib.substr(0, zlib.size() - 4), out));  // checksum not needed
  EXPECT_EQ(out, text);
  ASSERT_TRUE(zlib_inflate(raw_deflate(""), out));  // a proper end, nothing in it
  EXPECT_EQ(out, "");
}

TEST(Inflate, HeaderNeedsAMultipleOf31) {
  // 78 00 is no zlib header (30720 % 31 != 0), so the bytes are raw deflate:
  // an empty stored block (78: stored, not final; LEN 0000, NLEN FFFF) and a
  // final stored block holding "hello".
  std::string raw("\x78\x00\x00\xff\xff\x01\x05\x00\xfa\xffhello", 15);
  std::string out;
  // The second block reads as 01 (stored, final), LEN 0005, NLEN FFFA (its complement), then the
  // five letters. If 78 00 were skipped as a header, the blocks would no longer line up.
  ASSERT_TRUE(zlib_inflate(raw, out));
  EXPECT_EQ(out, "hello");
}

TEST(Inflate, DamagedCutAndOversizedStreams) {
  const std::string text = sample_text(200000);
  std::string zlib = zlib_compress(text);
  std::string out;

  // A cut stream counts as success as long as some text came out, and that text must be a true
  // start of the original.
  ASSERT_TRUE(zlib_inflate(zlib.substr(0, zlib.size() / 2), out));  // what could be read
  EXPECT_GT(out.size(), 1000u);
  EXPECT_LT(out.size(), text.size());
  EXPECT_EQ(out, text.substr(0, out.size()));

  std::string scrambled = zlib;
  // The damage starts halfway through the compressed data, so the text decoded before it is
  // intact. Only the first 1000 bytes are compared, because what follows depends on how the damage
  // decodes.
  for (size_t i = zlib.size() / 2; i < zlib.size(); ++i) scrambled[i] = static_cast<char>(i * 37);
  ASSERT_TRUE(zlib_inflate(scrambled, out));  // the start, then whatever the damage decoded to
  EXPECT_EQ(out.substr(0, 1000), text.substr(0, 1000));

  // None of these gives a single byte: there is no input, then a first block of the reserved type,
  // then a header with nothing behind it. With no output the call fails and clears the old text,
  // whereas a properly ended empty stream succeeds.
  for (const std::string& bad : {std::string(), std::string("\xff\xff\xff\xff", 4), std::string("\x78\x9c", 2)}) {
    out = "old";
    EXPECT_FALSE(zlib_inflate(bad, out));
    EXPECT_TRUE(out.empty());
  }

  std::string zeros = zlib_compress(std::string(3 * kMiB, '\0'));
  // Going over the limit isn't treated like a cut stream: the part already decoded is dropped and
  // the call fails.
  EXPECT_FALSE(zlib_inflate(zeros, out, kMiB));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(zlib_inflate(zeros, out, 3 * kMiB));  // exactly at the limit
  EXPECT_EQ(out.size(), 3 * kMiB);
}

// ---------------------------------------------------------------- zstd

TEST(Zstd, FrameMagic) {
  // Only the first four bytes are looked at, so the bare magic number is enough and three of its
  // bytes are not. The last case holds the same bytes in reverse order.
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {std::string("\x28\xb5\x2f", 3), false},
      {std::string("\x28\xb5\x2f\xfd", 4), true},
      {zstd_compress("x"), true},
      {std::string("\xfd\x2f\xb5\x28", 4), false},
  };
  for (const auto& [bytes, frame] : cases) EXPECT_EQ(zstd_is_frame(bytes), frame) << bytes.size();
}

TEST(Zstd, DecompressesOneOrMoreFrames) {
  // Noise stays large when packed, so both the input and the output take several rounds.
  const std::string big = noise(700000);  // several 128 KiB output blocks
  std::string out;
  ASSERT_TRUE(zstd_decompress(zstd_compress(big), out));
  EXPECT_EQ(out, big);
  // Frames placed one after another decode to the joined text. A short frame on either side of the
  // long one shows that decoding goes on past the end of a frame.
  ASSERT_TRUE(zstd_decompress(zstd_compress("first ") + zstd_compress(big) + zstd_compress("last"), out));
  EXPECT_EQ(out, "first " + big + "last");
}

TEST(Zstd, BadCutHugeAndOversizedDataFail) {
  const std::string packed = zstd_compress(sample_text(500000));
  // A frame header that claims 1 TiB in a single segment: refused at the
  // header instead of given the memory.
  std::string huge("\x28\xb5\x2f\xfd\xe0\x00\x00\x00\x00\x00\x01\x00\x00", 13);
  // In the header above, E0 announces a single segment with an 8-byte content size. Its sixth byte
  // is 01, low byte first, which gives 2^40 bytes. The block added here completes the frame, so
  // the refusal can't be put down to missing data.
  huge += std::string("\x01\x00\x00", 3);  // one empty raw block, last

  struct Case {
    const char* what;
    std::string in;
  };
  // Unlike zlib_inflate, a cut stream is a failure here even if part of it was decoded. Junk after
  // a good frame also drops the "ok" already read, and a valid frame with no content counts as
  // failed.
  const Case cases[] = {
      {"empty", ""},
      {"not zstd", "plain text, not compressed"},
      {"cut", packed.substr(0, packed.size() / 2)},
      {"header only", packed.substr(0, 6)},
      {"good frame then junk", zstd_compress("ok") + "junk!"},
      {"empty content", zstd_compress("")},
      {"claims 1 TiB", huge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = "old";
    EXPECT_FALSE(zstd_decompress(c.in, out));
    EXPECT_TRUE(out.empty());
  }

  std::string zeros = zstd_compress(std::string(3 * kMiB, '\0'));
  std::string out;
  // The limit is on the decoded size: 3 MiB of zeros pack to very little and still fail at 1 MiB,
  // while a limit of exactly 3 MiB lets them through.
  EXPECT_FALSE(zstd_decompress(zeros, out, kMiB));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(zstd_decompress(zeros, out, 3 * kMiB));
  EXPECT_EQ(out.size(), 3 * kMiB);
}
