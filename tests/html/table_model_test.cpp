// The table model the builder keeps beside the chain, and tables in the
// text rendering with their columns lined up.
#include "html/model/table_model.h"

#include <gtest/gtest.h>

#include <string>

#include "doc_chain.h"
#include "html/text/text_render.h"
#include "retrieval/retrieval_fixture.h"

namespace bh = brivna::html;
namespace bt = brivna::test;

namespace {

// Adds nothing to bt::RetrievalTest; it only gives these tests a name of their own.
class TableModelTest : public bt::RetrievalTest {};

// The text of a range of the chain, element by element.
std::string range_text(const bh::CWinbrivnaDoc& doc, const bh::ElementRange& range) {
  std::string out;
  std::size_t index = 0;
  // Positions are pairs of element index and offset, so index must advance in step with the chain
  // walk for the comparisons below to line up.
  for (const bh::CDocElement* e = doc.first_element(); e; e = e->next, ++index) {
    bh::ElementPosition from{index, 0}, to{index, e->text.size()};
    // An element is skipped when it starts at or past the range's end, or when the range begins at
    // or past its end, unless the range begins exactly at its start.
    if (!(from < range.end) || !(range.begin < to) && !(range.begin == from)) continue;
    // Only the first and last elements of the range are clipped: for a range from {1,2} to {3,1},
    // element 1 "cde" gives offsets 2..3 "e", element 3 "gh" gives 0..1 "g", and any element
    // between gives its whole text.
    std::size_t begin = range.begin.element == index ? range.begin.offset : 0;
    std::size_t end = range.end.element == index ? range.end.offset : e->text.size();
    // Offsets that are out of order or past the element's text add nothing, so a bad range
    // shortens the output rather than throwing from append.
    if (begin < end && end <= e->text.size()) out.append(e->text, begin, end - begin);
  }
  return out;
}

// An unset colour gives the empty string so that describe can append the result unconditionally;
// red 255, green 0, blue 0 gives " bg=FF0000", ten characters that fit the 16-byte buffer with the
// terminator.
std::string colour(const std::optional<brivna::platform::Colour>& c) {
  if (!c) return "";
  char text[16];
  namespace bp = brivna::platform;
  std::snprintf(text, sizeof text, " bg=%02X%02X%02X", bp::colour_red(*c), bp::colour_green(*c),
                bp::colour_blue(*c));
  return text;
}

// Each table: its size and attributes, then its cells by grid slot.
std::string describe(const std::string& html) {
  // A failed build yields a marker string, so a case whose document was never built shows up as a
  // mismatch instead of dereferencing null.
  auto doc = bt::build(html);
  if (!doc) return "(no document)";
  std::string out;
  // Tables are described in the order doc->tables() holds them; in the nested case the outer table
  // comes first and the inner one after it.
  for (const bh::TableModel& t : doc->tables()) {
    out += "table " + std::to_string(t.rows.size()) + "x" + std::to_string(t.column_count);
    // A negative parent_table marks a top-level table; otherwise "in 0.0" names table 0 and cell 0
    // as its container.
    if (t.parent_table >= 0)
      out += " in " + std::to_string(t.parent_table) + "." + std::to_string(t.parent_cell);
    if (t.border) out += " border=" + std::to_string(t.border);
    // A negative padding or spacing means the attribute was absent, so "cellspacing=0" still
    // prints "spacing=0", while BORDER=0 prints nothing because a zero border is skipped.
    if (t.cellpadding >= 0) out += " pad=" + std::to_string(t.cellpadding);
    if (t.cellspacing >= 0) out += " spacing=" + std::to_string(t.cellspacing);
    if (t.width.set()) out += " width=" + std::to_string(t.width.value) + (t.width.percent ? "%" : "");
    if (t.alignment != bh::Alignment::Default) out += " " + std::string(bh::alignment_name(t.alignment));
    out += colour(t.background);
    if (t.caption) out += " caption \"" + range_text(*doc, *t.caption) + "\"";
    out += "\n";
    // A row gets a line only when it carries an alignment or a background, which keeps expected
    // strings short for plain tables.
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
      const bh::TableRow& row = t.rows[r];
      if (row.alignment != bh::Alignment::Default || row.background)
        out += " row " + std::to_string(r) + " " + std::string(bh::alignment_name(row.alignment)) +
               colour(row.background) + "\n";
    }
    // Cells appear in t.cells order, each at the row and column of its top-left slot; a span shows
    // only when it exceeds one, so a two-row cell reads "2x1".
    for (const bh::TableCell& c : t.cells) {
      out += " " + std::to_string(c.row) + "," + std::to_string(c.column);
      if (c.row_span > 1 || c.column_span > 1)
        out += " " + std::to_string(c.row_span) + "x" + std::to_string(c.column_span);
      if (c.header) out += " th";
      if (c.width.set()) out += " width=" + std::to_string(c.width.value) + (c.width.percent ? "%" : "");
      if (c.alignment != bh::Alignment::Default) out += " " + std::string(bh::alignment_name(c.alignment));
      if (c.vertical == bh::VerticalAlignment::Top) out += " top";
      if (c.vertical == bh::VerticalAlignment::Bottom) out += " bottom";
      if (c.nowrap) out += " nowrap";
      out += colour(c.background);
      out += " \"" + range_text(*doc, c.content) + "\"\n";
    }
  }
  return out;
}

