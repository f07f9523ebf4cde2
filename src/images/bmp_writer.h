// Saving a picture as a Windows bitmap file.
#pragma once

#include <string>

#include "images/image_decoder.h"

namespace brivna::images {

// The bytes of a bitmap file: 24 bits a pixel, or 32 (blue, green, red,
// alpha) when the picture has transparency; a 14-byte file header, a
// 40-byte information header, no colour table, rows bottom-up padded to 4
// bytes. Empty for an empty picture or one too large for the format.
std::string encode_bmp(const Picture& picture);

// Writes encode_bmp's bytes to path atomically (a file beside it, then a
// rename). False, leaving any old file as it was, on failure.
bool write_bmp(const Picture& picture, const std::string& path);

}  // namespace brivna::images
