// The JPEG decoder against libjpeg-turbo's own reading of the same bytes
// from memory, for files this test makes: baseline, progressive, grey.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "image_test_support.h"

using namespace brivna::images;
using namespace brivna::images::test;

namespace {

// Describes one JPEG for make_jpeg to build. restart_rows goes straight into libjpeg's
// restart_in_rows, so 0 means no restart markers.
struct Made {
  int width, height;
  bool progressive, grey;
  int restart_rows = 0;
};

// Encodes a deterministic pattern with libjpeg into a malloc'd memory buffer, then copies it into
// a string and frees the buffer. Each sample is (x*5 + y*3 + k*70) ^ (x*y), cut to a byte. For
// example, x=2, y=3, k=1 gives 89 ^ 6 = 95. The result varies by column, row and channel, so a
// misplaced sample changes the output.
std::string make_jpeg(const Made& m) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = m.width;
  c.image_height = m.height;
  c.input_components = m.grey ? 1 : 3;
  c.in_color_space = m.grey ? JCS_GRAYSCALE : JCS_RGB;
  // jpeg_set_defaults resets quality, scan script and restart settings, so it must come before the
  // three calls that follow, or they would be overwritten.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  if (m.progressive) jpeg_simple_progression(&c);
  c.restart_in_rows = m.restart_rows;
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(m.width) * c.input_components);
  // next_scanline advances once per jpeg_write_scanlines call, which ends the loop after the last
  // row.
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < m.width; ++x)
      for (int k = 0; k < c.input_components; ++k)
        row[x * c.input_components + k] = static_cast<unsigned char>((x * 5 + y * 3 + k * 70) ^ (x * y));
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string bytes(reinterpret_cast<char*>(out), size);
  std::free(out);
  return bytes;
}

