// Character sets: labels, the Content-Type parameter, the decoders, the META
// prescan and the stream that decides and decodes in front of the lexer.
#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <vector>

#include "html/encoding/charset.h"
#include "html/encoding/decoding_stream.h"
#include "html/encoding/meta_prescan.h"
#include "platform/utf8.h"
#include "retrieval/retrieval_fixture.h"

namespace bh = brivna::html;
namespace bp = brivna::platform;
namespace br = brivna::retrieval;

namespace {

// R holds the replacement character in UTF-8, and the expectations splice it in once for each
// replaced sequence, so R + R + R stands for three separate replacements and not for one wide one.
const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// Encodes one code point through the platform helper, so that a byte can be compared with the code
// point of the same number, as the C1 and x-user-defined checks below need.
std::string utf8(char32_t code) {
  std::string out;
  bp::append_utf8(out, code);
  return out;
}

// Prints the bytes through gtest's own printer, so a failing label shows its control and high
// bytes escaped instead of raw.
std::string show(std::string_view bytes) { return testing::PrintToString(std::string(bytes)); }

// --- labels --------------------------------------------------------------

TEST(Charset, LabelsNameTheirCanonicalSet) {
  // An empty name marks a label that canonical_charset must reject by returning an empty name.
  // Leading and trailing spaces, tabs and line ends are trimmed, but a vertical tab or a no-break
  // space makes the label unknown.
  struct Case {
    const char* label;
    const char* name;
  } cases[] = {
      {"utf-8", "utf-8"}, {"UTF8", "utf-8"}, {"  unicode-1-1-utf-8\t\n", "utf-8"},
      {"unicode20utf8", "utf-8"},
      // All the Latin-1 and ASCII labels read as windows-1252.
      {"windows-1252", "windows-1252"}, {"ISO-8859-1", "windows-1252"}, {"latin1", "windows-1252"},
      {"L1", "windows-1252"}, {"us-ascii", "windows-1252"}, {"ASCII", "windows-1252"},
      {"iso_8859-1", "windows-1252"}, {"iso_8859-1:1987", "windows-1252"},
      {"cp1252", "windows-1252"}, {"x-cp1252", "windows-1252"}, {"cp819", "windows-1252"},
      {"IBM819", "windows-1252"}, {"iso-ir-100", "windows-1252"}, {"csISOLatin1", "windows-1252"},
      {"ANSI_X3.4-1968", "windows-1252"}, {"iso88591", "windows-1252"},
      {"iso-8859-15", "iso-8859-15"}, {"ISO8859-15", "iso-8859-15"}, {"latin9", "iso-8859-15"},
      {"l9", "iso-8859-15"}, {"csisolatin9", "iso-8859-15"}, {"iso_8859-15", "iso-8859-15"},
      {"Latin-9", "iso-8859-15"},
      {"utf-16", "utf-16le"}, {"UTF-16LE", "utf-16le"}, {"ucs-2", "utf-16le"},
      {"unicode", "utf-16le"}, {"utf-16be", "utf-16be"}, {"unicodeFFFE", "utf-16be"},
      {"latin2", "iso-8859-2"}, {"KOI8-R", "koi8-r"}, {"koi", "koi8-r"}, {"koi8-ru", "koi8-u"},
      {"Shift_JIS", "shift_jis"}, {"sjis", "shift_jis"}, {"windows-31j", "shift_jis"},
      {"EUC-JP", "euc-jp"}, {"iso-2022-jp", "iso-2022-jp"}, {"GB2312", "gbk"},
      {"chinese", "gbk"}, {"gb18030", "gb18030"}, {"Big5-HKSCS", "big5"},
      {"ks_c_5601-1987", "euc-kr"}, {"windows-1251", "windows-1251"}, {"cp1251", "windows-1251"},
      {"iso-8859-9", "windows-1254"}, {"tis-620", "windows-874"},
      {"x-mac-ukrainian", "x-mac-cyrillic"},
      {"mac", "macintosh"}, {"iso-8859-8-i", "iso-8859-8-i"}, {"visual", "iso-8859-8"},
      {"iso-2022-kr", "replacement"}, {"hz-gb-2312", "replacement"},
      {"x-user-defined", "x-user-defined"},
      // Unknown labels.
      {"", ""}, {"   ", ""}, {"utf-7", ""}, {"latin 1", ""}, {"utf-8x", ""}, {"utf-8;", ""},
      {"\vutf-8", ""}, {"iso-8859-1\xC2\xA0", ""}, {"x-unknown-set-with-a-very-long-name-1", ""},
  };
  // Each label is looked up; where it is known, its canonical name must also map to itself, so
  // that a name kept after a decision can be looked up again with the same result.
  for (const auto& c : cases) {
    EXPECT_EQ(bh::canonical_charset(c.label), c.name) << show(c.label);
    // A canonical name is a label of itself.
    if (*c.name) {
      // Skipped for unknown labels, which have no canonical name.
      EXPECT_EQ(bh::canonical_charset(c.name), c.name);
    }
  }
}

// The ASSERT_EQ also requires every listed name to be canonical already, so this list and the
// label table above have to agree.
TEST(Charset, EveryCanonicalSetHasADecoder) {
  // Each set a label can name, including those iconv decodes.
  const char* names[] = {
      "utf-8",        "ibm866",       "iso-8859-2",   "iso-8859-3",   "iso-8859-4",
      "iso-8859-5",   "iso-8859-6",   "iso-8859-7",   "iso-8859-8",   "iso-8859-8-i",
      "iso-8859-10",  "iso-8859-13",  "iso-8859-14",  "iso-8859-15",  "iso-8859-16",
      "koi8-r",       "koi8-u",       "macintosh",    "windows-874",  "windows-1250",
      "windows-1251", "windows-1252", "windows-1253", "windows-1254", "windows-1255",
      "windows-1256", "windows-1257", "windows-1258", "x-mac-cyrillic", "gbk",
      "gb18030",      "big5",         "euc-jp",       "iso-2022-jp",  "shift_jis",
      "euc-kr",       "replacement",  "utf-16be",     "utf-16le",     "x-user-defined",
  };
  // ASSERT stops at the first missing decoder because the checks that follow dereference it.
  for (const char* name : names) {
    ASSERT_EQ(bh::canonical_charset(name), name);
    auto decoder = bh::make_charset_decoder(name);
    ASSERT_TRUE(decoder) << name;
    EXPECT_EQ(decoder->name(), name);
    // ASCII letters read as themselves in every ASCII-based set.
    const std::string_view set = name;
    // UTF-16 reads two bytes per unit, and the replacement set turns everything into R, so only
    // the other sets are expected to pass ASCII through unchanged.
    if (set.substr(0, 6) != "utf-16" && set != "replacement") {
      std::string out;
      decoder->decode("Hello <b>", out);
      // finish flushes whatever a decoder still holds; every decode path here ends with it.
      decoder->finish(out);
      EXPECT_EQ(out, "Hello <b>") << name;
    }
  }
  // An empty or unknown name yields no decoder rather than a fallback one.
  EXPECT_EQ(bh::make_charset_decoder(""), nullptr);
  EXPECT_EQ(bh::make_charset_decoder("no-such-charset"), nullptr);
}

// --- decoders ------------------------------------------------------------

std::string decode_whole(std::string_view name, std::string_view bytes) {
  // One decode over all the bytes, then finish. The decoder is dereferenced unchecked, so the name
  // must be one that has a decoder.
  auto decoder = bh::make_charset_decoder(name);
  std::string out;
  decoder->decode(bytes, out);
  decoder->finish(out);
  return out;
}

// The way the decoding stream drives a decoder: unchanged runs passed on as
// they are, the rest through decode_part.
std::string decode_by_parts(std::string_view name, std::string_view bytes, std::size_t piece) {
  // Each piece is taken in turns: bytes the decoder reports as unchanged are copied straight out,
  // and the rest goes to decode_part, which returns how many bytes it took. A sequence cut by the
  // end of a piece therefore has to survive between calls.
  auto decoder = bh::make_charset_decoder(name);
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    std::string_view data = bytes.substr(at, piece);
    while (!data.empty()) {
      // unchanged_prefix counts the leading bytes that are already their own output; for an ASCII
      // run in an ASCII-based set that is the whole run.
      const std::size_t same = decoder->unchanged_prefix(data);
      out.append(data.substr(0, same));
      data.remove_prefix(same);
      if (!data.empty()) data.remove_prefix(decoder->decode_part(data, out));
    }
  }
  decoder->finish(out);
  return out;
}

