// The lexer as a table of input -> event sequence, the same events whatever
// the chunks the input arrives in, the end of data, the document source text,
// per-document state and the limits on names and values.
#include "html/lexer/sgml_lexer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include "html/lexer/sgml_name_cache.h"
#include "html/model/document_source.h"
#include "html/sgml_events.h"
#include "retrieval/load_status.h"

namespace bh = brivna::html;
using brivna::test::SgmlEvents;
using brivna::test::SgmlRecorder;

namespace {

class SgmlLexerTest : public ::testing::Test {
 protected:
  void SetUp() override { bh::reset_document_source(); }
  void TearDown() override { bh::reset_document_source(); }
};

enum class Feed { Whole, ByCharacter, Chunks };

// Lexes a whole document (written, then abort, then the lexer is freed) and
// returns the events.
std::string lex(std::string_view input, Feed feed = Feed::Whole, unsigned seed = 1) {
  SgmlEvents events;
  {
    auto lexer = bh::create_sgml_lexer(std::make_unique<SgmlRecorder>(events));
    if (feed == Feed::Whole) {
      lexer->write(input.data(), input.size());
    } else if (feed == Feed::ByCharacter) {
      for (char c : input) lexer->put_character(c);
    } else {
      std::mt19937 random(seed);
      for (std::size_t at = 0; at < input.size();) {
        std::size_t n = std::min<std::size_t>(input.size() - at, random() % 7 + 1);
        if (random() % 2)
          lexer->put_string(input.substr(at, n));
        else
          lexer->write(input.data() + at, n);
        at += n;
      }
    }
    lexer->abort();
  }
  return events.render();
}

struct Case {
  const char* input;
  const char* events;
};

// Expected events use the recorder's notation: "text" with \xNN escapes,
// <TAG ATTR="value"> in attribute-table order, </TAG>.
const Case CASES[] = {
    // Tags and attributes.
    {"<a href=x>y</a>", R"(<A HREF="x"> "y" </A>)"},
    {"<A HREF=\"x\" NAME='n'>t</A>", R"(<A HREF="x" NAME="n"> "t" </A>)"},
    {"<img src=\"a.gif\" ismap alt='A B'>", R"(<IMG ALT="A B" ISMAP SRC="a.gif">)"},
    {"<ImG SrC=x IsMaP>", R"(<IMG ISMAP SRC="x">)"},
    {"<a href = \"x\" >", R"(<A HREF="x">)"},
    {"<a href=>t", R"(<A HREF=""> "t")"},
    {"<a href= >t", R"(<A HREF=""> "t")"},
    {"<a href=1 href=2>", R"(<A HREF="2">)"},
    {"<input checked name=n type=radio>", R"(<INPUT CHECKED NAME="n" TYPE="radio">)"},
    {"<img onload=\"x()\" src=y data-z>", R"(<IMG SRC="y">)"},
    {"<h1\talign=center\n>x", R"(<H1 ALIGN="center"> "x")"},
    {"<a href=\"a b\"name=n>", R"(<A HREF="a b" NAME="n">)"},
    {"<a href=\"x>y\">t", R"(<A HREF="x"> "y\">t")"},
    {"<img alt=\"<b>\" src=x>", R"(<IMG ALT="<b>" SRC="x">)"},
    {"<a title='a>b \"c\"'>t", R"(<A TITLE="a>b \"c\""> "t")"},
    {"<a href=\"x\ny\">", R"(<A HREF="x\x0Ay">)"},
    {"<a href=\"x><b>t", R"(<A HREF="x"> <B> "t")"},
    {"<a href=x><a name=y>", R"(<A HREF="x"> <A NAME="y">)"},
    // Unknown tags: skipped with their attributes; unknown end tags ignored.
    {"<span class=x>a</span>b", R"("ab")"},
    {"<blink>a</blink><font2>", R"("a")"},
    {"a < b > c", R"("a  c")"},
    {"a <> b </> c", R"("a  b  c")"},
    // Values with entities.
    {"<a href=\"a?x=1&amp;y=2\">", R"(<A HREF="a?x=1&y=2">)"},
    {"<a title=\"&lt;&copy;&#65;&#x20AC;\">", R"(<A TITLE="<\xC2\xA9A\xE2\x82\xAC">)"},
    {"<a href=x?a&b>t", R"(<A HREF="x?a&b"> "t")"},
    {"<a href='x?a&b'>t", R"(<A HREF="x?a&b"> "t")"},
    {"<a href=\"x&amp\">t</a>", R"(<A HREF="x&"> "t" </A>)"},
    {"<a href='x&amp'>t</a>", R"(<A HREF="x&"> "t" </A>)"},
    {"<a href=a&amp name=n>", R"(<A HREF="a&" NAME="n">)"},
    {"<a href=a&amp>t", R"(<A HREF="a&"> "t")"},
    {"<a title=\"x&#65\">t", R"(<A TITLE="xA"> "t")"},
    {"<a title=\"&amp x\">", R"(<A TITLE="&x">)"},
    // Known and unknown entities in text.
    {"AT&T<br>x", R"("AT&T" <BR> "x")"},
    {"&copy 1995", R"("\xC2\xA91995")"},
    // A terminator beyond ASCII begins a character of several bytes: it stays whole.
    {"&eacute\xC3\xA9&#233\xE2\x82\xAC", R"("\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x82\xAC")"},
    {"&amp;&amp x", R"("&&x")"},
    {"&amp<br>", R"("&" <BR>)"},
    {"&amp&lt;", R"("&<")"},
    {"&foo; & x &", R"("&foo; & x &")"},
    {"&AMP; &Auml;&auml;", R"("&AMP; \xC3\x84\xC3\xA4")"},
    {"&lt;b&gt;", R"("<b>")"},
    // The classic names keep their plain renderings; the later HTML names
    // give their characters.
    {"&hellip;&trade;&nbsp;&shy;|", R"(". . .(TM) |")"},
    {"&euro;&Omega;&rsaquo;&thetasym;", R"("\xE2\x82\xAC\xCE\xA9\xE2\x80\xBA\xCF\x91")"},
    {"&abcdefghijklmnop; q", R"("&abcdefghijklmnop; q")"},
    {"AT&T", R"("AT&T")"},
    {"x&amp", R"("x&")"},
    {"x&", R"("x&")"},
    // Character references.
    {"&#233;&#xe9;&#XE9;", R"("\xC3\xA9\xC3\xA9\xC3\xA9")"},
    {"&#x41;&#x27;", R"("A'")"},
    {"&#x1F600;&#x10FFFF;", R"("\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF")"},
    {"&#xD800;&#x110000;&#xFFFFFFFFFF;", R"("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD")"},
    {"a&#x;b&#x0;c&#xg;d", R"("abcd")"},
    {"&#x41g2;", R"("A")"},
    {"&#a65b2;", R"("A")"},
    {"a&#;b", R"("ab")"},
    {"a&#0;b&#00;c", R"("abc")"},
    {"&#65 x", R"("Ax")"},
    {"&#65<b>", R"("A" <B>)"},
    {"&#65", R"("A")"},
    // 128 to 159 as Windows-1252 reads them (129 names no character there).
    {"&#128;&#150;&#x9F;&#129;", R"("\xE2\x82\xAC\xE2\x80\x93\xC5\xB8\xC2\x81")"},
    {"&#256;&#321;", R"("\xC4\x80\xC5\x81")"},
    {"&#8217;&#8220;&#8212;&#8230;", R"("\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x94\xE2\x80\xA6")"},
    {"&#4294967361;", R"("\xEF\xBF\xBD")"},
    {"&#99999999999999999999999999;x", R"("\xEF\xBF\xBDx")"},
    // Comments and declarations.
    {"a<!-- x -->b", R"("ab")"},
    {"<!-- a -- b -->c", R"("c")"},
    {"<!-- x -- \t->y", R"("y")"},
    {"<!---->z", R"("z")"},
    {"<!-- <b> -- x -->y", R"("y")"},
    {"<!DOCTYPE html>t", R"("t")"},
    {"<!DOCTYPE x [ <!ENTITY y \"z\"> ]>t", R"("t")"},
    {"<!DOCTYPE x -- c -- >t", R"("t")"},
    {"<!-- x >text", R"("text")"},
    {"<!-- x >te<b>xt", R"("te" <B> "xt")"},
    {"a<!-- x", R"("a")"},
    {"a<!-- > b <!-- c > d", R"("a b  d")"},
    {"a<!-- > b <!-- c", R"("a b ")"},
    {"<!-- > <!DOCTYPE -- x > y", R"("  y")"},
    // LISTING, XMP and PLAINTEXT: literal; TITLE: entities only.
    {"<title>a <b> c</title>", R"(<TITLE> "a <b> c" </TITLE>)"},
    {"<title>x</TITLEX>y</Title>z", R"(<TITLE> "x</TITLEX>y" </TITLE> "z")"},
    {"<title>a &amp; b</title>", R"(<TITLE> "a & b" </TITLE>)"},
    {"<xmp>&amp;<b></xmp>", R"(<XMP> "&amp;<b>" </XMP>)"},
    {"<pre>&amp;</pre>", R"(<PRE> "&" </PRE>)"},
    {"<listing>a</listing >b", R"(<LISTING> "a</listing >b")"},
    {"<plaintext><a href=x>&lt;</xmp>", R"(<PLAINTEXT> "<a href=x>&lt;</xmp>")"},
    {"<xmp>a<</xmp>b", R"(<XMP> "a<" </XMP> "b")"},
    {"<title>a<&amp;</title>", R"(<TITLE> "a<&" </TITLE>)"},
    {"<xmp>a </x", R"(<XMP> "a </x")"},
    {"<ul><xmp>x</ul></xmp></ul>", R"(<UL> <XMP> "x</ul>" </XMP> </UL>)"},
    // SCRIPT and STYLE: program text, ended only by their own end tag.
    {"<script>if (a<b && c) document.write(\"</p>&amp;\");</script>x",
     R"(<SCRIPT> "if (a<b && c) document.write(\"</p>&amp;\");" </SCRIPT> "x")"},
    {"<STYLE type=text/css>p > a { x: '</a>' }</Style>y",
     R"(<STYLE> "p > a { x: '</a>' }" </STYLE> "y")"},
    {"<script><!-- a </script> b -->", R"(<SCRIPT> "<!-- a " </SCRIPT> " b -->")"},
    // The empty-element mark of XHTML means nothing.
    {"a<br/>b<hr/><br />c", R"("a" <BR> "b" <HR> <BR> "c")"},
    {"<img src=\"x.gif\"/><img src=y.gif />", R"(<IMG SRC="x.gif"> <IMG SRC="y.gif">)"},
    {"<input checked/><input type=checkbox checked />", R"(<INPUT CHECKED> <INPUT CHECKED TYPE="checkbox">)"},
    {"<img src=x/>", R"(<IMG SRC="x/">)"},
    // The element stack.
    {"<b>bold <i>both</b> italic</i>", R"(<B> "bold " <I> "both" </B> " italic" </I>)"},
    {"<ul><li>x</ol></ul>", R"(<UL> <LI> "x" </UL>)"},
    {"<h1><em>x</em>", R"(<H1> <EM> "x" </EM>)"},
    {"<ul><ol><li>a</ul>", R"(<UL> <OL> <LI> "a" </OL> </UL>)"},
    {"<ul><ul></ul></ul></ul>", R"(<UL> <UL> </UL> </UL>)"},
    {"<br></br><hr></hr>", R"(<BR> <HR>)"},
    {"<a>x</a >", R"(<A> "x" </A>)"},
    {"<a>x</a\n>y", R"(<A> "xy")"},
    {"<p>a</p x>b", R"(<P> "ab")"},
    {"<body><b></body></b>", R"(<BODY> <B> </BODY> </B>)"},
    // Code 0 is not there.
    {"a\0b<b\0r>", R"("ab" <BR>)"},
};

std::string input_of(const Case& c) {
  // Inputs holding a NUL are written with it; the table's strings end there.
  std::string_view text(c.input);
  if (text == "a") return std::string("a\0b<b\0r>", 8);
  return std::string(text);
}

TEST_F(SgmlLexerTest, InputGivesEvents) {
  for (const Case& c : CASES) EXPECT_EQ(lex(input_of(c)), c.events) << "input: " << c.input;
}

TEST_F(SgmlLexerTest, ChunksAndSingleCharactersGiveTheSameEvents) {
  for (const Case& c : CASES) {
    const std::string input = input_of(c);
    EXPECT_EQ(lex(input, Feed::ByCharacter), c.events) << "input: " << c.input;
    for (unsigned seed = 1; seed <= 5; ++seed)
      EXPECT_EQ(lex(input, Feed::Chunks, seed), c.events) << "input: " << c.input << " seed " << seed;
  }
}

// The end of data reaches the target after the recovered text; the lexer's
// status is the target's; freeing the lexer frees the target; elements still
// open are not ended.
TEST_F(SgmlLexerTest, AbortRecoversThenReportsTheTargetsStatusAndFreeEndsNothing) {
  SgmlEvents events;
  {
    auto lexer = bh::create_sgml_lexer(
        std::make_unique<SgmlRecorder>(events, brivna::retrieval::LoadStatus::connection_reset));
    EXPECT_STREQ(lexer->class_name(), "SGMLParser");
    lexer->put_string("<ul><li>x<!-- y >z");
    EXPECT_EQ(lexer->abort(), brivna::retrieval::LoadStatus::connection_reset);
    EXPECT_EQ(events.at_abort, R"(<UL> <LI> "xz")");
    EXPECT_EQ(events.log, "abort;");
  }
  EXPECT_EQ(events.log, "abort;free;");
  EXPECT_EQ(events.render(), R"(<UL> <LI> "xz")");
}

// Every comment inside an unterminated one is cut at its first ">", however
// many there are.
TEST_F(SgmlLexerTest, ManyUnterminatedCommentsAreAllRecovered) {
  std::string input = "<!-- >";
  for (int i = 0; i < 2000; ++i) input += "x<!-- c >";
  input += "<!-- end";
  EXPECT_EQ(lex(input), "\"" + std::string(2000, 'x') + "\"");
}

TEST_F(SgmlLexerTest, DocumentSourceKeepsTheInputWithCrLfLineEnds) {
  int clears = 0;
  bh::document_source().on_clear = [&] { ++clears; };
  bh::document_source().append("old", 3);
  SgmlEvents events;
  {
    auto lexer = bh::create_sgml_lexer(std::make_unique<SgmlRecorder>(events));
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(bh::document_source().text(), "");
    lexer->write("a\r\nb\n", 5);
    lexer->put_character('\0');
    lexer->put_character('c');
    lexer->put_string(std::string("\0d<!-- x >t", 12));
    lexer->abort();
  }
  // The recovered comment text is not copied a second time.
  EXPECT_EQ(bh::document_source().text(), "a\r\nb\r\ncd<!-- x >t");
  // Handed to the document that was built, the text leaves the record.
  EXPECT_EQ(bh::document_source().take(), "a\r\nb\r\ncd<!-- x >t");
  EXPECT_EQ(clears, 1) << "the window is not told";
  EXPECT_EQ(bh::document_source().size(), 0u);
  EXPECT_EQ(bh::document_source().text(), "");
  EXPECT_EQ(events.render(), R"("a\x0D\x0Ab\x0Acdt")");
}

// Where nothing can show the source (the headless dump), none is copied;
// the document itself is read as before.
TEST_F(SgmlLexerTest, DocumentSourceNotKeptWhereNothingShowsIt) {
  bh::document_source().kept = false;
  SgmlEvents events;
  {
    auto lexer = bh::create_sgml_lexer(std::make_unique<SgmlRecorder>(events));
    lexer->put_string("<p>a\nb");
    lexer->abort();
  }
  EXPECT_EQ(bh::document_source().text(), "");
  EXPECT_EQ(bh::document_source().size(), 0u);
  EXPECT_NE(events.render().find("a\\x0Ab"), std::string::npos) << events.render();
}

// Nothing of one document reaches the next: not an open literal element, a
// declaration left inside square brackets, nor a tag cut off mid-value.
TEST_F(SgmlLexerTest, EachDocumentStartsFresh) {
  const char* first_documents[] = {
      "<xmp>x", "<title>t", "<!DOCTYPE x [ <b", "<a href=\"x", "<!-- x", "&am", "<ul><ol>",
  };
  for (const char* first : first_documents) {
    lex(first);
    EXPECT_EQ(lex("<!DOCTYPE y>a<b>c</ol>"), R"("a" <B> "c")") << "after: " << first;
  }
}

// Over-long names and values are cut; the rest of the document is read.
TEST_F(SgmlLexerTest, LongNamesAndValuesAreCappedAndTheDocumentGoesOn) {
  const std::string huge(100000, 'v');
  const std::string kept(bh::MAX_NAME_LENGTH, 'v');
  struct Case {
    std::string input, events;
  } cases[] = {
      {"<a href=" + huge + " name=n>text", "<A HREF=\"" + kept + "\" NAME=\"n\"> \"text\""},
      {"<a href=\"" + huge + "\" name=n>text", "<A HREF=\"" + kept + "\" NAME=\"n\"> \"text\""},
      {"<a href='" + huge + "&amp;'>t", "<A HREF=\"" + kept + "\"> \"t\""},
      {"<" + huge + " x=y>text<br>", "\"text\" <BR>"},
      {"<a " + huge + "=1 name=n>", "<A NAME=\"n\">"},
      {"<ul>a</" + huge + ">b</ul>", "<UL> \"ab\" </UL>"},
      {"&" + huge + ";", "\"&" + huge + ";\""},
      {"&#" + std::string(100000, '9') + ";x", "\"\\xEF\\xBF\\xBDx\""},
      // A value cut inside a character drops the part of it that was kept.
      {"<a title=\"" + kept.substr(1) + "\xE2\x82\xAC\">t", "<A TITLE=\"" + kept.substr(1) + "\"> \"t\""},
      {"<a title=\"" + kept.substr(3) + "\xE2\x82\xAC\">t",
       "<A TITLE=\"" + kept.substr(3) + "\\xE2\\x82\\xAC\"> \"t\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lex(c.input), c.events) << c.input.substr(0, 12);
    EXPECT_EQ(lex(c.input, Feed::Chunks), c.events) << c.input.substr(0, 12);
  }
}

// The lexer's memo of table lookups answers as the tables do, on its first
// and on later lookups of a name, in any case where case does not count.
// Where the lexer stands after a document's first characters, by name.
TEST_F(SgmlLexerTest, StateNamesSayWhereTheLexerStands) {
  const struct {
    const char* input;
    std::string_view state;
  } cases[] = {
      {"abc", "Text"},
      {"<xmp>a<", "Literal"},
      {"<", "TagName"},
      {"<a ", "TagGap"},
      {"<a hr", "AttrName"},
      {"<a href ", "AttrGap"},
      {"<a href=", "Equals"},
      {"<a href=x", "Value"},
      {"<a href='x", "SingleQuoted"},
      {"<a href=\"x", "DoubleQuoted"},
      {"</a", "EndTag"},
      {"<zzz ", "JunkTag"},
      {"&", "EntityStart"},
      {"<a href=x&am", "EntityName"},
      {"&#3", "CharRef"},
      {"<!DOCTYPE", "Declaration"},
      {"<!-", "DeclDash"},
      {"<!-- x", "Comment"},
      {"<!-- x -", "CommentDash"},
      {"<!-- x --", "CommentEnd"},
  };
  SgmlEvents events;
  for (const auto& c : cases) {
    auto lexer = bh::create_sgml_lexer(std::make_unique<SgmlRecorder>(events));
    lexer->write(c.input, std::strlen(c.input));
    EXPECT_EQ(bh::state_name(lexer->state()), c.state) << c.input;
  }
  // Every state has a name of its own.
  std::set<std::string_view> names;
  for (int i = 0; i <= static_cast<int>(bh::SgmlLexer::State::CommentEnd); ++i)
    names.insert(bh::state_name(static_cast<bh::SgmlLexer::State>(i)));
  EXPECT_EQ(names.size(), std::size(cases));
  EXPECT_EQ(names.count("?"), 0u);
}

TEST(SgmlNameCache, AnswersAsTheTables) {
  bh::sgml::NameCache cache;
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  for (int round = 0; round < 2; ++round) {
    for (int e = 0; e < bh::HTML_ELEMENT_COUNT; ++e) {
      const bh::SgmlTag& tag = bh::tag_table()[e];
      EXPECT_EQ(cache.tag(tag.name), e);
      EXPECT_EQ(cache.tag(lower(tag.name)), e);
      for (int a = 0; a < tag.attribute_count; ++a) {
        EXPECT_EQ(cache.attribute(e, lower(tag.attributes[a])), a) << tag.name;
        EXPECT_EQ(cache.attribute(bh::HTML_BR, tag.attributes[a]), -1);
      }
      EXPECT_EQ(cache.attribute(e, "ONLOAD"), -1);
    }
    for (int n = 0; n < bh::ENTITY_COUNT; ++n) {
      std::string_view name = bh::entity_names()[n];
      EXPECT_EQ(cache.entity(name), n);
      EXPECT_EQ(cache.entity(lower(name)), bh::find_entity(lower(name))) << name;
    }
    for (const char* unknown : {"", "SPAN", "BLOCKQUOTES", "H8", "ABCDEFGHIJKLMNOPQ"}) {
      EXPECT_EQ(cache.tag(unknown), -1) << unknown;
      EXPECT_EQ(cache.entity(unknown), -1) << unknown;
    }
  }
}

}  // namespace
