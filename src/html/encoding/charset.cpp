// Character-set labels and the decoders behind them.
#include "html/encoding/charset.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/utf8.h"

namespace brivna::html {

namespace {

struct Label {
  std::string_view label, name;
};

// Each character set by its canonical name, with all the labels the WHATWG
// Encoding standard gives it (separated by spaces); "latin9" and "latin-9"
// are ours.
struct Encoding {
  std::string_view name, labels;
};

constexpr Encoding kEncodings[] = {
    {"utf-8", "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {"ibm866", "866 cp866 csibm866 ibm866"},
    {"iso-8859-2",
     "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 "
     "latin2"},
    {"iso-8859-3",
     "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 "
     "latin3"},
    {"iso-8859-4",
     "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 "
     "latin4"},
    {"iso-8859-5",
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 "
     "iso_8859-5:1988"},
    {"iso-8859-6",
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 "
     "iso-8859-6-e iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {"iso-8859-7",
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 "
     "iso88597 iso_8859-7 iso_8859-7:1987 sun_eu_greek"},
    {"iso-8859-8",
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 "
     "iso88598 iso_8859-8 iso_8859-8:1988 visual"},
    {"iso-8859-8-i", "csiso88598i iso-8859-8-i logical"},
    {"iso-8859-10", "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"iso-8859-13", "iso-8859-13 iso8859-13 iso885913"},
    {"iso-8859-14", "iso-8859-14 iso8859-14 iso885914"},
    {"iso-8859-15", "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9 latin9 latin-9"},
    {"iso-8859-16", "iso-8859-16"},
    {"koi8-r", "cskoi8r koi koi8 koi8-r koi8_r"},
    {"koi8-u", "koi8-ru koi8-u"},
    {"macintosh", "csmacintosh mac macintosh x-mac-roman"},
    {"windows-874", "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"windows-1250", "cp1250 windows-1250 x-cp1250"},
    {"windows-1251", "cp1251 windows-1251 x-cp1251"},
    {"windows-1252",
     "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 "
     "iso88591 iso_8859-1 iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252"},
    {"windows-1253", "cp1253 windows-1253 x-cp1253"},
    {"windows-1254",
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 "
     "l5 latin5 windows-1254 x-cp1254"},
    {"windows-1255", "cp1255 windows-1255 x-cp1255"},
    {"windows-1256", "cp1256 windows-1256 x-cp1256"},
    {"windows-1257", "cp1257 windows-1257 x-cp1257"},
    {"windows-1258", "cp1258 windows-1258 x-cp1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic x-mac-ukrainian"},
    {"gbk", "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {"gb18030", "gb18030"},
    {"big5", "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"euc-jp", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"iso-2022-jp", "csiso2022jp iso-2022-jp"},
    {"shift_jis", "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"euc-kr",
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 "
     "ksc_5601 windows-949"},
    {"replacement", "csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr replacement"},
    {"utf-16be", "unicodefffe utf-16be"},
    {"utf-16le", "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {"x-user-defined", "x-user-defined"},
};

// The labels sorted, for a binary search.
const std::vector<Label>& sorted_labels() {
  static const std::vector<Label> sorted = [] {
    std::vector<Label> labels;
    for (const Encoding& encoding : kEncodings) {
      std::string_view rest = encoding.labels;
      while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        labels.push_back({rest.substr(0, space), encoding.name});
        rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
      }
    }
    std::sort(labels.begin(), labels.end(),
              [](const Label& a, const Label& b) { return a.label < b.label; });
    return labels;
  }();
  return sorted;
}

constexpr bool is_ascii_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_ascii_white(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_white(text.back())) text.remove_suffix(1);
  return text;
}

// Whether the 8 bytes at p are all ASCII.
inline bool ascii8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080ull) == 0;
}

// --- UTF-8 ---------------------------------------------------------------

class Utf8Decoder : public CharsetDecoder {
 public:
  void decode(std::string_view data, std::string& out) override {
    while (!data.empty()) data.remove_prefix(decode_part(data, out));
  }

  void finish(std::string& out) override {
    if (held_size_) platform::append_utf8(out, platform::kReplacementCharacter);
    held_size_ = 0;
  }

  std::string_view name() const override { return "utf-8"; }

  std::size_t unchanged_prefix(std::string_view data) const override {
    return held_size_ ? 0 : platform::valid_utf8_prefix(data);
  }

  // Decodes the well-formed text at the start of data and the malformed or
  // cut sequence after it.
  std::size_t decode_part(std::string_view data, std::string& out) override {
    if (held_size_) return settle_held(data, out);
    const std::size_t good = platform::valid_utf8_prefix(data);
    out.append(data.substr(0, good));
    const std::string_view rest = data.substr(good);
    if (rest.empty()) return good;
    if (platform::is_incomplete_utf8(rest)) {
      // A sequence cut by the end of data: kept for the next call.
      std::memcpy(held_, rest.data(), rest.size());
      held_size_ = rest.size();
      return data.size();
    }
    std::size_t taken = 0;
    platform::append_utf8(out, platform::next_utf8(rest, taken));
    return good + taken;
  }

 private:
  // Completes, or gives up on, the sequence held from the call before with
  // the first bytes of data. Returns the bytes of data used.
  std::size_t settle_held(std::string_view data, std::string& out) {
    char joined[4];
    std::memcpy(joined, held_, held_size_);
    const std::size_t taken = std::min(data.size(), sizeof joined - held_size_);
    std::memcpy(joined + held_size_, data.data(), taken);
    const std::string_view both(joined, held_size_ + taken);
    if (platform::is_incomplete_utf8(both)) {
      std::memcpy(held_, joined, both.size());
      held_size_ = both.size();
      return taken;
    }
    std::size_t i = 0;
    platform::append_utf8(out, platform::next_utf8(both, i));
    // The held bytes start a well-formed sequence, so the character read
    // (or the maximal subpart given up on) covers at least all of them.
    const std::size_t used = i - held_size_;
    held_size_ = 0;
    return used;
  }

  char held_[3];
  std::size_t held_size_ = 0;
};

// --- Single-byte sets ----------------------------------------------------

// A set whose bytes 00-7F are ASCII and whose bytes 80-FF each stand for
// one character (or U+FFFD).
class SingleByteDecoder : public CharsetDecoder {
 public:
  SingleByteDecoder(std::string_view name, const std::array<char32_t, 128>& high) : name_(name) {
    for (std::size_t b = 0; b < 256; ++b) {
      std::string bytes;
      platform::append_utf8(bytes, b < 0x80 ? static_cast<char32_t>(b) : high[b - 0x80]);
      length_[b] = static_cast<unsigned char>(bytes.size());
      std::memcpy(utf8_[b], bytes.data(), bytes.size());
    }
  }

  void decode(std::string_view data, std::string& out) override {
    while (!data.empty()) data.remove_prefix(convert(data, out, data.size()));
  }

  void finish(std::string&) override {}

  std::string_view name() const override { return name_; }

  std::size_t unchanged_prefix(std::string_view data) const override {
    return platform::ascii_prefix_length(data);
  }

  // Converts up to the next run of kLongAsciiRun ASCII bytes, which the
  // caller may pass on as it is.
  std::size_t decode_part(std::string_view data, std::string& out) override {
    return convert(data, out, kLongAsciiRun);
  }

 private:
  static constexpr std::size_t kLongAsciiRun = 64;

  // Converts data into out, stopping before a run of ASCII bytes once it
  // reaches long_run bytes (unless the run is at the start). Returns the
  // bytes converted.
  std::size_t convert(std::string_view data, std::string& out, std::size_t long_run) const {
    const char* in = data.data();
    const std::size_t size = data.size();
    const std::size_t start = out.size();
    // Each byte gives at most 3; 4 are copied at a time.
    out.resize(start + 3 * size + 1);
    char* to = out.data() + start;
    std::size_t i = 0;
    std::size_t run = 0;  // ASCII bytes just before i
    while (i < size) {
      if (i + 8 <= size && ascii8(in + i)) {
        std::memcpy(to, in + i, 8);
        to += 8;
        i += 8;
        run += 8;
        if (run >= long_run && i > run) {
          to -= run;
          i -= run;
          break;
        }
        continue;
      }
      const auto b = static_cast<unsigned char>(in[i++]);
      if (b < 0x80) {
        *to++ = static_cast<char>(b);
        ++run;
      } else {
        std::memcpy(to, utf8_[b], 4);
        to += length_[b];
        run = 0;
      }
    }
    out.resize(to - out.data());
    return i;
  }

  std::string_view name_;
  char utf8_[256][4] = {};           // the UTF-8 form of each byte's character
  unsigned char length_[256] = {};  // and its length
};

// Windows-1252 as the WHATWG index has it: 0x80-0x9F are mostly
// typographic characters, and the five bytes Windows leaves without one
// (81 8D 8F 90 9D) stand for the C1 controls of the same value; A0-FF are
// Latin-1.
std::array<char32_t, 128> windows1252_high() {
  static constexpr char32_t k80to9F[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::array<char32_t, 128> high{};
  for (std::size_t b = 0; b < 128; ++b) high[b] = b < 32 ? k80to9F[b] : 0x80 + b;
  return high;
}

// ISO 8859-15: Latin-1 with eight characters replaced (the euro sign among
// them).
std::array<char32_t, 128> iso8859_15_high() {
  std::array<char32_t, 128> high{};
  for (std::size_t b = 0; b < 128; ++b) high[b] = 0x80 + b;
  const std::pair<unsigned char, char32_t> changed[] = {
      {0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
      {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178}};
  for (auto [byte, code] : changed) high[byte - 0x80] = code;
  return high;
}

// x-user-defined: the high bytes go to the private-use characters
// U+F780-U+F7FF, so that a script's binary data survives decoding.
std::array<char32_t, 128> user_defined_high() {
  std::array<char32_t, 128> high{};
  for (std::size_t b = 0; b < 128; ++b) high[b] = 0xF780 + b;
  return high;
}

// --- replacement ---------------------------------------------------------

// The set behind labels such as iso-2022-kr, whose text could smuggle markup
// past a filter: any content at all becomes one U+FFFD.
class ReplacementDecoder : public CharsetDecoder {
 public:
  void decode(std::string_view data, std::string& out) override {
    if (data.empty() || given_) return;
    platform::append_utf8(out, platform::kReplacementCharacter);
    given_ = true;
  }
  void finish(std::string&) override {}
  std::string_view name() const override { return "replacement"; }

 private:
  bool given_ = false;
};

// --- iconv ---------------------------------------------------------------

// The name the C library's iconv knows a set by, where it differs from the
// canonical one; the WHATWG decoders of some sets are supersets of what the
// set's own name means there, and those are named here.
std::string iconv_name(std::string_view canonical) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"utf-16le", "UTF-16LE"},
      {"utf-16be", "UTF-16BE"},
      {"gbk", "GB18030"},
      {"gb18030", "GB18030"},
      {"big5", "BIG5-HKSCS"},
      {"euc-kr", "CP949"},
      {"shift_jis", "WINDOWS-31J"},
      {"iso-8859-8-i", "ISO-8859-8"},
      {"koi8-u", "KOI8-RU"},
      {"x-mac-cyrillic", "MAC-CYRILLIC"},
      {"windows-874", "WINDOWS-874"},
  };
  for (auto [name, library_name] : kNames)
    if (name == canonical) return std::string(library_name);
  return std::string(canonical);
}

class IconvDecoder : public CharsetDecoder {
 public:
  IconvDecoder(std::string name, iconv_t cd)
      : name_(std::move(name)),
        cd_(cd),
        unit_(name_ == "utf-16le" || name_ == "utf-16be" ? 2 : 1) {}
  ~IconvDecoder() override { ::iconv_close(cd_); }
  IconvDecoder(const IconvDecoder&) = delete;
  IconvDecoder& operator=(const IconvDecoder&) = delete;

  void decode(std::string_view data, std::string& out) override {
    std::string joined;
    if (!held_.empty()) {
      joined = std::move(held_);
      held_.clear();
      joined.append(data);
      data = joined;
    }
    char* in = const_cast<char*>(data.data());
    std::size_t in_left = data.size();
    while (in_left > 0) {
      const std::size_t start = out.size();
      out.resize(start + 3 * in_left + 16);
      char* to = out.data() + start;
      std::size_t to_left = out.size() - start;
      const std::size_t result = ::iconv(cd_, &in, &in_left, &to, &to_left);
      const int error = errno;
      out.resize(to - out.data());
      if (result != static_cast<std::size_t>(-1)) break;
      if (error == E2BIG) continue;
      if (error == EINVAL && in_left < kMostHeld) {
        // A sequence cut by the end of data: kept for the next call.
        held_.assign(in, in_left);
        break;
      }
      // Bytes that form no character: one U+FFFD for the smallest unit, and
      // decoding goes on after it.
      platform::append_utf8(out, platform::kReplacementCharacter);
      const std::size_t skip = std::min(unit_, in_left);
      in += skip;
      in_left -= skip;
    }
  }

  void finish(std::string& out) override {
    if (!held_.empty()) platform::append_utf8(out, platform::kReplacementCharacter);
    held_.clear();
    // A set with shift states may owe bytes that return to the initial state.
    char buffer[64];
    char* to = buffer;
    std::size_t to_left = sizeof buffer;
    if (::iconv(cd_, nullptr, nullptr, &to, &to_left) != static_cast<std::size_t>(-1))
      out.append(buffer, to - buffer);
  }

  std::string_view name() const override { return name_; }

 private:
  // More than this many bytes left unconverted at the end is no cut sequence.
  static constexpr std::size_t kMostHeld = 16;
  std::string name_;
  iconv_t cd_;
  std::size_t unit_;
  std::string held_;
};

}  // namespace

std::size_t CharsetDecoder::unchanged_prefix(std::string_view) const { return 0; }

std::size_t CharsetDecoder::decode_part(std::string_view data, std::string& out) {
  decode(data, out);
  return data.size();
}

std::string canonical_charset(std::string_view label) {
  label = trim(label);
  if (label.empty() || label.size() > 32) return {};
  char lower[32];
  for (std::size_t i = 0; i < label.size(); ++i) lower[i] = ascii_lower(label[i]);
  const std::string_view key(lower, label.size());
  const auto& labels = sorted_labels();
  auto it = std::lower_bound(labels.begin(), labels.end(), key,
                             [](const Label& a, std::string_view k) { return a.label < k; });
  if (it == labels.end() || it->label != key) return {};
  return std::string(it->name);
}

std::unique_ptr<CharsetDecoder> make_charset_decoder(std::string_view canonical_name) {
  if (trim(canonical_name).empty()) return nullptr;
  std::string name = canonical_charset(canonical_name);
  if (name.empty()) name = std::string(trim(canonical_name));
  if (name == "utf-8") return std::make_unique<Utf8Decoder>();
  if (name == "windows-1252")
    return std::make_unique<SingleByteDecoder>("windows-1252", windows1252_high());
  if (name == "iso-8859-15")
    return std::make_unique<SingleByteDecoder>("iso-8859-15", iso8859_15_high());
  if (name == "x-user-defined")
    return std::make_unique<SingleByteDecoder>("x-user-defined", user_defined_high());
  if (name == "replacement") return std::make_unique<ReplacementDecoder>();
  const iconv_t cd = ::iconv_open("UTF-8", iconv_name(name).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return std::make_unique<IconvDecoder>(std::move(name), cd);
}

std::string encode_to_charset(std::string_view utf8, std::string_view label) {
  std::string name = canonical_charset(label);
  if (name.empty()) name = std::string(trim(label));
  if (name.empty() || name == "utf-8") return std::string(utf8);
  // The WHATWG sets that are supersets of Latin-1 encode as the C library's.
  if (name == "windows-1252") name = "WINDOWS-1252";
  const iconv_t cd = ::iconv_open(iconv_name(name).c_str(), "UTF-8");
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t start = i;
    const char32_t c = platform::next_utf8(utf8, i);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    bool converted = false;
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      std::string piece(utf8.substr(start, i - start));
      char* in = piece.data();
      std::size_t in_left = piece.size();
      char buffer[16];
      char* put = buffer;
      std::size_t out_left = sizeof buffer;
      ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (::iconv(cd, &in, &in_left, &put, &out_left) != static_cast<std::size_t>(-1) &&
          in_left == 0) {
        // A stateful set's shift back to its initial state, if any.
        (void)::iconv(cd, nullptr, nullptr, &put, &out_left);
        out.append(buffer, static_cast<std::size_t>(put - buffer));
        converted = true;
      }
    }
    if (!converted) out += "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";";
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) ::iconv_close(cd);
  return out;
}

}  // namespace brivna::html
