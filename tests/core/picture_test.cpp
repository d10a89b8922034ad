#include "core/picture.h"

#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The test's own writer for JPEG and BMP fixtures.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

void append_bytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::string png_chunk(const std::string& type, const std::string& data) {
  std::string body = type + data;
  uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return be32(static_cast<uint32_t>(data.size())) + body + be32(crc);
}

const std::string kPngSig("\x89PNG\r\n\x1a\n", 8);

// An 8-bit RGBA PNG of the given size whose image data is `idat`.
std::string handmade_png(uint32_t width, uint32_t height, const std::string& idat) {
  std::string ihdr = be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
  return kPngSig + png_chunk("IHDR", ihdr) + png_chunk("IDAT", idat) + png_chunk("IEND", "");
}

// zlib stream of `size` zero bytes, made in small steps.
std::string zlib_zeros(size_t size) {
  z_stream zs{};
  deflateInit(&zs, 9);
  std::string zeros(65536, '\0'), out;
  char buf[65536];
  size_t left = size;
  int flush = Z_NO_FLUSH;
  do {
    size_t n = left < zeros.size() ? left : zeros.size();
    left -= n;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    zs.next_in = reinterpret_cast<Bytef*>(zeros.data());
    zs.avail_in = static_cast<uInt>(n);
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buf);
      zs.avail_out = sizeof buf;
      deflate(&zs, flush);
      out.append(buf, sizeof buf - zs.avail_out);
    } while (zs.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&zs);
  return out;
}

// A 1 x 1 GIF89a whose one pixel is colour 0 of a two-colour table (red).
const std::string kGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00"
    "\xff\x00\x00\x00\x00\x00"
    ",\x00\x00\x00\x00\x01\x00\x01\x00\x00"
    "\x02\x02\x44\x01\x00;",
    35);

}  // namespace

