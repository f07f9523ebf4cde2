#include "retrieval/mime/content_coding.h"

#include <strings.h>

#include <algorithm>

#include "retrieval/load_status.h"
#include "retrieval/mime/mime_limits.h"
#include "retrieval/transfer_state.h"

namespace brivna::retrieval {

namespace {

constexpr std::size_t INFLATE_BLOCK = 64 * 1024;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool same_word(std::string_view a, const char* b) {
  return a.size() == std::char_traits<char>::length(b) && ::strncasecmp(a.data(), b, a.size()) == 0;
}

// Stop was pressed: the chain behind will be cut off, and producing more
// is waste (for a compressed body, the way a bomb would get out of hand).
bool stop_pressed() { return transfer_state().stop; }

bool is_gzip_start(const unsigned char* bytes) { return bytes[0] == 0x1f && bytes[1] == 0x8b; }

}  // namespace

Coding coding_named(std::string_view name) {
  name = trimmed(name.substr(0, name.find(';')));
  if (name.empty() || same_word(name, "identity")) return Coding::identity;
  if (same_word(name, "chunked")) return Coding::chunked;
  if (same_word(name, "gzip") || same_word(name, "x-gzip")) return Coding::gzip;
  if (same_word(name, "deflate")) return Coding::deflate;
  return Coding::unknown;
}

std::vector<Coding> codings_in(std::string_view list) {
  std::vector<Coding> out;
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    Coding coding = coding_named(list.substr(0, comma));
    if (coding != Coding::identity) out.push_back(coding);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return out;
}

bool can_decode(const std::vector<Coding>& applied) {
  return std::none_of(applied.begin(), applied.end(),
                      [](Coding c) { return c == Coding::unknown; });
}

StreamPtr decoding_chain(const std::vector<Coding>& applied, StreamPtr target) {
  // The coding applied last is undone first: it wraps the others.
  for (Coding coding : applied) {
    if (coding == Coding::chunked)
      target = std::make_unique<ChunkedDecoder>(std::move(target));
    else if (coding == Coding::gzip || coding == Coding::deflate)
      target = std::make_unique<InflateStream>(coding, std::move(target));
  }
  return target;
}

// ---- ChunkedDecoder ----------------------------------------------------------------

ChunkedDecoder::ChunkedDecoder(StreamPtr target) : target_(std::move(target)) {}

LoadStatus ChunkedDecoder::abort() {
  LoadStatus body = target_->abort();
  if (state_ == State::Failed) return LoadStatus::bad_chunking;
  if (state_ == State::Stopped) return body;
  // A server that closes after the last chunk's size line, without the empty
  // line that ends the trailer, sent everything there was.
  bool complete = state_ == State::Done ||
                  ((state_ == State::TrailerLine || state_ == State::TrailerLf) &&
                   trailer_line_empty_);
  if (!complete) return LoadStatus::incomplete;
  return body;
}

void ChunkedDecoder::fail() { state_ = State::Failed; }

LoadStatus ChunkedDecoder::write(const char* data, std::size_t length) {
  std::size_t i = 0;
  while (i < length) {
    if (state_ == State::Done || state_ == State::Failed || state_ == State::Stopped) break;
    if (state_ == State::Data) {
      std::size_t take = static_cast<std::size_t>(
          std::min<std::uint64_t>(remaining_, static_cast<std::uint64_t>(length - i)));
      LoadStatus status = target_->write(data + i, take);
      i += take;
      remaining_ -= take;
      if (remaining_ == 0) state_ = State::DataCr;
      // The chain behind failed (damaged compression, too large) or will be
      // cut off: nothing more of this body is of use, whatever its chunks
      // look like.
      if (is_failure(status)) target_failure_ = status;
      if (is_failure(status) || stop_pressed()) state_ = State::Stopped;
      continue;
    }
    step(data[i++]);
  }
  if (state_ == State::Failed) return LoadStatus::bad_chunking;
  return target_failure_;
}

void ChunkedDecoder::step(char c) {
  auto end_of_size_line = [this] {
    if (remaining_ > 0) {
      state_ = State::Data;
      return;
    }
    state_ = State::TrailerLine;
    trailer_line_empty_ = true;
  };
  if (state_ == State::Size || state_ == State::SizeBlanks || state_ == State::Extension ||
      state_ == State::SizeLf) {
    if (++line_bytes_ > MAX_CHUNK_LINE) return fail();
  }
  switch (state_) {
    case State::Size:
      if (int v = hex_value(c); v >= 0) {
        // Sixteen hex digits hold any size; more is nonsense or an overflow.
        if (++digits_ > 15) return fail();
        remaining_ = remaining_ * 16 + static_cast<std::uint64_t>(v);
        return;
      }
      if (digits_ == 0) return fail();
      if (is_blank(c)) {
        state_ = State::SizeBlanks;
      } else if (c == ';') {
        state_ = State::Extension;
      } else if (c == '\r') {
        state_ = State::SizeLf;
      } else if (c == '\n') {
        end_of_size_line();
      } else {
        fail();
      }
      return;
    case State::SizeBlanks:
      if (is_blank(c)) return;
      if (c == ';')
        state_ = State::Extension;
      else if (c == '\r')
        state_ = State::SizeLf;
      else if (c == '\n')
        end_of_size_line();
      else
        fail();
      return;
    case State::Extension:
      // Extensions name nothing we use.
      if (c == '\r')
        state_ = State::SizeLf;
      else if (c == '\n')
        end_of_size_line();
      return;
    case State::SizeLf:
      if (c == '\n')
        end_of_size_line();
      else
        fail();
      return;
    case State::DataCr:
    case State::DataLf:
      if (c == '\r' && state_ == State::DataCr) {
        state_ = State::DataLf;
        return;
      }
      if (c != '\n') return fail();
      // The next chunk's size line.
      state_ = State::Size;
      remaining_ = 0;
      digits_ = 0;
      line_bytes_ = 0;
      return;
    case State::TrailerLine:
    case State::TrailerLf:
      if (c == '\r' && state_ == State::TrailerLine) {
        state_ = State::TrailerLf;
        return;
      }
      if (c == '\n') {
        if (trailer_line_empty_) {
          state_ = State::Done;
          return;
        }
        trailer_line_empty_ = true;
        state_ = State::TrailerLine;
        return;
      }
      if (state_ == State::TrailerLf) return fail();
      // Trailer fields name nothing we use; a trailer that never ends is
      // refused like a header that never ends.
      trailer_line_empty_ = false;
      if (++trailer_bytes_ > MAX_HEADER_SIZE) return fail();
      return;
    case State::Data:
    case State::Done:
    case State::Failed:
    case State::Stopped:
      return;
  }
}

// ---- InflateStream -----------------------------------------------------------------

InflateStream::InflateStream(Coding coding, StreamPtr target)
    : coding_(coding), target_(std::move(target)) {}

InflateStream::~InflateStream() {
  if (started_) ::inflateEnd(&z_);
}

void InflateStream::fail(LoadStatus status) {
  failed_ = true;
  failure_ = status;
}

LoadStatus InflateStream::abort() {
  LoadStatus body = target_->abort();
  if (failed_) return LoadStatus::bad_compression;
  // Compressed data carries its own end: without it the document was cut
  // short (an empty body, as after HEAD or a 204, has nothing to end).
  if (any_input_ && !ended_ && !finished_ && !stopped_) return LoadStatus::incomplete;
  return body;
}

bool InflateStream::start(const unsigned char* first, std::size_t length) {
  int window = 15 + 32;  // gzip or zlib, told by the header
  if (coding_ == Coding::deflate) {
    // "deflate" should be zlib data, yet some servers send the raw stream.
    bool zlib = length >= 2 && (first[0] & 0x0f) == 8 && (first[0] >> 4) <= 7 &&
                ((first[0] << 8) | first[1]) % 31 == 0;
    bool gzip = length >= 2 && first[0] == 0x1f && first[1] == 0x8b;
    window = zlib || gzip ? 15 + 32 : -15;
  }
  raw_ = window < 0;
  if (::inflateInit2(&z_, window) != Z_OK) {
    fail(LoadStatus::no_memory);
    return false;
  }
  started_ = true;
  out_.resize(INFLATE_BLOCK);
  return true;
}

LoadStatus InflateStream::write(const char* data, std::size_t length) {
  take(data, length);
  return failure_;
}

void InflateStream::after_member(const char* data, std::size_t length) {
  held_.append(data, length);
  if (held_.size() < 2) return;
  std::string joined = std::move(held_);
  held_.clear();
  auto bytes = reinterpret_cast<const unsigned char*>(joined.data());
  // gzip allows several members one after another; anything else after the
  // end (padding some servers add) is dropped.
  if (raw_ || !is_gzip_start(bytes) || ::inflateReset(&z_) != Z_OK) {
    finished_ = true;
    return;
  }
  ended_ = false;
  inflate_some(bytes, joined.size());
}

void InflateStream::take(const char* data, std::size_t length) {
  if (failed_ || stopped_ || finished_ || length == 0) return;
  any_input_ = true;
  if (ended_) return after_member(data, length);
  auto bytes = reinterpret_cast<const unsigned char*>(data);
  if (!started_) {
    if (coding_ == Coding::deflate && held_.size() + length < 2) {
      held_.append(data, length);
      return;
    }
    if (!held_.empty()) {
      held_.append(data, length);
      std::string joined = std::move(held_);
      held_.clear();
      auto first = reinterpret_cast<const unsigned char*>(joined.data());
      if (start(first, joined.size())) inflate_some(first, joined.size());
      return;
    }
    if (!start(bytes, length)) return;
  }
  inflate_some(bytes, length);
}

void InflateStream::inflate_some(const unsigned char* data, std::size_t length) {
  z_.next_in = const_cast<unsigned char*>(data);
  z_.avail_in = static_cast<uInt>(length);
  const long long limit = transfer_state().document_limit > 0
                              ? transfer_state().document_limit
                              : DEFAULT_DOCUMENT_LIMIT_MB * 1024 * 1024;
  for (;;) {
    const uInt before = z_.avail_in;
    z_.next_out = out_.data();
    z_.avail_out = static_cast<uInt>(out_.size());
    int rc = ::inflate(&z_, Z_NO_FLUSH);
    std::size_t produced = out_.size() - z_.avail_out;
    taken_ += before - z_.avail_in;
    if (produced > 0) {
      inflated_ += static_cast<long long>(produced);
      LoadStatus status = target_->write(reinterpret_cast<const char*>(out_.data()), produced);
      // The chain behind failed (too large, a sink that cannot write):
      // nothing more is inflated for it.
      if (is_failure(status)) {
        stopped_ = true;
        failure_ = status;
        return;
      }
    }
    if (inflated_ > limit && inflated_ > MAX_INFLATE_RATIO * taken_) {
      stopped_ = true;
      failure_ = LoadStatus::too_large;
      return;
    }
    if (rc == Z_STREAM_END) {
      ended_ = true;
      if (z_.avail_in == 0) return;
      // Another member, or the end (as after_member decides, however the
      // bytes were split).
      if (z_.avail_in == 1) {
        held_.assign(reinterpret_cast<const char*>(z_.next_in), 1);
        return;
      }
      if (raw_ || !is_gzip_start(z_.next_in) || ::inflateReset(&z_) != Z_OK) {
        finished_ = true;
        return;
      }
      ended_ = false;
      continue;
    }
    if (rc == Z_MEM_ERROR) return fail(LoadStatus::no_memory);
    if (rc != Z_OK && rc != Z_BUF_ERROR) return fail(LoadStatus::bad_compression);
    if (stop_pressed()) {
      stopped_ = true;
      return;
    }
    // All input taken and the output not full: wait for more input.
    if (z_.avail_in == 0 && z_.avail_out > 0) return;
    if (rc == Z_BUF_ERROR && produced == 0) return;
  }
}

}  // namespace brivna::retrieval
