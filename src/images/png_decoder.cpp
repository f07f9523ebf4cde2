// PNG through libpng's progressive reader. libpng reports errors by
// longjmp; the jump lands in feed_library(), which owns nothing, and the
// callbacks own nothing across a libpng call either, so no C++ destructor
// is ever skipped.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <algorithm>
#include <new>
#include <string>

#include "images/image_decoder.h"

namespace brivna::images {

namespace {

// The largest chunk libpng may allocate for us (text, ICC profiles...).
constexpr png_alloc_size_t CHUNK_MALLOC_MAX = 8u << 20;

class PngDecoder final : public ImageDecoder {
 public:
  explicit PngDecoder(const DecodeLimits& limits);
  ~PngDecoder() override;

  bool feed(std::string_view bytes) override;
  bool finish() override;

 private:
  static void on_error(png_structp png, png_const_charp message);
  static void on_warning(png_structp png, png_const_charp message);
  static void on_info(png_structp png, png_infop info);
  static void on_row(png_structp png, png_bytep row, png_uint_32 number, int pass);
  static void on_end(png_structp png, png_infop info);
  // Runs png_process_data; false when libpng gave up.
  static bool feed_library(png_structp png, png_infop info, png_bytep data, std::size_t size);

  void fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    failed_ = true;
  }

  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  bool failed_ = false;
  bool done_ = false;
  bool over_limit_ = false;  // libpng warned of a size past our limits
  std::string signature_;    // the first eight bytes
};

PngDecoder::PngDecoder(const DecodeLimits& limits) : ImageDecoder(limits) {
  png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, on_error, on_warning);
  if (png_) info_ = png_create_info_struct(png_);
  if (!png_ || !info_) {
    fail("Out of memory creating image.");
    return;
  }
  png_set_user_limits(png_, static_cast<png_uint_32>(limits_.max_side),
                      static_cast<png_uint_32>(limits_.max_side));
  png_set_chunk_malloc_max(png_, CHUNK_MALLOC_MAX);
  png_set_progressive_read_fn(png_, this, on_info, on_row, on_end);
}

PngDecoder::~PngDecoder() {
  if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
}

bool PngDecoder::feed_library(png_structp png, png_infop info, png_bytep data, std::size_t size) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_process_data(png, info, data, size);
  return true;
}

bool PngDecoder::feed(std::string_view bytes) {
  if (failed_) return false;
  if (done_ || bytes.empty()) return true;
  // The signature is checked here, whole: libpng judges a partial one by
  // what has come, and would name the fault differently for each cut.
  if (signature_.size() < 8) {
    const std::size_t n = std::min<std::size_t>(8 - signature_.size(), bytes.size());
    signature_.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    if (signature_.size() < 8) return true;
    if (png_sig_cmp(reinterpret_cast<png_const_bytep>(signature_.data()), 0, 8) != 0) {
      fail("This is not a PNG file.");
      return false;
    }
    if (!feed_library(png_, info_, reinterpret_cast<png_bytep>(signature_.data()), 8)) {
      fail("The PNG image is damaged.");
      return false;
    }
    if (bytes.empty()) return true;
  }
  // libpng keeps no pointer into the block after the call.
  auto* data = reinterpret_cast<png_bytep>(const_cast<char*>(bytes.data()));
  if (!feed_library(png_, info_, data, bytes.size())) fail("The PNG image is damaged.");
  return !failed_;
}

bool PngDecoder::finish() {
  if (failed_) return false;
  if (done_) return true;
  fail(size_known_ ? "The PNG image ends before it is complete."
                   : "The PNG file ends before its header is complete.");
  return false;
}

void PngDecoder::on_error(png_structp png, png_const_charp message) {
  auto* self = static_cast<PngDecoder*>(png_get_error_ptr(png));
  try {
    // libpng's own size checks speak of limits; everything else is damage.
    const bool limit = self->over_limit_ || std::strstr(message, "limit") != nullptr;
    self->fail(std::string(limit ? "The PNG image is too large: " : "The PNG image is damaged: ") +
               message + ".");
  } catch (...) {
    self->failed_ = true;
  }
  png_longjmp(png, 1);
}

void PngDecoder::on_warning(png_structp png, png_const_charp message) {
  // The header check warns of a size past the user limits, then fails.
  if (std::strstr(message, "exceeds user limit"))
    static_cast<PngDecoder*>(png_get_error_ptr(png))->over_limit_ = true;
}

void PngDecoder::on_info(png_structp png, png_infop info) {
  auto* self = static_cast<PngDecoder*>(png_get_progressive_ptr(png));
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  bool fits = false;
  try {
    std::string message;
    fits = size_allowed(width, height, self->limits_, &message);
    if (!fits) self->fail(message);
    else self->picture_.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
  } catch (const std::bad_alloc&) {
    fits = false;
    self->failed_ = true;
    if (self->error_.empty()) self->error_ = "Out of memory creating image.";
  }
  if (!fits) png_error(png, "refused");

  // Everything becomes 8-bit RGBA.
  png_set_expand(png);  // palette to RGB, small grey to 8 bits, tRNS to alpha
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  if (!alpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * 4)
    png_error(png, "unexpected row layout");

  self->picture_.width = static_cast<int>(width);
  self->picture_.height = static_cast<int>(height);
  self->picture_.has_transparency = alpha;
  self->size_known_ = true;
}

void PngDecoder::on_row(png_structp png, png_bytep row, png_uint_32 number, int /*pass*/) {
  auto* self = static_cast<PngDecoder*>(png_get_progressive_ptr(png));
  Picture& p = self->picture_;
  if (!row || number >= static_cast<png_uint_32>(p.height)) return;
  // An interlaced file comes in seven passes; libpng hands each pass's row
  // to every row of its block and spreads its pixels across the block, so
  // after the first pass the whole picture shows, blocky, and sharpens.
  const int y = static_cast<int>(number);
  png_progressive_combine_row(png, p.row(y), row);
  p.rows_ready = std::max(p.rows_ready, y + 1);
}

void PngDecoder::on_end(png_structp png, png_infop) {
  auto* self = static_cast<PngDecoder*>(png_get_progressive_ptr(png));
  self->picture_.rows_ready = self->picture_.height;
  self->done_ = true;
}

}  // namespace

std::unique_ptr<ImageDecoder> make_png_decoder(const DecodeLimits& limits) {
  return std::make_unique<PngDecoder>(limits);
}

}  // namespace brivna::images