TEST(Picture, PngEncodeDecodeRoundTrip) {
  // 3 x 2, rows top to bottom.
  const std::vector<uint8_t> rgba = {255, 0, 0, 255,  0, 255, 0, 128,  0, 0, 255, 0,
                                     1,   2, 3, 4,    250, 251, 252, 253,  9, 8, 7, 6};
  std::string png = image_png_encode(rgba.data(), 3, 2, 4);
  ASSERT_EQ(png.substr(0, 8), kPngSig);
  std::vector<uint8_t> pixels;
  int w = -1, h = -1;
  ASSERT_TRUE(image_decode_rgba(png, pixels, w, h));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(pixels, rgba);

  const std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60};  // 1 x 2
  ASSERT_TRUE(image_decode_rgba(image_png_encode(rgb.data(), 1, 2, 3), pixels, w, h));
  EXPECT_EQ(pixels, (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
}

TEST(Picture, PngEncodeRefusesBadInput) {
  const std::vector<uint8_t> px(64, 7);
  struct Case {
    const uint8_t* pixels;
    int w, h, channels;
  };
  const Case cases[] = {
      {px.data(), 2, 2, 2}, {px.data(), 2, 2, 1}, {px.data(), 2, 2, 5}, {px.data(), 0, 2, 4},
      {px.data(), 2, 0, 4}, {px.data(), -1, 2, 3}, {nullptr, 2, 2, 4},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(image_png_encode(c.pixels, c.w, c.h, c.channels).empty())
        << c.w << "x" << c.h << "x" << c.channels;
}

TEST(Picture, DecodesJpegBmpAndGif) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 16 * 8; ++i) rgb.insert(rgb.end(), {200, 40, 90});
  std::string jpeg, bmp;
  ASSERT_TRUE(stbi_write_jpg_to_func(append_bytes, &jpeg, 16, 8, 3, rgb.data(), 95));
  ASSERT_TRUE(stbi_write_bmp_to_func(append_bytes, &bmp, 16, 8, 3, rgb.data()));

  for (const std::string* file : {&jpeg, &bmp}) {
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(image_decode_rgba(*file, pixels, w, h));
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    ASSERT_EQ(pixels.size(), 16u * 8 * 4);
    // JPEG is lossy: near the colour is enough.
    EXPECT_NEAR(pixels[0], 200, 4);
    EXPECT_NEAR(pixels[1], 40, 4);
    EXPECT_NEAR(pixels[2], 90, 4);
    EXPECT_EQ(pixels[3], 255);
  }

  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(image_decode_rgba(kGif, pixels, w, h));
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(pixels, (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST(Picture, DecodeFailuresExplainThemselves) {
  std::string png = image_png_encode(std::vector<uint8_t>(16 * 16 * 4, 9).data(), 16, 16, 4);
  std::string bad_ihdr = png;
  bad_ihdr[11] = 99;  // IHDR length no longer 13

  const std::pair<std::string, std::string> cases[] = {
      {"", "The picture is empty."},
      {"Just a text file, not a picture.\n", "The picture can't be read (unknown image type)."},
      {"RIFF\x10\x00\x00\x00WEBPVP8 ", "The picture can't be read (unknown image type)."},
      {bad_ihdr, "The picture can't be read (bad IHDR len)."},
      // Headers claiming huge sizes are refused before decoding.
      {handmade_png(10000, 10000, ""), "The picture is too large to open (10000 x 10000 pixels)."},
      {handmade_png(20000, 20000, ""), "The picture can't be read (too large)."},
  };
  for (const auto& [bytes, message] : cases) {
    std::vector<uint8_t> pixels = {1, 2, 3};
    int w = 5, h = 5;
    std::string got;
    EXPECT_FALSE(image_decode_rgba(bytes, pixels, w, h, &got));
    EXPECT_EQ(got, message);
    EXPECT_TRUE(pixels.empty());
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
  }

  // A cut picture fails with the decoder's reason; no message asked is fine.
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  std::string got;
  EXPECT_FALSE(image_decode_rgba(png.substr(0, 40), pixels, w, h, &got));
  EXPECT_EQ(got.rfind("The picture can't be read (", 0), 0u) << got;
  EXPECT_EQ(got.substr(got.size() - 2), ").");
  EXPECT_FALSE(image_decode_rgba(png.substr(0, 40), pixels, w, h));
}

// A Huffman table counts at most 256 codes; a larger one would be written
// past the decoder's tables, wherever in the file it stands.
TEST(Picture, JpegHuffmanTableOfMoreThan256CodesIsRefused) {
  std::vector<uint8_t> rgb(16 * 8 * 3, 120);
  std::string jpeg;
  ASSERT_TRUE(stbi_write_jpg_to_func(append_bytes, &jpeg, 16, 8, 3, rgb.data(), 90));
  // 700 codes of lengths 10 to 16: valid code lengths, too many symbols.
  std::string table("\xff\xc4", 2);
  const size_t length = 2 + 17 + 700;
  table += {static_cast<char>(length >> 8), static_cast<char>(length & 0xff), '\x00'};
  table += std::string(9, '\0') + std::string(7, static_cast<char>(100)) + std::string(700, '\0');
  const size_t eoi = jpeg.size() - 2;
  ASSERT_EQ(jpeg.substr(eoi), std::string("\xff\xd9", 2));

  for (const std::string& file : {jpeg.substr(0, 2) + table + jpeg.substr(2),       // before the frame
                                  jpeg.substr(0, eoi) + table + jpeg.substr(eoi)}) {  // after the scan
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    std::string message;
    EXPECT_FALSE(image_decode_rgba(file, pixels, w, h, &message));
    EXPECT_EQ(message, "The picture can't be read (bad DHT header).");
    EXPECT_TRUE(pixels.empty());
  }
}

TEST(Picture, ImageDataFarBeyondThePictureIsRefused) {
  // A 1 x 1 picture whose image data inflates to 16 MiB: a legal 1 x 1 picture
  // needs 5 bytes, so the decoder must not be given the memory.
  std::string bomb = handmade_png(1, 1, zlib_zeros(16u << 20));
  ASSERT_LT(bomb.size(), 100000u);
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  std::string got;
  EXPECT_FALSE(image_decode_rgba(bomb, pixels, w, h, &got));
  EXPECT_EQ(got, "The picture can't be read (outofmem).");

  // The same picture with just its 5 bytes decodes.
  ASSERT_TRUE(image_decode_rgba(handmade_png(1, 1, zlib_zeros(5)), pixels, w, h));
  EXPECT_EQ(pixels, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(Picture, JpegScanWithATableTheFileNeverDefinedDecodesTheSameEveryTime) {
  // The scan's first component asks for Huffman tables 2, which no segment
  // defines: the reader must not take whatever an earlier picture left in
  // the memory it is given.
  std::vector<uint8_t> rgb(16 * 8 * 3, 120);
  std::string jpeg;
  ASSERT_TRUE(stbi_write_jpg_to_func(append_bytes, &jpeg, 16, 8, 3, rgb.data(), 90));
  const size_t sos = jpeg.find("\xff\xda");
  ASSERT_NE(sos, std::string::npos);
  ASSERT_EQ(jpeg[sos + 5], 1);  // the first component's id, then its tables
  jpeg[sos + 6] = '\x22';

  std::vector<uint8_t> busy;
  for (int i = 0; i < 64 * 64; ++i) busy.insert(busy.end(), {uint8_t(i * 7), uint8_t(i * 13), uint8_t(i)});
  std::string other;
  ASSERT_TRUE(stbi_write_jpg_to_func(append_bytes, &other, 64, 64, 3, busy.data(), 95));

  std::vector<uint8_t> first, again, pixels;
  int w = 0, h = 0;
  const bool ok = image_decode_rgba(jpeg, first, w, h);
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(image_decode_rgba(other, pixels, w, h));
    EXPECT_EQ(image_decode_rgba(jpeg, again, w, h), ok);
    EXPECT_EQ(again, first);
  }
}

TEST(Picture, JpegScanCutShortByAMarkerDecodes) {
  // An 8 x 8 grey picture whose one block asks for 15 bits when the scan's
  // end marker leaves 5: the reader must not take bits it doesn't have (the
  // checked build catches a shift past the bit buffer).
  auto segment = [](char marker, const std::string& body) {
    const size_t n = body.size() + 2;
    return std::string{'\xff', marker, static_cast<char>(n >> 8), static_cast<char>(n & 0xff)} + body;
  };
  // Huffman table: class and id, the count of codes of each length 1 to 16, the symbols.
  auto table = [&](char class_id, int length_a, int length_b, std::string symbols) {
    std::string counts(16, '\0');
    ++counts[static_cast<size_t>(length_a - 1)];
    if (length_b) ++counts[static_cast<size_t>(length_b - 1)];
    return segment('\xc4', std::string(1, class_id) + counts + symbols);
  };
  const std::string jpeg =
      std::string("\xff\xd8", 2) + segment('\xdb', std::string(1, '\0') + std::string(64, '\x01')) +
      segment('\xc0', std::string("\x08\x00\x08\x00\x08\x01\x01\x11\x00", 9)) +
      table('\x00', 1, 0, std::string(1, '\0')) +  // DC: "0", no difference
      table('\x10', 10, 11, "\x05\x0f") +           // AC: 10 bits then 5, 11 bits then 15
      segment('\xda', std::string("\x01\x01\x00\x00\x3f\x00", 6)) +
      std::string("\x00\x00\x00\x40\xff\xd9", 6);
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(image_decode_rgba(jpeg, pixels, w, h));
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 8);
  EXPECT_EQ(pixels.size(), 8u * 8u * 4u);
}

TEST(Picture, EmptyImageDataChunkBeforeTheDataDecodes) {
  // An empty IDAT chunk is legal; the reader then copies zero bytes to a
  // buffer it hasn't made yet (the checked build reports that).
  const std::string ihdr = be32(1) + be32(1) + std::string("\x08\x06\x00\x00\x00", 5);
  const std::string png = kPngSig + png_chunk("IHDR", ihdr) + png_chunk("IDAT", "") +
                          png_chunk("IDAT", zlib_zeros(5)) + png_chunk("IEND", "");
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(image_decode_rgba(png, pixels, w, h));
  EXPECT_EQ(pixels, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(Picture, MimeTypeFromFirstBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {kPngSig + "x", "image/png"},
      {kPngSig, ""},  // the signature alone is not enough
      {std::string("\xff\xd8\xff\xe0", 4), "image/jpeg"},
      {std::string("\xff\xd8\xff", 3), ""},
      {"GIF89a", ""},
      {"GIF89a\x01", "image/gif"},
      {"GIF87a\x01\x00", "image/gif"},
      {"GIF88a\x01\x00", ""},
      {"BM6\x00\x00\x00\x00\x00", ""},
      {"", ""},
  };
  for (const auto& [bytes, mime] : cases) EXPECT_EQ(image_mime_type(bytes), mime) << bytes;
}
