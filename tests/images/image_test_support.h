// Helpers shared by the picture decoder tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "images/image_decoder.h"

namespace brivna::images::test {

// The shared corpora of other people's files: $BRIVNA_CORPORA, or beside
// the repository.
inline std::string corpus_dir() {
  if (const char* dir = std::getenv("BRIVNA_CORPORA")) return dir;
  return std::string(BRIVNA_SOURCE_DIR) + "/../shared/corpora";
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Decoded {
  bool fed = true;      // every feed() returned true
  bool finished = false;
  Picture picture;
  bool size_known = false;
  std::string error;
};

// Decodes bytes delivered in blocks of `block` bytes (0: all at once).
inline Decoded decode(ImageFormat format, std::string_view bytes, std::size_t block = 0,
                      const DecodeLimits& limits = {}) {
  Decoded d;
  auto decoder = make_decoder(format, limits);
  if (block == 0) block = bytes.size() ? bytes.size() : 1;
  for (std::size_t at = 0; at < bytes.size(); at += block)
    d.fed = decoder->feed(bytes.substr(at, block)) && d.fed;
  d.finished = decoder->finish();
  d.picture = decoder->picture();
  d.size_known = decoder->size_known();
  d.error = decoder->error();
  return d;
}

inline bool ok(const Decoded& d) { return d.fed && d.finished && d.error.empty(); }

// The same picture, compared field by field with a readable failure.
inline void expect_same_picture(const Picture& a, const Picture& b, const std::string& what) {
  EXPECT_EQ(a.width, b.width) << what;
  EXPECT_EQ(a.height, b.height) << what;
  EXPECT_EQ(a.rows_ready, b.rows_ready) << what;
  EXPECT_EQ(a.has_transparency, b.has_transparency) << what;
  EXPECT_TRUE(a.rgba == b.rgba) << what << ": pixels differ";
}

inline std::uint32_t pixel(const Picture& p, int x, int y) {
  const std::uint8_t* px = p.row(y) + x * 4;
  return (std::uint32_t{px[0]} << 24) | (px[1] << 16) | (px[2] << 8) | px[3];
}

}  // namespace brivna::images::test
