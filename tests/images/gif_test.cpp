// The GIF decoder: the shared GIF test suite, hand-made files whose pixels
// we know, delivery in pieces, and the damaged forms a server may send.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "image_test_support.h"

using namespace brivna::images;
using namespace brivna::images::test;

namespace {

// ---- Writing GIF files for the tests ----------------------------------------
//
// The image data is coded without compression: every pixel is sent as its
// own code, with a clear code often enough that the code width never grows.
// This route shares nothing with the decoder's table handling.

using Rgb = std::array<std::uint8_t, 3>;

// GIF stores 16-bit numbers low byte first, e.g. 300 is written as 0x2C then 0x01.
void put16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

// Colour tables are plain runs of 3-byte RGB entries.
std::string table_bytes(const std::vector<Rgb>& table) {
  std::string out;
  for (const Rgb& c : table) out.append(reinterpret_cast<const char*>(c.data()), 3);
  return out;
}

// Log2 of a table size GIF can state (2 .. 256 entries), minus one.
int size_bits(std::size_t entries) {
  // Smallest bits with 2 << bits at least entries: 4 entries give 1 (a table of 4), 5 entries give
  // 2 (a table of 8).
  int bits = 0;
  while ((2u << bits) < entries) ++bits;
  return bits;
}

// Builds the GIF89a signature and the logical screen descriptor, followed by the global colour
// table when one is given.
std::string header(int width, int height, const std::vector<Rgb>& global) {
  std::string out = "GIF89a";
  put16(out, width);
  put16(out, height);
  // Bit 0x80 announces a global table, and the low bits state its size as 2 << bits entries.
  out.push_back(static_cast<char>(global.empty() ? 0 : 0x80 | size_bits(global.size())));
  // Background colour index and pixel aspect ratio, both zero.
  out += std::string("\0\0", 2);
  if (!global.empty()) {
    std::vector<Rgb> padded = global;
    // Pads the table to the size the flags state; the added entries are value-initialised, so
    // black.
    padded.resize(2u << size_bits(global.size()));
    out += table_bytes(padded);
  }
  return out;
}

// A Graphic Control Extension (0x21 0xF9, 4 data bytes): flag bit 0 marks a transparent index,
// delay is zero, and the block ends with its terminator; a negative argument means no
// transparency.
std::string control(int transparent) {
  std::string out = "\x21\xF9\x04";
  out.push_back(transparent >= 0 ? 1 : 0);
  out += std::string("\0\0", 2);
  out.push_back(static_cast<char>(transparent >= 0 ? transparent : 0));
  out.push_back('\0');
  return out;
}

// An image descriptor's placement on the screen, its interlace flag and an optional local colour
// table (empty means none).
struct Frame {
  Frame(int l, int t, int w, int h, bool i = false)
      : left(l), top(t), width(w), height(h), interlaced(i) {}
  int left, top, width, height;
  bool interlaced;
  std::vector<Rgb> local;
};

// Starts with the ',' image separator, then position, size and the flags byte (0x40 interlaced,
// 0x80 local table plus its size bits).
std::string descriptor(const Frame& f) {
  std::string out = ",";
  put16(out, f.left);
  put16(out, f.top);
  put16(out, f.width);
  put16(out, f.height);
  int flags = f.interlaced ? 0x40 : 0;
  if (!f.local.empty()) flags |= 0x80 | size_bits(f.local.size());
  out.push_back(static_cast<char>(flags));
  if (!f.local.empty()) {
    std::vector<Rgb> padded = f.local;
    padded.resize(2u << size_bits(f.local.size()));
    out += table_bytes(padded);
  }
  return out;
}

// The code size byte and the sub-blocks for these colour indexes.
std::string image_data(const std::vector<int>& indexes, int min_code_size = 2,
                       bool end_code = true, bool terminator = true) {
  // With min_code_size 2 the clear code is 4, the end code 5, and codes are 3 bits wide.
  const int clear = 1 << min_code_size, width = min_code_size + 1;
  // After a clear, a decoder adds a table entry for each literal but the first, so two literals
  // (min size 2) never push the next entry to 8, where 4 bits would be needed; with min size 4 it
  // is 14 literals at 5 bits.
  const int run = clear - 2;  // literals between clears: the width stays put
  std::vector<int> codes;
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    if (i % run == 0) codes.push_back(clear);
    codes.push_back(indexes[i]);
  }
  // Leaving out the end code lets tests cut the data short.
  if (end_code) codes.push_back(clear + 1);
  std::string packed;
  std::uint32_t bits = 0;
  int count = 0;
  // Codes are packed least significant bit first: each one is shifted above the bits still
  // pending, and full bytes go out low first.
  for (int c : codes) {
    bits |= static_cast<std::uint32_t>(c) << count;
    count += width;
    while (count >= 8) {
      packed.push_back(static_cast<char>(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  }
  // Leftover bits are zero-padded into one last byte.
  if (count > 0) packed.push_back(static_cast<char>(bits & 0xFF));
  // The data starts with the minimum code size, then sub-blocks of at most 255 bytes, each
  // preceded by its length.
  std::string out(1, static_cast<char>(min_code_size));
  for (std::size_t at = 0; at < packed.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, packed.size() - at);
    out.push_back(static_cast<char>(n));
    out += packed.substr(at, n);
  }
  // The zero-length block ends the data; leaving it out simulates a file that stops mid-image.
  if (terminator) out.push_back('\0');
  return out;
}

// Rows in the order an interlaced file sends them.
std::vector<int> interlace_order(int height) {
  std::vector<int> rows;
  // Pass 1 sends every 8th row from 0, pass 2 every 8th from 4, pass 3 every 4th from 2, pass 4
  // every 2nd from 1; height 5 gives rows 0, 4, 2, 1, 3.
  const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
  return rows;
}

// Indexes in file order for an image whose pixel (x, y) has colour f(x, y).
template <typename F>
std::vector<int> pixels(int width, int height, bool interlaced, F f) {
  // The row order is the file order; f gives each pixel's colour index.
  std::vector<int> rows;
  if (interlaced) rows = interlace_order(height);
  else
    for (int y = 0; y < height; ++y) rows.push_back(y);
  std::vector<int> out;
  for (int y : rows)
    for (int x = 0; x < width; ++x) out.push_back(f(x, y));
  return out;
}

// A four-entry table, so size_bits gives 1 and no padding is added.
const std::vector<Rgb> FOUR = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// Packs a colour as 0xRRGGBBAA to compare with pixel(); red becomes 0xFF0000FF.
std::uint32_t rgba(const Rgb& c, std::uint8_t a = 255) {
  return (std::uint32_t{c[0]} << 24) | (c[1] << 16) | (c[2] << 8) | a;
}

// Opaque black, shown for indexes with no colour.
constexpr std::uint32_t BLACK = 0x000000FF;
// All-zero, fully transparent: pixels no image covered, or the transparent index.
constexpr std::uint32_t CLEAR = 0x00000000;

// Block 0 is the reference decode that the piecewise check compares other block sizes against.
Decoded gif(const std::string& bytes, std::size_t block = 0, const DecodeLimits& limits = {}) {
  return decode(ImageFormat::Gif, bytes, block, limits);
}

// Every way of cutting the file into blocks gives the picture of one whole.
void expect_piecewise_same(const std::string& bytes, const std::string& what) {
  // Sizes 1, 2 and 3 cut inside headers and codes; 256 is one more than a full sub-block.
  const Decoded whole = gif(bytes);
  for (std::size_t block : {1, 2, 3, 7, 256}) {
    const Decoded parts = gif(bytes, block);
    // Besides the picture, whether data was taken, whether it finished and the error text must not
    // depend on the cuts.
    EXPECT_EQ(parts.fed, whole.fed) << what << " in blocks of " << block;
    EXPECT_EQ(parts.finished, whole.finished) << what << " in blocks of " << block;
    EXPECT_EQ(parts.error, whole.error) << what << " in blocks of " << block;
    expect_same_picture(parts.picture, whole.picture,
                        what + " in blocks of " + std::to_string(block));
  }
}

// ---- The shared GIF test suite -------------------------------------------------

std::map<std::string, std::string> read_conf(const std::string& path) {
  // Reads a suite's .conf: "[section]" lines set the prefix, "key = value" lines are stored as
  // "section.key", and blank, "#" or other lines are skipped.
  std::map<std::string, std::string> conf;
  std::istringstream in(read_file(path));
  std::string line, section;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // The section name lies between '[' and the first ']'.
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    const std::size_t eq = line.find(" = ");
    if (eq == std::string::npos) continue;
    conf[section + "." + line.substr(0, eq)] = line.substr(eq + 3);
  }
  return conf;
}

// Where our pictures differ from the suite's, on purpose.
enum class Differs {
  // We show only the first image; the suite's first frame combines every
  // image up to the first delay.
  first_image_only,
  // A pixel past the colour table shows black; the suite refuses the file.
  black_past_table,
  // A plain-text block is skipped and the image after it shown; the suite
  // counts no frame.
  plain_text_skipped,
  // A side above 16,384 is refused.
  too_large,
};
// Suite test names whose expected result differs from ours, with the way they differ.
const std::map<std::string, Differs> DIFFERENT_ON_PURPOSE = {
    {"high-color", Differs::first_image_only},
    {"images-combine", Differs::first_image_only},
    {"images-overlap", Differs::first_image_only},
    {"dispose-restore-previous", Differs::first_image_only},
    {"invalid-colors", Differs::black_past_table},
    {"plain-text", Differs::plain_text_skipped},
    {"max-width", Differs::too_large},
    {"max-height", Differs::too_large},
};

// Runs every test named in the suite's TESTS file; the whole test is skipped when the suite is
// absent.
TEST(GifSuite, FirstImageMatchesTheSuite) {
  const std::string dir = corpus_dir() + "/gif-suite";
  if (!std::filesystem::exists(dir + "/TESTS")) GTEST_SKIP() << "no GIF test suite at " << dir;
  std::istringstream tests(read_file(dir + "/TESTS"));
  std::string name;
  int compared = 0;
  while (std::getline(tests, name)) {
    if (name.empty()) continue;
    SCOPED_TRACE(name);
    const auto conf = read_conf(dir + "/" + name + ".conf");
    // config.input names the GIF file of this test.
    const std::string bytes = read_file(dir + "/" + conf.at("config.input"));
    const Decoded d = gif(bytes);
    // Every suite file is also checked for the same result when fed in pieces.
    expect_piecewise_same(bytes, name);
    // config.frames lists frame names separated by commas; the first one's .pixels file holds the
    // expected RGBA bytes.
    const std::string frames = conf.count("config.frames") ? conf.at("config.frames") : "";
    std::string want;
    if (!frames.empty()) {
      const std::string first = frames.substr(0, frames.find(','));
      ASSERT_TRUE(conf.count(first + ".pixels")) << "frame given as " << first;
      want = read_file(dir + "/" + conf.at(first + ".pixels"));
    }
    // The picture's RGBA bytes as a string, compared byte for byte with the suite's pixels file.
    const std::string got(d.picture.rgba.begin(), d.picture.rgba.end());
    const auto differs = DIFFERENT_ON_PURPOSE.find(name);
    if (differs != DIFFERENT_ON_PURPOSE.end()) {
      switch (differs->second) {
        // Decoding must succeed yet differ; a match means the entry no longer belongs in the map.
        case Differs::first_image_only:
          EXPECT_TRUE(ok(d)) << d.error;
          EXPECT_NE(got, want) << "now agrees with the suite";
          break;
        // Success is expected although the suite lists no frame for these files.
        case Differs::black_past_table:
        case Differs::plain_text_skipped:
          EXPECT_TRUE(ok(d)) << d.error;
          EXPECT_TRUE(frames.empty()) << "now agrees with the suite";
          break;
        // The oversized side must be refused with a message saying so.
        case Differs::too_large:
          EXPECT_FALSE(ok(d));
          EXPECT_NE(d.error.find("too large"), std::string::npos) << d.error;
          break;
      }
      continue;
    }
    // A suite test with no frames expects the file refused, and a message is required.
    if (frames.empty()) {
      EXPECT_FALSE(ok(d)) << "the suite expects no picture";
      EXPECT_FALSE(d.error.empty());
      continue;
    }
    EXPECT_TRUE(ok(d)) << d.error;
    EXPECT_EQ(d.picture.width, std::stoi(conf.at("config.width")));
    EXPECT_EQ(d.picture.height, std::stoi(conf.at("config.height")));
    // A finished decode reports all of its rows as ready.
    EXPECT_EQ(d.picture.rows_ready, d.picture.height);
    EXPECT_TRUE(got == want) << "pixels differ from the suite's";
    ++compared;
  }
  // At least 41 files compared, so an emptied TESTS list or a parse that skips everything cannot
  // pass.
  EXPECT_GT(compared, 40);
}

// ---- Hand-made files -------------------------------------------------------------

TEST(Gif, DecodesKnownPixels) {
  // 3 x 2: red green blue / white red green.
  const std::vector<int> idx = {0, 1, 2, 3, 0, 1};
  // Screen header, one image descriptor, its data and the ';' trailer.
  const std::string file = header(3, 2, FOUR) + descriptor({0, 0, 3, 2}) + image_data(idx) + ";";
  const Decoded d = gif(file);
  ASSERT_TRUE(ok(d)) << d.error;
  ASSERT_EQ(d.picture.width, 3);
  ASSERT_EQ(d.picture.height, 2);
  EXPECT_FALSE(d.picture.has_transparency);
  // Index i lies at column i % 3, row i / 3.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pixel(d.picture, i % 3, i / 3), rgba(FOUR[idx[i]])) << i;
  expect_piecewise_same(file, "3x2");
}

// A compressing LZW coder: codes grow to 12 bits; a full table is either
// cleared or, as some encoders do, kept with no clear code.
std::string compressed_data(const std::vector<int>& indexes, int min_code_size,
                            bool clear_when_full) {
  // A table maps (prefix code, next index) to the code of that string; new codes start at clear +
  // 2.
  const int clear = 1 << min_code_size;
  std::map<std::pair<int, int>, int> table;
  int next = clear + 2, width = min_code_size + 1;
  std::string packed;
  std::uint32_t bits = 0;
  int count = 0;
  auto put = [&](int code) {
    bits |= static_cast<std::uint32_t>(code) << count;
    count += width;
    while (count >= 8) {
      packed.push_back(static_cast<char>(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  };
  put(clear);
  // The first index starts the current string; indexes must not be empty.
  int prefix = indexes[0];
  for (std::size_t i = 1; i < indexes.size(); ++i) {
    // While the longer string is already in the table, keep extending it.
    const auto hit = table.find({prefix, indexes[i]});
    if (hit != table.end()) {
      prefix = hit->second;
      continue;
    }
    // Emit the longest known string, then record it plus the next index as a new code.
    put(prefix);
    if (next < 4096) {
      table[{prefix, indexes[i]}] = next++;
      // With min size 2, code 8 is recorded at width 3; next then becomes 9, above 8, so later
      // codes take 4 bits, up to 12.
      if (next > (1 << width) && width < 12) ++width;
    } else if (clear_when_full) {
      put(clear);
      table.clear();
      next = clear + 2;
      width = min_code_size + 1;
    }
    prefix = indexes[i];
  }
  // Flush the last string, then the end code, then any partial byte.
  put(prefix);
  put(clear + 1);
  if (count > 0) packed.push_back(static_cast<char>(bits & 0xFF));
  std::string out(1, static_cast<char>(min_code_size));
  for (std::size_t at = 0; at < packed.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, packed.size() - at);
    out.push_back(static_cast<char>(n));
    out += packed.substr(at, n);
  }
  out.push_back('\0');
  return out;
}

TEST(Gif, CompressedDataDecodesLikeTheLiteralCoding) {
  // The same pixels, coded literally and compressed (long runs, repeats of
  // the string just made, a full table cleared or kept), give one picture.
  const int w = 300, h = 200;
  std::uint32_t noise = 7;
  std::vector<int> idx;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // A fixed linear congruential sequence, so every run builds the same file.
      noise = noise * 1103515245 + 12345;
      // The first 20 rows are all index 1, giving long runs; the rest follow a diagonal pattern
      // that the noise bumps by one in about a third of pixels.
      idx.push_back(y < 20 ? 1 : (x / 7 + y / 5 + ((noise >> 16) % 3 == 0)) % 4);
    }
  const std::string head = header(w, h, FOUR) + descriptor({0, 0, w, h});
  // The literal coding serves as the reference picture.
  const Decoded literal = gif(head + image_data(idx) + ";");
  ASSERT_TRUE(ok(literal)) << literal.error;
  // Spot checks every 7th row and 11th column against the intended indexes.
  for (int y = 0; y < h; y += 7)
    for (int x = 0; x < w; x += 11)
      ASSERT_EQ(pixel(literal.picture, x, y), rgba(FOUR[idx[y * w + x]])) << x << "," << y;
  for (bool clear_when_full : {true, false}) {
    SCOPED_TRACE(clear_when_full ? "cleared when full" : "kept when full");
    const std::string file = head + compressed_data(idx, 2, clear_when_full) + ";";
    // Fewer bytes than half the pixel count proves the coder really compressed.
    EXPECT_LT(file.size(), idx.size() / 2);  // it did compress
    const Decoded d = gif(file);
    ASSERT_TRUE(ok(d)) << d.error;
    EXPECT_TRUE(d.picture.rgba == literal.picture.rgba);
    expect_piecewise_same(file, "compressed");
  }
}

TEST(Gif, InterlacedImagesOfEveryHeight) {
  // Heights under 5 have passes with no rows; none may write past the end.
  for (int h : {1, 2, 3, 4, 5, 8, 9, 17}) {
    SCOPED_TRACE(h);
    const int w = 3;
    auto colour = [](int x, int y) { return (x + y) % 4; };
    Frame f{0, 0, w, h, true};
    const std::string file =
        header(w, h, FOUR) + descriptor(f) + image_data(pixels(w, h, true, colour)) + ";";
    const Decoded d = gif(file);
    ASSERT_TRUE(ok(d)) << d.error;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) EXPECT_EQ(pixel(d.picture, x, y), rgba(FOUR[colour(x, y)]));
    expect_piecewise_same(file, "interlaced height " + std::to_string(h));
  }
}

TEST(Gif, InterlacedPassesShowCoarseToFine) {
  // Only some passes arrive: every row shows the nearest row above it that
  // came, and the whole height can be shown.
  const int w = 2, h = 19;
  // Colour depends only on the row, so each row shows which source row filled it.
  auto colour = [](int, int y) { return y % 4; };
  const std::vector<int> rows = interlace_order(h);
  struct Case {
    int passes;
    // For height 19: pass 1 sends 0, 8, 16; pass 2 adds 4, 12; pass 3 adds every 4th row from 2.
    std::vector<int> arrived;  // rows sent in those passes
  } cases[] = {
      {1, {0, 8, 16}},
      {2, {0, 8, 16, 4, 12}},
      {3, {0, 8, 16, 4, 12, 2, 6, 10, 14, 18}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.passes);
    std::vector<int> idx;
    for (int y : c.arrived)
      for (int x = 0; x < w; ++x) idx.push_back(colour(x, y));
    // No end code and no terminator, so the decoder runs out of data mid-image.
    const std::string file =
        header(w, h, FOUR) + descriptor({0, 0, w, h, true}) + image_data(idx, 2, false, false);
    const Decoded d = gif(file);
    EXPECT_TRUE(d.fed);
    EXPECT_FALSE(d.finished);  // the data stops short
    EXPECT_FALSE(d.error.empty());
    // All rows count as ready, filled from the passes that came.
    EXPECT_EQ(d.picture.rows_ready, h);
    const std::set<int> arrived(c.arrived.begin(), c.arrived.end());
    for (int y = 0; y < h; ++y) {
      // Walks up to the nearest row that arrived: after one pass row 7 shows row 0, and row 11
      // shows row 8.
      int source = y;
      while (!arrived.count(source)) --source;
      EXPECT_EQ(pixel(d.picture, 1, y), rgba(FOUR[colour(1, source)])) << "row " << y;
    }
  }
}

// Feeds the file one byte at a time to watch progress.
TEST(Gif, RowsReadyFollowTheData) {
  const int w = 4, h = 6;
  const std::string file = header(w, h, FOUR) + descriptor({0, 0, w, h}) +
                           image_data(pixels(w, h, false, [](int, int) { return 1; })) + ";";
  auto decoder = make_decoder(ImageFormat::Gif);
  int last = 0;
  bool size_seen_before_pixels = false;
  for (char c : file) {
    // No single byte may be refused.
    ASSERT_TRUE(decoder->feed(std::string_view(&c, 1)));
    const Picture& p = decoder->picture();
    // rows_ready never goes down.
    EXPECT_GE(p.rows_ready, last);
    // The size must be known at some point before any row is ready.
    if (decoder->size_known() && p.rows_ready == 0) size_seen_before_pixels = true;
    last = p.rows_ready;
    // Each row reported ready already holds its final colour.
    for (int y = 0; y < p.rows_ready; ++y) EXPECT_EQ(pixel(p, w - 1, y), rgba(FOUR[1]));
  }
  EXPECT_TRUE(size_seen_before_pixels);
  // finish() succeeds and reports the whole height.
  EXPECT_TRUE(decoder->finish());
  EXPECT_EQ(decoder->picture().rows_ready, h);
}

TEST(Gif, Transparency) {
  struct Case {
    const char* what;
    std::string control;
    // Whether index 1 should come out transparent.
    bool transparent;  // index 1 is clear
  } cases[] = {
      {"declared", control(1), true},
      {"index past the table", control(9), false},
      {"flag off", std::string("\x21\xF9\x04\x00\x00\x00\x01\x00", 8), false},
      // A control block shorter than four bytes is not read past its end.
      {"short block", std::string("\x21\xF9\x02\x01\x00\x00", 6), false},
      {"longer block", std::string("\x21\xF9\x06\x01\x00\x00\x01\x07\x07\x00", 10), true},
      {"later block replaces", control(1) + control(-1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Minimum code size 4 lets index 9 be coded; it lies past the four colours, so it shows black.
    const std::vector<int> idx = {0, 1, 2, 9};  // 9: past the four colours
    const std::string file =
        header(2, 2, FOUR) + c.control + descriptor({0, 0, 2, 2}) + image_data(idx, 4) + ";";
    const Decoded d = gif(file);
    ASSERT_TRUE(ok(d)) << d.error;
    EXPECT_EQ(d.picture.has_transparency, c.transparent);
    EXPECT_EQ(pixel(d.picture, 0, 0), rgba(FOUR[0]));
    // Index 1 is the only transparent index any case declares.
    EXPECT_EQ(pixel(d.picture, 1, 0), c.transparent ? CLEAR : rgba(FOUR[1]));
    EXPECT_EQ(pixel(d.picture, 1, 1), BLACK);
    expect_piecewise_same(file, c.what);
  }
}

// A local table replaces the global one; with neither, every index shows black.
TEST(Gif, ColourTables) {
  const std::vector<Rgb> local = {{10, 20, 30}, {40, 50, 60}};
  struct Case {
    const char* what;
    std::vector<Rgb> global, local;
    std::uint32_t want0, want1;
  } cases[] = {
      {"global only", FOUR, {}, rgba(FOUR[0]), rgba(FOUR[1])},
      {"local replaces global", FOUR, local, rgba(local[0]), rgba(local[1])},
      {"local only", {}, local, rgba(local[0]), rgba(local[1])},
      {"no table at all", {}, {}, BLACK, BLACK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frame f{0, 0, 2, 1};
    f.local = c.local;
    // Two pixels coded as indexes 0 and 1.
    const Decoded d = gif(header(2, 1, c.global) + descriptor(f) + image_data({0, 1}) + ";");
    ASSERT_TRUE(ok(d)) << d.error;
    EXPECT_EQ(pixel(d.picture, 0, 0), c.want0);
    EXPECT_EQ(pixel(d.picture, 1, 0), c.want1);
  }
}

TEST(Gif, ImagePlacedOnItsScreen) {
  // A 2 x 2 image at (1, 1) of a 4 x 3 screen, a second one ignored.
  const std::string file = header(4, 3, FOUR) + descriptor({1, 1, 2, 2}) +
                           image_data({0, 1, 2, 3}) + descriptor({0, 0, 4, 3}) +
                           image_data(std::vector<int>(12, 3)) + ";";
  // Screen pixels the first image leaves uncovered are transparent, and the full-screen second
  // image of colour 3 is never drawn.
  const Decoded d = gif(file);
  ASSERT_TRUE(ok(d)) << d.error;
  EXPECT_TRUE(d.picture.has_transparency);
  const std::uint32_t want[3][4] = {{CLEAR, CLEAR, CLEAR, CLEAR},
                                    {CLEAR, rgba(FOUR[0]), rgba(FOUR[1]), CLEAR},
                                    {CLEAR, rgba(FOUR[2]), rgba(FOUR[3]), CLEAR}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(d.picture, x, y), want[y][x]) << x << "," << y;
}

TEST(Gif, ImageLargerThanItsScreenIsCut) {
  // Rows and columns past the screen are dropped, never written.
  const std::string file =
      header(2, 2, FOUR) + descriptor({1, 1, 5, 5}) + image_data(std::vector<int>(25, 2)) + ";";
  // A 5 x 5 image at (1, 1) on a 2 x 2 screen overlaps it only at (1, 1).
  const Decoded d = gif(file);
  ASSERT_TRUE(ok(d)) << d.error;
  EXPECT_EQ(pixel(d.picture, 0, 0), CLEAR);
  EXPECT_EQ(pixel(d.picture, 1, 1), rgba(FOUR[2]));
  expect_piecewise_same(file, "image past its screen");
}

TEST(Gif, ExtraPixelsAreIgnored) {
  const std::string file =
      header(2, 1, FOUR) + descriptor({0, 0, 2, 1}) + image_data({1, 2, 3, 3, 3, 3}) + ";";
  // Six indexes for a two-pixel image: the last four are dropped.
  const Decoded d = gif(file);
  ASSERT_TRUE(ok(d)) << d.error;
  EXPECT_EQ(pixel(d.picture, 0, 0), rgba(FOUR[1]));
  EXPECT_EQ(pixel(d.picture, 1, 0), rgba(FOUR[2]));
}

TEST(Gif, BrokenFilesFailWithAMessageAndKeepTheirRows) {
  const int w = 3, h = 4;
  const std::string head = header(w, h, FOUR) + descriptor({0, 0, w, h});
  // Colour index equals the column, so rows kept after a failure show FOUR[x] at column x.
  const std::string data = image_data(pixels(w, h, false, [](int x, int) { return x; }));
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;  // a part of the error
    // How many rows must remain usable after the failure.
    int rows_ready;
    // Whether the screen size counts as known when decoding fails.
    bool size_known;
  } cases[] = {
      {"not a GIF", "GIF89b" + head.substr(6) + data, "version", 0, false},
      {"no signature", "PNG89a" + head.substr(6), "not a GIF", 0, false},
      {"header cut", head.substr(0, 10), "header", 0, false},
      {"ends before the image", header(w, h, FOUR), "before its image", 0, true},
      {"cut after two rows",
       head + image_data(pixels(w, 2, false, [](int x, int) { return x; }), 2, false, false),
       "before its image is complete", 2, true},
      {"code size 12", head + "\x0c\x01\x00\x00;", "code size", 0, true},
      {"code size 0", head + std::string("\x00\x01\x00\x00;", 5), "code size", 0, true},
      {"undefined code", head + "\x02\x01\x0f\x00;", "damaged", 0, true},
      {"unknown block", header(w, h, FOUR) + "\x99", "damaged", 0, true},
      {"screen too wide", header(16385, 1, FOUR), "too large", 0, false},
      {"too many pixels", header(16384, 4097, FOUR), "too large", 0, false},
      {"no screen size", header(0, 5, FOUR) + descriptor({0, 0, 1, 1}) + data, "no size", 0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = gif(c.bytes);
    EXPECT_FALSE(ok(d));
    EXPECT_NE(d.error.find(c.message), std::string::npos) << d.error;
    EXPECT_EQ(d.size_known, c.size_known);
    EXPECT_EQ(d.picture.rows_ready, c.rows_ready);
    // Rows decoded before the damage must keep their correct pixels.
    for (int y = 0; y < d.picture.rows_ready; ++y)
      for (int x = 0; x < w; ++x) EXPECT_EQ(pixel(d.picture, x, y), rgba(FOUR[x]));
    expect_piecewise_same(c.bytes, c.what);
  }
}

TEST(Gif, FeedsAfterAFailureAreRefused) {
  auto decoder = make_decoder(ImageFormat::Gif);
  // The wrong version fails on the first feed.
  EXPECT_FALSE(decoder->feed(std::string("GIF89b\x01\x00\x01\x00\x00\x00\x00", 13)));
  const std::string message = decoder->error();
  // Once failed, later feeds and finish() are refused, and the first error text stays.
  EXPECT_FALSE(decoder->feed(header(1, 1, FOUR)));
  EXPECT_FALSE(decoder->finish());
  EXPECT_EQ(decoder->error(), message);
}

// A 40 x 30 screen is 1200 pixels, within max_side 64 but over max_pixels 1000; the default limits
// accept it, and the small image inside it does not matter.
TEST(Gif, LimitsCanBeTightened) {
  DecodeLimits small;
  small.max_side = 64;
  small.max_pixels = 1000;
  const std::string file = header(40, 30, FOUR) + descriptor({0, 0, 1, 1}) + image_data({0}) + ";";
  EXPECT_TRUE(ok(gif(file)));
  const Decoded d = gif(file, 0, small);
  EXPECT_FALSE(ok(d));
  EXPECT_NE(d.error.find("too large"), std::string::npos);
}

}  // namespace