// The C library's reading of one byte, or "" when it has none.
std::string iconv_byte(const char* set, unsigned char byte) {
  // Opens a converter from the given set to UTF-8 for each call. When the C library lacks the set
  // the answer is "?", which no single-byte decoder is expected to produce, so the comparison
  // fails visibly.
  iconv_t cd = iconv_open("UTF-8", set);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "?";
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* in_at = in;
  char* out_at = out;
  std::size_t in_left = 1, out_left = sizeof out;
  // iconv returns (size_t)-1 when it cannot convert the byte; that case gives "".
  const bool ok = iconv(cd, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  // out_at - out is the number of UTF-8 bytes iconv wrote.
  return ok ? std::string(out, out_at - out) : "";
}

// All 256 byte values are checked, so every entry of each single-byte table is compared with the C
// library's.
TEST(Charset, SingleByteDecodersAgreeWithTheCLibraryByteForByte) {
  // The five bytes Windows-1252 leaves unmapped are the C1 controls here.
  for (unsigned byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    // For these bytes the expected text is the code point of the same number; for example 0x81
    // gives U+0081, two UTF-8 bytes.
    const bool unmapped =
        byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
    EXPECT_EQ(decode_whole("windows-1252", one),
              unmapped ? utf8(byte) : iconv_byte("CP1252", static_cast<unsigned char>(byte)))
        << std::hex << byte;
    EXPECT_EQ(decode_whole("iso-8859-15", one),
              iconv_byte("ISO-8859-15", static_cast<unsigned char>(byte)))
        << std::hex << byte;
    // Bytes below 0x80 stay themselves, and the others move to U+F780 + (byte - 0x80): 0x80 gives
    // U+F780 and 0xFF gives U+F7FF.
    EXPECT_EQ(decode_whole("x-user-defined", one), byte < 0x80 ? one : utf8(0xF780 + byte - 0x80))
        << std::hex << byte;
  }
}

TEST(Charset, DecodersGiveTheSameTextHoweverTheBytesAreCut) {
  // text is the expected UTF-8 for bytes in set. The cases cover malformed and cut sequences, lone
  // surrogates and odd trailing bytes, each of which has to turn into R the same way wherever the
  // input is split.
  struct Case {
    const char* set;
    std::string bytes, text;
  } cases[] = {
      {"windows-1252", "\x80 caf\xE9 \x81\x9F", "\xE2\x82\xAC caf\xC3\xA9 \xC2\x81\xC5\xB8"},
      {"iso-8859-15", "\xA4\xBD\xE9", "\xE2\x82\xAC\xC5\x93\xC3\xA9"},
      {"utf-8", "caf\xC3\xA9 \xE4\xB8\xAD\xF0\x9F\x98\x80!",
       "caf\xC3\xA9 \xE4\xB8\xAD\xF0\x9F\x98\x80!"},
      {"utf-8", "a\xFF" "b\xED\xA0\x80" "c\xE2\x82" "d", "a" + R + "b" + R + R + R + "c" + R + "d"},
      {"utf-8", "end\xF0\x9F\x98", "end" + R},                       // finish() with a cut tail
      {"koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"shift_jis", "\x93\xFA\x96\x7B\x8C\xEA", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
      {"shift_jis", "\x93\xFA\x81", "\xE6\x97\xA5" + R},             // a cut tail
      {"shift_jis", "\xA0x", R + "x"},                               // a byte that is no character
      {"euc-jp", "\xC6\xFC\xCB\xDC", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"gbk", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"big5", "\xA4\xA4\xA4\xE5", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"euc-kr", "\xC7\xD1\xB1\xDB", "\xED\x95\x9C\xEA\xB8\x80"},
      {"windows-1251", "\xCF\xF0\xE8", "\xD0\x9F\xD1\x80\xD0\xB8"},
      {"utf-16le", std::string("A\0\x3D\xD8\x00\xDE", 6), "A\xF0\x9F\x98\x80"},
      {"utf-16be", std::string("\xD8\x3D\0B", 4), R + "B"},          // a lone surrogate
      {"utf-16le", std::string("A\0B", 3), "A" + R},                 // an odd byte at the end
      {"replacement", "<script>", R},
  };
  // Each case is decoded whole, cut in two at every point, and fed in fixed pieces; all three must
  // agree with text.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.set) + " " + show(c.bytes));
    const std::string whole = decode_whole(c.set, c.bytes);
    EXPECT_EQ(whole, c.text);
    // valid_utf8_prefix must cover the whole output, so no decoder may let invalid UTF-8 through,
    // even for malformed input.
    EXPECT_EQ(bp::valid_utf8_prefix(whole), whole.size());
    // Cut in two at every position.
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      auto decoder = bh::make_charset_decoder(c.set);
      std::string out;
      decoder->decode(std::string_view(c.bytes).substr(0, cut), out);
      decoder->decode(std::string_view(c.bytes).substr(cut), out);
      decoder->finish(out);
      EXPECT_EQ(out, c.text) << "cut at " << cut;
    }
    // Pieces of 1, 2, 3 and 5 bytes go through decode_by_parts, which exercises unchanged_prefix
    // and decode_part rather than decode.
    for (std::size_t piece : {1, 2, 3, 5})
      EXPECT_EQ(decode_by_parts(c.set, c.bytes, piece), c.text) << "by parts of " << piece;
  }
}

