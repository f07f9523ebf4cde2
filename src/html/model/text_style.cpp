/*
 * Holds the fixed table of built-in paragraph styles and looks them up by name. Both functions
 * point into one constant table, so a style pointer they return stays valid for the program's
 * whole run.
 */
#include "html/model/text_style.h"

namespace brivna::html {

namespace {

// "Normal" comes first, and only the last three styles neither wrap nor collapse white space, so
// their text keeps its spaces and line ends.
constexpr std::array<TextStyle, STYLE_COUNT> STYLES = {{
    {"Normal", BREAK_NONE, BREAK_NONE, true, true},
    {"Heading1", BREAK_PARAGRAPH, BREAK_PARAGRAPH, true, true},
    {"Heading2", BREAK_PARAGRAPH, BREAK_PARAGRAPH, true, true},
    {"Heading3", BREAK_PARAGRAPH, BREAK_PARAGRAPH, true, true},
    {"Heading4", BREAK_PARAGRAPH, BREAK_PARAGRAPH, true, true},
    {"Heading5", BREAK_PARAGRAPH, BREAK_PARAGRAPH, true, true},
    {"Heading6", BREAK_PARAGRAPH, BREAK_PARAGRAPH, true, true},
    {"Heading7", BREAK_PARAGRAPH, BREAK_PARAGRAPH, true, true},
    {"Menu", BREAK_PARAGRAPH, BREAK_PARAGRAPH, true, true},
    {"Dir", BREAK_LINE, BREAK_LINE, true, true},
    {"Address", BREAK_LINE, BREAK_LINE, true, true},
    {"BlockQuote", BREAK_PARAGRAPH, BREAK_PARAGRAPH, true, true},
    {"Example", BREAK_PARAGRAPH, BREAK_PARAGRAPH, false, false},
    {"Preformatted", BREAK_PARAGRAPH, BREAK_PARAGRAPH, false, false},
    {"Listing", BREAK_PARAGRAPH, BREAK_PARAGRAPH, false, false},
}};

}  // namespace

const std::array<TextStyle, STYLE_COUNT>& builtin_styles() { return STYLES; }

const TextStyle* find_style(std::string_view name) {
  // A linear scan with an exact match, so "heading1" finds nothing and yields nullptr.
  for (const TextStyle& style : STYLES)
    if (style.name == name) return &style;
  return nullptr;
}

}  // namespace brivna::html
