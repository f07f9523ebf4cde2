/*
 * Drives the HTML builder through small pages and checks the element chain it produces, plus the
 * anchors, fragment targets, images, forms, colours and secure blocks it records. Most tests parse
 * a string with bt::chain_of, which returns a textual chain, or bt::build, which returns the
 * document. In the expected chains, P and L mark a paragraph or line break before an element, and
 * C marks a later table cell. a= gives alignment, list= gives kind and depth, # gives the item
 * counter, -> gives the link, and quotes hold the text. Other tests feed malformed, deeply nested
 * or very large input, and check that each new document starts without the previous one's state.
 */
#include "html/builder/html_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "doc_chain.h"
#include "html/html_converters.h"
#include "html/model/document_list.h"
#include "platform/app_context.h"
#include "retrieval/retrieval_fixture.h"

namespace bh = brivna::html;
namespace bt = brivna::test;

namespace {

// Shared fixture; TearDown resets the builder's globals before the base fixture's teardown.
class HtmlBuilderTest : public bt::RetrievalTest {
 protected:
  void TearDown() override {
    bh::clear_kept_documents();
    // SecureBlocksGoToTheirHandler installs a lambda that captures a local vector by reference.
    // Leaving the handler set would let a later test call into a destroyed frame.
    bh::secure_block_handler = nullptr;
    bt::RetrievalTest::TearDown();
  }
};

// One chain case: a label shown on failure, the page's HTML and the expected chain.
struct ChainCase {
  const char* name;
  const char* html;
  const char* chain;
};

// Runs of text, breaks and styles: the element chain of small pages.
TEST_F(HtmlBuilderTest, ElementChains) {
  // White space folds to one space, but a tab in a paragraph is dropped. PRE keeps spaces, turns
  // each line feed into an L element, and absorbs a line feed right after its start tag. Two BRs
  // leave an empty L element, even across a font change. A BR right after LI, DT, DD or the end of
  // CENTER adds no empty line.
  const ChainCase cases[] = {
      {"runs without breaks", "a<b>b</b>c", "\"a\"\nb \"b\"\n\"c\"\n"},
      {"text after a phrase ends in Normal after the heading's break",
       "<h1>x<code>y</code>z</h1>", "P Heading1 \"xy\"\nP \"z\"\n"},
      {"P aligns, its end restores the enclosing alignment", "<p align=center>x</p>y",
       "P a=center \"x\"\nP \"y\"\n"},
      {"white space folds", "a  \n\t b\r c", "\"a b c\"\n"},
      {"a tab in a paragraph is dropped", "a\tb", "\"ab\"\n"},
      {"preformatted keeps spaces; line feeds break lines", "<pre>a  b\nc</pre>d",
       "P Preformatted \"a  b\"\nL Preformatted \"c\"\nP \"d\"\n"},
      {"blank lines of preformatted text stay", "<pre>a\n\nb</pre>",
       "P Preformatted \"a\"\nL Preformatted\nL Preformatted \"b\"\n"},
      {"the line feed right after PRE is absorbed", "<pre>\na</pre>",
       "P L Preformatted \"a\"\n"},
      {"BR twice leaves an empty line", "a<br><br>b", "\"a\"\nL\nL \"b\"\n"},
      {"so does BR twice with a font change between", "a<br><b><br>b</b>",
       "\"a\"\nL b\nL b \"b\"\n"},
      {"BR right after LI keeps the marker with its text", "<li><br>x",
       "P L a=left list=bullet/1 #1 \"x\"\n"},
      {"BR after the end of CENTER adds no empty line", "<center>c</center><br>d",
       "L a=center \"c\"\nL \"d\"\n"},
      {"BR after LI, DT and DD adds no empty line", "<dl><dt><br>t<dd><br>d</dl>",
       "P L a=left list=definition/1 #1 dt \"t\"\nL a=left list=definition/1 #2 \"d\"\n"},
      {"the line feed after PRE following a list's end is absorbed",
       "<ul><li>a</ul><pre>\nx</pre>",
       "P L a=left list=bullet/1 #1 \"a\"\nP L Preformatted \"x\"\n"},
      {"the line feed after PRE following a break is absorbed", "a<br><pre>\nx</pre>",
       "\"a\"\nP L Preformatted \"x\"\n"},
      {"a space after a phrase's end stays", "Use <tt>ftp.acme.com</tt> or <code>x</code> y",
       "\"Use ftp.acme.com\"\n\" or x\"\n\" y\"\n"},
      {"a lone space before a phrase's end stays", "<code><a href=#x>f</a> </code>next",
       "->#x \"f\"\n\" \"\n\"next\"\n"},
      {"a space after a style that breaks is dropped", "<h1>x</h1> y<address>a</address> b",
       "P Heading1 \"x\"\nP \"y\"\nP L Address \"a\"\nP L \"b\"\n"},
      {"blockquote and address", "<blockquote>q</blockquote><address>w</address>",
       "P BlockQuote \"q\"\nP L Address \"w\"\n"},
      {"CENTER and ALIGN break lines with their alignment",
       "<center>c</center><align role=right>r</align>x",
       "L a=center \"c\"\nL a=right \"r\"\nL \"x\"\n"},
      {"heading alignment", "<h2 align=right>h</h2>", "P Heading2 a=right \"h\"\n"},
      {"fonts", "<i>i<u>u</u></i><em>e</em><strong>s</strong><var>v</var>",
       "i \"i\"\ni u \"u\"\ni \"e\"\nb \"s\"\ni \"v\"\n"},
      {"ICON writes its value", "<icon value=warn align=top>", "\"<warn,top>\"\n"},
      {"rules", "a<hr width=50%>b<hr width=0 size=3 align=left>c",
       "\"a\"\nHR(50%,1)\n\"b\"\na=left HR(1px,3)\n\"c\"\n"},
      {"rule defaults", "<hr size=0>", "HR(96%,1)\n"},
  };
  // chain_of rebuilds from scratch for each case, and the case name is printed on a mismatch.
  for (const auto& c : cases) EXPECT_EQ(bt::chain_of(c.html), c.chain) << c.name;
}

TEST_F(HtmlBuilderTest, ListsWithTheirKindsAndCounters) {
  // Depth counts nesting (decimal/2 inside decimal/1), and each list keeps its own counter, so the
  // outer list resumes at #2. Text after a list still gets a=left. STYLE and the flag attributes
  // are combined: roman beats alpha, STYLE=1 beats ROMAN, and UPPER picks capitals. DT and DD
  // share one counter, with DT items marked dt.
  const ChainCase cases[] = {
      {"nested ordered lists count apart",
       "<ol><li>a<ol><li>b</ol><li>c</ol>d",
       "P L a=left list=decimal/1 #1 \"a\"\nL a=left list=decimal/2 #1 \"b\"\n"
       "L a=left list=decimal/1 #2 \"c\"\nP L a=left \"d\"\n"},
      {"LI without a list begins a bullet list", "<li>x", "P L a=left list=bullet/1 #1 \"x\"\n"},
      {"STYLE=i", "<ol style=i><li>x</ol>", "P L a=left list=lower-roman/1 #1 \"x\"\n"},
      {"STYLE=I", "<ol style=I><li>x</ol>", "P L a=left list=upper-roman/1 #1 \"x\"\n"},
      {"ALPHA UPPER", "<ol alpha upper><li>x</ol>", "P L a=left list=upper-alpha/1 #1 \"x\"\n"},
      {"ROMAN beats ALPHA", "<ol alpha roman><li>x</ol>",
       "P L a=left list=lower-roman/1 #1 \"x\"\n"},
      {"STYLE=roman UPPER", "<ol style=ROMAN upper><li>x</ol>",
       "P L a=left list=upper-roman/1 #1 \"x\"\n"},
      {"STYLE=a", "<ol style=a><li>x</ol>", "P L a=left list=lower-alpha/1 #1 \"x\"\n"},
      {"STYLE=1 over ROMAN", "<ol roman style=1><li>x</ol>",
       "P L a=left list=decimal/1 #1 \"x\"\n"},
      {"definition list terms and items",
       "<dl><dt>t<dd>d</dl>",
       "P L a=left list=definition/1 #1 dt \"t\"\nL a=left list=definition/1 #2 \"d\"\n"},
      {"a bullet list inside an ordered one",
       "<ol><li>a<ul><li>b<li>c</ul><li>d</ol>",
       "P L a=left list=decimal/1 #1 \"a\"\nL a=left list=bullet/2 #1 \"b\"\n"
       "L a=left list=bullet/2 #2 \"c\"\n"
       "L a=left list=decimal/1 #2 \"d\"\n"},
      {"MENU and DIR are bullet lists", "<menu><li>m</menu><dir><li>d</dir>",
       "P L a=left list=bullet/1 #1 \"m\"\nP L a=left list=bullet/1 #1 \"d\"\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(bt::chain_of(c.html), c.chain) << c.name;
}

TEST_F(HtmlBuilderTest, OrderedListStartWhenTheTableHasIt) {
  // START is read only when the OL row of the tag table lists it.
  bool listed = bh::find_attribute(bh::tag_table()[bh::HTML_OL], "START") >= 0;
  EXPECT_EQ(bt::chain_of("<ol start=5><li>x</ol>"),
            std::string("P L a=left list=decimal/1 #") + (listed ? "5" : "1") + " \"x\"\n");
}

TEST_F(HtmlBuilderTest, TablesAreFlattenedRowByRow) {
  // Each row opens a paragraph and each later cell is marked C; TH cells are bold. A table inside
  // a cell adds no breaks, so its cells run together with the outer cell's text.
  const ChainCase cases[] = {
      {"header and data rows", "<table><tr><th>A<th>B<tr><td>1<td>2</table>x",
       "P b \"A\"\nC b \"B\"\nP \"1\"\nC \"2\"\nP \"x\"\n"},
      {"cells without a row open one", "<table><td>a<td>b</table>", "P \"a\"\nC \"b\"\n"},
      {"a nested table's cells flow as text",
       "<table><tr><td>a<table><tr><td>b<td>c</table>d</table>",
       "P \"abcd\"\n"},
      {"a caption is centred", "<table><caption>c</caption><tr><td>x</table>",
       "P a=center \"c\"\nP \"x\"\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(bt::chain_of(c.html), c.chain) << c.name;
}

TEST_F(HtmlBuilderTest, AnchorsResolveAgainstTheBase) {
  bt::TestAnchor page("http://h/dir/page.html");
  // A fragment-only href stays as #x; a relative one resolves against the page's address.
  EXPECT_EQ(bt::chain_of("<a href=#x name=top>a</a><a href='rel.html'>b</a>c", &page),
            "->#x name=top \"a\"\n->http://h/dir/rel.html \"b\"\n\"c\"\n");
  bt::TestAnchor based("http://h/dir/page.html");
  EXPECT_EQ(bt::chain_of("<base href=\"http://other/x/\"><a href=rel.html>b</a>", &based),
            "->http://other/x/rel.html \"b\"\n");
  EXPECT_EQ(based.resolve_base(), "http://other/x/");
  // Links resolve when asked, but against the base in force where they
  // stand: a BASE that comes later moves only the links after it.
  bt::TestAnchor late("http://h/dir/page.html");
  // The href is trimmed of blanks before resolving, and an empty href resolves to the base in
  // force.
  auto moved = bt::build("<a href=' one.html '>1</a><base href=\"http://other/\"><a href=two>2</a>"
                         "<a href=''>3</a>", &late);
  ASSERT_TRUE(moved);
  std::vector<std::string> addresses;
  // Only elements that carry both a link and text are counted, one per anchor.
  for (const bh::CDocElement* e = moved->first_element(); e; e = e->next)
    if (e->href && !e->text.empty()) addresses.push_back(e->href->address());
  EXPECT_EQ(addresses, (std::vector<std::string>{"http://h/dir/one.html", "http://other/two",
                                                  "http://other/"}));
  // The secure-HTTP attributes ride on the anchor's element.
  auto document = bt::build("<a href=s cryptopts=c dn=d nonce=n>s</a>", &page);
  ASSERT_TRUE(document);
  const bh::CDocElement* e = document->first_element();
  ASSERT_TRUE(e->security && e->security->cryptopts && e->security->dn && e->security->nonce);
  EXPECT_EQ(*e->security->cryptopts, "c");
  EXPECT_EQ(*e->security->dn, "d");
  EXPECT_EQ(*e->security->nonce, "n");
  // A link without them carries none, also where an empty anchor with them
  // came just before it.
  for (const char* html : {"<a href=s>s</a>", "<a href=e cryptopts=c></a><a href=s>s</a>"}) {
    auto plain = bt::build(html, &page);
    ASSERT_TRUE(plain);
    for (const bh::CDocElement* e = plain->first_element(); e; e = e->next)
      if (e->text == "s") EXPECT_FALSE(e->security) << html;
  }
  // A NAME with no text of its own stays on the text that follows.
  EXPECT_EQ(bt::chain_of("<a name=here></a>text"), "name=here \"text\"\n");
}

// Any element's ID names a place as an anchor's NAME does: the place is
// where the element's output begins.
TEST_F(HtmlBuilderTest, IdsAndNamesAreFragmentTargets) {
  auto document = bt::build(
      "<p>intro<h2 id=usage>Usage <a href=x id=link>here</a></h2>"
      "<p>text <b ID='bold'>strong</b> <a name=usage>later</a>"
      "<p id=para>last<span id=unknown>s</span><div id=empty></div>",
      nullptr);
  ASSERT_TRUE(document);
  struct Case {
    const char* fragment;
    const char* text;  // of the element named, "" for one holding nothing
  } cases[] = {
      {"usage", "Usage "},   // the ID comes before the equal NAME
      {"link", "here"},
      {"bold", "strong"},
      {"para", "lasts"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    const bh::CDocElement* target = document->fragment_target(c.fragment);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->text, c.text);
  }
  // Names are compared exactly; unknown elements are dropped with their IDs.
  EXPECT_EQ(document->fragment_target("Usage"), nullptr);
  EXPECT_EQ(document->fragment_target("unknown"), nullptr);
  EXPECT_EQ(document->fragment_target("missing"), nullptr);
  // The text rendering is as without the IDs.
  EXPECT_EQ(bt::chain_of("<h2 id=a>T</h2><p>x <b id=b>y</b>"),
            bt::chain_of("<h2>T</h2><p>x <b>y</b>"));
}

// This test uses the real document anchor table, not a TestAnchor, so it frees the table at the
// end.
TEST_F(HtmlBuilderTest, TheFirstLinkIsRecordedWithTheDocumentsAnchor) {
  brivna::retrieval::Anchor& page = brivna::retrieval::find_document_anchor("http://h/links.html");
  // Only the first href is recorded as the page's link target; the NAME-only anchor before it is
  // skipped.
  bt::build("<a name=n>x</a><a href=one.html>1</a><a href=two.html>2</a>", &page);
  ASSERT_NE(page.link_target, nullptr);
  brivna::retrieval::Anchor& one = brivna::retrieval::find_document_anchor("http://h/one.html");
  EXPECT_EQ(page.link_target, &one);
  ASSERT_EQ(one.sources.size(), 1u);
  EXPECT_EQ(one.sources[0], &page);
  // Loading the page again records nothing twice.
  bt::build("<a href=one.html>1</a>", &page);
  EXPECT_EQ(one.sources.size(), 1u);
  // Releases the anchors that find_document_anchor added, so later tests start without them.
  brivna::retrieval::free_anchor_table();
}

TEST_F(HtmlBuilderTest, TitleBaseAndSearchable) {
  bt::TestAnchor page("http://h/p.html");
  // The title's line feed and tab vanish without leaving a space, the blank survives and the
  // entity is decoded. ISINDEX marks the page searchable. Both results go to the document and to
  // its anchor.
  auto document = bt::build("<title>My\nPage\t &amp; more</title><isindex>x", &page);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->title(), "MyPage & more");
  EXPECT_EQ(page.title, "MyPage & more");
  EXPECT_TRUE(document->searchable());
  EXPECT_TRUE(page.searchable);
  EXPECT_EQ(document->address(), "http://h/p.html");
}

TEST_F(HtmlBuilderTest, BodyColours) {
  // Colours are accepted with or without '#' and stored with red in the low byte: #ff0000 becomes
  // 0x0000FF. The too-short #12 leaves visited_link unset.
  auto red = bt::build("<body bgcolor=#ff0000 text=\"00ff00\" link=#0000FF vlink=#12>x");
  ASSERT_TRUE(red);
  EXPECT_TRUE(red->colors().background.set);
  EXPECT_EQ(red->colors().background.value, 0x0000FFu);
  EXPECT_EQ(red->colors().text.value, 0x00FF00u);
  EXPECT_EQ(red->colors().link.value, 0xFF0000u);
  EXPECT_FALSE(red->colors().visited_link.set);
  // value_or(1) makes a missing brush fail the comparison rather than throw.
  EXPECT_EQ(red->background_brush().value_or(1), 0x0000FFu);
  EXPECT_EQ(red->link_colour(false), 0xFF0000u);
  // Colour names are not accepted, so bgcolor=red leaves the background unset.
  auto named = bt::build("<body bgcolor=red>x");
  ASSERT_TRUE(named);
  EXPECT_FALSE(named->colors().background.set);
  EXPECT_FALSE(named->background_brush()) << "no BGCOLOR, no brush: the page has the view's colour";
  auto plain = bt::build("<body>x");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->background_brush());
  bt::TestAnchor page("http://h/d/p.html");
  // The background address is trimmed, loses its fragment and is resolved against the page; DN
  // rides along.
  auto pictured = bt::build("<body background=\" bg.gif#x \" dn=d>x", &page);
  ASSERT_TRUE(pictured && pictured->background_image());
  EXPECT_EQ(pictured->background_image()->source, "http://h/d/bg.gif");
  EXPECT_EQ(pictured->background_image()->dn.value_or("-"), "d");
}

TEST_F(HtmlBuilderTest, Images) {
  bt::TestAnchor page("http://h/d/p.html");
  // The IMG without SRC yields neither an element nor an image record, hence two images. The
  // brivna-internal-dir source is kept unresolved.
  auto document = bt::build(
      "<a href=map><img src=\" i.gif \" alt=Pic ismap width=10 height=x align=MIDDLE "
      "fade=FromBottom border=0></a><img src=brivna-internal-dir><img alt=no-src>t",
      &page);
  ASSERT_TRUE(document);
  EXPECT_EQ(bt::describe(*document),
            "->http://h/d/map IMG(http://h/d/i.gif)\nIMG(brivna-internal-dir)\n\"t\"\n");
  ASSERT_EQ(document->images().size(), 2u);
  const bh::ImageRecord& image = *document->images()[0];
  EXPECT_EQ(image.alignment, bh::ImageAlignment::Middle);
  EXPECT_TRUE(image.ismap);
  EXPECT_EQ(image.width, 10);
  // A non-numeric HEIGHT gives 0, and BORDER=0 on a linked image stays 0; the unlinked second
  // image gets 4.
  EXPECT_EQ(image.height, 0);
  EXPECT_EQ(image.border, 0);
  EXPECT_EQ(image.reveal_direction, 1);
  ASSERT_TRUE(image.alt);
  EXPECT_EQ(image.alt->text, "{Pic}");
  ASSERT_TRUE(image.alt->href);
  // For an ISMAP image inside a link, the alternative text's link gets ?0,0 appended.
  EXPECT_EQ(image.alt->href->address(), "http://h/d/map?0,0");
  EXPECT_EQ(image.alt->next, nullptr);
  EXPECT_EQ(document->images()[1]->border, 4);
  EXPECT_FALSE(document->images()[1]->alt);
}

TEST_F(HtmlBuilderTest, FormsAndControls) {
  bt::TestAnchor page("http://h/d/p.html");
  // The action is trimmed of blanks and a line feed, loses its fragment and is resolved. METHOD
  // and ENCTYPE match in any letter case. The second form has no action, so it gets the page's
  // address and GET.
  auto document = bt::build(
      "<form action=\" go.cgi#f\n\" method=POST enctype=TEXT/PLAIN>"
      "<input name=q value=v size=5 maxlength=9><input type=CHECKBOX name=c checked>"
      "<input name=ISINDEX><input type=image src=b.gif name=im><input type=hidden name=h>"
      "<select name=s multiple size=3>pre<option value=1>One<option selected>  Two\t\n"
      "</select><textarea name=t cols=30 rows=4>l1\nl2</textarea><textarea>x</textarea></form>"
      "<form><input type=submit></form>",
      &page);
  ASSERT_TRUE(document);
  ASSERT_EQ(document->forms().size(), 2u);
  const bh::FormRecord& second = *document->forms()[0];  // newest first
  EXPECT_EQ(second.action, "http://h/d/p.html");
  EXPECT_FALSE(second.post);
  const bh::FormRecord& form = *document->forms()[1];
  EXPECT_EQ(form.action, "http://h/d/go.cgi");
  EXPECT_TRUE(form.post);
  EXPECT_EQ(form.encoding, bh::ENCODING_TEXT_PLAIN);
  // Eight control tags give seven controls, because the image input becomes an image record.
  ASSERT_EQ(form.controls.size(), 7u);
  const auto& c = form.controls;
  EXPECT_EQ(c[0]->type, bh::CONTROL_TEXT);
  EXPECT_EQ(c[0]->value, "v");
  EXPECT_EQ(c[0]->size, 5);
  EXPECT_EQ(c[0]->max_length, 9);
  EXPECT_EQ(c[1]->type, bh::CONTROL_CHECKBOX);
  EXPECT_TRUE(c[1]->checked);
  EXPECT_EQ(c[2]->type, bh::CONTROL_ISINDEX);
  // An input named ISINDEX becomes an ISINDEX control with an empty name.
  EXPECT_EQ(c[2]->name, "");
  EXPECT_EQ(c[3]->type, bh::CONTROL_HIDDEN);
  const bh::ControlRecord& select = *c[4];
  EXPECT_EQ(select.type, bh::CONTROL_SELECT);
  EXPECT_TRUE(select.checked);
  EXPECT_EQ(select.size, 3);
  // Text before the first OPTION becomes label 0, so there are four labels for three values. A
  // label flagged next_option_selected precedes the selected option. The selected option's label
  // is trimmed to "Two", which gives longest_label 3.
  ASSERT_EQ(select.option_labels.size(), 4u);
  EXPECT_EQ(select.option_labels[0].text, "pre");
  EXPECT_EQ(select.option_labels[1].text, "One");
  EXPECT_TRUE(select.option_labels[2].next_option_selected);
  EXPECT_EQ(select.option_labels[3].text, "Two");
  EXPECT_EQ(select.option_values, (std::vector<std::string>{"1", "", ""}));
  EXPECT_EQ(select.longest_label, 3);
  EXPECT_EQ(c[5]->type, bh::CONTROL_TEXTAREA);
  EXPECT_EQ(c[5]->name, "t");
  // Textarea line feeds become CR LF, COLS goes to size and ROWS to max_length; an unnamed
  // textarea is called untitled.
  EXPECT_EQ(c[5]->value, "l1\r\nl2");
  EXPECT_EQ(c[5]->size, 30);
  EXPECT_EQ(c[5]->max_length, 4);
  EXPECT_EQ(c[6]->name, "untitled");
  EXPECT_EQ(c[6]->value, "x");
  // The image input is a linked image remembering its form and name.
  const bh::ImageRecord* input = nullptr;
  for (const auto& image : document->images())
    if (image->form == &form) input = image.get();
  ASSERT_TRUE(input);
  EXPECT_EQ(input->source, "http://h/d/b.gif");
  EXPECT_EQ(input->input_name, "im");
  EXPECT_TRUE(input->ismap);
  ASSERT_TRUE(input->alt);
  EXPECT_EQ(input->alt->text, "{image input}");
  EXPECT_FALSE(input->alt->href);
  EXPECT_EQ(document->forms()[0]->controls.at(0)->type, bh::CONTROL_SUBMIT);
}

TEST_F(HtmlBuilderTest, SecureBlocksGoToTheirHandler) {
  std::vector<std::string> seen;
  // The handler receives the block kind, its FMT or NAME value and its text with entities decoded.
  // A false return is what raises the certificate error.
  bh::secure_block_handler = [&](bh::SecureBlock kind, std::string_view name,
                                 std::string_view text, brivna::retrieval::Anchor*) {
    seen.push_back((kind == bh::SecureBlock::Certificates ? "C:" : "O:") + std::string(name) + ":" +
                   std::string(text));
    return name != "bad";
  };
  auto document = bt::build(
      "<certs fmt=pem>AB\nC</certs><cryptopts name=o>x &amp; y</cryptopts>"
      "<certs fmt=bad>z</certs>t");
  EXPECT_EQ(seen, (std::vector<std::string>{"C:pem:AB\nC", "O:o:x & y", "C:bad:z"}));
  // Only the rejected bad block leads to a question on the fixture's prompt. No block's text
  // reaches the document.
  ASSERT_EQ(prompt.questions.size(), 1u);
  EXPECT_EQ(prompt.questions[0].text, bh::CERT_ERROR_TEXT);
  ASSERT_TRUE(document);
  EXPECT_EQ(bt::describe(*document), "\"t\"\n");
}

// Faults of the classic builder, each with the input that showed it.

TEST_F(HtmlBuilderTest, StyleStackGrowsAndNeverReadsBelowItsBottom) {
  std::string deep;
  // Three thousand nested styles on each side, closed in reverse order. The extra ends after them
  // close elements already closed or never opened, and the text must still come through whole.
  for (int i = 0; i < 3000; ++i) deep += i % 2 ? "<center>" : "<blockquote>";
  deep += "x";
  for (int i = 0; i < 3000; ++i) deep += i % 2 ? "</blockquote>" : "</center>";
  deep += "</center></body></tt>y";
  auto document = bt::build(deep);
  ASSERT_TRUE(document);
  std::string text;
  for (const bh::CDocElement* e = document->first_element(); e; e = e->next) text += e->text;
  EXPECT_EQ(text, "xy");

  // Ends of elements that were never started, straight to a fresh builder.
  bh::HtmlBuilder builder(nullptr);
  for (int element : {bh::HTML_CENTER, bh::HTML_H1, bh::HTML_BLOCKQUOTE, bh::HTML_P, bh::HTML_TR,
                      bh::HTML_TABLE, bh::HTML_UL, bh::HTML_SELECT, bh::HTML_TEXTAREA, bh::HTML_PRE})
    builder.end_element(element);
  builder.put_string("z");
  ASSERT_TRUE(builder.document_so_far());
  const bh::CDocElement* last = builder.document_so_far()->first_element();
  while (last->next) last = last->next;
  EXPECT_EQ(last->text, "z");
  EXPECT_EQ(last->alignment, bh::Alignment::Default);
  EXPECT_EQ(last->list_depth, 0);
}

TEST_F(HtmlBuilderTest, EveryDocumentStartsWithFreshState) {
  // Each first page leaves lists, tables, a header cell, a select and an
  // open textarea behind; the second page must not see any of it.
  const char* leftovers[] = {
      "<ol style=I><li>a<ul><li>b",
      "<table><tr><th>h",
      "<table><table><tr><td>x",
      "<form><select><option>o",
      "<form><textarea>t",
      "<pre><code>p",
  };
  const char* second = "<li>one<table><td>c<td>d</table><option>q\nr<ol><li>two</ol>";
  // The chain of the second page built alone is taken first, as the reference each run must match.
  std::string alone = bt::chain_of(second);
  for (const char* first : leftovers) {
    bt::build(first);
    EXPECT_EQ(bt::chain_of(second), alone) << first;
  }
}

TEST_F(HtmlBuilderTest, LineFeedsStayInsidePreformattedTextWithPhrasesOpen) {
  for (const char* phrase : {"a href=x", "code", "kbd", "samp", "cite", "var", "dfn", "tt", "strike"}) {
    // The end tag uses only the element name, so "a href=x" closes with </a>.
    std::string name = std::string(phrase).substr(0, std::string(phrase).find(' '));
    std::string html = "<pre>1<" + std::string(phrase) + ">2\n3</" + name + ">4\n5</pre>";
    auto document = bt::build(html);
    ASSERT_TRUE(document) << phrase;
    std::string lines;
    for (const bh::CDocElement* e = document->first_element(); e; e = e->next) {
      // Lines are joined with '|' at each line break after the first piece of text, so 12|34|5
      // means both line feeds broke lines.
      if (e->line_break_before && !lines.empty()) lines += '|';
      lines += e->text;
      if (!e->text.empty()) {
        EXPECT_EQ(e->style ? e->style->name : "", "Preformatted") << phrase << " " << e->text;
      }
    }
    EXPECT_EQ(lines, "12|34|5") << phrase;
  }
}

TEST_F(HtmlBuilderTest, TheSpaceAfterEveryPhraseEndStays) {
  for (const char* phrase : {"cite", "code", "kbd", "samp", "strike", "tt"}) {
    // The line feed after "or" folds into a space, so the text reads as one sentence with every
    // space kept.
    std::string html = std::string("Use <") + phrase + ">ftp.acme.com</" + phrase + "> or\nthat";
    auto document = bt::build(html);
    ASSERT_TRUE(document) << phrase;
    std::string text;
    for (const bh::CDocElement* e = document->first_element(); e; e = e->next) text += e->text;
    EXPECT_EQ(text, "Use ftp.acme.com or that") << phrase;
  }
}

TEST_F(HtmlBuilderTest, FormElementsOutsideAFormAreIgnored) {
  // TEXTAREA and SELECT outside a form vanish with their content, and so does the INPUT. The stray
  // OPTION's text and the text after the INPUT stay.
  auto document = bt::build(
      "<textarea name=t>gone</textarea><select name=s><option>a<option selected>b</select>"
      "<option value=v>c d<input name=i>e");
  ASSERT_TRUE(document);
  EXPECT_TRUE(document->forms().empty());
  EXPECT_EQ(bt::describe(*document), "\"c de\"\n");
  // Inside a form, an OPTION with no SELECT before it touches no other control.
  auto form_page = bt::build("<form><input name=q><option value=v>z</form>");
  ASSERT_TRUE(form_page);
  ASSERT_EQ(form_page->forms().size(), 1u);
  const bh::ControlRecord& input = *form_page->forms()[0]->controls.at(0);
  EXPECT_TRUE(input.option_labels.empty());
  EXPECT_TRUE(input.option_values.empty());
}

TEST_F(HtmlBuilderTest, PendingTextHoldsAnyLength) {
  std::string big(1 << 20, 'x');
  // A line feed every thousand bytes from byte 100 exercises each control's line-feed handling
  // over about a megabyte.
  for (std::size_t i = 100; i < big.size(); i += 1000) big[i] = '\n';
  auto document = bt::build("<form><textarea>" + big + "</textarea><select><option>" + big +
                            "</select></form><title>" + big + "</title>");
  ASSERT_TRUE(document);
  const auto& controls = document->forms().at(0)->controls;
  ASSERT_EQ(controls.size(), 2u);
  std::size_t line_feeds = static_cast<std::size_t>(std::count(big.begin(), big.end(), '\n'));
  // The option label and the title drop line feeds outright, so their sizes shrink by the same
  // count.
  EXPECT_EQ(controls[0]->value.size(), big.size() + line_feeds);  // each LF became CR LF
  EXPECT_EQ(controls[1]->option_labels.at(1).text.size(), big.size() - line_feeds);
  EXPECT_EQ(document->title().size(), big.size() - line_feeds);
}

TEST_F(HtmlBuilderTest, PlainTextPresenterMakesAnExampleDocument) {
  // Clears kept documents so take_last_document can only return the one this presenter makes.
  bh::clear_kept_documents();
  {
    auto presenter = bh::plain_present_converter({}, nullptr, nullptr);
    EXPECT_EQ(presenter->put_string("<b>a</b>  &amp;\n\nb\tc\n"), brivna::retrieval::LoadStatus::ok);
    // The inner scope destroys the presenter after abort; the document it built is still kept.
    presenter->abort();
  }
  auto document = bh::take_last_document();
  ASSERT_TRUE(document);
  // Markup and entities are shown literally in the Example style. A blank line makes an empty L
  // element, and the tab is kept.
  EXPECT_EQ(bt::describe(*document),
            "P Example \"<b>a</b>  &amp;\"\nL Example\nL Example \"b\tc\"\n");
}

}  // namespace
