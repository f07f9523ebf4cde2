// Widths of wrapped text in the real fonts. A line's width is the sum of its
// words measured one by one, never the line measured again; the text drawn
// whole (as the painter draws a piece) is never wider than that sum and at
// most a couple of pixels narrower, and the selection's hit-testing, which
// measures prefixes of the drawn text, finds a piece's words and its end
// where they are drawn.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "html/model/text_style.h"
#include "html/model/winbrivna_doc.h"
#include "layout/line_builder.h"
#include "layout/line_layout.h"
#include "layout/selection.h"
#include "layout/style_sheet.h"
#include "shell/wx_measurer.h"

namespace bs = brivna::shell;
namespace bl = brivna::layout;
namespace bh = brivna::html;

namespace {

// Real prose: documentation sentences, punctuation and quotes, and capitals
// that kern against the space before them.
constexpr const char* SENTENCES[] = {
    "Python is an easy to learn, powerful programming language. It has efficient high-level "
    "data structures and a simple but effective approach to object-oriented programming. ",
    "Type \"help\", \"copyright\", \"credits\" or \"license()\" for more information; "
    "version 3.11.2 (main, Mar 13 2023) was used for these examples. ",
    "The quick brown fox jumps over the lazy dog, again and again, while the layout breaks "
    "these words into lines that fit the window. ",
    "Wave after wave, Yves and Tony walked to Avalon: \"Ta-da!\" they said, yawning, "
    "as Victor, Walter and Anna took the Athens road. ",
};

// How much narrower than the sum of its words a run drawn whole may be.
constexpr int MOST_KERNING = 2;

TEST(TextWidths, ARunOfWordsIsAsWideAsItsWordsWithinACoupleOfPixels) {
  bs::WxTextMeasurer measurer;
  bl::StyleSheet sheet;
  sheet.load();
  for (const char* style : {"Normal", "Heading1", "Heading3", "Address", "Preformatted"}) {
    for (int flags : {0, int{bh::FONT_BOLD}, int{bh::FONT_ITALIC}}) {
      const bl::LayoutStyle* layout_style = sheet.find_style(style);
      ASSERT_NE(layout_style, nullptr) << style;
      const bl::Font& font = sheet.font_for(*layout_style, flags, measurer);
      for (std::string_view sentence : SENTENCES) {
        const bl::WordRun run = bl::fit_words(measurer, font, sentence, 0, 1 << 20, true);
        ASSERT_EQ(run.end, sentence.size());
        const int whole = measurer.text_width(font, sentence);
        EXPECT_GE(run.width, whole) << style << " flags " << flags << ": " << sentence;
        EXPECT_LE(run.width, whole + MOST_KERNING) << style << " flags " << flags << ": " << sentence;
      }
    }
  }
}

TEST(TextWidths, PiecesHoldTheirDrawnTextAndSelectionFindsItsWords) {
  bs::WxTextMeasurer measurer;
  bl::StyleSheet sheet;
  sheet.load();
  bl::LayoutEnvironment env;
  env.measurer = &measurer;
  env.styles = &sheet;
  bh::CWinbrivnaDoc doc(nullptr, "file:///t.html");
  doc.begin(bh::find_style("Normal"));
  for (int i = 0; i < 3; ++i) {
    doc.paragraph_break(bh::Alignment::Default);
    for (const char* sentence : SENTENCES) doc.append_text(sentence);
    // Bold words in the middle of a line: pieces of two fonts side by side.
    doc.set_font_flag(bh::FONT_BOLD, true);
    doc.append_text("Bold words follow ");
    doc.set_font_flag(bh::FONT_BOLD, false);
    doc.append_text("and plain ones after them. ");
  }
  bl::LineLayout layout;
  layout.layout(doc, {420, 300}, env);
  std::size_t checked = 0;
  const auto& nodes = layout.nodes();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const bl::CLineList& n = nodes[i];
    if (n.kind != bl::PieceKind::Text || n.text.empty()) continue;
    ++checked;
    const bl::Font& font = sheet.font_for(*n.style, n.element->font_flags, measurer);
    const int drawn = bl::tabbed_text_width(measurer, font, n.text);
    EXPECT_GE(n.width, drawn) << n.text;
    EXPECT_LE(n.width, drawn + MOST_KERNING) << n.text;
    // The next piece on the line starts where this one ends: drawn whole,
    // this one never reaches into it.
    if (i + 1 < nodes.size() && nodes[i + 1].y == n.y && nodes[i + 1].kind == bl::PieceKind::Text)
      EXPECT_EQ(nodes[i + 1].x, n.x + n.width) << n.text;
    // Hit-testing: the start at 0, the end at the piece's right edge, and
    // the end of the first word where the painter draws it.
    EXPECT_EQ(bl::offset_at_x(measurer, font, n.text, 0), 0u);
    EXPECT_EQ(bl::offset_at_x(measurer, font, n.text, n.width), n.text.size()) << n.text;
    const std::size_t first_word = n.text.find(' ');
    if (first_word != std::string_view::npos && first_word + 1 < n.text.size()) {
      const int x = measurer.text_width(font, n.text.substr(0, first_word + 1));
      EXPECT_EQ(bl::offset_at_x(measurer, font, n.text, x), first_word + 1) << n.text;
    }
  }
  EXPECT_GT(checked, 20u);
}

}  // namespace