TEST_F(TableModelTest, TheGridAndTheCellsContent) {
  // In the expected models a row span holds its slots below: with rowspan=2 on R at 0,0, slot 1,0
  // is taken, so y goes to 1,1 and z to 1,2, and the table becomes three columns wide.
  struct Case {
    const char* name;
    const char* html;
    const char* model;
  } cases[] = {
      {"header and data rows", "<table><tr><th>A<th>B<tr><td>1<td>2</table>",
       "table 2x2\n 0,0 th \"A\"\n 0,1 th \"B\"\n 1,0 \"1\"\n 1,1 \"2\"\n"},
      {"a column span takes its columns", "<table><tr><td colspan=2>wide<td>c<tr><td>a<td>b<td>c2</table>",
       "table 2x3\n 0,0 1x2 \"wide\"\n 0,2 \"c\"\n 1,0 \"a\"\n 1,1 \"b\"\n 1,2 \"c2\"\n"},
      {"a row span keeps its slots below; later cells go past them",
       "<table><tr><td rowspan=2>R<td>x<tr><td>y<td>z</table>",
       "table 2x3\n 0,0 2x1 \"R\"\n 0,1 \"x\"\n 1,1 \"y\"\n 1,2 \"z\"\n"},
      {"a row span past the last row is cut at it; short rows leave slots empty",
       "<table><tr><td rowspan=5>a<td>b<td>c<tr><td>d</table>",
       "table 2x3\n 0,0 2x1 \"a\"\n 0,1 \"b\"\n 0,2 \"c\"\n 1,1 \"d\"\n"},
      {"cells without a row open one; text between cells stays with the cell before",
       "<table><td>a</td>stray<td>b</tr><td>c</table>",
       "table 1x3\n 0,0 \"astray\"\n 0,1 \"b\"\n 0,2 \"c\"\n"},
      {"a row's end tag starts the next row", "<table><tr><td>a</td></tr><td>b</table>",
       "table 2x1\n 0,0 \"a\"\n 1,0 \"b\"\n"},
      {"a caption and the table's attributes",
       "<table border=2 cellpadding=4 cellspacing=0 width=80% align=center bgcolor=#102030>"
       "<caption>Cap</caption><tr><td>x</table>",
       "table 1x1 border=2 pad=4 spacing=0 width=80% center bg=102030 caption \"Cap\"\n 0,0 \"x\"\n"},
      {"BORDER without a value draws one, BORDER=0 none",
       "<table border><td>x</table><table border=0><td>y</table>",
       "table 1x1 border=1\n 0,0 \"x\"\ntable 1x1\n 0,0 \"y\"\n"},
      {"row and cell attributes",
       "<table><tr align=right bgcolor=ff0000><td width=120 valign=top nowrap>a"
       "<th align=center width=30% bgcolor=#00ff00 valign=bottom>b</table>",
       "table 1x2\n row 0 right bg=FF0000\n 0,0 width=120 top nowrap \"a\"\n"
       " 0,1 th width=30% center bottom bg=00FF00 \"b\"\n"},
      {"a nested table belongs to its cell and holds its own part of the text",
       "<table><tr><td>a<table><tr><td>b<td>c</table>d<td>e</table>",
       "table 1x2\n 0,0 \"abcd\"\n 0,1 \"e\"\ntable 1x2 in 0.0\n 0,0 \"b\"\n 0,1 \"c\"\n"},
      {"absurd spans are clamped", "<table><tr><td colspan=99999999 rowspan=-4>x<td colspan=junk>y</table>",
       // No column is left for y: its text stays with x.
       "table 1x1000\n 0,0 1x1000 \"xy\"\n"},
      {"spans are clamped to a thousand", "<table><tr><td colspan=5000>x<tr><td>y<td rowspan=0 colspan=2>z</table>",
       "table 2x1000\n 0,0 1x1000 \"x\"\n 1,0 \"y\"\n 1,1 1x2 \"z\"\n"},
      {"an unclosed table ends with the document", "<table><tr><td>a<td>b",
       "table 1x2\n 0,0 \"a\"\n 0,1 \"b\"\n"},
      {"cells outside any table make no table", "<td>a<td>b", ""},
  };
  // Clamping appears in these cases: colspan=99999999 becomes 1000 and rowspan=-4 becomes 1, which
  // fills every column, so y finds no slot and its text joins x's.
  for (const auto& c : cases) EXPECT_EQ(describe(c.html), c.model) << c.name;
}

