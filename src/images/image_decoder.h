// Decoders for inline pictures: GIF and XBM of our own, PNG and JPEG through
// libpng and libjpeg-turbo. Each is fed the bytes of a transfer as they come
// and keeps a picture that can be shown at any moment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brivna::images {

// A decoded picture: 8-bit RGBA, rows top to bottom, width * 4 bytes a row.
// rows_ready: how many rows from the top can be shown now. An interlaced GIF
// fills the rows below each line of a coarse pass, so the whole picture shows
// coarse-to-fine after its first pass. Pixels not decoded are transparent.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  int rows_ready = 0;
  // Some pixel is (or may be) not opaque: a transparent colour, an alpha
  // channel, an XBM's zero bits, a GIF image smaller than its screen.
  bool has_transparency = false;

  std::uint8_t* row(int y) { return rgba.data() + static_cast<std::size_t>(y) * width * 4; }
  const std::uint8_t* row(int y) const {
    return rgba.data() + static_cast<std::size_t>(y) * width * 4;
  }
};

// Caps on what a file may ask us to allocate.
struct DecodeLimits {
  int max_side = 16384;
  std::size_t max_pixels = std::size_t{64} << 20;
};

enum class ImageFormat { Unknown, Gif, Xbm, Png, Jpeg };

// Recognises a picture by its first bytes (for servers that send a wrong
// type): GIF87a/GIF89a, the PNG signature, a JPEG start (FF D8 FF), an XBM's
// "#define" (after white space and C comments). Unknown when too few bytes
// to tell.
ImageFormat sniff_image_format(std::string_view first_bytes);
// image/gif, image/x-xbitmap (and image/xbm, image/x-xbm), image/png
// (image/x-png), image/jpeg (image/jpg, image/pjpeg); parameters and case
// ignored.
ImageFormat format_for_type(std::string_view mime_type);
// The decoder for data of the type a server named (format_for_type of it:
// Unknown for none, application/octet-stream or a kind we do not decode)
// that starts with first_bytes. What the bytes show (a signature, or an
// XBM's "#define") is what they are, whatever a wrong type says; when they
// tell nothing (an XBM whose comment runs past them), the named kind.
ImageFormat choose_image_format(ImageFormat named, std::string_view first_bytes);
const char* format_name(ImageFormat format);

// What every decoder keeps (its limits, the picture, whether its size is
// known, why it failed) lives here; each format's decoder adds only the
// reading of its own bytes.
class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  // The next bytes, any number at a time: one byte at a time gives the same
  // picture as all at once. False once the data is unusable (error() says
  // why); what was decoded stays, later bytes are ignored.
  virtual bool feed(std::string_view bytes) = 0;
  // End of data. False when the picture is incomplete or unusable; a
  // truncated image keeps its decoded rows.
  virtual bool finish() = 0;
  const Picture& picture() const { return picture_; }
  // Width and height are known (the header was read): layout can use them.
  bool size_known() const { return size_known_; }
  // Why the decode failed; empty while all is well.
  const std::string& error() const { return error_; }

 protected:
  explicit ImageDecoder(const DecodeLimits& limits) : limits_(limits) {}

  DecodeLimits limits_;
  Picture picture_;
  std::string error_;
  bool size_known_ = false;
};

// Null for ImageFormat::Unknown.
std::unique_ptr<ImageDecoder> make_decoder(ImageFormat format, const DecodeLimits& limits = {});

std::unique_ptr<ImageDecoder> make_gif_decoder(const DecodeLimits& limits = {});
std::unique_ptr<ImageDecoder> make_xbm_decoder(const DecodeLimits& limits = {});
std::unique_ptr<ImageDecoder> make_png_decoder(const DecodeLimits& limits = {});
std::unique_ptr<ImageDecoder> make_jpeg_decoder(const DecodeLimits& limits = {});

// Checks a size against the limits; on refusal sets *message.
bool size_allowed(long long width, long long height, const DecodeLimits& limits,
                  std::string* message);

}  // namespace brivna::images
