#include <gtest/gtest.h>

#include "images/image_decoder.h"

using namespace brivna::images;

TEST(ImageFormat, SniffsSignatures) {
  struct Case {
    std::string bytes;
    ImageFormat want;
  } cases[] = {
      {"GIF89a\x01\x00", ImageFormat::Gif},
      {"GIF87a", ImageFormat::Gif},
      {"GIF88a", ImageFormat::Unknown},
      {std::string("\x89PNG\r\n\x1a\n\0\0", 10), ImageFormat::Png},
      {"\x89PNG\r\n", ImageFormat::Unknown},  // too short to tell
      {"\xFF\xD8\xFF\xE0", ImageFormat::Jpeg},
      {"\xFF\xD8", ImageFormat::Unknown},
      {"  \n#define x_width 8\n", ImageFormat::Xbm},
      {"<html>", ImageFormat::Unknown},
      {"", ImageFormat::Unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(sniff_image_format(c.bytes), c.want) << c.bytes;
}

TEST(ImageFormat, ChoosesDecoderByType) {
  struct Case {
    const char* type;
    ImageFormat want;
  } cases[] = {
      {"image/gif", ImageFormat::Gif},
      {"IMAGE/GIF; charset=binary", ImageFormat::Gif},
      {"image/x-xbitmap", ImageFormat::Xbm},
      {"image/png", ImageFormat::Png},
      {"image/x-png", ImageFormat::Png},
      {"image/jpeg", ImageFormat::Jpeg},
      {" image/pjpeg ", ImageFormat::Jpeg},
      {"image/tiff", ImageFormat::Unknown},
      {"text/html", ImageFormat::Unknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_for_type(c.type), c.want) << c.type;
    EXPECT_EQ(make_decoder(c.want) == nullptr, c.want == ImageFormat::Unknown) << c.type;
  }
}
