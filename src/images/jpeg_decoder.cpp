// JPEG through libjpeg-turbo with a suspending source: when the library
// runs out of bytes it returns, and the same step is tried again after the
// next feed. A progressive file is drawn again as each scan comes
// (buffered-image mode). Errors come back by longjmp into the step functions
// below, which own nothing across a library call.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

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

 private:
  // A progressive file is shown scan by scan: each output pass (pass_start,
  // rows, pass_end) draws the picture from the scans that have come.
  enum class State { header, start, pass_start, rows, pass_end, finish, done, failed };

  static void on_error_exit(j_common_ptr info);
  static void on_output_message(j_common_ptr) {}
  static void on_emit_message(j_common_ptr info, int level);
  static void init_source(j_decompress_ptr) {}
  static boolean fill_input_buffer(j_decompress_ptr info);
  static void skip_input_data(j_decompress_ptr info, long count);
  static void term_source(j_decompress_ptr) {}

  // One library call each; -1 when libjpeg gave up, 0 when it
  // wants more bytes, 1 when the step is complete.
  static int step_header(jpeg_decompress_struct* info);
  static int step_start(jpeg_decompress_struct* info);
  static int step_rows(jpeg_decompress_struct* info, JSAMPROW* rows, int height);
  static int step_finish(jpeg_decompress_struct* info);
  static int step_pass_start(jpeg_decompress_struct* info);
  static int step_pass_end(jpeg_decompress_struct* info);

  void run();
  void append(std::string_view bytes);
  bool check_size();
  void fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    state_ = State::failed;
  }
  std::string library_message();

  State state_ = State::header;
  bool created_ = false;
  bool progressive_ = false;
  jpeg_decompress_struct info_{};
  ErrorManager errors_{};
  jpeg_source_mgr source_{};
  std::vector<std::uint8_t> buffer_;  // bytes not yet taken by the library
  std::size_t skip_ = 0;              // bytes to drop that have not arrived yet
  std::vector<JSAMPROW> rows_;
  // Every byte fed, for a second reading from the start (below).
  std::string all_;
  // The library met a spot where it cannot wait for more bytes: the file is
  // read again from the start, whole, at the end of data.
  bool replay_ = false;
  // At the end of data the source makes up an end marker instead of waiting.
  bool final_ = false;
  bool end_made_up_ = false;
  // Rows shown when the library first warned of data missing after the
  // made-up end marker; -1 when it did not.
  int rows_valid_ = -1;
};

JpegDecoder::JpegDecoder(const DecodeLimits& limits) : ImageDecoder(limits) {
  info_.err = jpeg_std_error(&errors_.pub);
  errors_.pub.error_exit = on_error_exit;
  errors_.pub.output_message = on_output_message;
  errors_.pub.emit_message = on_emit_message;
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

boolean JpegDecoder::fill_input_buffer(j_decompress_ptr info) {
  auto* self = static_cast<JpegDecoder*>(info->client_data);
  if (!self->final_) return FALSE;  // suspend until the next feed
  static const JOCTET END[2] = {0xFF, JPEG_EOI};
  info->src->next_input_byte = END;
  info->src->bytes_in_buffer = 2;
  self->end_made_up_ = true;
  return TRUE;
}

void JpegDecoder::on_emit_message(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  ++info->err->num_warnings;
  auto* self = static_cast<JpegDecoder*>(reinterpret_cast<j_decompress_ptr>(info)->client_data);
  // Past the made-up end marker the library invents what is missing.
  if (self->end_made_up_ && self->rows_valid_ < 0) self->rows_valid_ = self->picture_.rows_ready;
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
    self->picture_.rows_ready =
        std::max(self->picture_.rows_ready, static_cast<int>(info->output_scanline));
  }
  return 1;
}

int JpegDecoder::step_pass_start(jpeg_decompress_struct* info) {
  auto* self = static_cast<JpegDecoder*>(info->client_data);
  if (setjmp(self->errors_.jump)) return -1;
  // Take in what has come, then draw from the newest scan.
  int got;
  do {
    got = jpeg_consume_input(info);
  } while (got != JPEG_SUSPENDED && got != JPEG_REACHED_EOI);
  return jpeg_start_output(info, info->input_scan_number) ? 1 : 0;
}

int JpegDecoder::step_pass_end(jpeg_decompress_struct* info) {
  auto* self = static_cast<JpegDecoder*>(info->client_data);
  if (setjmp(self->errors_.jump)) return -1;
  return jpeg_finish_output(info) ? 1 : 0;
}

int JpegDecoder::step_finish(jpeg_decompress_struct* info) {
  auto* self = static_cast<JpegDecoder*>(info->client_data);
  if (setjmp(self->errors_.jump)) return -1;
  return jpeg_finish_decompress(info) ? 1 : 0;
}

bool JpegDecoder::feed(std::string_view bytes) {
  if (state_ == State::failed) return false;
  if (state_ == State::done) return true;
  all_.append(bytes);
  if (replay_) return true;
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
          progressive_ = jpeg_has_multiple_scans(&info_);
          info_.buffered_image = progressive_ ? TRUE : FALSE;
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
          state_ = progressive_ ? State::pass_start : State::rows;
        }
        break;
      case State::pass_start:
        r = step_pass_start(&info_);
        if (r > 0) state_ = State::rows;
        break;
      case State::rows:
        r = step_rows(&info_, rows_.data(), picture_.height);
        if (r > 0) state_ = progressive_ ? State::pass_end : State::finish;
        break;
      case State::pass_end:
        r = step_pass_end(&info_);
        if (r > 0) {
          const bool last = jpeg_input_complete(&info_) &&
                            info_.output_scan_number == info_.input_scan_number;
          state_ = last ? State::finish : State::pass_start;
        }
        break;
      case State::finish:
        r = step_finish(&info_);
        if (r > 0) state_ = State::done;
        break;
      case State::done:
      case State::failed:
        return;
    }
    if (r < 0 && errors_.pub.msg_code == JERR_CANT_SUSPEND && !final_) {
      replay_ = true;
      return;
    }
    if (r < 0) return fail("The JPEG image is damaged: " + library_message());
    if (r == 0) return;
  }
}

bool JpegDecoder::finish() {
  if (state_ == State::failed) return false;
  if (state_ == State::done) return true;
  if (state_ == State::header && !replay_) {
    fail("The JPEG file ends before its header is complete.");
    return false;
  }
  if (replay_) {
    jpeg_abort_decompress(&info_);
    buffer_.assign(all_.begin(), all_.end());
    source_.next_input_byte = buffer_.data();
    source_.bytes_in_buffer = buffer_.size();
    skip_ = 0;
    picture_ = Picture{};
    size_known_ = false;
    state_ = State::header;
  }
  // The library gives out what it has once it meets an end marker; rows it
  // makes up for missing data (it warns of those) are not shown.
  final_ = true;
  run();
  if (rows_valid_ >= 0) picture_.rows_ready = std::min(picture_.rows_ready, rows_valid_);
  if (state_ == State::failed) return false;
  if (state_ == State::done && rows_valid_ < 0) return true;
  fail(size_known_ ? "The JPEG image ends before it is complete."
                   : "The JPEG file ends before its header is complete.");
  return false;
}

}  // namespace

std::unique_ptr<ImageDecoder> make_jpeg_decoder(const DecodeLimits& limits) {
  return std::make_unique<JpegDecoder>(limits);
}

}  // namespace brivna::images