// Forty rows that each ask for 1000 by 1000 slots would come to forty million slots if honoured;
// the model must stay within MAX_TABLE_SLOTS and MAX_TABLE_COLUMNS.
TEST_F(TableModelTest, HugeSpansStayWithinTheGridLimit) {
  std::string html = "<table>";
  for (int r = 0; r < 40; ++r) html += "<tr><td rowspan=1000 colspan=1000>x";
  html += "</table>";
  auto doc = bt::build(html);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->tables().size(), 1u);
  const bh::TableModel& t = doc->tables()[0];
  std::size_t slots = 0;
  // The rows of t.slots may differ in length, so slots are counted row by row instead of as rows
  // times columns.
  for (const auto& row : t.slots) slots += row.size();
  EXPECT_LE(slots, bh::MAX_TABLE_SLOTS);
  EXPECT_LE(t.column_count, bh::MAX_TABLE_COLUMNS);
  // Row spans reaching past the last row are cut there, so only the forty written rows exist.
  EXPECT_EQ(t.rows.size(), 40u);
  // Cells that found no room keep their text in the cell before: none is lost.
  std::string all;
  // Concatenating every cell's content checks that no text was lost when cells that could not be
  // placed gave their text to the cell before.
  for (const bh::TableCell& c : t.cells) all += range_text(*doc, c.content);
  EXPECT_EQ(all, std::string(40, 'x'));
  // Spans that would pass the limit shrink, and the cells find their slots.
  std::string wide = "<table>";
  // With colspan=30, the test expects each span to shrink so that all forty cells get a slot of
  // their own.
  for (int r = 0; r < 40; ++r) wide += "<tr><td rowspan=1000 colspan=30>x";
  doc = bt::build(wide + "</table>");
  ASSERT_TRUE(doc);
  const bh::TableModel& w = doc->tables()[0];
  slots = 0;
  for (const auto& row : w.slots) slots += row.size();
  EXPECT_LE(slots, bh::MAX_TABLE_SLOTS);
  EXPECT_EQ(w.cells.size(), 40u);
}

class TableText : public bt::RetrievalTest {
 protected:
  // Passing table_layout as false selects the flattened rendering, which is the one the
  // setting-off test compares against.
  std::string text(const std::string& html, int width, bool table_layout = true) {
    return bt::rendered_text(html, width, table_layout);
  }
};

