/*
 * Builds documents from HTML strings and checks the text the renderer makes for them, mostly as
 * tables of cases compared line for line against expected strings. The cases cover block spacing,
 * filling lines to a width, headings, lists, tables, rules, form controls and preformatted text.
 * Further tests check that only a lone word may run past the width, and that columns are counted
 * per character for UTF-8 text. The last test checks that the streaming form of bh::render_text
 * hands out pieces that join into exactly what the single-string form returns.
 */
#include "html/text/text_render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc_chain.h"
#include "retrieval/retrieval_fixture.h"

namespace bh = brivna::html;
namespace bt = brivna::test;

namespace {

// Fixture over RetrievalTest; its helper only forwards to bt::rendered_text.
class TextRender : public bt::RetrievalTest {
 protected:
  // Width defaults to 78 and table layout to on, so any case that expects flattened "a | b" tables
  // must pass false.
  std::string text(const std::string& html, int width = 78, bool table_layout = true) {
    return bt::rendered_text(html, width, table_layout);
  }
};

// Worked example from the alignment case: at width 11, "mid" is 3 columns, so centring puts (11 -
// 3) / 2 = 4 spaces before it and right alignment puts 11 - 3 = 8.
TEST_F(TextRender, BlocksListsAndTables) {
  struct Case {
    const char* name;
    const char* html;
    // The line width in columns handed to the renderer for this case.
    int width;
    const char* text;
  } cases[] = {
      {"paragraphs are separated by one blank line", "a<p>b<p><p>c", 78, "a\n\nb\n\nc\n"},
      {"lines are filled to the width; a long word stands alone",
       "one two three four five six seven abcdefghijklmnopqrstuvwxyz end", 12,
       "one two\nthree four\nfive six\nseven\nabcdefghijklmnopqrstuvwxyz\nend\n"},
      {"runs of text join into words", "a<b>b</b>c d", 78, "abc d\n"},
      {"headings one and two are underlined", "<h1>Big</h1><h2>Small</h2><h3>Least</h3>x", 78,
       "Big\n===\n\nSmall\n-----\n\nLeast\n\nx\n"},
      {"centred and right-aligned lines", "<p align=center>mid<p align=right>end", 11,
       "    mid\n\n        end\n"},
      {"BR breaks the line, twice leaves a blank one", "a<br>b<br><br>c", 78, "a\nb\n\nc\n"},
      {"ordered markers and their indent",
       "<ol style=I><li>one<li>two<li>three<li>four</ol>", 78,
       " I. one\nII. two\nIII. three\nIV. four\n"},
      {"nested bullets, letters, and wrapped item text",
       "<ul><li>alpha beta<ol style=a><li>gamma delta</ol></ul>", 18,
       "  * alpha beta\n     a. gamma\n        delta\n"},
      {"deep nesting stops indenting at half the width",
       "<ul><ul><ul><ul><li>deep</ul></ul></ul></ul>", 20, "        - deep\n"},
      {"definition lists indent their items under the term", "<dl><dt>Term<dd>Said</dl>", 78,
       "Term\n    Said\n"},
      {"table cells are separated, rows are paragraphs",
       "<table><tr><th>A<th>B<tr><td>1<td><td>3</table>", 78, "A | B\n\n1 | 3\n"},
      {"a block quote is indented", "<blockquote>q q</blockquote>", 78, "    q q\n"},
      {"preformatted text keeps spaces and expands tabs", "<pre>a  b\n\tc\n\nd</pre>", 5,
       "a  b\n        c\n\nd\n"},
      {"rules span their share of the width", "a<hr width=50%>b<hr width=16 align=left>c", 20,
       "a\n     ----------\nb\n--\nc\n"},
      {"images show their ALT text, controls their state",
       "<form>x<img src=i alt=Alt>y <input value=v size=3><input type=radio checked>"
       "<input type=hidden value=h><input type=reset></form>",
       78, "x {Alt} y [v__] (*) [Reset]\n"},
      {"a text area's lines read as one field",
       "<form><textarea>Type here\nsecond\n\nline\tend</textarea></form>", 78,
       "[Type here second line end]\n"},
      {"a phrase's end keeps the space after it", "Use <tt>ftp.acme.com</tt> or <kbd>F1</kbd>.",
       78, "Use ftp.acme.com or F1.\n"},
      {"a list item opening with BR keeps its marker",
       "<ul><li><br>one<li>two</ul><pre>\nx</pre>", 78, "  * one\n  * two\n\nx\n"},
      {"control characters are left out", "a\x1b[31mb\x07", 78, "a[31mb\n"},
  };
  // Tables here in their flattened form ("Table Layout" off).
  for (const auto& c : cases) EXPECT_EQ(text(c.html, c.width, false), c.text) << c.name;
}

// Fills one paragraph and one list item with many words and checks the wrap rule at three widths.
TEST_F(TextRender, NoLineIsWiderThanTheWidthUnlessOneWordIs) {
  std::string html = "<p>";
  // Words run from "w" to "w" plus ten x's, 1 to 11 characters, so at width 10 some words can
  // never fit on a line.
  for (int i = 0; i < 400; ++i) html += "w" + std::string(static_cast<std::size_t>(i % 11), 'x') + " ";
  html += "<ul><li>";
  // The list item's words wrap under a bullet marker, which checks indented continuation lines.
  for (int i = 0; i < 200; ++i) html += "item" + std::to_string(i) + " ";
  html += "</ul>";
  // Width 10 forces the overlong words onto lines of their own, and 78 checks the ordinary case.
  for (int width : {10, 33, 78}) {
    std::string out = text(html, width);
    std::size_t start = 0, lines = 0;
    while (start < out.size()) {
      std::size_t end = out.find('\n', start);
      std::string line = out.substr(start, end - start);
      // Byte length equals column count here because every character of this page is ASCII.
      if (line.size() > static_cast<std::size_t>(width)) {
        // Only a lone word (after an item's marker) may stick out.
        std::size_t last_blank = line.find_last_of(' ');
        std::string before = last_blank == std::string::npos ? "" : line.substr(0, last_blank);
        EXPECT_EQ(before.find_first_not_of(" *"), std::string::npos) << line;
      }
      start = end + 1;
      ++lines;
    }
    // Guards against an empty or one-line output passing the width loop without checking anything.
    EXPECT_GT(lines, 10u);
  }
}

// The text is UTF-8: widths, wrapping, centring, tab stops and underlines
// count the columns a terminal gives each character, not its bytes.
TEST_F(TextRender, ColumnsCountCharactersNotBytes) {
  // Worked example from the wide-character case: each CJK character takes 2 columns, so three with
  // two spaces make 8 columns, and adding " " plus a fourth would make 11, past the width of 10,
  // so the fourth wraps.
  struct Case {
    const char* name;
    const char* html;
    int width;
    const char* text;
  } cases[] = {
      {"accented words wrap by characters", "caf\xC3\xA9 na\xC3\xAFve r\xC3\xA9sum\xC3\xA9", 11,
       "caf\xC3\xA9 na\xC3\xAFve\nr\xC3\xA9sum\xC3\xA9\n"},
      {"wide characters take two columns", "\xE4\xB8\xAD \xE4\xB8\xAD \xE4\xB8\xAD \xE4\xB8\xAD", 10,
       "\xE4\xB8\xAD \xE4\xB8\xAD \xE4\xB8\xAD\n\xE4\xB8\xAD\n"},
      {"a centred line is centred by its columns", "<p align=center>\xC3\xA9t\xC3\xA9", 11,
       "    \xC3\xA9t\xC3\xA9\n"},
      {"tab stops after accented text", "<pre>\xC3\xA9\tx</pre>", 78, "\xC3\xA9       x\n"},
      {"a heading's underline is as long as its characters", "<h1>Caf\xC3\xA9</h1>", 78,
       "Caf\xC3\xA9\n====\n"},
      {"a password shows one star a character", "<form><input type=password value=\xC3\xA9\xE2\x82\xAC size=4></form>",
       78, "[**__]\n"},
  };
  // These cases have no tables, so the default table layout makes no difference; for the centred
  // "été" it is 3 columns but 5 bytes, giving 4 leading spaces, not 3.
  for (const auto& c : cases) EXPECT_EQ(text(c.html, c.width), c.text) << c.name;
}

}  // namespace

