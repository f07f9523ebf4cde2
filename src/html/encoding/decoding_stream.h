// The stream that decodes a document's bytes into UTF-8 in front of the HTML
// lexer or the plain-text builder, after deciding which character set they
// are in.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "html/encoding/charset.h"
#include "retrieval/load_status.h"
#include "retrieval/streams/stream.h"

namespace brivna::html {

struct DecodingOptions {
  std::string header_label;  // the charset parameter of the Content-Type header, "" when none
  bool prescan_meta = true;  // HTML: look for a META declaration; plain text: false
  // Called once, when the character set is decided, with its canonical name
  // (for the document record).
  std::function<void(std::string_view canonical)> on_decided;
};

// Decides the character set, in this order:
//  1. a byte-order mark at the very start (EF BB BF utf-8, FF FE utf-16le,
//     FE FF utf-16be), which is removed;
//  2. a header label that canonical_charset() knows (an unknown one is
//     ignored);
//  3. with prescan_meta, a META declaration in the first 1,024 bytes (held
//     back until they are there, or the data ends, unless a declaration is
//     found sooner);
//  4. the bytes themselves: ASCII passes on at once, undecided, since it reads
//     the same in both candidates; from the first other byte, 8 KiB (or what
//     there is) are held back and decide utf-8 when they are well-formed UTF-8
//     (a sequence cut by the end of the 8 KiB included, but not one cut by
//     the end of the data), else windows-1252. Data that ends with only ASCII
//     seen is windows-1252.
// Then every byte goes through the decoder; the target receives well-formed
// UTF-8 only. Where text decodes to itself (well-formed UTF-8 in utf-8, ASCII
// runs in the single-byte sets, all of undecided ASCII) it is written to the
// target straight from the caller's buffer; only the rest is copied.
// A character set without a decoder (iconv cannot open it) falls back to
// windows-1252.
class DecodingStream : public retrieval::Stream {
 public:
  DecodingStream(retrieval::StreamPtr target, DecodingOptions options);
  ~DecodingStream() override;
  // Decides now if still undecided, writes out everything held back and the
  // decoder's last text (unless the target failed), and returns the
  // target's abort().
  retrieval::LoadStatus abort() override;
  // ok, or the failure the target returned: nothing more goes to it.
  retrieval::LoadStatus write(const char* data, std::size_t length) override;
  const char* class_name() const override { return "DecodingStream"; }

  // The canonical name of the character set, "" until decided.
  std::string_view charset() const { return charset_; }

 private:
  enum class Phase { byte_order_mark, meta, ascii, sniffing, decided };

  void take(std::string_view data);
  void take_byte_order_mark(std::string_view data);
  void take_meta(std::string_view data);
  void take_ascii(std::string_view data);
  void take_sniffing(std::string_view data);
  // After the byte-order mark was looked for and not found.
  void without_byte_order_mark();
  void decide(std::string_view canonical);
  void decide_by_content(std::string_view window, bool whole_window);
  // Decides with what is there at the end of data.
  void decide_at_end();
  // Passes the held bytes, then data, through the decoder.
  void decode_held_then(std::string_view data);
  void decode(std::string_view data);
  void flush_decoded();
  // Writes to the target unless it failed; keeps its first failure.
  void pass(std::string_view data);
  bool target_failed() const { return is_failure(target_failure_); }

  retrieval::StreamPtr target_;
  DecodingOptions options_;
  Phase phase_ = Phase::byte_order_mark;
  std::string charset_;
  std::unique_ptr<CharsetDecoder> decoder_;
  std::string held_;     // bytes held back before the decision
  std::string decoded_;  // decoded text not yet written to the target
  retrieval::LoadStatus target_failure_ = retrieval::LoadStatus::ok;
};

}  // namespace brivna::html
