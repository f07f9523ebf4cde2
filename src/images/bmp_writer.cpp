/*
 * Builds a Windows bitmap file in memory from a picture's RGBA pixels and saves it to disk.
 * encode_bmp checks the picture's size, writes both headers through the little-endian helpers,
 * then writes the rows starting from the picture's last row. write_bmp hands only non-empty
 * results to the atomic file writer.
 */
#include "images/bmp_writer.h"

#include <cstdint>
#include <limits>

#include "platform/atomic_file.h"

namespace brivna::images {

namespace {

// The header fields are little-endian, so the low byte goes first.
void put16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

constexpr std::uint32_t FILE_HEADER = 14;
constexpr std::uint32_t INFO_HEADER = 40;

}  // namespace

std::string encode_bmp(const Picture& p) {
  if (p.width <= 0 || p.height <= 0 ||
      p.rgba.size() != static_cast<std::size_t>(p.width) * p.height * 4)
    return {};
  const unsigned bits = p.has_transparency ? 32 : 24;
  // Each row is rounded up to a multiple of four bytes: 5 pixels at 24 bits make 15 bytes, plus 3
  // gives 18, and the mask brings that to 16.
  const std::uint64_t row_bytes = (static_cast<std::uint64_t>(p.width) * bits / 8 + 3) & ~3ull;
  const std::uint64_t image_bytes = row_bytes * p.height;
  // No colour table at 24 and 32 bits: the rows follow the headers.
  const std::uint64_t offset = FILE_HEADER + INFO_HEADER;
  const std::uint64_t total = offset + image_bytes;
  // Capping the total at the signed 32-bit maximum means the casts to uint32 below lose nothing.
  if (total > std::numeric_limits<std::int32_t>::max()) return {};

  std::string out;
  out.reserve(total);
  out += "BM";
  put32(out, static_cast<std::uint32_t>(total));
  put16(out, 0);
  put16(out, 0);
  put32(out, static_cast<std::uint32_t>(offset));

  put32(out, INFO_HEADER);
  put32(out, static_cast<std::uint32_t>(p.width));
  put32(out, static_cast<std::uint32_t>(p.height));  // positive: bottom-up rows
  put16(out, 1);                                      // planes
  put16(out, bits);
  put32(out, 0);  // no compression
  put32(out, static_cast<std::uint32_t>(image_bytes));
  put32(out, 2835);  // 72 dots an inch
  put32(out, 2835);
  put32(out, 0);  // colours used: none in a table
  put32(out, 0);  // colours important

  const std::size_t pad = row_bytes - static_cast<std::uint64_t>(p.width) * bits / 8;
  for (int y = p.height - 1; y >= 0; --y) {
    const std::uint8_t* s = p.row(y);
    for (int x = 0; x < p.width; ++x, s += 4) {
      // The picture stores red, green, blue, alpha, but the file wants blue, green and red, with
      // alpha last only at 32 bits.
      out.push_back(static_cast<char>(s[2]));
      out.push_back(static_cast<char>(s[1]));
      out.push_back(static_cast<char>(s[0]));
      if (bits == 32) out.push_back(static_cast<char>(s[3]));
    }
    out.append(pad, '\0');
  }
  return out;
}

bool write_bmp(const Picture& picture, const std::string& path) {
  const std::string bytes = encode_bmp(picture);
  if (bytes.empty()) return false;
  return platform::write_file_atomically(path, bytes, 0644, platform::ModeRule::keep_existing);
}

}  // namespace brivna::images
