// The PNG decoder against the PNG test suite: every good file decodes to its
// size and to the pixels libpng's ordinary (non-progressive) reader gives
// with the same transformations, however the bytes arrive; the damaged ones
// are refused with a message.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "image_test_support.h"

using namespace brivna::images;
using namespace brivna::images::test;

namespace {

std::string suite_dir() { return corpus_dir() + "/pngsuite/png"; }

std::vector<std::string> suite_files() {
  std::vector<std::string> names;
  if (!std::filesystem::exists(suite_dir())) return names;
  for (const auto& e : std::filesystem::directory_iterator(suite_dir()))
    if (e.path().extension() == ".png") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The suite's sizes: "sNN..." files are NN x NN; the pixel-dimension files
// "cdf", "cdh" and "cds" are 8 x 32, 32 x 8 and 8 x 8; all others 32 x 32.
std::pair<int, int> suite_size(const std::string& name) {
  if (name[0] == 's') return {std::stoi(name.substr(1, 2)), std::stoi(name.substr(1, 2))};
  if (name.starts_with("cdf")) return {8, 32};
  if (name.starts_with("cdh")) return {32, 8};
  if (name.starts_with("cds")) return {8, 8};
  return {32, 32};
}

struct MemoryReader {
  const std::string* bytes;
  std::size_t at = 0;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (r->at + n > r->bytes->size()) png_error(png, "short");
  std::memcpy(out, r->bytes->data() + r->at, n);
  r->at += n;
}

// libpng's sequential reader: a route that shares none of our code.
bool reference_decode(const std::string& bytes, Picture* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{&bytes};
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, read_from_memory);
  png_read_info(png, info);
  const int colour = png_get_color_type(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  if (!(colour & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  out->width = static_cast<int>(png_get_image_width(png, info));
  out->height = static_cast<int>(png_get_image_height(png, info));
  out->rgba.assign(static_cast<std::size_t>(out->width) * out->height * 4, 0);
  rows.resize(out->height);
  for (int y = 0; y < out->height; ++y) rows[y] = out->row(y);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

TEST(PngSuite, GoodFilesDecodeAsLibpngReadsThem) {
  const auto names = suite_files();
  if (names.empty()) GTEST_SKIP() << "no PNG suite at " << suite_dir();
  int checked = 0;
  for (const std::string& name : names) {
    if (name[0] == 'x') continue;
    SCOPED_TRACE(name);
    const std::string bytes = read_file(suite_dir() + "/" + name);
    const Decoded d = decode(ImageFormat::Png, bytes);
    ASSERT_TRUE(ok(d)) << d.error;
    EXPECT_EQ(d.picture.width, suite_size(name).first);
    EXPECT_EQ(d.picture.height, suite_size(name).second);
    EXPECT_EQ(d.picture.rows_ready, d.picture.height);
    Picture want;
    ASSERT_TRUE(reference_decode(bytes, &want));
    EXPECT_TRUE(d.picture.rgba == want.rgba) << "pixels differ from libpng's";
    // Transparency is claimed exactly when some pixel is not opaque, or the
    // file has an alpha channel or a transparent colour (which may go unused).
    bool any_clear = false;
    for (std::size_t i = 3; i < want.rgba.size(); i += 4) any_clear |= want.rgba[i] != 255;
    if (any_clear) {
      EXPECT_TRUE(d.picture.has_transparency);
    }
    for (std::size_t block : {1, 13, 100}) {
      const Decoded parts = decode(ImageFormat::Png, bytes, block);
      ASSERT_TRUE(ok(parts)) << parts.error;
      expect_same_picture(parts.picture, d.picture, "blocks of " + std::to_string(block));
    }
    ++checked;
  }
  EXPECT_GT(checked, 150);
}

TEST(PngSuite, DamagedFilesAreRefusedWithAMessage) {
  const auto names = suite_files();
  if (names.empty()) GTEST_SKIP() << "no PNG suite at " << suite_dir();
  int checked = 0;
  for (const std::string& name : names) {
    if (name[0] != 'x') continue;
    SCOPED_TRACE(name);
    const std::string bytes = read_file(suite_dir() + "/" + name);
    for (std::size_t block : {0, 1}) {
      const Decoded d = decode(ImageFormat::Png, bytes, block);
      EXPECT_FALSE(ok(d));
      EXPECT_FALSE(d.error.empty());
    }
    ++checked;
  }
  EXPECT_GE(checked, 10);
}

TEST(Png, RowsArriveAsTheDataDoes) {
  // A non-interlaced file shows its rows as they come, and they are the
  // right ones.
  const auto names = suite_files();
  if (names.empty()) GTEST_SKIP() << "no PNG suite at " << suite_dir();
  for (const char* name : {"basn2c08.png", "basn6a16.png", "z00n2c08.png"}) {
    SCOPED_TRACE(name);
    const std::string bytes = read_file(suite_dir() + "/" + name);
    Picture want;
    ASSERT_TRUE(reference_decode(bytes, &want));
    auto decoder = make_decoder(ImageFormat::Png);
    int last = 0;
    bool partial_seen = false;
    for (std::size_t at = 0; at < bytes.size(); at += 16) {
      ASSERT_TRUE(decoder->feed(std::string_view(bytes).substr(at, 16)));
      const Picture& p = decoder->picture();
      EXPECT_GE(p.rows_ready, last);
      last = p.rows_ready;
      partial_seen |= p.rows_ready > 0 && p.rows_ready < p.height;
      for (int y = 0; y < p.rows_ready; ++y)
        ASSERT_TRUE(std::equal(p.row(y), p.row(y) + p.width * 4, want.row(y))) << "row " << y;
    }
    EXPECT_TRUE(partial_seen);
    EXPECT_TRUE(decoder->finish());
  }
}

TEST(Png, InterlacedFilesShowCoarseToFine) {
  // After the first pass every row can be shown: each pixel of a coarse
  // pass stands for the block later passes fill.
  const auto names = suite_files();
  if (names.empty()) GTEST_SKIP() << "no PNG suite at " << suite_dir();
  for (const char* name : {"basi2c08.png", "basi6a16.png", "basi0g04.png"}) {
    SCOPED_TRACE(name);
    const std::string bytes = read_file(suite_dir() + "/" + name);
    Picture want;
    ASSERT_TRUE(reference_decode(bytes, &want));
    auto decoder = make_decoder(ImageFormat::Png);
    bool coarse_seen = false;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      ASSERT_TRUE(decoder->feed(std::string_view(bytes).substr(at, 1)));
      const Picture& p = decoder->picture();
      if (coarse_seen || p.height == 0 || p.rows_ready < p.height) continue;
      coarse_seen = true;
      // The first pass alone has come: the picture is 8 x 8 blocks, each the
      // colour of its top left pixel, which is already right.
      EXPECT_NE(p.rgba, want.rgba);
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
          const int bx = x / 8 * 8, by = y / 8 * 8;
          ASSERT_TRUE(std::equal(p.row(y) + x * 4, p.row(y) + x * 4 + 4, want.row(by) + bx * 4))
              << x << "," << y;
        }
    }
    EXPECT_TRUE(coarse_seen);
    ASSERT_TRUE(decoder->finish());
    EXPECT_TRUE(decoder->picture().rgba == want.rgba);
  }
}

TEST(Png, TruncatedAndDamaged) {
  const auto names = suite_files();
  if (names.empty()) GTEST_SKIP() << "no PNG suite at " << suite_dir();
  // Stored without compression: half the file is half the rows.
  const std::string good = read_file(suite_dir() + "/z00n2c08.png");
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x55;  // inside the image data: its checksum fails
  DecodeLimits small;
  small.max_side = 16;
  struct Case {
    const char* what;
    std::string bytes;
    DecodeLimits limits;
    std::string message;
    bool some_rows;
  } cases[] = {
      {"cut in the middle", good.substr(0, good.size() / 2), {}, "ends before it is complete", true},
      {"cut in the header", good.substr(0, 20), {}, "header", false},
      {"a byte changed", flipped, {}, "damaged", false},
      {"not a PNG", "\x89PNG\r\n\x1a\x0bnonsense", {}, "not a PNG", false},
      {"wider than allowed", good, small, "too large", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = decode(ImageFormat::Png, c.bytes, 0, c.limits);
    EXPECT_FALSE(ok(d));
    EXPECT_NE(d.error.find(c.message), std::string::npos) << d.error;
    if (c.some_rows) {
      EXPECT_GT(d.picture.rows_ready, 0);
    }
    EXPECT_LT(d.picture.rows_ready, 32);
  }
}

}  // namespace
