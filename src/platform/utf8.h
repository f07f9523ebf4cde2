// UTF-8 text: the form every text inside the program takes once a document's
// bytes have been decoded. Reading and writing characters, checking and
// repairing byte strings, and the columns a text takes on a terminal.
//
// Malformed input is read the way the WHATWG Encoding standard's UTF-8 decoder
// reads it: each maximal subpart of a bad sequence (the longest run of bytes
// that starts a well-formed sequence, or else one byte) stands for one U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brivna::platform {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Appends the UTF-8 form of code; surrogates (D800-DFFF) and values above
// 10FFFF append U+FFFD.
void append_utf8(std::string& out, char32_t code);

// Decodes the character starting at text[i] and advances i past it. A
// malformed or truncated sequence gives U+FFFD and advances by its maximal
// valid subpart (at least one byte). i must be below text.size().
char32_t next_utf8(std::string_view text, std::size_t& i);

// Whether text (non-empty) is the beginning of a well-formed sequence that
// more bytes would complete: a lead byte followed by fitting continuation
// bytes, fewer than the lead byte calls for.
bool is_incomplete_utf8(std::string_view text);

// Length of the run of ASCII bytes (below 0x80) at the start of text.
std::size_t ascii_prefix_length(std::string_view text);

// Length of the longest prefix of text that is well-formed UTF-8. A sequence
// cut by the end of text is not part of it.
std::size_t valid_utf8_prefix(std::string_view text);

// text with every malformed sequence replaced by U+FFFD (EF BF BD).
std::string to_valid_utf8(std::string_view text);

// How many characters a UTF-8 text holds (the bytes that do not continue a
// sequence; each byte of a malformed sequence counts as one).
std::size_t character_count(std::string_view text);

// Columns a character takes on a terminal: 0 for combining marks (general
// category Mn and Me), the zero-width characters U+200B-U+200F, U+2060 and
// U+FEFF, and the controls (C0, DEL and C1); 2 for East Asian Wide and
// Fullwidth characters; 1 for everything else.
int char_width(char32_t code);

// Sum of char_width over the characters of a UTF-8 text; each byte of a
// malformed sequence counts 1.
int display_width(std::string_view text);

// Index of the first byte of the character that contains byte i: i itself
// when text[i] is not a continuation byte or belongs to no sequence begun at
// most 3 bytes before it. An i at or past the end is returned unchanged.
std::size_t utf8_character_start(std::string_view text, std::size_t i);

// Case folding for find and for names: lower-cases ASCII, the Latin-1
// Supplement, Latin Extended-A, Greek and Cyrillic (U+00DF stays itself);
// other characters are unchanged and malformed bytes are kept as they are.
std::string fold_case(std::string_view text);

// White space between words: space, tab, line feed, carriage return, form feed.
constexpr bool is_white_space(char32_t code) {
  return code == U' ' || code == U'\t' || code == U'\n' || code == U'\r' || code == U'\f';
}

// The no-break space, which joins the words on either side.
constexpr bool is_no_break_space(char32_t code) { return code == 0xA0; }

}  // namespace brivna::platform
