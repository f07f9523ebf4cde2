// A document as plain text: paragraphs separated by blank lines, list items
// with their markers and indents, preformatted text as it was, table cells
// separated, lines filled to a width.
#pragma once

#include <string>
#include <string_view>

namespace brivna::html {

class CWinbrivnaDoc;

struct TextOptions {
  int width = 78;  // fill lines to this many columns (a wide character takes two)
};

constexpr int MIN_TEXT_WIDTH = 10;
constexpr int MAX_TEXT_WIDTH = 10000;

std::string render_text(const CWinbrivnaDoc& document, const TextOptions& options);

}  // namespace brivna::html
