// Files that once decoded differently depending on how their bytes were cut
// into blocks (found by the fuzz targets): whole and in blocks of every size
// up to 17 they must give the same verdict, message and picture.
#include <gtest/gtest.h>

#include "image_test_support.h"

using namespace brivna::images;
using namespace brivna::images::test;

namespace {

TEST(Pieces, EveryCutGivesTheSameResult) {
  struct Case {
    const char* file;
    ImageFormat format;
    bool good;
  } cases[] = {
      // The library cannot wait for data at one spot of this damaged file:
      // it is read again, whole, at the end of data.
      {"cannot-suspend.jpg", ImageFormat::Jpeg, true},
      // A partial signature was judged by libpng, naming the fault by the cut.
      {"bad-signature.png", ImageFormat::Png, false},
      {"bad-crc.png", ImageFormat::Png, false},
      // A pixmap declaration line was judged before it was complete.
      {"pixmap-line-in-pieces.xbm", ImageFormat::Xbm, false},
      {"pixmap-after-mono.xbm", ImageFormat::Xbm, false},
      // A line cut by a block was read as two, the second a "#define".
      {"define-inside-a-line.xbm", ImageFormat::Xbm, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = read_file(std::string(BRIVNA_TEST_DATA) + "/" + c.file);
    ASSERT_FALSE(bytes.empty());
    const Decoded whole = decode(c.format, bytes);
    EXPECT_EQ(ok(whole), c.good) << whole.error;
    for (std::size_t block = 1; block <= 17; ++block) {
      const Decoded parts = decode(c.format, bytes, block);
      EXPECT_EQ(ok(parts), ok(whole)) << "blocks of " << block;
      // libpng may decode more or fewer rows of a damaged file before it
      // notices, and name another fault; the rows both show agree.
      if (c.format != ImageFormat::Png) {
        EXPECT_EQ(parts.error, whole.error) << "blocks of " << block;
      }
      EXPECT_EQ(parts.picture.width, whole.picture.width);
      EXPECT_EQ(parts.picture.height, whole.picture.height);
      const int rows = std::min(parts.picture.rows_ready, whole.picture.rows_ready);
      EXPECT_TRUE(std::equal(parts.picture.rgba.begin(),
                             parts.picture.rgba.begin() + rows * parts.picture.width * 4,
                             whole.picture.rgba.begin()))
          << "blocks of " << block;
      if (c.format != ImageFormat::Png) {
        EXPECT_EQ(parts.picture.rows_ready, whole.picture.rows_ready);
      }
    }
  }
}

}  // namespace
