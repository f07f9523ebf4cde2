/*
 * Checks how an image's format is chosen. sniff_image_format reads it from leading bytes,
 * format_for_type maps a media type string, and choose_image_format combines the two. Recognised
 * bytes win over the type, and the type decides only when the bytes cannot tell. make_decoder is
 * checked to return a decoder exactly when the format is known.
 */
#include <gtest/gtest.h>

#include "images/image_decoder.h"

using namespace brivna::images;

// Exact signatures are recognised, while truncated or wrong-version ones stay Unknown; XBM is
// found by a #define after any whitespace or closed comments.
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
      {"/* made by hand */\n#define x_width 8\n", ImageFormat::Xbm},
      {"\n/* a licence\n * of two lines */ /* and more */\n\t#define x_width 8\n",
       ImageFormat::Xbm},
      {"/* #define in a comment only */\n<html>", ImageFormat::Unknown},
      {"/* a comment that has not ended", ImageFormat::Unknown},
      {"<html>", ImageFormat::Unknown},
      {"", ImageFormat::Unknown},
  };
  // Each case's bytes are printed on failure to name it.
  for (const Case& c : cases) EXPECT_EQ(sniff_image_format(c.bytes), c.want) << c.bytes;
}

// Type matching ignores case, parameters after ";" and surrounding blanks, and accepts the x- and
// p-prefixed variants.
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
    // Null from make_decoder must coincide exactly with Unknown.
    EXPECT_EQ(make_decoder(c.want) == nullptr, c.want == ImageFormat::Unknown) << c.type;
  }
}

// The first bytes choose when they show a kind; when they do not, the
// server's type.
TEST(ImageFormat, TheBytesChooseAndTheServersTypeWhenTheyCannot) {
  // The 100-dash comment pushes the #define past byte 64, so the 64-byte prefix holds only an
  // unfinished comment: with an XBM type the type decides, and with octet-stream it stays Unknown.
  const std::string xbm_after_comment = "/* " + std::string(100, '-') + " */\n#define x_width 8\n";
  struct Case {
    const char* type;
    std::string bytes;
    ImageFormat want;
  } cases[] = {
      {"image/x-xbitmap", xbm_after_comment.substr(0, 64), ImageFormat::Xbm},
      {"image/x-xbitmap", "", ImageFormat::Xbm},
      {"image/gif", "GIF89a", ImageFormat::Gif},
      {"image/gif", "\x89PNG\r\n\x1a\n", ImageFormat::Png},
      {"image/png", "\xFF\xD8\xFF\xE0", ImageFormat::Jpeg},
      {"image/png", "#define x_width 8\n", ImageFormat::Xbm},
      {"image/png", "\x89PN", ImageFormat::Png},
      {"application/octet-stream", "/* x */ #define x_width 8\n", ImageFormat::Xbm},
      {"application/octet-stream", xbm_after_comment.substr(0, 64), ImageFormat::Unknown},
      {"", "GIF87a", ImageFormat::Gif},
      {"text/html", "<html>", ImageFormat::Unknown},
  };
  // Bytes that sniff as a format override a conflicting type; an empty byte string falls back to
  // the type.
  for (const Case& c : cases)
    EXPECT_EQ(choose_image_format(format_for_type(c.type), c.bytes), c.want)
        << c.type << " " << c.bytes;
}
