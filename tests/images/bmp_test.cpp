// Saving a picture as a bitmap file: the headers agree with the rows, and the
// pixels read back as they were.
#include <gtest/gtest.h>

#include <filesystem>

#include "image_test_support.h"
#include "images/bmp_writer.h"

using namespace brivna::images;
using namespace brivna::images::test;

namespace {

unsigned u16(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8);
}
std::uint32_t u32(const std::string& b, std::size_t at) { return u16(b, at) | (u16(b, at + 2) << 16); }

Picture sample(int w, int h, bool transparent) {
  Picture p;
  p.width = w;
  p.height = h;
  p.has_transparency = transparent;
  p.rows_ready = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t px[4] = {static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 50),
                                  static_cast<std::uint8_t>(x + y), static_cast<std::uint8_t>(transparent ? x * 60 : 255)};
      p.rgba.insert(p.rgba.end(), px, px + 4);
    }
  return p;
}

// Reads a bitmap file the way a viewer would, from its headers alone.
Picture read_back(const std::string& b) {
  Picture p;
  const std::uint32_t offset = u32(b, 10);
  p.width = static_cast<int>(u32(b, 18));
  p.height = static_cast<int>(u32(b, 22));
  const unsigned bits = u16(b, 28);
  const std::size_t stride = (static_cast<std::size_t>(p.width) * bits / 8 + 3) / 4 * 4;
  p.has_transparency = bits == 32;
  p.rows_ready = p.height;
  p.rgba.resize(static_cast<std::size_t>(p.width) * p.height * 4);
  for (int y = 0; y < p.height; ++y) {
    const std::size_t row = offset + stride * (p.height - 1 - y);
    for (int x = 0; x < p.width; ++x) {
      const std::size_t at = row + x * bits / 8;
      std::uint8_t* px = p.row(y) + x * 4;
      px[0] = static_cast<std::uint8_t>(b.at(at + 2));
      px[1] = static_cast<std::uint8_t>(b.at(at + 1));
      px[2] = static_cast<std::uint8_t>(b.at(at));
      px[3] = bits == 32 ? static_cast<std::uint8_t>(b.at(at + 3)) : 255;
    }
  }
  return p;
}

TEST(Bmp, HeadersAgreeWithTheRows) {
  struct Case {
    int width, height;
    bool transparent;
    unsigned bits;
    std::size_t stride;
  } cases[] = {
      {3, 2, false, 24, 12},  // 9 bytes padded to 12
      {4, 3, false, 24, 12},  // no padding
      {1, 1, false, 24, 4},
      {5, 2, true, 32, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const Picture p = sample(c.width, c.height, c.transparent);
    const std::string b = encode_bmp(p);
    ASSERT_GE(b.size(), 54u);
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(u32(b, 2), b.size());       // file size
    EXPECT_EQ(u32(b, 6), 0u);             // reserved
    EXPECT_EQ(u32(b, 10), 54u);           // rows right after the headers: no colour table
    EXPECT_EQ(u32(b, 14), 40u);
    EXPECT_EQ(u16(b, 26), 1u);            // planes
    EXPECT_EQ(u16(b, 28), c.bits);
    EXPECT_EQ(u32(b, 30), 0u);            // no compression
    EXPECT_EQ(u32(b, 34), c.stride * c.height);
    EXPECT_EQ(u32(b, 46), 0u);            // no colours in a table
    EXPECT_EQ(b.size(), 54 + c.stride * c.height);
    const Picture back = read_back(b);
    expect_same_picture(back, p, "read back");
    // The first row of the file is the bottom of the picture.
    EXPECT_EQ(static_cast<std::uint8_t>(b[54 + 1]), p.row(c.height - 1)[1]);
  }
}

TEST(Bmp, WritesAtomicallyAndRefusesWhatItCannotWrite) {
  const std::string dir = "/tmp/img-bmp-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/picture.bmp";
  const Picture p = sample(7, 3, false);
  ASSERT_TRUE(write_bmp(p, path));
  EXPECT_EQ(read_file(path), encode_bmp(p));
  // A failed write leaves the old file as it was.
  EXPECT_FALSE(write_bmp(Picture{}, path));
  EXPECT_EQ(read_file(path), encode_bmp(p));
  EXPECT_FALSE(write_bmp(p, dir + "/no-such-dir/picture.bmp"));
  Picture inconsistent = p;
  inconsistent.rgba.pop_back();
  EXPECT_TRUE(encode_bmp(inconsistent).empty());
  // No temporary file was left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                          std::filesystem::directory_iterator()), 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