// --- the META prescan ----------------------------------------------------

TEST(MetaPrescan, FindsTheDeclarationAsTheHtmlParserWould) {
  // label is the text the prescan returns, not a canonical name (ISO-8859-2 stays in capitals).
  // The exceptions are UTF-16 labels, which come back as utf-8, and x-user-defined, which comes
  // back as windows-1252. An unknown label is skipped and the scan goes on to the next META;
  // nullopt means no declaration was found.
  struct Case {
    std::string head;
    std::optional<std::string> label;
  } cases[] = {
      {"<meta charset=\"utf-8\">", "utf-8"},
      {"<META CHARSET=ISO-8859-2>", "ISO-8859-2"},
      {"<meta charset='koi8-r'/>", "koi8-r"},
      {"<meta charset=\" utf-8 \">", "utf-8"},
      {"<meta/charset=big5>", "big5"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">", "koi8-r"},
      {"<meta content=\"text/html; charset=shift_jis\" http-equiv=content-type>", "shift_jis"},
      {"<meta http-equiv='content-type' content='text/html;charset = \"euc-jp\"'>", "euc-jp"},
      {"<meta http-equiv=content-type content=\"charsetx=1; charset=gbk\">", "gbk"},
      {"<meta content=\"text/html; charset=utf-8\">", std::nullopt},  // no http-equiv
      {"<meta http-equiv=refresh content=\"text/html; charset=utf-8\">", std::nullopt},
      {"<meta content=\"text/html; charset=x\" http-equiv=content-type>", std::nullopt},
      {"<meta http-equiv=content-type content=\"charset='koi8-r\">", std::nullopt},
      // The charset attribute wins over content, whichever comes first.
      {"<meta http-equiv=content-type content=\"charset=utf-8\" charset=iso-8859-2>", "iso-8859-2"},
      {"<meta charset=koi8-r charset=utf-8>", "koi8-r"},  // the first of a name counts
      {"<meta charset=bogus><meta charset=windows-1251>", "windows-1251"},
      {"<meta charset=\"utf-16\">", "utf-8"},
      {"<meta charset=\"UTF-16BE\">", "utf-8"},
      {"<meta charset=\"x-user-defined\">", "windows-1252"},
      // What the scan steps over.
      {"<!-- <meta charset=\"utf-8\"> --><p>", std::nullopt},
      {"<!-- a > b <meta charset=utf-8> -->", std::nullopt},  // a comment ends only at "-->"
      {"<!-- x --> <meta charset=utf-8>", "utf-8"},
      {"<!--><meta charset=koi8-r>", "koi8-r"},
      {"<!-- <meta charset=utf-8>", std::nullopt},
      {"<html><head><title>T</title><meta charset='big5'>", "big5"},
      {"<p title=\"<meta charset=utf-8>\"><meta charset=gbk>", "gbk"},
      {"<p title='<meta charset=utf-8>'>", std::nullopt},
      {"</p charset=utf-8><meta charset=big5>", "big5"},
      {"<!DOCTYPE html><meta charset=\"gbk\">", "gbk"},
      {"<?xml version=\"1.0\" encoding=\"koi8-r\"?><meta charset=\"euc-kr\">", "euc-kr"},
      {"</ <meta charset=utf-8>", std::nullopt},  // skipped to the first '>'
      {"<metacharset=utf-8>", std::nullopt},
      {"<meta charset=\"utf-8\"", std::nullopt},   // the bytes end inside the tag
      {"<meta charset=utf-8", std::nullopt},
      {"", std::nullopt},
  };
  // The cases also show which content the scan steps over: comments that end only at "-->", quoted
  // attribute values, end tags, and the DOCTYPE and XML declarations.
  for (const auto& c : cases)
    EXPECT_EQ(bh::prescan_meta_charset(c.head), c.label) << c.head;
}

