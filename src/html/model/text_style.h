// The named paragraph styles the builder gives to text, with how each one
// breaks and wraps. Fonts and margins are the layout's business and are
// found there by the style's name.
#pragma once

#include <array>
#include <string_view>

namespace brivna::html {

// Breaks before or after an element of a style.
constexpr int BREAK_NONE = 0;
constexpr int BREAK_LINE = 1;
constexpr int BREAK_PARAGRAPH = 2;

struct TextStyle {
  std::string_view name;  // compared case-sensitively
  int break_before;
  int break_after;
  bool wrap;      // text may be broken into lines at spaces
  bool collapse;  // runs of white space fold into one space; off for preformatted text
};

constexpr std::size_t STYLE_COUNT = 15;

// The built-in styles, in the style sheet's order ("Normal" first).
const std::array<TextStyle, STYLE_COUNT>& builtin_styles();
// The style of that exact name, or nullptr.
const TextStyle* find_style(std::string_view name);

}  // namespace brivna::html
