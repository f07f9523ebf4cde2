// Find over laid-out pages: pages are built from HTML through the lexer and
// laid out with the fixed-pitch measurer (8-pixel glyphs, 18-pixel lines).
#include "layout/find.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../html/doc_chain.h"
#include "layout/line_layout.h"
#include "platform/settings_store.h"
#include "test_support.h"

namespace bl = brivna::layout;
namespace bh = brivna::html;
namespace bt = brivna::test;

namespace {

class Find : public ::testing::Test {
 protected:
  void SetUp() override {
    sheet.load();
    env.measurer = &measurer;
    env.styles = &sheet;
  }

  void build(const std::string& html, int width = 600) {
    auto page = bt::build(html);
    ASSERT_NE(page, nullptr);
    // The old document stays alive until its lines are replaced.
    layout.layout(*page, {width, 400}, env);
    docs.push_back(std::move(page));
  }

  // The text a found match starts with, `length` bytes of it.
  std::string at(const bl::FindResult& r, std::size_t length) const {
    const bl::CLineList& n = layout.line_nodes(r.line)[r.piece];
    return std::string(n.text.substr(r.offset, length));
  }

  // Every outcome of searching `times` times, as "line:piece:offset",
  // "end" or "no data".
  std::vector<std::string> searches(std::string_view text, bool match_case, int times) {
    std::vector<std::string> out;
    for (int i = 0; i < times; ++i) {
      bl::FindResult r = finder.find(layout, text, match_case);
      switch (r.outcome) {
        case bl::FindOutcome::Found:
          EXPECT_EQ(r.y, layout.lines()[r.line].top);
          out.push_back(std::to_string(r.line) + ":" + std::to_string(r.piece) + ":" +
                        std::to_string(r.offset));
          break;
        case bl::FindOutcome::ReachedEnd: out.push_back("end"); break;
        case bl::FindOutcome::NoData: out.push_back("no data"); break;
      }
    }
    return out;
  }

