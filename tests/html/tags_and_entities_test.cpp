/*
 * Checks the static tag, attribute and entity tables that lookups search by bisection. It checks
 * that they are in order, how case counts for each kind of name, and what several entities give as
 * replacement text. It also checks the content kind that decides how an element's text is read.
 * Each test reads the tables through the lookup functions or the table accessors alone, so the
 * tests need no lexer and no document.
 */
#include "html/lexer/tags_and_entities.h"

#include <gtest/gtest.h>

namespace bh = brivna::html;

// The classic elements and the later ones form two sorted runs. The check at index
// CLASSIC_ELEMENT_COUNT is skipped because that is where the second run starts.
TEST(HtmlTables, TablesAreSortedSoBinarySearchWorks) {
  // The classic elements sorted, and the later ones among themselves.
  const auto& tags = bh::tag_table();
  for (std::size_t i = 1; i < tags.size(); ++i) {
    if (i != bh::CLASSIC_ELEMENT_COUNT) EXPECT_LT(tags[i - 1].name, tags[i].name) << i;
  }
  for (const auto& tag : tags) {
    // The attribute count is bounded before the attribute names are indexed; within each tag the
    // names must be in order for the lookup to find them.
    ASSERT_LE(tag.attribute_count, static_cast<int>(bh::MAX_ATTRIBUTES));
    for (int i = 1; i < tag.attribute_count; ++i)
      EXPECT_LT(tag.attributes[i - 1], tag.attributes[i]) << tag.name;
  }
  const auto& names = bh::entity_names();
  for (std::size_t i = 1; i < names.size(); ++i) EXPECT_LT(names[i - 1], names[i]) << names[i];
}

TEST(HtmlTables, LookupsAndTheirCaseRules) {
  struct Case {
    const char* name;
    int tag;
  } tags[] = {{"A", bh::HTML_A}, {"a", bh::HTML_A}, {"Xmp", bh::HTML_XMP}, {"h7", bh::HTML_H7},
              {"BLOCKQUOTE", bh::HTML_BLOCKQUOTE}, {"SPAN", -1}, {"", -1}, {"H", -1},
              {"script", bh::HTML_SCRIPT}, {"Style", bh::HTML_STYLE}, {"SCRIPTS", -1}};
  // Tag names match whatever their case, as "a" and "Xmp" show. A prefix such as "H", or a name
  // with extra letters such as "SCRIPTS", finds nothing.
  for (const auto& c : tags) EXPECT_EQ(bh::find_tag(c.name), c.tag) << c.name;
  const auto& img = bh::tag_table()[bh::HTML_IMG];
  // Attributes are looked up in the given tag's own list. IMG has no ONLOAD and BR has no CLEAR,
  // while META's hyphenated HTTP-EQUIV is found.
  EXPECT_EQ(bh::find_attribute(img, "src"), bh::HTML_IMG_SRC);
  EXPECT_EQ(bh::find_attribute(img, "IsMap"), bh::HTML_IMG_ISMAP);
  EXPECT_EQ(bh::find_attribute(img, "onload"), -1);
  EXPECT_EQ(bh::find_attribute(bh::tag_table()[bh::HTML_BR], "clear"), -1);
  EXPECT_EQ(bh::find_attribute(bh::tag_table()[bh::HTML_META], "http-equiv"), bh::HTML_META_HTTP_EQUIV);
  // Entities are case-sensitive: "AElig" and "aelig" are two letters.
  int upper = bh::find_entity("AElig"), lower = bh::find_entity("aelig");
  ASSERT_GE(upper, 0);
  ASSERT_GE(lower, 0);
  EXPECT_EQ(bh::entity_texts()[upper], "\xC3\x86");
  EXPECT_EQ(bh::entity_texts()[lower], "\xC3\xA6");
  // Because entities are case-sensitive, the all-capital forms of amp and euro are not found.
  EXPECT_EQ(bh::find_entity("AMP"), -1);
  EXPECT_EQ(bh::find_entity("EURO"), -1);
}

TEST(HtmlTables, ReplacementTexts) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {{"amp", "&"},       {"lt", "<"},          {"nbsp", " "},       {"emsp", "  "},
               {"shy", ""},        {"hellip", ". . ."},  {"frac13", "1/3"},   {"frac12", "\xC2\xBD"},
               {"half", "\xC2\xBD"},   {"mdash", "--"},      {"rarr", "-->"},     {"ldquo", "\""},
               {"lsquo", "`"},     {"rsquo", "'"},       {"ring", "\xC2\xB0"},    {"times", "*"},
               {"trade", "(TM)"},  {"die", "\xC2\xA8"},      {"hibar", "\xC2\xAF"},   {"copy", "\xC2\xA9"},
               {"yuml", "\xC3\xBF"},   {"szlig", "\xC3\x9F"},    {"commat", "@"},     {"verbar", "|"},
               // The HTML 4 names beyond the classic set give their characters.
               {"euro", "\xE2\x82\xAC"}, {"Alpha", "\xCE\x91"}, {"oelig", "\xC5\x93"},
               {"lsaquo", "\xE2\x80\xB9"}, {"loz", "\xE2\x97\x8A"}, {"zwnj", "\xE2\x80\x8C"}};
  // The classic names give plain ASCII approximations such as ". . ." and "(TM)", some give
  // Latin-1 letters in UTF-8, and shy gives nothing; the HTML 4 names give their real characters.
  for (const auto& c : cases) {
    int n = bh::find_entity(c.name);
    ASSERT_GE(n, 0) << c.name;
    EXPECT_EQ(bh::entity_texts()[n], c.text) << c.name;
  }
  // TITLE's RCData content reads entities but no tags, and LISTING's Literal content reads
  // neither.
  EXPECT_EQ(bh::tag_table()[bh::HTML_TITLE].kind, bh::ContentKind::RCData);
  EXPECT_EQ(bh::tag_table()[bh::HTML_B].kind, bh::ContentKind::Inline);
  EXPECT_EQ(bh::tag_table()[bh::HTML_LISTING].kind, bh::ContentKind::Literal);
}
