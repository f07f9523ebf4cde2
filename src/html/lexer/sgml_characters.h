// Character classes of the lexer. Only ASCII letters and digits count as
// name characters, whatever the locale; whitespace is every code from 1 to 32.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "html/lexer/sgml_lexer.h"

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

}  // namespace brivna::html::sgml
