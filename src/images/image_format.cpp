/*
 * Picks which decoder a transfer gets and checks picture sizes. The kind comes from the first
 * bytes where they show a signature or an XBM's "#define", and from the MIME type otherwise.
 * lower_type normalises the type before format_for_type compares it. make_decoder builds the
 * decoder for the chosen kind. size_allowed is the check a decoder runs once its header gives
 * width and height.
 */
#include <algorithm>
#include <cctype>
#include <string>

#include "images/image_decoder.h"

namespace brivna::images {

namespace {

std::string lower_type(std::string_view type) {
  // Cuts off parameters at the first ';', then trims and lowercases, so " Image/PNG ; q=1"
  // compares as "image/png".
  std::string t(type.substr(0, type.find(';')));
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
  std::size_t start = 0;
  while (start < t.size() && std::isspace(static_cast<unsigned char>(t[start]))) ++start;
  t.erase(0, start);
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

}  // namespace

ImageFormat sniff_image_format(std::string_view b) {
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return ImageFormat::Gif;
  if (b.starts_with("\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
  if (b.starts_with("\xFF\xD8\xFF")) return ImageFormat::Jpeg;
  // XBM is C text: white space and comments (a licence, the drawing
  // program's name) may come before its first "#define".
  std::size_t i = 0;
  for (;;) {
    while (i < b.size() && std::isspace(static_cast<unsigned char>(b[i]))) ++i;
    if (b.substr(i, 2) != "/*") break;
    const std::size_t end = b.find("*/", i + 2);
    // An unclosed comment means too few bytes to tell, so Unknown here lets the caller fall back
    // to the named type.
    if (end == std::string_view::npos) return ImageFormat::Unknown;
    i = end + 2;
  }
  if (b.substr(i).starts_with("#define")) return ImageFormat::Xbm;
  return ImageFormat::Unknown;
}

ImageFormat format_for_type(std::string_view mime_type) {
  const std::string t = lower_type(mime_type);
  if (t == "image/gif") return ImageFormat::Gif;
  if (t == "image/x-xbitmap" || t == "image/xbm" || t == "image/x-xbm") return ImageFormat::Xbm;
  if (t == "image/png" || t == "image/x-png") return ImageFormat::Png;
  if (t == "image/jpeg" || t == "image/jpg" || t == "image/pjpeg") return ImageFormat::Jpeg;
  return ImageFormat::Unknown;
}

ImageFormat choose_image_format(ImageFormat named, std::string_view first_bytes) {
  const ImageFormat sniffed = sniff_image_format(first_bytes);
  // Bytes win over the type: a GIF signature sent as image/png gives Gif.
  return sniffed != ImageFormat::Unknown ? sniffed : named;
}

const char* format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::Gif: return "GIF";
    case ImageFormat::Xbm: return "XBM";
    case ImageFormat::Png: return "PNG";
    case ImageFormat::Jpeg: return "JPEG";
    case ImageFormat::Unknown: break;
  }
  return "unknown";
}

std::unique_ptr<ImageDecoder> make_decoder(ImageFormat format, const DecodeLimits& limits) {
  switch (format) {
    case ImageFormat::Gif: return make_gif_decoder(limits);
    case ImageFormat::Xbm: return make_xbm_decoder(limits);
    case ImageFormat::Png: return make_png_decoder(limits);
    case ImageFormat::Jpeg: return make_jpeg_decoder(limits);
    case ImageFormat::Unknown: break;
  }
  return nullptr;
}

bool size_allowed(long long width, long long height, const DecodeLimits& limits,
                  std::string* message) {
  // Refused first, so a zero side cannot pass the pixel test as a product of 0.
  if (width <= 0 || height <= 0) {
    *message = "The picture has no size (" + std::to_string(width) + " x " +
               std::to_string(height) + ").";
    return false;
  }
  // The sides are checked before the product, so the product is at most 2^31 squared and fits in
  // unsigned long long. With the defaults, 16384 x 16384 passes the side test but its 268435456
  // pixels exceed the 67108864 allowed.
  if (width > limits.max_side || height > limits.max_side ||
      static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) >
          limits.max_pixels) {
    *message = "The picture is too large (" + std::to_string(width) + " x " +
               std::to_string(height) + ").";
    return false;
  }
  return true;
}

}  // namespace brivna::images
