// JPEG through libjpeg-turbo with a suspending source: when the library
// runs out of bytes it returns, and the same step is tried again after the
// next feed. Errors come back by longjmp into the step functions below,
// which own nothing across a library call.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "images/image_decoder.h"

namespace brivna::images {

namespace {

// What libjpeg may allocate for one image beyond the picture itself.
constexpr long MAX_LIBRARY_MEMORY = 256l << 20;

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

class JpegDecoder final : public ImageDecoder {
 public:
  explicit JpegDecoder(const DecodeLimits& limits);
  ~JpegDecoder() override;

  bool feed(std::string_view bytes) override;
  bool finish() override;
  const Picture& picture() const override { return picture_; }
  bool size_known() const override { return size_known_; }
  const std::string& error() const override { return error_; }

 private:
  enum class State { header, start, rows, finish, done, failed };

  static void on_error_exit(j_common_ptr info);
  static void on_output_message(j_common_ptr) {}
  static void init_source(j_decompress_ptr) {}
  static boolean fill_input_buffer(j_decompress_ptr) { return FALSE; }  // suspend
  static void skip_input_data(j_decompress_ptr info, long count);
  static void term_source(j_decompress_ptr) {}

  // One library call each; -1 when libjpeg gave up, 0 when it
  // wants more bytes, 1 when the step is complete.
  static int step_header(jpeg_decompress_struct* info);
  static int step_start(jpeg_decompress_struct* info);
  static int step_rows(jpeg_decompress_struct* info, JSAMPROW* rows, int height);
  static int step_finish(jpeg_decompress_struct* info);

  void run();
  void append(std::string_view bytes);
  bool check_size();
  void fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    state_ = State::failed;
  }
  std::string library_message();

  DecodeLimits limits_;
  Picture picture_;
  std::string error_;
  State state_ = State::header;
  bool size_known_ = false;
  bool created_ = false;
  jpeg_decompress_struct info_{};
  ErrorManager errors_{};
  jpeg_source_mgr source_{};
  std::vector<std::uint8_t> buffer_;  // bytes not yet taken by the library
  std::size_t skip_ = 0;              // bytes to drop that have not arrived yet
  std::vector<JSAMPROW> rows_;
};

JpegDecoder::JpegDecoder(const DecodeLimits& limits) : limits_(limits) {
  info_.err = jpeg_std_error(&errors_.pub);
  errors_.pub.error_exit = on_error_exit;
  errors_.pub.output_message = on_output_message;
  if (setjmp(errors_.jump)) {
    fail("Out of memory creating image.");
    return;
  }
  jpeg_create_decompress(&info_);
  created_ = true;
  info_.mem->max_memory_to_use = MAX_LIBRARY_MEMORY;
  source_.init_source = init_source;
  source_.fill_input_buffer = fill_input_buffer;
  source_.skip_input_data = skip_input_data;
  source_.resync_to_restart = jpeg_resync_to_restart;
  source_.term_source = term_source;
  info_.src = &source_;
  info_.client_data = this;
}

JpegDecoder::~JpegDecoder() {
  if (created_) jpeg_destroy_decompress(&info_);
}

void JpegDecoder::on_error_exit(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  std::longjmp(errors->jump, 1);
}

void JpegDecoder::skip_input_data(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  auto* self = static_cast<JpegDecoder*>(info->client_data);
  const std::size_t n = static_cast<std::size_t>(count);
  if (n <= info->src->bytes_in_buffer) {
    info->src->next_input_byte += n;
    info->src->bytes_in_buffer -= n;
  } else {
    self->skip_ += n - info->src->bytes_in_buffer;
    info->src->next_input_byte += info->src->bytes_in_buffer;
    info->src->bytes_in_buffer = 0;
  }
}

std::string JpegDecoder::library_message() {
  char text[JMSG_LENGTH_MAX] = {};
  errors_.pub.format_message(reinterpret_cast<j_common_ptr>(&info_), text);
  return text;
}

int JpegDecoder::step_header(jpeg_decompress_struct* info) {
  auto* self = static_cast<JpegDecoder*>(info->client_data);
  if (setjmp(self->errors_.jump)) return -1;
  return jpeg_read_header(info, TRUE) == JPEG_SUSPENDED ? 0 : 1;
}

int JpegDecoder::step_start(jpeg_decompress_struct* info) {
  auto* self = static_cast<JpegDecoder*>(info->client_data);
  if (setjmp(self->errors_.jump)) return -1;
  return jpeg_start_decompress(info) ? 1 : 0;
}

int JpegDecoder::step_rows(jpeg_decompress_struct* info, JSAMPROW* rows, int height) {
  auto* self = static_cast<JpegDecoder*>(info->client_data);
  if (setjmp(self->errors_.jump)) return -1;
  while (info->output_scanline < static_cast<JDIMENSION>(height)) {
    const JDIMENSION at = info->output_scanline;
    if (jpeg_read_scanlines(info, rows + at, static_cast<JDIMENSION>(height) - at) == 0) return 0;
    self->picture_.rows_ready = static_cast<int>(info->output_scanline);
  }
  return 1;
}

int JpegDecoder::step_finish(jpeg_decompress_struct* info) {
  auto* self = static_cast<JpegDecoder*>(info->client_data);
  if (setjmp(self->errors_.jump)) return -1;
  return jpeg_finish_decompress(info) ? 1 : 0;
}

bool JpegDecoder::feed(std::string_view bytes) {
  if (state_ == State::failed) return false;
  if (state_ == State::done) return true;
  append(bytes);
  run();
  return state_ != State::failed;
}

void JpegDecoder::append(std::string_view bytes) {
  // Drop what the library has taken, then add the new bytes.
  const std::size_t taken = buffer_.size() - source_.bytes_in_buffer;
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(taken));
  const std::size_t skip = std::min(skip_, bytes.size());
  skip_ -= skip;
  bytes.remove_prefix(skip);
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  source_.next_input_byte = buffer_.data();
  source_.bytes_in_buffer = buffer_.size();
}

