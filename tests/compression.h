// Compressed test bodies, made with zlib as a server would make them.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace brivna::test {

// text compressed at the best level: window_bits 31 gives a gzip member,
// 15 a zlib stream, -15 raw deflate data.
inline std::string compressed(const std::string& text, int window_bits = 31) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, window_bits, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace brivna::test