// --- the decoding stream -------------------------------------------------

struct Fed {
  // The decoded UTF-8 text the recording target received.
  std::string text;
  std::string charset;  // as charset() tells after abort()
  std::vector<std::string> decided;  // what on_decided was called with
  // What the stream's abort returned, which the target decides.
  br::LoadStatus status = br::LoadStatus::ok;
  // The recording target's log of the calls it got.
  std::string log;
};

// Feeds input to a decoding stream in pieces of the given size (0: whole).
Fed feed(const std::string& input, const std::string& header, bool prescan, std::size_t piece) {
  // One feed runs one stream from start to end, so each piece size starts with a fresh decision.
  Fed fed;
  bh::DecodingOptions options;
  options.header_label = header;
  options.prescan_meta = prescan;
  // Every call is recorded, so the test can require exactly one decision.
  options.on_decided = [&fed](std::string_view name) { fed.decided.emplace_back(name); };
  {
    // The block ends the stream's life before feed returns, so the log already holds the target's
    // free.
    bh::DecodingStream stream(std::make_unique<brivna::test::RecordingStream>(
                                  &fed.text, br::LoadStatus::done, &fed.log, "target"),
                              std::move(options));
    // A piece of 0 becomes longer than the input, so the input goes in one write. An empty input
    // makes no write at all, leaving abort to decide.
    if (piece == 0) piece = input.size() + 1;
    for (std::size_t at = 0; at < input.size(); at += piece) {
      const std::string_view part = std::string_view(input).substr(at, piece);
      // A one-byte piece goes through put_character, so a piece size of 1 also exercises that
      // entry point.
      if (part.size() == 1)
        EXPECT_EQ(stream.put_character(part[0]), br::LoadStatus::ok);
      else
        EXPECT_EQ(stream.write(part.data(), part.size()), br::LoadStatus::ok);
    }
    // abort ends the input: a set still undecided is chosen here, and held bytes are decoded and
    // passed on.
    fed.status = stream.abort();
    fed.charset = stream.charset();
  }
  return fed;
}

