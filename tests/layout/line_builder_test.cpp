// The line builder on its own: the pen, the wrap decision for objects, the
// finishing of lines, and the breaking of text into runs of words. Glyphs
// are 8 pixels wide (the fixed-pitch measurer's default font).
#include "layout/line_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace bl = brivna::layout;

namespace {

// As the fixed-pitch measurer, but a run with spaces inside it measures 2
// pixels narrower per inner space than its words added up, as kerning
// against a space makes runs in real fonts; it records every run it is asked
// to measure.
class KerningMeasurer : public bl::FixedPitchMeasurer {
 public:
  int text_width(const bl::Font& font, std::string_view text) override {
    asked.emplace_back(text);
    int inner_spaces = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) inner_spaces += text[i] == ' ';
    return FixedPitchMeasurer::text_width(font, text) - 2 * inner_spaces;
  }
  std::vector<std::string> asked;
};

class LineBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sheet.load();
    env.measurer = &measurer;
    env.styles = &sheet;
    font = &sheet.font_for(*sheet.find_style("Normal"), 0, measurer);
  }

  static bl::CLineList text_piece(int width) {
    bl::CLineList piece;
    piece.kind = bl::PieceKind::Text;
    piece.width = width;
    piece.height = 18;
    return piece;
  }
  // The text of the run fit_words takes from `start`.
  std::string run_of(std::string_view text, std::size_t start, int room, bool at_line_start,
                     bl::TextMeasurer& m) {
    bl::WordRun run = bl::fit_words(m, *font, text, start, room, at_line_start);
    return std::string(text.substr(start, run.end - start));
  }

  brivna::test::TempDir dir;
  brivna::test::ScopedSettingsPath settings{dir / "kelbri.ini"};
  bl::StyleSheet sheet;
  bl::FixedPitchMeasurer measurer;
  bl::LayoutEnvironment env;
  const bl::Font* font = nullptr;
  std::vector<bl::CLineList> nodes;
  std::vector<bl::Line> lines;
};

TEST_F(LineBuilderTest, PiecesGoAtThePenAndAFinishedLineMovesItDown) {
  bl::LineBuilder line(nodes, lines, 200, env);
  EXPECT_TRUE(line.line_empty());
  line.move_to(20);
  line.append(text_piece(30));
  EXPECT_EQ(line.x(), 50);
  line.append(text_piece(40), 45);  // a control keeps a gap after it
  EXPECT_EQ(line.x(), 95);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[1].x, 50);
  EXPECT_FALSE(line.line_empty());

  line.end_line();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, 0u);
  EXPECT_EQ(lines[0].count, 2u);
  EXPECT_EQ(lines[0].top, 0);
  EXPECT_EQ(lines[0].height, 18);
  EXPECT_EQ(line.y(), 18);
  EXPECT_EQ(line.x(), 0);
  EXPECT_EQ(line.widest(), 90);
  EXPECT_TRUE(line.line_empty());

  line.end_line();  // nothing on it: no line, no height
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(line.y(), 18);

  line.append(text_piece(10));
  line.wrap_to(40);
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].top, 18);
  EXPECT_EQ(line.x(), 40) << "the next line continues at the given x";
  EXPECT_EQ(line.y(), 36);
}

TEST_F(LineBuilderTest, AnObjectWrapsOnlyWhenTheLineHoldsSomethingPastItsStart) {
  const struct {
    int x, width, line_start;
    bool wraps;
  } cases[] = {
      {0, 300, 0, false},      // an empty line: the object overflows
      {20, 300, 20, false},    // at the line's start: overflows too
      {100, 150, 100, false},  // at an indented start
      {100, 100, 20, false},   // fits exactly
      {100, 101, 20, true},
      {100, 101, 99, true},
  };
  for (const auto& c : cases) {
    bl::LineBuilder line(nodes, lines, 200, env);
    line.move_to(c.x);
    EXPECT_EQ(line.object_wraps(c.width, c.line_start), c.wraps)
        << "x " << c.x << " width " << c.width << " start " << c.line_start;
  }
}

TEST_F(LineBuilderTest, PositionsStopAtTheLargestCoordinate) {
  bl::LineBuilder line(nodes, lines, 200, env);
  line.move_down(bl::MAX_COORDINATE - 5);
  line.move_down(bl::MAX_COORDINATE);
  EXPECT_EQ(line.y(), bl::MAX_COORDINATE);
  line.move_to(bl::MAX_COORDINATE - 1);
  line.append(text_piece(bl::MAX_OBJECT_SIZE));
  EXPECT_EQ(line.x(), bl::MAX_COORDINATE);
}

TEST_F(LineBuilderTest, WordsAreTakenWholeWithTheSeparatorAfterThem) {
  const std::string_view text = "aaaa bbbb\ncccc\r dd";
  const struct {
    std::size_t start;
    int room;
    bool at_line_start;
    const char* run;
  } cases[] = {
      {0, 80, false, "aaaa bbbb\n"},    // the line feed goes with its word
      {0, 79, false, "aaaa "},
      {0, 39, false, ""},               // not even the first word: a new line
      {0, 39, true, "aaaa "},           // at the line's start it overflows
      {0, -50, true, "aaaa "},
      {10, 1000, false, "cccc\r dd"},   // CR and space are words of their own
      {15, 8, false, " "},
      {16, 16, false, "dd"},            // the last word has no separator
  };
  for (const auto& c : cases)
    EXPECT_EQ(run_of(text, c.start, c.room, c.at_line_start, measurer), c.run)
        << c.start << " in " << c.room;
  bl::WordRun run = bl::fit_words(measurer, *font, text, 0, 80, false);
  EXPECT_EQ(run.width, 80);
}

TEST_F(LineBuilderTest, ARunIsAsWideAsItsWordsMeasuredOneByOne) {
  // Each word is measured once, with its separator, and the run is never
  // measured again as one string: its width is the sum of its words', at
  // least what the run measures whole.
  const std::string_view text = "aaaa bbbb cccc dd";
  using Asked = std::vector<std::string>;
  const struct {
    int room;
    bool at_line_start;
    const char* run;
    int width;
    Asked asked;
  } cases[] = {
      {80, false, "aaaa bbbb ", 80, {"aaaa ", "bbbb ", "cccc "}},
      {1000, false, "aaaa bbbb cccc dd", 136, {"aaaa ", "bbbb ", "cccc ", "dd"}},
      {39, false, "", 0, {"aaaa "}},
      {39, true, "aaaa ", 40, {"aaaa ", "bbbb "}},
  };
  for (const auto& c : cases) {
    KerningMeasurer kerning;
    bl::WordRun run = bl::fit_words(kerning, *font, text, 0, c.room, c.at_line_start);
    EXPECT_EQ(text.substr(0, run.end), c.run) << c.room;
    EXPECT_EQ(run.width, c.width) << c.room;
    EXPECT_EQ(kerning.asked, c.asked) << c.room;
    EXPECT_GE(run.width, kerning.text_width(*font, text.substr(0, run.end))) << c.room;
  }
  // The first word stays even when it alone does not fit.
  KerningMeasurer kerning;
  EXPECT_EQ(run_of(" aaaa", 0, 4, true, kerning), " ");
  EXPECT_EQ(run_of("a", 0, 4, true, kerning), "a");
}

}  // namespace
