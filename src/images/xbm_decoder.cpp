// The XBM decoder: C source text declaring a width, a height and an array of
// hexadecimal values. The text is collected whole and decoded at the end; its
// size is known as soon as the array starts. One bits are black, zero bits
// transparent (white beneath, for viewers that ignore alpha).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>

#include "images/image_decoder.h"

namespace brivna::images {

namespace {

// The longest text we keep: an XBM at the pixel cap is about 6 bytes of
// text for every 8 pixels; a little more allows comments and spacing.
std::size_t text_cap(const DecodeLimits& limits) { return limits.max_pixels + (1u << 20); }

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)); }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Splits off the next word (up to white space).
std::string_view next_word(std::string_view& s) {
  s = trim(s);
  std::size_t n = 0;
  while (n < s.size() && !is_space(s[n])) ++n;
  std::string_view w = s.substr(0, n);
  s.remove_prefix(n);
  return w;
}

std::string_view after_last_underscore(std::string_view name) {
  const std::size_t u = name.rfind('_');
  return u == std::string_view::npos ? name : name.substr(u + 1);
}

enum class DataKind { none, bits8, bits16 };

class XbmDecoder final : public ImageDecoder {
 public:
  explicit XbmDecoder(const DecodeLimits& limits) : ImageDecoder(limits) {}

  bool feed(std::string_view bytes) override;
  bool finish() override;

 private:
  bool fail(std::string message) {
    error_ = std::move(message);
    failed_ = true;
    return false;
  }
  // Reads the lines not read yet, up to the array; false with a message on
  // failure. Before the end of data a line is judged only once it is
  // complete (or, for the array's own line, once its brace has come), so the
  // blocks the text came in never matter.
  bool read_declarations(bool at_end);
  void append_without_comments(std::string_view bytes);
  bool start_picture();
  bool read_values();

  std::string text_;
  bool failed_ = false;
  bool finished_ = false;
  bool declarations_read_ = false;
  long long width_ = 0, height_ = 0;
  DataKind kind_ = DataKind::none;
  std::size_t data_start_ = 0;  // just after the array's "{"
  std::size_t scan_from_ = 0;   // the first line not read yet
  // Where the text that has come stands: outside a comment (just after a
  // "/" that may start one), or inside one (just after a "*" that may end it).
  enum class Comment { none, slash, inside, star } comment_ = Comment::none;
};

bool XbmDecoder::feed(std::string_view bytes) {
  if (failed_) return false;
  if (finished_) return true;
  if (text_.size() + bytes.size() > text_cap(limits_)) {
    // However the text was cut into blocks, nothing of it is shown.
    picture_ = Picture{};
    size_known_ = false;
    return fail("The XBM text is too long.");
  }
  append_without_comments(bytes);
  // The size is there once the array has begun.
  if (!declarations_read_ && bytes.find_first_of("\n{") != std::string_view::npos)
    return read_declarations(false);
  return true;
}

// C comments are left out as the text arrives, their line ends kept: what
// they hold (a "#define", a brace, words among the values) is never read,
// however the blocks cut them.
void XbmDecoder::append_without_comments(std::string_view bytes) {
  for (char c : bytes) {
    switch (comment_) {
      case Comment::none:
        if (c == '/')
          comment_ = Comment::slash;
        else
          text_ += c;
        break;
      case Comment::slash:
        if (c == '*') {
          comment_ = Comment::inside;
          text_ += ' ';  // the words on either side stay apart
        } else {
          text_ += '/';
          if (c != '/') {
            text_ += c;
            comment_ = Comment::none;
          }
        }
        break;
      case Comment::inside:
      case Comment::star:
        if (comment_ == Comment::star && c == '/') {
          comment_ = Comment::none;
          break;
        }
        comment_ = c == '*' ? Comment::star : Comment::inside;
        if (c == '\n') text_ += c;
        break;
    }
  }
}

bool XbmDecoder::finish() {
  if (failed_) return false;
  if (finished_) return true;
  finished_ = true;
  if (comment_ == Comment::slash) text_ += '/';
  if (!declarations_read_ && !read_declarations(true)) return false;
  return read_values();
}