namespace {

// A long page's text goes out in pieces as it is made, never as one string
// of the whole page, and the pieces join into exactly the whole text; the
// blank line between paragraphs survives a piece's end.
TEST_F(TextRender, ALongPageGoesOutInPiecesThatJoinIntoTheWholeText) {
  // 4000 paragraphs of about 29 output bytes each give well over the 100,000 bytes asserted below.
  std::string html;
  for (int i = 0; i < 4000; ++i) html += "<p>Paragraph " + std::to_string(i) + " of a long page.";
  auto document = bt::build(html);
  ASSERT_TRUE(document);
  std::vector<std::string> pieces;
  // The callback form: each call hands over one piece, copied here because the view may not
  // outlive the call.
  bh::render_text(*document, {78}, [&](std::string_view piece) { pieces.emplace_back(piece); });
  // The single-string form serves as the reference the joined pieces must equal.
  const std::string whole = bh::render_text(*document, {78});
  ASSERT_GT(whole.size(), 100'000u);
  // More than five pieces, each under 20,000 bytes, shows the text was sent while it was being
  // made rather than all at once.
  EXPECT_GT(pieces.size(), 5u);
  std::string joined;
  for (const std::string& piece : pieces) {
    // A callback is never handed an empty piece.
    EXPECT_FALSE(piece.empty());
    EXPECT_LT(piece.size(), 20'000u);
    joined += piece;
  }
  EXPECT_EQ(joined, whole);
  // Checks the paragraph separator ("\n\n") at the start; equality with the whole text also shows
  // that no blank line is lost where a piece ends.
  EXPECT_TRUE(whole.starts_with("Paragraph 0 of a long page.\n\nParagraph 1 of a long page.\n\n"))
      << whole.substr(0, 80);
}

}  // namespace