bool JpegDecoder::check_size() {
  std::string message;
  if (!size_allowed(info_.image_width, info_.image_height, limits_, &message)) {
    fail(message);
    return false;
  }
  return true;
}

void JpegDecoder::run() {
  for (;;) {
    int r = 0;
    switch (state_) {
      case State::header:
        r = step_header(&info_);
        if (r > 0) {
          if (!check_size()) return;
          info_.out_color_space = JCS_EXT_RGBA;
          state_ = State::start;
          try {
            picture_.rgba.assign(
                static_cast<std::size_t>(info_.image_width) * info_.image_height * 4, 0);
            rows_.resize(info_.image_height);
          } catch (const std::bad_alloc&) {
            return fail("Out of memory creating image.");
          }
          picture_.width = static_cast<int>(info_.image_width);
          picture_.height = static_cast<int>(info_.image_height);
          for (int y = 0; y < picture_.height; ++y) rows_[y] = picture_.row(y);
          size_known_ = true;
        }
        break;
      case State::start:
        r = step_start(&info_);
        if (r > 0) {
          if (info_.output_width != info_.image_width ||
              info_.output_height != info_.image_height || info_.output_components != 4)
            return fail("The JPEG image has an unexpected layout.");
          state_ = State::rows;
        }
        break;
      case State::rows:
        r = step_rows(&info_, rows_.data(), picture_.height);
        if (r > 0) state_ = State::finish;
        break;
      case State::finish:
        r = step_finish(&info_);
        if (r > 0) state_ = State::done;
        break;
      case State::done:
      case State::failed:
        return;
    }
    if (r < 0) return fail("The JPEG image is damaged: " + library_message());
    if (r == 0) return;
  }
}

bool JpegDecoder::finish() {
  if (state_ == State::failed) return false;
  if (state_ == State::done) return true;
  if (state_ == State::header) {
    fail("The JPEG file ends before its header is complete.");
    return false;
  }
  // A suspended library waits for bytes that will not come: an end marker
  // lets it give out what it has. Rows it makes up for missing data
  // (it warns of those) are not shown; a progressive image ended between
  // scans shows its coarse picture whole.
  const State before = state_;
  const int rows_before = picture_.rows_ready;
  const long warnings = errors_.pub.num_warnings;
  append("\xFF\xD9");
  run();
  if (state_ == State::failed) return false;
  if (state_ == State::done && errors_.pub.num_warnings == warnings && before != State::start)
    return true;
  if (errors_.pub.num_warnings != warnings) picture_.rows_ready = rows_before;
  state_ = State::done;
  fail("The JPEG image ends before it is complete.");
  return false;
}

}  // namespace

std::unique_ptr<ImageDecoder> make_jpeg_decoder(const DecodeLimits& limits) {
  return std::make_unique<JpegDecoder>(limits);
}

}  // namespace brivna::images