  bt::TempDir dir;
  bt::ScopedSettingsPath settings_path{dir / "kelbri.ini"};
  bl::StyleSheet sheet;
  bl::FixedPitchMeasurer measurer;
  bl::LayoutEnvironment env;
  std::vector<std::unique_ptr<bh::CWinbrivnaDoc>> docs;
  bl::LineLayout layout;
  bl::Finder finder;
};

TEST_F(Find, WordWithoutMatchCaseFindsEachOccurrenceThenReachesTheEndAndStartsOver) {
  build("<p>The first word here.<p>Another Word.<p>wordy end");
  std::vector<std::string> got = searches("Word", false, 5);
  EXPECT_EQ(got, (std::vector<std::string>{"0:0:10", "1:0:8", "2:0:0", "end", "0:0:10"}));
  // Each match is the word itself, in whatever case it was written.
  finder.reset();
  for (const char* written : {"word", "Word", "word"}) {
    bl::FindResult r = finder.find(layout, "Word", false);
    ASSERT_EQ(r.outcome, bl::FindOutcome::Found);
    EXPECT_EQ(at(r, 4), written);
  }
}

TEST_F(Find, MatchCaseAndIgnoringCase) {
  const std::string page = "<p>Word word WORD wOrD<p>Wordsmith";
  struct Case {
    const char* text;
    bool match_case;
    std::vector<std::string> outcomes;
  } cases[] = {
      {"Word", true, {"0:0:0", "1:0:0", "end"}},
      {"word", true, {"0:0:5", "end"}},
      {"WORD", true, {"0:0:10", "end"}},
      {"word", false, {"0:0:0", "0:0:5", "0:0:10", "0:0:15", "1:0:0", "end"}},
      {"wordS", false, {"1:0:0", "end"}},
      {"wordS", true, {"end"}},
      {"absent", false, {"end", "end"}},
      {"d w", false, {"0:0:3", "0:0:8", "0:0:13", "end"}},
  };
  build(page);
  for (const Case& c : cases) {
    finder.reset();
    EXPECT_EQ(searches(c.text, c.match_case, static_cast<int>(c.outcomes.size())), c.outcomes)
        << c.text << (c.match_case ? " (match case)" : "");
  }
}

TEST_F(Find, OverlappingMatchesAreFoundOneCharacterApart) {
  build("<p>aaaa<p>ééé");
  EXPECT_EQ(searches("aa", true, 4), (std::vector<std::string>{"0:0:0", "0:0:1", "0:0:2", "end"}));
  // é takes two bytes: the next search starts at the next character.
  EXPECT_EQ(searches("éé", true, 3), (std::vector<std::string>{"1:0:0", "1:0:2", "end"}));
  EXPECT_EQ(searches("ÉÉ", false, 3), (std::vector<std::string>{"1:0:0", "1:0:2", "end"}));
}

TEST_F(Find, ThePositionMovesByAWholeCharacterAfterAMatch) {
  struct Case {
    const char* page;
    const char* text;
    std::size_t offset, next;
  } cases[] = {
      {"<p>x word", "w", 2, 3},
      {"<p>x élan", "é", 2, 4},
      {"<p>x Ωmega", "ω", 2, 4},
      {"<p>x €uro", "€", 2, 5},
      {"<p>x 😀 smile", "😀", 2, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    build(c.page);
    finder.reset();
    bl::FindResult r = finder.find(layout, c.text, false);
    ASSERT_EQ(r.outcome, bl::FindOutcome::Found);
    EXPECT_EQ(r.offset, c.offset);
    EXPECT_EQ(finder.position(), (bl::FindPosition{r.line, r.piece, c.next}));
  }
}

TEST_F(Find, AMatchRunsOnIntoTheNextPieceButNotOverABreak) {
  // Two elements on one line; two lines of one wrapped paragraph; a link
  // wrapped over two lines; a line break; a paragraph break.
  build("<p>foo <b>bar</b><p>alpha beta gamma<p>see <a href=x>the linked words</a> here"
        "<p>before<br>after<p>last",
        100);
  ASSERT_EQ(layout.lines().size(), 12u);
  struct Case {
    const char* text;
    bool found;
    std::size_t line, end_line;  // of the match, when found
  } cases[] = {
      {"foo bar", true, 0, 0},         {"o b", true, 0, 0},
      {"alpha beta", true, 1, 2},      {"alpha\nbeta", true, 1, 2},
      {"alpha\tbeta", true, 1, 2},     {"alphabeta", false, 0, 0},
      {"alpha  beta", false, 0, 0},    {"see the", true, 4, 5},
      {"the linked words here", true, 5, 8},
      {"before after", false, 0, 0},   {"after last", false, 0, 0},
      {"gamma see", false, 0, 0},      {"beta gamma", true, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    finder.reset();
    const bl::FindResult r = finder.find(layout, c.text, false);
    ASSERT_EQ(r.outcome, c.found ? bl::FindOutcome::Found : bl::FindOutcome::ReachedEnd);
    if (!c.found) continue;
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.end_line, c.end_line);
    // The match's first and last characters are those of the text sought.
    const std::string_view text = c.text;
    EXPECT_EQ(at(r, 1), std::string(1, text.front()));
    const bl::CLineList& last = layout.line_nodes(r.end_line)[r.end_piece];
    EXPECT_EQ(last.text.substr(r.end_offset - 1, 1), std::string(1, text.back()));
  }
}

TEST_F(Find, AccentedGreekAndCyrillicTextIsFoundIgnoringCase) {
  build("<p>Un éclair<p>Ωμέγα<p>ПРИВЕТ мир<p>İstanbul x<p>Straße");
  struct Case {
    const char* text;
    bool match_case;
    const char* outcome;
    const char* match;  // the page's own bytes at the match
  } cases[] = {
      {"ÉCLAIR", false, "0:0:3", "éclair"},
      {"ÉCLAIR", true, "end", ""},
      {"ω", false, "1:0:0", "Ω"},
      {"ΜΈΓΑ", false, "1:0:2", "μέγα"},
      {"привет", false, "2:0:0", "ПРИВЕТ"},
      {"МИР", false, "2:0:13", "мир"},
      // İ folds to a one-byte i: the match is mapped back to the page's bytes.
      {"istanbul", false, "3:0:0", "İstanbul"},
      {"STANBUL", false, "3:0:2", "stanbul"},
      {"x", false, "3:0:10", "x"},
      {"STRASSE", false, "end", ""},
      {"straße", false, "4:0:0", "Straße"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    finder.reset();
    bl::FindResult r = finder.find(layout, c.text, c.match_case);
    if (r.outcome != bl::FindOutcome::Found) {
      EXPECT_EQ(std::string_view("end"), c.outcome);
      continue;
    }
    EXPECT_EQ(std::to_string(r.line) + ":" + std::to_string(r.piece) + ":" +
                  std::to_string(r.offset),
              c.outcome);
    EXPECT_EQ(at(r, std::string_view(c.match).size()), c.match);
  }
}

TEST_F(Find, MatchesCoverWholeCharacters) {
  // A needle made of a character's trailing byte never matches inside it.
  build("<p>é and e");
  const std::string continuation = "\xA9";  // the second byte of é
  EXPECT_EQ(finder.find(layout, continuation, true).outcome, bl::FindOutcome::ReachedEnd);
  finder.reset();
  EXPECT_EQ(finder.find(layout, continuation, false).outcome, bl::FindOutcome::ReachedEnd);
  finder.reset();
  bl::FindResult e = finder.find(layout, "E", false);
  ASSERT_EQ(e.outcome, bl::FindOutcome::Found);
  EXPECT_EQ(e.offset, 7u) << "the plain e, not the first byte of é";
}

TEST_F(Find, NoLinesIsNoDataAndEmptyTextMatchesNothing) {
  build("<title>Only a title</title>");
  ASSERT_TRUE(layout.lines().empty());
  EXPECT_EQ(searches("x", false, 2), (std::vector<std::string>{"no data", "no data"}));
  EXPECT_FALSE(finder.in_progress());
  build("<p>text");
  EXPECT_EQ(searches("", false, 2), (std::vector<std::string>{"end", "end"}));
}

TEST_F(Find, SearchesSkipPiecesThatAreNotText) {
  build("<ul><li>one<li>two</ul><hr><p><img src=\"http://h/i.gif\" alt=one> one");
  // Markers, the rule and the image have no text; the ALT text is laid out as text.
  EXPECT_EQ(searches("one", false, 4),
            (std::vector<std::string>{"0:1:0", "3:1:1", "3:2:0", "end"}));
}

TEST_F(Find, ARelayoutStartsTheSearchOverWithoutReadingOldLines) {
  std::string long_page;
  for (int i = 0; i < 50; ++i) long_page += "<p>filler " + std::to_string(i) + " needle";
  build(long_page);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(finder.find(layout, "needle", false).outcome,
                                         bl::FindOutcome::Found);
  EXPECT_EQ(finder.position().line, 39u);

  // Told of the relayout: the search starts at the top of the new lines.
  build("<p>short needle");
  finder.layout_changed();
  EXPECT_FALSE(finder.in_progress());
  EXPECT_EQ(searches("needle", false, 2), (std::vector<std::string>{"0:0:6", "end"}));

  // Not told: a position past the new lines starts over too (run under ASan:
  // nothing past the new lines is read).
  build(long_page);
  for (int i = 0; i < 45; ++i) finder.find(layout, "needle", false);
  build("<p>short needle");
  EXPECT_EQ(searches("needle", false, 2), (std::vector<std::string>{"0:0:6", "end"}));

  // A position inside a piece that is shorter now just finds nothing more in it.
  build("<p>needle needle needle");
  finder.reset();
  ASSERT_EQ(searches("needle", false, 2), (std::vector<std::string>{"0:0:0", "0:0:7"}));
  build("<p>needle");
  EXPECT_EQ(searches("needle", false, 2), (std::vector<std::string>{"end", "0:0:0"}));

  // Another layout object: the search starts over.
  bl::LineLayout other;
  other.layout(*docs.back(), {600, 400}, env);
  finder.reset();
  ASSERT_EQ(finder.find(layout, "needle", false).outcome, bl::FindOutcome::Found);
  EXPECT_EQ(finder.position().offset, 1u);
  bl::FindResult r = finder.find(other, "needle", false);
  EXPECT_EQ(r.outcome, bl::FindOutcome::Found);
  EXPECT_EQ(r.offset, 0u);
}

TEST_F(Find, TheFoundLineGoesToTheTopAsFarAsTheDocumentScrolls) {
  struct Case {
    int y, document_height, client_height, scroll;
  } cases[] = {
      {100, 1000, 400, 100}, {700, 1000, 400, 600}, {600, 1000, 400, 600},
      {0, 1000, 400, 0},     {50, 300, 400, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bl::scroll_for_find(c.y, c.document_height, c.client_height), c.scroll)
        << c.y << " in " << c.document_height << " seen " << c.client_height;
}

}  // namespace