bool XbmDecoder::read_declarations(bool at_end) {
  while (scan_from_ < text_.size()) {
    const std::size_t line_start = scan_from_;
    std::size_t end = text_.find('\n', line_start);
    const bool complete = end != std::string::npos;
    if (!complete) end = text_.size();
    std::string_view line = trim(std::string_view(text_).substr(line_start, end - line_start));
    if (!complete && !at_end && !(line.starts_with("static") && line.find('{') != line.npos))
      return true;
    scan_from_ = end + 1;
    // An unfinished line that is not the array waits to be read whole.
    const bool wait = !complete && !at_end;
    if (line.starts_with("#define")) {
      line.remove_prefix(7);
      const std::string_view name = after_last_underscore(next_word(line));
      const std::string_view value = trim(line);
      long long v = 0;
      std::size_t digits = 0;
      for (char c : value) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        // Anything past the cap is refused below; stop counting there.
        if (v <= limits_.max_side) v = v * 10 + (c - '0');
        ++digits;
      }
      if (digits == 0) continue;
      if (name == "width") width_ = v;
      else if (name == "height") height_ = v;
      continue;
    }
    if (!line.starts_with("static")) continue;  // (an unfinished line is a "static" one)
    const std::size_t brace = text_.find('{', line_start);
    std::string_view decl = line.substr(0, line.find_first_of("[={"));
    next_word(decl);  // "static"
    std::string_view word = next_word(decl);
    if (word == "const") word = next_word(decl);
    if (word == "unsigned") word = next_word(decl);
    decl = trim(decl);
    const bool pointer = word == "char*" || (word == "char" && decl.starts_with("*"));
    if (pointer) {
      // A pixmap's array of strings: only its "mono" variant is skipped.
      std::string_view name = trim(decl.substr(decl.starts_with("*") ? 1 : 0));
      name = name.substr(0, std::min(name.find('['), name.find(' ')));
      if (after_last_underscore(name) != "mono") return fail("This is an X pixmap, not an X bitmap.");
      if (wait) {
        scan_from_ = line_start;
        return true;
      }
      continue;
    }
    if (word == "char" || word == "short") {
      kind_ = word == "short" ? DataKind::bits16 : DataKind::bits8;
      if (brace == std::string::npos) {
        // Read again once its brace has come.
        scan_from_ = line_start;
        if (!at_end) return true;
        return fail("The XBM array has no opening brace.");
      }
      data_start_ = brace + 1;
      declarations_read_ = true;
      return start_picture();
    }
    if (wait) {
      scan_from_ = line_start;
      return true;
    }
  }
  if (!at_end) return true;
  return fail("The XBM text holds no bitmap array.");
}

bool XbmDecoder::start_picture() {
  if (width_ == 0 || height_ == 0) return fail("The XBM text does not give a width and a height.");
  if (!size_allowed(width_, height_, limits_, &error_)) return fail(error_);
  try {
    // Zero bits are transparent: white with no alpha.
    picture_.rgba.assign(static_cast<std::size_t>(width_) * height_ * 4, 0);
    for (std::size_t i = 0; i < picture_.rgba.size(); i += 4)
      picture_.rgba[i] = picture_.rgba[i + 1] = picture_.rgba[i + 2] = 255;
  } catch (const std::bad_alloc&) {
    return fail("Out of memory creating image.");
  }
  picture_.width = static_cast<int>(width_);
  picture_.height = static_cast<int>(height_);
  picture_.has_transparency = true;
  size_known_ = true;
  return true;
}

bool XbmDecoder::read_values() {
  const int bits_per_value = kind_ == DataKind::bits16 ? 16 : 8;
  const long long values_per_row = (width_ + bits_per_value - 1) / bits_per_value;
  const long long needed = values_per_row * height_;
  long long count = 0;
  std::size_t at = data_start_;
  while (count < needed && at < text_.size()) {
    // A piece runs to the next "," or "}".
    std::size_t end = text_.find_first_of(",}", at);
    if (end == std::string::npos) end = text_.size();
    std::string_view piece = trim(std::string_view(text_).substr(at, end - at));
    if (!(piece.size() > 2 && piece[0] == '0' && (piece[1] == 'x' || piece[1] == 'X'))) break;
    piece.remove_prefix(2);
    unsigned long value = 0;
    std::size_t digits = 0;
    while (digits < piece.size() && std::isxdigit(static_cast<unsigned char>(piece[digits]))) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(piece[digits])));
      value = ((value << 4) | static_cast<unsigned long>(c <= '9' ? c - '0' : c - 'a' + 10)) &
              0xFFFFFFFFul;
      ++digits;
    }
    if (digits == 0) break;
    // The file's first pixel is each value's lowest bit.
    const long long y = count / values_per_row;
    const long long x0 = (count % values_per_row) * bits_per_value;
    std::uint8_t* row = picture_.row(static_cast<int>(y));
    for (int b = 0; b < bits_per_value && x0 + b < width_; ++b) {
      if (!((value >> b) & 1)) continue;
      std::uint8_t* px = row + (x0 + b) * 4;
      px[0] = px[1] = px[2] = 0;
      px[3] = 255;
    }
    ++count;
    if (count % values_per_row == 0) picture_.rows_ready = static_cast<int>(count / values_per_row);
    at = end + 1;
    if (end < text_.size() && text_[end] == '}') break;
  }
  if (count < needed)
    return fail("The XBM data ends early: " + std::to_string(count) + " of " +
                std::to_string(needed) + " values.");
  return true;
}

}  // namespace

std::unique_ptr<ImageDecoder> make_xbm_decoder(const DecodeLimits& limits) {
  return std::make_unique<XbmDecoder>(limits);
}

}  // namespace brivna::images