TEST(DecodingStream, DecidesAndDecodesWhateverPiecesTheBytesComeIn) {
  // 10 KiB of ASCII goes past the 8 KiB sniffing window, yet the non-ASCII bytes after it still
  // decide the set, because the window counts from the first non-ASCII byte. In the cut-character
  // case, 2 + 8189 = 8191 bytes come before the three-byte character, so the window ends inside it
  // and the decision is still UTF-8.
  const std::string ascii_10k(10240, 'a');
  // header is the Content-Type label; prescan allows the META scan; charset is the set that must
  // be decided.
  struct Case {
    const char* what;
    std::string header;
    bool prescan;
    std::string input, charset, text;
  } cases[] = {
      {"a UTF-8 mark beats the header", "iso-8859-2", true,
       "\xEF\xBB\xBF<meta charset=koi8-r>caf\xC3\xA9", "utf-8", "<meta charset=koi8-r>caf\xC3\xA9"},
      {"a UTF-16LE mark", "", true, std::string("\xFF\xFEh\0i\0", 6), "utf-16le", "hi"},
      {"a UTF-16BE mark", "utf-8", true, std::string("\xFE\xFF\0h\0\xE9", 6), "utf-16be",
       "h\xC3\xA9"},
      {"a mark with nothing after it", "", true, "\xEF\xBB\xBF", "utf-8", ""},
      {"the header beats META", "KOI8-R", true, "<meta charset=\"utf-8\">\xF0", "koi8-r",
       "<meta charset=\"utf-8\">\xD0\x9F"},
      {"an unknown header is ignored", "x-no-such", true, "caf\xC3\xA9", "utf-8", "caf\xC3\xA9"},
      {"META beats sniffing", "", true, "<meta charset=iso-8859-1><p>caf\xC3\xA9", "windows-1252",
       "<meta charset=iso-8859-1><p>caf\xC3\x83\xC2\xA9"},
      {"META in http-equiv form", "", true,
       "<html><meta http-equiv=Content-Type content='text/html; charset=windows-1251'>\xCF\xF0\xE8",
       "windows-1251",
       "<html><meta http-equiv=Content-Type content='text/html; charset=windows-1251'>"
       "\xD0\x9F\xD1\x80\xD0\xB8"},
      {"META inside a comment does not count", "", true, "<!-- > <meta charset=koi8-r> -->\xF0",
       "windows-1252", "<!-- > <meta charset=koi8-r> -->\xC3\xB0"},
      {"META after the first 1,024 bytes does not count", "", true,
       std::string(1024, ' ') + "<meta charset=koi8-r>\xF0", "windows-1252",
       std::string(1024, ' ') + "<meta charset=koi8-r>\xC3\xB0"},
      {"META cut by the 1,024th byte does not count", "", true,
       std::string(1010, ' ') + "<meta charset=koi8-r>\xF0", "windows-1252",
       std::string(1010, ' ') + "<meta charset=koi8-r>\xC3\xB0"},
      {"plain text has no META", "", false, "<meta charset=koi8-r>\xC3\xA9", "utf-8",
       "<meta charset=koi8-r>\xC3\xA9"},
      {"a Latin-1 page", "", true, "<p>caf\xE9</p>", "windows-1252", "<p>caf\xC3\xA9</p>"},
      {"a UTF-8 page", "", true, "<p>\xE4\xB8\xAD\xE6\x96\x87</p>", "utf-8",
       "<p>\xE4\xB8\xAD\xE6\x96\x87</p>"},
      {"an ASCII page", "", true, "<p>hello</p>", "windows-1252", "<p>hello</p>"},
      {"an empty page", "", true, "", "windows-1252", ""},
      {"malformed UTF-8 in a declared UTF-8 page", "utf-8", true, "a\xFF" "b\xC3(\xE2\x82",
       "utf-8", "a" + R + "b" + R + "(" + R},
      {"Latin-1 after 10 KB of ASCII", "", true, ascii_10k + "caf\xE9", "windows-1252",
       ascii_10k + "caf\xC3\xA9"},
      {"UTF-8 after 10 KB of ASCII", "", true, ascii_10k + "caf\xC3\xA9", "utf-8",
       ascii_10k + "caf\xC3\xA9"},
      {"a bad byte past the 8 KiB looked at", "", true,
       "\xC3\xA9" + std::string(9000, 'a') + "\xE9", "utf-8",
       "\xC3\xA9" + std::string(9000, 'a') + R},
      {"a character cut by the end of the 8 KiB", "", true,
       "x\xC3\xA9" + std::string(8189, 'a') + "\xE4\xB8\xAD", "utf-8",
       "x\xC3\xA9" + std::string(8189, 'a') + "\xE4\xB8\xAD"},
      {"a Latin-1 text ending in a lead byte", "", true, "caf\xE9", "windows-1252", "caf\xC3\xA9"},
      {"a cut sequence ending the data", "", true, "\xC3\xA9t\xC3", "windows-1252",
       "\xC3\x83\xC2\xA9t\xC3\x83"},
      {"the start of a mark that is none", "", true, "\xEF\xBB" "abc", "windows-1252",
       "\xC3\xAF\xC2\xBB" "abc"},
      {"FF without FE", "", true, "\xFF" "abc", "windows-1252", "\xC3\xBF" "abc"},
      {"a header naming a UTF-16 set", "utf-16le", true, std::string("h\0i\0", 4), "utf-16le",
       "hi"},
      {"a label that stands for replacement", "iso-2022-kr", true, "<p>\x1B$)C", "replacement", R},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Whole input, one byte at a time, 7 and 100: these cut the byte order mark, the META tag and
    // multi-byte sequences at different points, and the decision must not change.
    for (std::size_t piece : {0, 1, 7, 100}) {
      const Fed fed = feed(c.input, c.header, c.prescan, piece);
      EXPECT_EQ(fed.text, c.text) << "pieces of " << piece;
      EXPECT_EQ(fed.charset, c.charset) << "pieces of " << piece;
      // on_decided fires once, with the final set, however many writes there were.
      EXPECT_EQ(fed.decided, std::vector<std::string>{c.charset}) << "pieces of " << piece;
      EXPECT_EQ(fed.status, br::LoadStatus::done);
      // abort reaches the target once, and the target is freed once when the stream is destroyed.
      EXPECT_EQ(fed.log, "abort target;free target;");
      // Whatever the input, what reaches the target is whole UTF-8.
      EXPECT_EQ(bp::valid_utf8_prefix(fed.text), fed.text.size());
    }
  }
}

