// The XBM decoder: one bits black, zero bits transparent, 8- and 16-bit
// arrays, and the texts it must refuse.
#include <gtest/gtest.h>

#include "image_test_support.h"

using namespace brivna::images;
using namespace brivna::images::test;

namespace {

// drawing() compares each pixel with these two values exactly, so a one bit must decode to INK and
// a zero bit to HOLE; any other value prints as '?'.
constexpr std::uint32_t INK = 0x000000FF;
constexpr std::uint32_t HOLE = 0xFFFFFF00;

// Passes the text and block size straight to decode(); the default block of 0 is the same one-call
// form the PNG tests use beside block sizes 1 and 13.
Decoded xbm(const std::string& text, std::size_t block = 0, const DecodeLimits& limits = {}) {
  return decode(ImageFormat::Xbm, text, block, limits);
}

// The bitmap's pixels as text, '#' for ink and '.' for a hole, a row a line.
std::string drawing(const Picture& p) {
  std::string out;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const std::uint32_t v = pixel(p, x, y);
      out += v == INK ? '#' : v == HOLE ? '.' : '?';
    }
    out += '\n';
  }
  return out;
}

// Worked example from the first case: the row 16 wide takes two bytes, so 0x01,0x00 sets pixel 0
// of row 0, and 0x80,0x00 sets bit 7, pixel 7 of row 1.
TEST(Xbm, DrawsItsBits) {
  struct Case {
    const char* what;
    std::string text;
    std::string want;
  } cases[] = {
      {"16 x 2, first pixel the lowest bit",
       "#define t_width 16\n#define t_height 2\nstatic char t_bits[] = {\n"
       "0x01, 0x00, 0x80, 0x00};\n",
       "#...............\n.......#........\n"},
      {"5 wide: one value a row, high bits past the width ignored",
       "#define five_width 5\n#define five_height 3\n"
       "static unsigned char five_bits[] = { 0x1f, 0xe1, 0x15 };\n",
       "#####\n#....\n#.#.#\n"},
      {"16-bit values, low bit first, two a row",
       "#define s_width 20\n#define s_height 2\nstatic short s_bits[] = {\n"
       "0x8001, 0x0009,\n0x0000, 0x000f};\n",
       "#..............##..#\n................####\n"},
      {"const, brace on the next line, upper-case hex",
       "/* made by hand */\n#define c_height 1\n#define c_width 4\n"
       "static const unsigned char c_bits[] =\n{ 0X0A };\n",
       ".#.#\n"},
      {"a pixmap's mono array is skipped",
       "#define m_width 2\n#define m_height 1\nstatic char * m_mono[] = {\"x\"};\n"
       "static char m_bits[] = {0x02};\n",
       ".#\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = xbm(c.text);
    ASSERT_TRUE(ok(d)) << d.error;
    // Every case here has zero bits, so each picture has holes and must report transparency.
    EXPECT_TRUE(d.picture.has_transparency);
    EXPECT_EQ(d.picture.rows_ready, d.picture.height);
    EXPECT_EQ(drawing(d.picture), c.want);
    // Feeding one byte or five bytes at a time must build the same picture as one call, so tokens
    // split across blocks are handled.
    for (std::size_t block : {1, 5}) expect_same_picture(xbm(c.text, block).picture, d.picture, c.what);
  }
}

// C comments may stand anywhere in the text: before the first line, across
// lines, in front of a declaration and among the values. What they hold is
// never read, a "#define" or a brace included.
TEST(Xbm, CommentsAreSkipped) {
  struct Case {
    const char* what;
    std::string text;
    std::string want;
  } cases[] = {
      {"comments of several lines, one with a #define of its own",
       "/*\n * drawn by hand\n */\n#define c_width 4\n/* once it was\n#define c_width 99\n */\n"
       "#define c_height 1\nstatic char c_bits[] = { 0x05 };\n",
       "#.#.\n"},
      {"comments in front of the lines",
       "/* w */ #define c_width 4\n/* h */ #define c_height 1\n/* bits */ static char c_bits[] = "
       "{ 0x09 };\n",
       "#..#\n"},
      {"comments among the values",
       "#define c_width 4\n#define c_height 2\nstatic char c_bits[] = {\n"
       "/* row 0 */ 0x01, /* row 1, } */\n0x08 };\n",
       "#...\n...#\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = xbm(c.text);
    ASSERT_TRUE(ok(d)) << d.error;
    EXPECT_EQ(drawing(d.picture), c.want);
    for (std::size_t block : {1, 5})
      expect_same_picture(xbm(c.text, block).picture, d.picture, c.what);
  }
}

// The width of 9 needs two bytes a row: 0xff,0x01 fills all nine pixels and 0x00,0x01 fills only
// pixel 8.
TEST(Xbm, SizeIsKnownOnceTheArrayBegins) {
  auto decoder = make_decoder(ImageFormat::Xbm);
  ASSERT_TRUE(decoder->feed("#define a_width 9\n#define a_height 2\n"));
  EXPECT_FALSE(decoder->size_known());
  // A brace in a comment is not the array.
  ASSERT_TRUE(decoder->feed("/* { */\nstatic char a_bits[] = {"));
  EXPECT_TRUE(decoder->size_known());
  EXPECT_EQ(decoder->picture().width, 9);
  EXPECT_EQ(decoder->picture().height, 2);
  ASSERT_TRUE(decoder->feed("0xff,0x01,0x00,0x01}"));
  EXPECT_TRUE(decoder->finish());
  EXPECT_EQ(drawing(decoder->picture()), "#########\n........#\n");
}

TEST(Xbm, RefusesWhatItCannotDraw) {
  struct Case {
    const char* what;
    std::string text;
    std::string message;
    int rows_ready;
  } cases[] = {
      {"pixmap", "/* XPM */\nstatic char * icon[] = {\n\"2 1 1 1\",\n};\n", "pixmap", 0},
      {"no height", "#define a_width 4\nstatic char a_bits[] = {0x01};\n", "width and a height",
       0},
      {"no array", "#define a_width 4\n#define a_height 4\n", "no bitmap array", 0},
      {"width past the cap", "#define a_width 99999999999999999999999\n#define a_height 1\n"
       "static char a_bits[] = {0x01};\n", "too large", 0},
      {"too many pixels", "#define a_width 16384\n#define a_height 16384\n"
       "static char a_bits[] = {0x01};\n", "too large", 0},
      {"data ends early: the rows that came stay",
       "#define a_width 8\n#define a_height 3\nstatic char a_bits[] = {0xff, 0x0f, nonsense};\n",
       "ends early", 2},
      {"empty", "", "no bitmap array", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = xbm(c.text);
    EXPECT_FALSE(ok(d));
    EXPECT_NE(d.error.find(c.message), std::string::npos) << d.error;
    EXPECT_EQ(d.picture.rows_ready, c.rows_ready);
    // A failure must not depend on how the text arrives: bytewise feeding gives the same message
    // and the same partial picture.
    const Decoded bytewise = xbm(c.text, 1);
    EXPECT_EQ(bytewise.error, d.error);
    expect_same_picture(bytewise.picture, d.picture, c.what);
  }
  // The third row was never filled, and its pixels still compare equal to HOLE.
  const Decoded partial = xbm(cases[5].text);
  EXPECT_EQ(drawing(partial.picture), "########\n####....\n........\n");
}

// With max_pixels at 64, up to 40 chunks of 64 KiB of spaces (2,621,440 bytes) are fed; feed()
// must return false somewhere before that, and the error must say "too long".
TEST(Xbm, TextLengthIsCapped) {
  DecodeLimits small;
  small.max_pixels = 64;
  auto decoder = make_decoder(ImageFormat::Xbm, small);
  const std::string chunk(64 * 1024, ' ');
  bool refused = false;
  for (int i = 0; i < 40 && !refused; ++i) refused = !decoder->feed(chunk);
  EXPECT_TRUE(refused);
  EXPECT_NE(decoder->error().find("too long"), std::string::npos);
}

}  // namespace