TEST_F(TableText, ColumnsLineUp) {
  // Columns are as wide as their widest cell plus a two-space gap: "alpha" is five wide, so "Name"
  // is padded to seven before "Size"; with a border, "ccc" gives "| ccc |" and five dashes between
  // the pluses.
  struct Case {
    const char* name;
    const char* html;
    int width;
    const char* text;
  } cases[] = {
      {"a data table: columns as wide as their widest cell, headers centred",
       "<p>before<table><tr><th>Name<th>Size<tr><td>alpha<td>12<tr><td>b<td>1024</table>after", 78,
       "before\n\nName   Size\nalpha  12\nb      1024\n\nafter\n"},
      {"a border of plain characters",
       "<table border=1><tr><td>a<td>bb<tr><td>ccc<td>d</table>", 78,
       "+-----+----+\n| a   | bb |\n+-----+----+\n| ccc | d  |\n+-----+----+\n"},
      {"a column span takes its columns and the gap between them",
       "<table border><tr><td colspan=2>wide cell<tr><td>a<td>b</table>", 78,
       "+-----------+\n| wide cell |\n+-----+-----+\n| a   | b   |\n+-----+-----+\n"},
      {"a row span runs through the border below its first row",
       "<table border><tr><td rowspan=2>R<td>x<tr><td>y</table>", 78,
       "+---+---+\n| R | x |\n|   +---+\n|   | y |\n+---+---+\n"},
      {"cells wrap within their column when the table is wider than the width",
       "<table><tr><td>one two three four<td>five six seven eight</table>", 20,
       "one two    five six\nthree      seven\nfour       eight\n"},
      {"a nested table is laid out inside its cell; read as text for the narrowest width, its cells' words part",
       "<table border><tr><td>out<table><tr><td>a<td>b<tr><td>c<td>d</table><td>z</table>", 78,
       "+------+---+\n| out  | z |\n|      |   |\n| a  b |   |\n| c  d |   |\n+------+---+\n"},
      {"tables nested deeper than three read as text, their cells' words apart",
       "<table><tr><td>x<table><tr><td>y<table><tr><td>z<table><tr><td>deep<td>four</table>"
       "</table></table><td>w</table>", 78,
       "x            w\n\ny\n\nz deep four\n"},
      {"wide characters count as two columns",
       "<table><tr><td>\xE6\x97\xA5\xE6\x9C\xAC<td>x<tr><td>ab<td>y</table>", 78,
       "\xE6\x97\xA5\xE6\x9C\xAC  x\nab    y\n"},
      {"too narrow for the columns: the rows of \" | \" cells",
       "<table><tr><td>a<td>b<td>c<td>d<td>e<td>f<td>g<td>h<td>i<td>j<td>k<td>l</table>", 20,
       "a | b | c | d | e\nf | g | h | i | j\nk | l\n"},
      {"a caption is centred over the table",
       "<table border><caption>Cap</caption><tr><td>aaaa<td>bbbb</table>", 78,
       "      Cap\n+------+------+\n| aaaa | bbbb |\n+------+------+\n"},
      {"a cell's ALIGN places its lines", "<table><tr><td>wide text<td>x<tr><td align=right>r<td>y</table>", 78,
       "wide text  x\n        r  y\n"},
      {"a table in a list keeps the list's indent", "<ul><li>item<table><tr><td>a<td>b</table></ul>", 78,
       "  * item\n\n    a  b\n"},
  };
  // Each case renders at its own width; the 20-column cases check wrapping inside cells and the
  // fallback of " | " rows.
  for (const auto& c : cases) EXPECT_EQ(text(c.html, c.width), c.text) << c.name;
}

// With table layout off, cells of a row are joined by " | " and an empty cell adds nothing, giving
// "1 | 3". Rows are parted by blank lines, a nested table's text runs into its cell as "abcd", and
// the caption is centred across the 78 columns.
TEST_F(TableText, WithTheSettingOffTablesAreFlattenedAsBefore) {
  const char* pages[] = {
      "<table border><tr><th>A<th>B<tr><td>1<td><td>3</table>",
      "<table><tr><td>a<table><tr><td>b<td>c</table>d</table>x",
      "<table><caption>c</caption><tr><td colspan=2>x<tr><td>y<td>z</table>",
  };
  const char* flat[] = {"A | B\n\n1 | 3\n", "abcd\n\nx\n",
                        "                                      c\n\nx\n\ny | z\n"};
  for (std::size_t i = 0; i < std::size(pages); ++i) EXPECT_EQ(text(pages[i], 78, false), flat[i]) << pages[i];
}

// The unbreakable word is longer than the narrowest widths, yet every line must fit, and the
// output must still open with the border's "+-".
TEST_F(TableText, NoLineIsWiderThanTheWidth) {
  std::string html = "<table border><tr><td>averyveryverylongwordwithoutanybreak<td>short<td>"
                     "another long cell with several words in it<tr><td colspan=3>spanning all three "
                     "columns with text</table>";
  for (int width : {30, 45, 78}) {
    std::string out = text(html, width);
    EXPECT_EQ(out.substr(0, 2), "+-") << width << "\n" << out;
    std::size_t at = 0;
    // Each line is measured as the characters between one newline and the next, and its length is
    // compared with the width.
    while (at < out.size()) {
      std::size_t end = out.find('\n', at);
      EXPECT_LE(static_cast<int>(end - at), width) << width << "\n" << out;
      at = end + 1;
    }
  }
}

}  // namespace
