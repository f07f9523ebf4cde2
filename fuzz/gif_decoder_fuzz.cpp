// The GIF decoder over arbitrary bytes, delivered whole and in blocks.
#include "image_decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brivna::fuzz::check_image_decoder(brivna::images::ImageFormat::Gif, data, size,
                                    /*library_decoder=*/false);
  return 0;
}
