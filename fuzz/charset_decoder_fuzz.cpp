// Input: a mode byte, then a document. The mode picks the Content-Type
// charset label, whether META declarations are looked for, and ASCII padding
// before the document or repetition of it (to reach past the 1,024 bytes of
// the META scan and the 8 KiB that sniffing looks at). The document is fed
// to a decoding stream whole, in pieces of varied sizes and one byte at a
// time: each feed must decide the same character set, once, and give the
// same text, well-formed UTF-8, and that text must be the document (less a
// byte-order mark) through the decoder of that set in one go, so that no byte
// held back while deciding is lost or given twice. The vector reader behind
// valid_utf8_prefix is checked against one that reads a character at a time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "html/encoding/charset.h"
#include "html/encoding/decoding_stream.h"
#include "platform/utf8.h"

using namespace brivna;

namespace {

constexpr const char* kLabels[] = {
    "",         "utf-8",       "ISO-8859-1",     "latin9",        "koi8-r", "shift_jis",
    "utf-16le", "utf-16be",    "x-no-such",      "euc-jp",        "gbk",    "iso-2022-jp",
    "big5",     "iso-2022-kr", "x-user-defined", " Windows-1251 "};

enum class Feed { Whole, Pieces, ByCharacter };

struct Result {
  std::string text;
  std::string charset;
  std::vector<std::string> decided;
  retrieval::LoadStatus status = retrieval::LoadStatus::ok;
};

Result run(std::string_view input, const std::string& label, bool prescan, Feed feed) {
  Result result;
  html::DecodingOptions options;
  options.header_label = label;
  options.prescan_meta = prescan;
  options.on_decided = [&result](std::string_view name) { result.decided.emplace_back(name); };
  html::DecodingStream stream(std::make_unique<fuzz::StringSink>(result.text), std::move(options));
  // A sink that takes everything: the decoder never fails.
  if (feed == Feed::Whole) {
    fuzz::check(stream.write(input.data(), input.size()) == retrieval::LoadStatus::ok);
  } else if (feed == Feed::ByCharacter) {
    for (char c : input) fuzz::check(stream.put_character(c) == retrieval::LoadStatus::ok);
  } else {
    // Piece sizes from 1 to 96, chosen by the input's own bytes.
    std::uint32_t seed = 2166136261u;
    for (unsigned char c : input) seed = (seed ^ c) * 16777619u;
    for (std::size_t at = 0; at < input.size();) {
      seed = seed * 1103515245u + 12345u;
      const std::size_t n = std::min<std::size_t>(input.size() - at, (seed >> 16) % 96 + 1);
      fuzz::check(stream.put_string(input.substr(at, n)) == retrieval::LoadStatus::ok);
      at += n;
    }
  }
  result.status = stream.abort();
  result.charset = std::string(stream.charset());
  return result;
}

// UTF-8 read one character at a time and written again: malformed
// sequences become U+FFFD, well-formed text stays as it is.
std::string reread_utf8(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();)
    platform::append_utf8(out, platform::next_utf8(text, i));
  return out;
}

// The well-formed prefix of text as next_utf8 reads it.
std::size_t reference_valid_prefix(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    if (platform::next_utf8(text, i) == platform::kReplacementCharacter &&
        text.substr(start, i - start) != "\xEF\xBF\xBD")
      return start;
  }
  return text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned mode = data[0];
  const std::string label = kLabels[mode % std::size(kLabels)];
  const bool prescan = (mode / 16) % 2 == 0;
  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch ((mode / 32) % 8) {
    case 1:
      input.insert(0, 1000, ' ');
      break;
    case 2:
      input.insert(0, 1023, 'a');
      break;
    case 3:
      input.insert(0, 10000, 'a');
      break;
    case 4:
      // Repeated past the sniffing window.
      if (!input.empty()) {
        const std::string once = input;
        while (input.size() < 9000) input += once;
      }
      break;
    default:
      break;
  }

  const Result whole = run(input, label, prescan, Feed::Whole);
  fuzz::check(whole.status == retrieval::LoadStatus::done);
  fuzz::check(!whole.charset.empty());
  fuzz::check(whole.decided == std::vector<std::string>{whole.charset});
  fuzz::check(platform::valid_utf8_prefix(whole.text) == whole.text.size());
  fuzz::check(reread_utf8(whole.text) == whole.text);

  for (Feed feed : {Feed::Pieces, Feed::ByCharacter}) {
    const Result other = run(input, label, prescan, feed);
    fuzz::check(other.charset == whole.charset);
    fuzz::check(other.decided == whole.decided);
    fuzz::check(other.text == whole.text);
  }

  // The same bytes through the decided set's decoder in one go.
  std::string_view body = input;
  for (std::string_view mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
    if (body.substr(0, mark.size()) == mark) {
      body.remove_prefix(mark.size());
      break;
    }
  }
  auto decoder = html::make_charset_decoder(whole.charset);
  fuzz::check(decoder != nullptr);
  std::string expected;
  decoder->decode(body, expected);
  decoder->finish(expected);
  fuzz::check(expected == whole.text);
  if (whole.charset == "utf-8") fuzz::check(expected == reread_utf8(body));
  // The vector reader behind valid_utf8_prefix against one character at a
  // time.
  fuzz::check(platform::valid_utf8_prefix(input) == reference_valid_prefix(input));
  return 0;
}
