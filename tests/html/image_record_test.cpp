// A record's picture saved as a bitmap file: only a picture that came whole.
#include "html/model/image_record.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "images/image_decoder.h"
#include "test_support.h"

namespace bh = brivna::html;
namespace bt = brivna::test;

namespace {

TEST(ImageRecordBitmap, OnlyAWholePictureIsSaved) {
  bt::TempDir dir;
  bh::ImageRecord image;
  EXPECT_FALSE(bh::save_as_bitmap(image, dir / "none.bmp")) << "no picture yet";
  EXPECT_FALSE(std::filesystem::exists(dir / "none.bmp"));

  auto picture = std::make_shared<brivna::images::Picture>();
  picture->width = 3;
  picture->height = 2;
  picture->rgba.assign(3 * 2 * 4, 0);
  for (int i = 0; i < 6; ++i) picture->rgba[4 * i] = 200, picture->rgba[4 * i + 3] = 255;
  picture->rows_ready = 1;
  image.picture = picture;
  EXPECT_FALSE(bh::save_as_bitmap(image, dir / "half.bmp")) << "half of it has come";
  EXPECT_FALSE(std::filesystem::exists(dir / "half.bmp"));

  picture->rows_ready = 2;
  ASSERT_TRUE(bh::save_as_bitmap(image, dir / "whole.bmp"));
  const std::string bytes = bt::read_file(dir / "whole.bmp");
  ASSERT_GE(bytes.size(), 54u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  // 24 bits a pixel: rows of 3 * 3 bytes padded to 12, two of them.
  EXPECT_EQ(bytes.size(), 54u + 2 * 12);
  EXPECT_EQ(static_cast<unsigned char>(bytes[54 + 2]), 200) << "red, stored blue-green-red";
}

}  // namespace
