// Deciding a document's character set as its bytes arrive, and decoding them.
#include "html/encoding/decoding_stream.h"

#include <algorithm>
#include <utility>

#include "html/encoding/meta_prescan.h"
#include "platform/utf8.h"

namespace brivna::html {

namespace {

// The bytes a META declaration is looked for in.
constexpr std::size_t kMetaWindow = 1024;
// The bytes, from the first non-ASCII one, that decide between utf-8 and
// windows-1252.
constexpr std::size_t kSniffWindow = 8192;
// Text that decodes to itself is written to the target straight from the
// caller's buffer when there is at least this much of it; shorter runs are
// gathered with the decoded text around them, so that a page with an accent
// in every word does not become one write per word.
constexpr std::size_t kShortestDirectRun = 64;

struct ByteOrderMark {
  std::string_view bytes, charset;
};

constexpr ByteOrderMark kByteOrderMarks[] = {
    {"\xEF\xBB\xBF", "utf-8"}, {"\xFF\xFE", "utf-16le"}, {"\xFE\xFF", "utf-16be"}};

}  // namespace

DecodingStream::DecodingStream(retrieval::StreamPtr target, DecodingOptions options)
    : target_(std::move(target)), options_(std::move(options)) {}

DecodingStream::~DecodingStream() = default;

retrieval::LoadStatus DecodingStream::write(const char* data, std::size_t length) {
  if (length > 0) take(std::string_view(data, length));
  return target_failure_;
}

// The text written here goes into a document whose own abort() reports its
// status.
retrieval::LoadStatus DecodingStream::abort() {
  if (!target_failed()) {
    decide_at_end();
    decoder_->finish(decoded_);
    flush_decoded();
  }
  return target_->abort();
}

void DecodingStream::pass(std::string_view data) {
  if (target_failed()) return;
  if (retrieval::LoadStatus status = target_->write(data.data(), data.size()); is_failure(status))
    target_failure_ = status;
}

void DecodingStream::take(std::string_view data) {
  if (data.empty() || target_failed()) return;
  switch (phase_) {
    case Phase::byte_order_mark:
      take_byte_order_mark(data);
      break;
    case Phase::meta:
      take_meta(data);
      break;
    case Phase::ascii:
      take_ascii(data);
      break;
    case Phase::sniffing:
      take_sniffing(data);
      break;
    case Phase::decided:
      decode(data);
      break;
  }
}

void DecodingStream::take_byte_order_mark(std::string_view data) {
  const auto first = static_cast<unsigned char>(held_.empty() ? data[0] : held_[0]);
  if (first != 0xEF && first != 0xFE && first != 0xFF) {
    without_byte_order_mark();
    take(data);
    return;
  }
  const std::size_t want = std::min(data.size(), 3 - held_.size());
  held_.append(data.substr(0, want));
  data.remove_prefix(want);
  bool could_be_one = false;
  for (const ByteOrderMark& mark : kByteOrderMarks) {
    if (held_.size() >= mark.bytes.size() && held_.compare(0, mark.bytes.size(), mark.bytes) == 0) {
      held_.erase(0, mark.bytes.size());
      decide(mark.charset);
      decode_held_then(data);
      return;
    }
    if (mark.bytes.substr(0, held_.size()) == held_) could_be_one = true;
  }
  if (could_be_one) return;  // data is used up: the next bytes tell
  std::string earlier = std::move(held_);
  held_.clear();
  without_byte_order_mark();
  take(earlier);
  take(data);
}

void DecodingStream::without_byte_order_mark() {
  const std::string header = canonical_charset(options_.header_label);
  if (!header.empty())
    decide(header);
  else
    phase_ = options_.prescan_meta ? Phase::meta : Phase::ascii;
}

void DecodingStream::take_meta(std::string_view data) {
  const std::size_t want = std::min(data.size(), kMetaWindow - held_.size());
  const std::string_view added = data.substr(0, want);
  held_.append(added);
  data.remove_prefix(want);
  const bool full = held_.size() >= kMetaWindow;
  // A declaration ends with a '>': without a new one, the scan over fewer
  // than all the bytes could find nothing new.
  if (full || added.find('>') != std::string_view::npos) {
    if (std::optional<std::string> label = prescan_meta_charset(held_)) {
      decide(canonical_charset(*label));
      decode_held_then(data);
      return;
    }
  }
  if (!full) return;
  std::string earlier = std::move(held_);
  held_.clear();
  phase_ = Phase::ascii;
  take(earlier);
  take(data);
}

void DecodingStream::take_ascii(std::string_view data) {
  const std::size_t ascii = platform::ascii_prefix_length(data);
  if (ascii) pass(data.substr(0, ascii));
  if (ascii == data.size() || target_failed()) return;
  phase_ = Phase::sniffing;
  take_sniffing(data.substr(ascii));
}

void DecodingStream::take_sniffing(std::string_view data) {
  if (held_.empty() && data.size() >= kSniffWindow) {
    decide_by_content(data.substr(0, kSniffWindow), true);
    decode(data);
    return;
  }
  const std::size_t want = std::min(data.size(), kSniffWindow - held_.size());
  held_.append(data.substr(0, want));
  data.remove_prefix(want);
  if (held_.size() < kSniffWindow) return;
  decide_by_content(held_, true);
  decode_held_then(data);
}

void DecodingStream::decide(std::string_view canonical) {
  decoder_ = make_charset_decoder(canonical);
  if (!decoder_) decoder_ = make_charset_decoder("windows-1252");
  charset_ = decoder_->name();
  phase_ = Phase::decided;
  if (options_.on_decided) options_.on_decided(charset_);
}

void DecodingStream::decide_by_content(std::string_view window, bool whole_window) {
  const std::size_t good = platform::valid_utf8_prefix(window);
  // A sequence cut by the end of a whole window may go on after it; one cut
  // by the end of the data is malformed (a short Latin-1 text ending in "\xE9"
  // is no UTF-8).
  const bool utf8 =
      good == window.size() || (whole_window && platform::is_incomplete_utf8(window.substr(good)));
  decide(utf8 ? "utf-8" : "windows-1252");
}

void DecodingStream::decide_at_end() {
  while (phase_ != Phase::decided) {
    std::string earlier = std::move(held_);
    held_.clear();
    switch (phase_) {
      case Phase::byte_order_mark:
        without_byte_order_mark();
        take(earlier);
        break;
      case Phase::meta:
        if (std::optional<std::string> label = prescan_meta_charset(earlier)) {
          decide(canonical_charset(*label));
          decode(earlier);
        } else {
          phase_ = Phase::ascii;
          take(earlier);
        }
        break;
      case Phase::ascii:
        // Only ASCII came: nothing held, nothing to convert.
        decide("windows-1252");
        break;
      case Phase::sniffing:
        decide_by_content(earlier, false);
        decode(earlier);
        break;
      case Phase::decided:
        break;
    }
  }
}

void DecodingStream::decode_held_then(std::string_view data) {
  std::string earlier = std::move(held_);
  held_.clear();
  held_.shrink_to_fit();
  decode(earlier);
  decode(data);
}

void DecodingStream::decode(std::string_view data) {
  while (!data.empty() && !target_failed()) {
    const std::size_t same = decoder_->unchanged_prefix(data);
    if (same >= kShortestDirectRun || (same == data.size() && decoded_.empty())) {
      flush_decoded();
      pass(data.substr(0, same));
    } else {
      decoded_.append(data.substr(0, same));
    }
    data.remove_prefix(same);
    if (!data.empty()) data.remove_prefix(decoder_->decode_part(data, decoded_));
  }
  flush_decoded();
}

void DecodingStream::flush_decoded() {
  if (decoded_.empty()) return;
  pass(decoded_);
  decoded_.clear();
}

}  // namespace brivna::html
