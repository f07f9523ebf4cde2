// Character classes of the lexer. Only ASCII letters and digits count as
// name characters, whatever the locale; whitespace is every code from 1 to 32.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "html/lexer/sgml_lexer.h"
#include "platform/utf8.h"

namespace brivna::html::sgml {

constexpr bool is_whitespace(unsigned char c) { return c >= 1 && c <= 0x20; }

constexpr bool is_name_character(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

constexpr unsigned char to_upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Appends while the text is shorter than the cap.
inline void append_capped(std::string& text, char c) {
  if (text.size() < MAX_NAME_LENGTH) text.push_back(c);
}

inline void append_capped(std::string& text, const char* data, std::size_t length) {
  std::size_t room = MAX_NAME_LENGTH - std::min(text.size(), MAX_NAME_LENGTH);
  text.append(data, std::min(length, room));
}

// A text cut at the cap may end inside a character of several bytes: that
// part goes with the rest of what was dropped.
inline void drop_cut_character(std::string& text) {
  if (text.size() < MAX_NAME_LENGTH) return;
  const std::size_t start = platform::utf8_character_start(text, text.size() - 1);
  if (platform::is_incomplete_utf8(std::string_view(text).substr(start))) text.resize(start);
}

}  // namespace brivna::html::sgml
