// The GIF decoder. Bytes are parsed as they come: a unit that has not fully
// arrived (a header, a colour table, a graphic control block) waits in a
// small pending buffer; image data goes straight from the fed bytes through
// the LZW decoder into the picture, so nothing but the picture grows with
// the file. Only the first image is shown, placed on the logical screen.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>

#include "images/image_decoder.h"

namespace brivna::images {

namespace {

constexpr int MAX_CODES = 4096;
constexpr int MAX_MIN_CODE_SIZE = 11;

// Interlaced rows come in four passes; after a row of a coarse pass the rows
// below it up to the next row of that pass are filled with copies.
constexpr int PASS_START[4] = {0, 4, 2, 1};
constexpr int PASS_STEP[4] = {8, 8, 4, 2};
constexpr int PASS_FILL[4] = {8, 4, 2, 1};

unsigned le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

class GifDecoder final : public ImageDecoder {
 public:
  explicit GifDecoder(const DecodeLimits& limits) : ImageDecoder(limits) {}

  bool feed(std::string_view bytes) override;
  bool finish() override;

 private:
  enum class State {
    header,
    global_table,
    separator,
    extension_label,
    graphic_control,
    skip_count,
    skip_data,
    image_descriptor,
    local_table,
    code_size,
    block_count,
    block_data,
    done,
    failed,
  };

  std::size_t run(const std::uint8_t* data, std::size_t size);
  void fail(std::string message) {
    error_ = std::move(message);
    state_ = State::failed;
  }
  void read_table(const std::uint8_t* p, int entries, std::array<std::uint32_t, MAX_CODES>& to);
  void read_header(const std::uint8_t* p);
  void begin_image();
  void begin_lzw(int min_code_size);
  void decode_data(const std::uint8_t* p, std::size_t n);
  bool take_code(int code);
  void emit_string(int code);
  void put_pixel(int index);
  void row_done();
  void image_done();

  State state_ = State::header;
  std::string pending_;

  // From the file, in order of appearance.
  int global_entries_ = 0;
  int local_entries_ = 0;
  int transparent_ = -1;
  int left_ = 0, top_ = 0, image_width_ = 0, image_height_ = 0;
  bool interlaced_ = false;
  int block_left_ = 0;  // bytes still to come in the current data sub-block
  std::array<std::uint32_t, MAX_CODES> global_{};
  std::array<std::uint32_t, MAX_CODES> colours_{};  // the table in use, padded

  // Output position inside the image.
  int x_ = 0, y_ = 0, pass_ = 0;

