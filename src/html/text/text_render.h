// A document as plain text: paragraphs separated by blank lines, list items
// with their markers and indents, preformatted text as it was, table cells
// separated, lines filled to a width.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace brivna::html {

class CWinbrivnaDoc;

struct TextOptions {
  int width = 78;  // fill lines to this many columns (a wide character takes two)
  // Tables as grids with their columns aligned; off, a row is a line with
  // its cells separated by " | ".
  bool table_layout = true;
};

constexpr int MIN_TEXT_WIDTH = 10;
constexpr int MAX_TEXT_WIDTH = 10000;

// The text handed over in pieces as it is made (a few kilobytes each).
using TextSink = std::function<void(std::string_view)>;
void render_text(const CWinbrivnaDoc& document, const TextOptions& options, const TextSink& sink);
// The whole text as one string.
std::string render_text(const CWinbrivnaDoc& document, const TextOptions& options);

}  // namespace brivna::html
