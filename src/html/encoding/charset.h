// Character sets of documents: their names and labels, and decoders that turn
// a document's bytes into UTF-8. Labels are matched, and the built-in decoders
// behave, as the WHATWG Encoding standard has them; character sets without a
// built-in decoder are decoded through the C library's iconv.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace brivna::html {

// The canonical name of a character-set label, matched ASCII
// case-insensitively with surrounding white space ignored: "utf-8",
// "windows-1252" (which all the Latin-1 and ASCII labels name),
// "iso-8859-15", "utf-16le", "utf-16be", and for every other label that the
// WHATWG Encoding standard lists, that standard's name in lower case
// ("iso-8859-2", "koi8-r", "shift_jis", "gbk", "replacement" ...). "" for a
// label it does not know. "latin9" and "latin-9", common in the wild though
// not in that standard's list, name "iso-8859-15" too.
std::string canonical_charset(std::string_view label);

// Incremental decoding of bytes in one character set to UTF-8. A sequence cut
// between two calls is kept and completed by the next call; finish() turns an
// incomplete tail into U+FFFD. The output is always well-formed UTF-8.
class CharsetDecoder {
 public:
  virtual ~CharsetDecoder() = default;
  // Appends the UTF-8 text of data to out.
  virtual void decode(std::string_view data, std::string& out) = 0;
  // The end of the input: an incomplete sequence still held gives U+FFFD.
  virtual void finish(std::string& out) = 0;
  // The canonical name it decodes.
  virtual std::string_view name() const = 0;

  // For callers that avoid copying: how many bytes at the start of data
  // decode to exactly themselves (ASCII in a single-byte set, well-formed
  // UTF-8 in UTF-8), 0 while part of a sequence is held from before. Those
  // bytes may be passed on as they are instead of through decode().
  virtual std::size_t unchanged_prefix(std::string_view data) const;
  // Decodes a part of data that begins at its start, appending to out, and
  // returns how many bytes of data it took: at least one unless it only
  // settled a sequence held from before. Mixing decode_part() on the parts
  // that unchanged_prefix() does not cover with passing the covered parts on
  // gives the same text as decode() on everything.
  virtual std::size_t decode_part(std::string_view data, std::string& out);
};

// A decoder for a canonical name (a label is taken as canonical_charset()
// reads it). Built in: "utf-8" (malformed sequences become U+FFFD as
// next_utf8 reads them), "windows-1252" (0x80-0x9F as the WHATWG index maps
// them, the five bytes it leaves unmapped, 81 8D 8F 90 9D, giving U+0081 and
// so on), "iso-8859-15", "x-user-defined" (high bytes to U+F780-U+F7FF) and
// "replacement" (any content gives one U+FFFD). Every other name goes
// through iconv, under the name the C library knows the set by (for gbk,
// big5, euc-kr and shift_jis the wider sets the WHATWG decoders read: GB18030,
// BIG5-HKSCS, CP949, WINDOWS-31J); invalid input there becomes U+FFFD and
// decoding goes on. nullptr for an empty name or one iconv cannot open: the
// caller then falls back to windows-1252.
std::unique_ptr<CharsetDecoder> make_charset_decoder(std::string_view canonical_name);

// UTF-8 text in the bytes of a character set, for what a page sends back (a
// form's values go out in the page's own set). A character the set cannot
// hold becomes a numeric character reference ("&#8364;"), as browsers send
// it; so does everything when the set cannot be used at all. UTF-8 (and an
// empty name) keep the text as it is.
std::string encode_to_charset(std::string_view utf8, std::string_view label);

}  // namespace brivna::html