  // LZW state.
  int min_code_size_ = 0, clear_ = 0, end_ = 0, code_size_ = 0, next_ = 0, prev_ = -1;
  std::uint32_t bits_ = 0;
  int bit_count_ = 0;
  std::array<std::uint16_t, MAX_CODES> prefix_{};
  std::array<std::uint16_t, MAX_CODES> suffix_{};
  std::array<std::uint16_t, MAX_CODES> first_{};
  std::array<std::uint16_t, MAX_CODES> length_{};
  std::array<std::uint16_t, MAX_CODES> stack_{};
  // Where in the picture's bytes each entry's string was last written
  // whole and in one piece (NOWHERE: it never was): emitting it again is a
  // copy of those bytes instead of a walk down its prefixes.
  static constexpr std::uint32_t NOWHERE = 0xFFFFFFFF;
  std::array<std::uint32_t, MAX_CODES> where_{};
  std::uint32_t emitted_at_ = NOWHERE;  // the last string's place, or NOWHERE
  bool inside_ = false;  // the image lies wholly on the screen
};

// Colours are kept as the four bytes of a pixel, in memory order.
std::uint32_t pack(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  const std::uint8_t px[4] = {r, g, b, a};
  std::uint32_t v;
  std::memcpy(&v, px, 4);
  return v;
}

bool GifDecoder::feed(std::string_view bytes) {
  if (state_ == State::done) return true;
  if (state_ == State::failed) return false;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (pending_.empty()) {
    const std::size_t used = run(data, bytes.size());
    if (state_ != State::done && state_ != State::failed) pending_.assign(bytes.substr(used));
  } else {
    pending_.append(bytes);
    const std::size_t used =
        run(reinterpret_cast<const std::uint8_t*>(pending_.data()), pending_.size());
    pending_.erase(0, used);
  }
  if (state_ == State::done || state_ == State::failed) pending_.clear();
  return state_ != State::failed;
}

bool GifDecoder::finish() {
  switch (state_) {
    case State::done: return true;
    case State::failed: return false;
    case State::header: fail("The GIF file ends before its header is complete."); break;
    case State::block_count:
    case State::block_data:
      fail("The GIF file ends before its image is complete.");
      break;
    default: fail("The GIF file ends before its image."); break;
  }
  return false;
}

std::size_t GifDecoder::run(const std::uint8_t* d, std::size_t size) {
  std::size_t pos = 0;
  auto have = [&](std::size_t n) { return size - pos >= n; };
  for (;;) {
    switch (state_) {
      case State::header:
        if (!have(13)) return pos;
        read_header(d + pos);
        pos += 13;
        break;
      case State::global_table:
        if (!have(3 * global_entries_)) return pos;
        read_table(d + pos, global_entries_, global_);
        pos += 3 * global_entries_;
        state_ = State::separator;
        break;
      case State::separator:
        if (!have(1)) return pos;
        switch (d[pos++]) {
          case 0x21: state_ = State::extension_label; break;
          case 0x2C: state_ = State::image_descriptor; break;
          case 0x3B:
            // A screen with no image on it: nothing but background.
            picture_.has_transparency = true;
            image_done();
            break;
          default: fail("The GIF file is damaged: a block of unknown kind before the image."); break;
        }
        break;
      case State::extension_label:
        if (!have(1)) return pos;
        state_ = d[pos++] == 0xF9 ? State::graphic_control : State::skip_count;
        break;
      case State::graphic_control: {
        if (!have(1)) return pos;
        const std::size_t count = d[pos];
        if (!have(1 + count)) return pos;
        // A later control block replaces an earlier one; one shorter than its
        // four bytes says nothing we can trust.
        transparent_ = -1;
        if (count >= 4 && (d[pos + 1] & 1)) transparent_ = d[pos + 4];
        pos += 1 + count;
        state_ = count == 0 ? State::separator : State::skip_count;
        break;
      }
      case State::skip_count:
        if (!have(1)) return pos;
        block_left_ = d[pos++];
        state_ = block_left_ == 0 ? State::separator : State::skip_data;
        break;
      case State::skip_data: {
        const std::size_t n = std::min<std::size_t>(size - pos, block_left_);
        if (n == 0) return pos;
        pos += n;
        block_left_ -= static_cast<int>(n);
        if (block_left_ == 0) state_ = State::skip_count;
        break;
      }
      case State::image_descriptor: {
        if (!have(9)) return pos;
        const std::uint8_t* p = d + pos;
        left_ = le16(p);
        top_ = le16(p + 2);
        image_width_ = le16(p + 4);
        image_height_ = le16(p + 6);
        interlaced_ = p[8] & 0x40;
        pos += 9;
        if (image_width_ == 0 || image_height_ == 0) {
          // Nothing to draw, whatever follows.
          picture_.has_transparency = true;
          image_done();
        } else if (p[8] & 0x80) {
          local_entries_ = 2 << (p[8] & 7);
          state_ = State::local_table;
        } else {
          begin_image();
        }
        break;
      }
      case State::local_table:
        if (!have(3 * local_entries_)) return pos;
        read_table(d + pos, local_entries_, colours_);
        pos += 3 * local_entries_;
        begin_image();
        break;
      case State::code_size:
        if (!have(1)) return pos;
        begin_lzw(d[pos++]);
        break;
      case State::block_count:
        if (!have(1)) return pos;
        block_left_ = d[pos++];
        // The data ends without an end code: what came is the image.
        if (block_left_ == 0) image_done();
        else state_ = State::block_data;
        break;
      case State::block_data: {
        const std::size_t n = std::min<std::size_t>(size - pos, block_left_);
        if (n == 0) return pos;
        decode_data(d + pos, n);
        pos += n;
        block_left_ -= static_cast<int>(n);
        if (block_left_ == 0 && state_ == State::block_data) state_ = State::block_count;
        break;
      }
      case State::done:
      case State::failed:
        return pos;
    }
  }
}

void GifDecoder::read_header(const std::uint8_t* p) {
  if (std::memcmp(p, "GIF", 3) != 0) return fail("This is not a GIF file.");
  if (std::memcmp(p + 3, "87a", 3) != 0 && std::memcmp(p + 3, "89a", 3) != 0)
    return fail("The GIF file has an unknown version.");
  const unsigned width = le16(p + 6), height = le16(p + 8), flags = p[10];
  if (!size_allowed(width, height, limits_, &error_)) return fail(error_);
  try {
    picture_.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
  } catch (const std::bad_alloc&) {
    return fail("Out of memory creating image.");
  }
  picture_.width = static_cast<int>(width);
  picture_.height = static_cast<int>(height);
  size_known_ = true;
  if (flags & 0x80) {
    global_entries_ = 2 << (flags & 7);
    state_ = State::global_table;
  } else {
    state_ = State::separator;
  }
}

void GifDecoder::read_table(const std::uint8_t* p, int entries,
                            std::array<std::uint32_t, MAX_CODES>& to) {
  // A pixel may name an entry past the table: it shows black, never
  // whatever memory follows.
  to.fill(pack(0, 0, 0, 255));
  for (int i = 0; i < entries; ++i, p += 3) to[i] = pack(p[0], p[1], p[2], 255);
}

void GifDecoder::begin_image() {
  // Without a local table the global one applies; with neither, every pixel
  // is black.
  if (local_entries_ == 0) {
    colours_ = global_;
    if (global_entries_ == 0) colours_.fill(pack(0, 0, 0, 255));
  }
  const int entries = local_entries_ ? local_entries_ : global_entries_;
  // A transparent index past the table names no colour of the image.
  const bool transparent = transparent_ >= 0 && transparent_ < entries;
  if (transparent) colours_[transparent_] = pack(0, 0, 0, 0);
  const bool covers = left_ == 0 && top_ == 0 && image_width_ >= picture_.width &&
                      image_height_ >= picture_.height;
  picture_.has_transparency = transparent || !covers;
  inside_ = left_ + image_width_ <= picture_.width && top_ + image_height_ <= picture_.height;
  state_ = State::code_size;
}

void GifDecoder::begin_lzw(int min_code_size) {
  if (min_code_size < 1 || min_code_size > MAX_MIN_CODE_SIZE)
    return fail("The GIF image has an impossible LZW code size (" +
                std::to_string(min_code_size) + ").");
  min_code_size_ = min_code_size;
  clear_ = 1 << min_code_size;
  end_ = clear_ + 1;
  code_size_ = min_code_size + 1;
  next_ = clear_ + 2;
  prev_ = -1;
  for (int i = 0; i < clear_; ++i) {
    suffix_[i] = static_cast<std::uint16_t>(i);
    first_[i] = static_cast<std::uint16_t>(i);
    length_[i] = 1;
  }
  state_ = State::block_count;
}

void GifDecoder::decode_data(const std::uint8_t* p, std::size_t n) {
  // The bit buffer lives in locals while the loop runs.
  std::uint32_t bits = bits_;
  int count = bit_count_;
  for (std::size_t i = 0; i < n; ++i) {
    bits |= static_cast<std::uint32_t>(p[i]) << count;
    count += 8;
    while (count >= code_size_) {
      const int code = static_cast<int>(bits & ((1u << code_size_) - 1));
      bits >>= code_size_;
      count -= code_size_;
      if (!take_code(code)) {
        bits_ = bits;
        bit_count_ = count;
        return;
      }
    }
  }
  bits_ = bits;
  bit_count_ = count;
}

bool GifDecoder::take_code(int code) {
  if (code == clear_) {
    code_size_ = min_code_size_ + 1;
    next_ = clear_ + 2;
    prev_ = -1;
    return true;
  }
  if (code == end_) {
    image_done();
    return false;
  }
  if (prev_ < 0) {
    if (code > clear_) {
      fail("The GIF image data is damaged (a code before any was defined).");
      return false;
    }
    emit_string(code);
    prev_ = code;
    return state_ == State::block_data;
  }
  std::uint16_t first;
  const std::uint32_t before = emitted_at_;  // where the previous code's string went
  if (code < next_) {
    first = first_[code];
    emit_string(code);
  } else if (code == next_) {
    first = first_[prev_];
    emit_string(prev_);
    if (state_ == State::block_data) put_pixel(first);
  } else {
    fail("The GIF image data is damaged (an undefined code).");
    return false;
  }
  if (next_ < MAX_CODES) {
    prefix_[next_] = static_cast<std::uint16_t>(prev_);
    suffix_[next_] = first;
    first_[next_] = first_[prev_];
    length_[next_] = static_cast<std::uint16_t>(length_[prev_] + 1);
    // The new string is the previous one and the first pixel of this one:
    // where this one went right after it, the two lie together.
    where_[next_] = before != NOWHERE && emitted_at_ == before + 4u * length_[prev_] ? before : NOWHERE;
    ++next_;
    if (next_ == (1 << code_size_) && code_size_ < 12) ++code_size_;
  }
  prev_ = code;
  return state_ == State::block_data;
}

void GifDecoder::emit_string(int code) {
  const int length = length_[code];
  if (inside_ && x_ + length <= image_width_) {
    // The common case: the whole string goes into this row.
    const std::uint32_t here =
        static_cast<std::uint32_t>((static_cast<std::size_t>(top_ + y_) * picture_.width + left_ + x_) * 4);
    std::uint8_t* out = picture_.rgba.data() + here;
    if (length == 1) {
      std::memcpy(out, &colours_[suffix_[code]], 4);
    } else if (where_[code] != NOWHERE) {
      // Written before, in one piece: always earlier in the picture, never
      // overlapping, and never written over since.
      const std::uint8_t* from = picture_.rgba.data() + where_[code];
      if (length <= 16) {
        // Most strings are short: a library call costs more than the copy.
        for (int i = 0; i < length; ++i) std::memcpy(out + 4 * i, from + 4 * i, 4);
      } else {
        std::memcpy(out, from, static_cast<std::size_t>(length) * 4);
      }
    } else {
      // From its end, as the table gives it.
      for (int i = length - 1; i >= 0; --i) {
        std::memcpy(out + static_cast<std::size_t>(i) * 4, &colours_[suffix_[code]], 4);
        code = prefix_[code];
      }
    }
    emitted_at_ = here;
    x_ += length;
    if (x_ == image_width_) row_done();
    return;
  }
  emitted_at_ = NOWHERE;
  // Every entry's prefix is an older entry, so the walk ends at a root.
  int depth = 0;
  while (code > end_) {
    stack_[depth++] = suffix_[code];
    code = prefix_[code];
  }
  put_pixel(code);
  while (depth > 0 && state_ == State::block_data) put_pixel(stack_[--depth]);
}

void GifDecoder::put_pixel(int index) {
  const int cx = left_ + x_, cy = top_ + y_;
  if (cx < picture_.width && cy < picture_.height)
    std::memcpy(picture_.row(cy) + static_cast<std::size_t>(cx) * 4, &colours_[index], 4);
  if (++x_ == image_width_) row_done();
}

void GifDecoder::row_done() {
  x_ = 0;
  const int cy = top_ + y_;
  const int fill = interlaced_ ? PASS_FILL[pass_] : 1;
  if (cy < picture_.height && left_ < picture_.width) {
    const std::size_t from = static_cast<std::size_t>(left_) * 4;
    const std::size_t bytes =
        static_cast<std::size_t>(std::min(image_width_, picture_.width - left_)) * 4;
    // The copies reach the image's last row too: a coarse pass then covers
    // the whole picture while it arrives, with no empty row at the bottom
    // (a file cut short keeps it covered as well). Every row still gets its
    // own pixels in its pass, so the finished picture is the same.
    for (int k = 1; k < fill && y_ + k < image_height_ && cy + k < picture_.height; ++k)
      std::memcpy(picture_.row(cy + k) + from, picture_.row(cy) + from, bytes);
  }
  const int ready = std::min(picture_.height, top_ + std::min(image_height_, y_ + fill));
  picture_.rows_ready = std::max(picture_.rows_ready, ready);
  if (!interlaced_) {
    if (++y_ == image_height_) image_done();
    return;
  }
  y_ += PASS_STEP[pass_];
  // Small images have passes with no rows at all.
  while (y_ >= image_height_) {
    if (++pass_ == 4) return image_done();
    y_ = PASS_START[pass_];
  }
}

void GifDecoder::image_done() {
  picture_.rows_ready = picture_.height;
  state_ = State::done;
}

}  // namespace

std::unique_ptr<ImageDecoder> make_gif_decoder(const DecodeLimits& limits) {
  return std::make_unique<GifDecoder>(limits);
}

}  // namespace brivna::images
