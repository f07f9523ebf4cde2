// What the picture decoder fuzz targets share: the input decoded whole and
// in blocks (their size taken from the input's length) must give the same
// verdict, message and picture, and every picture must be consistent. For
// a file that fails, libpng and libjpeg may decode a different number of
// rows before they notice, and name a different fault, depending on the
// blocks (and a progressive JPEG shows the scans that had come when it
// failed): for those two only the verdict and the size must agree.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "images/image_decoder.h"

namespace brivna::fuzz {

struct ImageRun {
  bool fed = true;
  bool finished = false;
  std::string error;
  images::Picture picture;
};

inline ImageRun run_image_decoder(images::ImageFormat format, std::string_view input,
                                  std::size_t block) {
  // Smaller caps than the program's keep each run quick.
  images::DecodeLimits limits;
  limits.max_side = 4096;
  limits.max_pixels = 1 << 20;
  ImageRun r;
  auto decoder = images::make_decoder(format, limits);
  for (std::size_t at = 0; at < input.size(); at += block) {
    r.fed = decoder->feed(input.substr(at, block)) && r.fed;
    const images::Picture& p = decoder->picture();
    check(p.rows_ready >= 0 && p.rows_ready <= p.height);
    check(p.rgba.size() == static_cast<std::size_t>(p.width) * p.height * 4);
  }
  r.finished = decoder->finish();
  r.error = decoder->error();
  r.picture = decoder->picture();
  // A verdict of failure always comes with a message.
  check(r.fed && r.finished ? r.error.empty() : !r.error.empty());
  check(!r.finished || r.picture.rows_ready == r.picture.height);
  check(r.picture.width <= limits.max_side && r.picture.height <= limits.max_side);
  return r;
}

inline void check_image_decoder(images::ImageFormat format, const std::uint8_t* data,
                                std::size_t size, bool library_decoder) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const ImageRun whole = run_image_decoder(format, input, size ? size : 1);
  const ImageRun pieces = run_image_decoder(format, input, 1 + size % 17);
  const bool good = whole.fed && whole.finished;
  check(good == (pieces.fed && pieces.finished));
  if (good || !library_decoder) check(whole.error == pieces.error);
  check(whole.picture.width == pieces.picture.width);
  check(whole.picture.height == pieces.picture.height);
  check(whole.picture.has_transparency == pieces.picture.has_transparency);
  if (!good && library_decoder) return;
  check(whole.picture.rows_ready == pieces.picture.rows_ready);
  // The rows that can be shown are the same pixels.
  const std::size_t shown =
      static_cast<std::size_t>(whole.picture.rows_ready) * whole.picture.width * 4;
  check(std::equal(whole.picture.rgba.begin(), whole.picture.rgba.begin() + shown,
                   pieces.picture.rgba.begin()));
}

}  // namespace brivna::fuzz