// A stream that writes into shared text and returns a chosen status.
struct Watched {
  std::string text;
  std::vector<std::string> decided;
  // Kept alive by the fixture, so tests can inspect text between writes.
  std::unique_ptr<bh::DecodingStream> stream;

  // status is what the target returns from abort; no header label is given, so only a mark, META
  // or sniffing can decide.
  Watched(bool prescan, br::LoadStatus status = br::LoadStatus::done) {
    bh::DecodingOptions options;
    options.prescan_meta = prescan;
    options.on_decided = [this](std::string_view name) { decided.emplace_back(name); };
    stream = std::make_unique<bh::DecodingStream>(
        std::make_unique<brivna::test::RecordingStream>(&text, status), std::move(options));
  }
  // Each write must be accepted with ok; the target's status appears only on abort.
  void put(std::string_view data) { EXPECT_EQ(stream->put_string(data), br::LoadStatus::ok); }
};

// With prescan off, ASCII reads the same in every candidate set and passes on at once. The set
// stays undecided (empty) until abort settles on windows-1252.
TEST(DecodingStream, AsciiPassesOnAtOnceUndecidedUntilTheEnd) {
  // cancelled shows that abort returns the target's status, not done.
  Watched plain(false, br::LoadStatus::cancelled);
  plain.put("Hello, ");
  EXPECT_EQ(plain.text, "Hello, ");
  plain.put("world\n");
  EXPECT_EQ(plain.text, "Hello, world\n");
  EXPECT_EQ(plain.stream->charset(), "");
  EXPECT_TRUE(plain.decided.empty());
  EXPECT_EQ(plain.stream->abort(), br::LoadStatus::cancelled);  // the target's status
  EXPECT_EQ(plain.stream->charset(), "windows-1252");
  EXPECT_EQ(plain.decided, std::vector<std::string>{"windows-1252"});
  EXPECT_EQ(plain.text, "Hello, world\n");
}