// libjpeg reading the whole file from memory, to RGBA.
Picture reference_decode(const std::string& bytes) {
  // Asks libjpeg-turbo for JCS_EXT_RGBA so each pixel is four bytes with opaque alpha, the same
  // layout as Picture. It writes scanlines straight into the picture's rows. This holds for grey
  // files too.
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&d);
  Picture p;
  p.width = static_cast<int>(d.output_width);
  p.height = static_cast<int>(d.output_height);
  p.rgba.resize(static_cast<std::size_t>(p.width) * p.height * 4);
  while (d.output_scanline < d.output_height) {
    JSAMPROW r = p.row(static_cast<int>(d.output_scanline));
    jpeg_read_scanlines(&d, &r, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  // Marks every row ready so expect_same_picture compares the reference as a complete picture.
  p.rows_ready = p.height;
  return p;
}

// Each made file must match the reference whole, byte by byte, in blocks of 7, and in blocks of
// 500, which may be more than the file. The 1x1 case covers the smallest image.
TEST(Jpeg, DecodesAsLibjpegReadsTheWholeFile) {
  const Made cases[] = {
      {61, 47, false, false},
      {61, 47, true, false},
      {33, 70, false, true},
      {40, 40, false, false, 1},  // restart markers every MCU row
      {1, 1, false, false},
  };
  for (const Made& m : cases) {
    SCOPED_TRACE(std::to_string(m.width) + "x" + std::to_string(m.height) +
                 (m.progressive ? " progressive" : "") + (m.grey ? " grey" : ""));
    const std::string bytes = make_jpeg(m);
    const Picture want = reference_decode(bytes);
    for (std::size_t block : {0, 1, 7, 500}) {
      const Decoded d = decode(ImageFormat::Jpeg, bytes, block);
      ASSERT_TRUE(ok(d)) << d.error;
      EXPECT_TRUE(d.size_known);
      EXPECT_FALSE(d.picture.has_transparency);
      expect_same_picture(d.picture, want, "blocks of " + std::to_string(block));
    }
  }
}

// Feeds 64 bytes at a time. After each feed, ready rows may only grow, and each one must already
// equal the reference. Across the run, the size must become known before any row is ready, and at
// some point only part of the rows must be ready.
TEST(Jpeg, RowsArriveAsTheDataDoes) {
  const std::string bytes = make_jpeg({64, 96, false, false});
  const Picture want = reference_decode(bytes);
  auto decoder = make_decoder(ImageFormat::Jpeg);
  int last = 0;
  bool partial_seen = false, size_before_rows = false;
  for (std::size_t at = 0; at < bytes.size(); at += 64) {
    ASSERT_TRUE(decoder->feed(std::string_view(bytes).substr(at, 64))) << decoder->error();
    const Picture& p = decoder->picture();
    size_before_rows |= decoder->size_known() && p.rows_ready == 0;
    EXPECT_GE(p.rows_ready, last);
    last = p.rows_ready;
    partial_seen |= p.rows_ready > 0 && p.rows_ready < p.height;
    for (int y = 0; y < p.rows_ready; ++y)
      ASSERT_TRUE(std::equal(p.row(y), p.row(y) + p.width * 4, want.row(y))) << "row " << y;
  }
  EXPECT_TRUE(partial_seen);
  EXPECT_TRUE(size_before_rows);
  EXPECT_TRUE(decoder->finish());
}

TEST(Jpeg, ProgressiveFilesShowCoarseToFine) {
  // Each scan that comes redraws the whole picture a little finer.
  const std::string bytes = make_jpeg({96, 80, true, false});
  const Picture want = reference_decode(bytes);
  auto decoder = make_decoder(ImageFormat::Jpeg);
  // Records only full-height pictures taken before the last block (at + 64 < size) that differ
  // from the one recorded before. The final complete result is therefore never counted as an
  // intermediate step.
  std::vector<std::vector<std::uint8_t>> shown;  // whole pictures before the end
  int last = 0;
  for (std::size_t at = 0; at < bytes.size(); at += 64) {
    ASSERT_TRUE(decoder->feed(std::string_view(bytes).substr(at, 64))) << decoder->error();
    const Picture& p = decoder->picture();
    EXPECT_GE(p.rows_ready, last);
    last = p.rows_ready;
    if (p.height > 0 && p.rows_ready == p.height && at + 64 < bytes.size() &&
        (shown.empty() || shown.back() != p.rgba))
      shown.push_back(p.rgba);
  }
  ASSERT_TRUE(decoder->finish()) << decoder->error();
  expect_same_picture(decoder->picture(), want, "at the end");
  // Several coarser pictures came first, each closer to the end result.
  ASSERT_GE(shown.size(), 3u);
  // Sum of absolute byte differences from the reference over all RGBA bytes. Zero means identical.
  auto distance = [&](const std::vector<std::uint8_t>& a) {
    long long d = 0;
    for (std::size_t i = 0; i < a.size(); ++i) d += std::abs(int{a[i]} - int{want.rgba[i]});
    return d;
  };
  // The first intermediate picture must be farther from the final result than the last one, and
  // must not already equal it.
  EXPECT_GT(distance(shown.front()), distance(shown.back()));
  EXPECT_NE(shown.front(), want.rgba);
}

TEST(Jpeg, TruncatedDamagedAndTooLarge) {
  const std::string good = make_jpeg({64, 96, false, false});
  const Picture want = reference_decode(good);
  std::string no_end = good.substr(0, good.size() - 2);  // all the rows, no end marker
  // max_side 50 is below the made file's 64x96 sides, so the limit must reject it before any row
  // is decoded.
  DecodeLimits small;
  small.max_side = 50;
  struct Case {
    const char* what;
    std::string bytes;
    DecodeLimits limits;
    bool succeeds;
    std::string message;
    bool some_rows;
  } cases[] = {
      {"no end marker", no_end, {}, true, "", true},
      {"data after the end", good + "trailing rubbish", {}, true, "", true},
      {"cut in the middle", good.substr(0, good.size() / 2), {}, false,
       "ends before it is complete", true},
      {"cut in the header", good.substr(0, 30), {}, false, "header", false},
      {"not a JPEG after its start", std::string("\xFF\xD8\xFF\x01garbage and more garbage", 27), {},
       false, "header", false},
      {"no start of image", "plain text", {}, false, "damaged", false},
      {"taller than allowed", good, small, false, "too large", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::size_t block : {0, 1}) {
      const Decoded d = decode(ImageFormat::Jpeg, c.bytes, block, c.limits);
      EXPECT_EQ(ok(d), c.succeeds) << d.error;
      // An empty message always matches because find("") returns 0. Cases that succeed therefore
      // check nothing about the error text.
      EXPECT_NE(d.error.find(c.message), std::string::npos) << d.error;
      if (c.some_rows) {
        EXPECT_GT(d.picture.rows_ready, 0);
      } else {
        EXPECT_EQ(d.picture.rows_ready, 0);
      }
      // Even a failed decode may only show rows identical to the reference's.
      for (int y = 0; y < d.picture.rows_ready; ++y)
        ASSERT_TRUE(std::equal(d.picture.row(y), d.picture.row(y) + d.picture.width * 4, want.row(y)))
            << "row " << y;
    }
  }
}

}  // namespace
