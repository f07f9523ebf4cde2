// The PNG decoder (libpng's progressive reader behind our wrapper) over
// arbitrary bytes, delivered whole and in blocks.
#include "image_decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brivna::fuzz::check_image_decoder(brivna::images::ImageFormat::Png, data, size,
                                    /*library_decoder=*/true);
  return 0;
}