TEST(DecodingStream, HtmlIsHeldBackOnlyUntilADeclarationIsFound) {
  Watched html(true);
  html.put("<html><head>");
  // Nothing is passed on while a declaration may still appear in the first 1,024 bytes.
  EXPECT_EQ(html.text, "");  // the first 1,024 bytes may still declare a set
  html.put("<meta charset=koi8-r><title>\xF0");
  // The decision comes as soon as the complete META tag is buffered; the held text is then
  // released, decoded in that set.
  EXPECT_EQ(html.stream->charset(), "koi8-r");
  EXPECT_EQ(html.text, "<html><head><meta charset=koi8-r><title>\xD0\x9F");
  // After the decision, bytes are decoded on arrival with no holding back.
  html.put("\xD2");
  EXPECT_EQ(html.text, "<html><head><meta charset=koi8-r><title>\xD0\x9F\xD1\x80");
  html.stream->abort();
  EXPECT_EQ(html.decided, std::vector<std::string>{"koi8-r"});
}

TEST(DecodingStream, SniffingWaitsFor8KiBFromTheFirstNonAsciiByte) {
  Watched text(false);
  // "abc" passes at once; the lead byte is held because its set is unknown.
  text.put("abc\xC3");
  EXPECT_EQ(text.text, "abc");
  text.put("\xA9" + std::string(8000, 'x'));
  // 2 + 8000 = 8002 bytes from the first non-ASCII byte on, fewer than 8 KiB, so there is still no
  // decision.
  EXPECT_EQ(text.stream->charset(), "");
  // 8002 + 200 = 8202 bytes, past 8,192, so the stream decides and releases everything held.
  text.put(std::string(200, 'y'));
  EXPECT_EQ(text.stream->charset(), "utf-8");
  EXPECT_EQ(text.text, "abc\xC3\xA9" + std::string(8000, 'x') + std::string(200, 'y'));
}

}  // namespace
