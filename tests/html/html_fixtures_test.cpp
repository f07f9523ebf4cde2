// The element chains of the fixture pages in data/, built through the lexer
// as a file load would build them.
#include <gtest/gtest.h>

#include <string>

#include "doc_chain.h"
#include "retrieval/retrieval_fixture.h"
#include "test_support.h"

namespace bt = brivna::test;

namespace {

class HtmlFixtures : public bt::RetrievalTest {
 protected:
  std::string chain(const std::string& name, std::string* title = nullptr) {
    std::string path = std::string(BRIVNA_TEST_DATA) + "/" + name;
    bt::TestAnchor anchor("file://" + path);
    auto document = bt::build(bt::read_file(path), &anchor);
    if (!document) return "(no document)";
    if (title) *title = document->title();
    return bt::describe(*document);
  }
};

TEST_F(HtmlFixtures, NestedListsWithTheirKinds) {
  // The tag table gives OL no START attribute: the lexer drops it and the
  // second list counts from 1.
  std::string title;
  // The nested bullet list is level 2, and the outer roman list goes on at #3 after it. The
  // definition term carries dt and its definition does not.
  EXPECT_EQ(chain("lists.html", &title),
            "P L a=left list=upper-roman/1 #1 \"First \"\n"
            "L a=left list=upper-roman/1 #2 \"Second \"\n"
            "L a=left list=bullet/2 #1 \"Bullet \"\n"
            "L a=left list=bullet/2 #2 \"Another \"\n"
            "L a=left list=upper-roman/1 #3 \"Third \"\n"
            "P L a=left list=upper-alpha/1 #1 \"Letter \"\n"
            "L a=left list=upper-alpha/1 #2 \"Next \"\n"
            "P L a=left list=definition/1 #1 dt \"Term \"\n"
            "L a=left list=definition/1 #2 \"Definition \"\n");
  EXPECT_EQ(title, "Lists");
}

TEST_F(HtmlFixtures, HeadingsParagraphsQuotesAndPreformattedText) {
  std::string title;
  // Each preformatted line is its own L element: leading spaces are kept, and a blank line gives
  // an element with no text.
  EXPECT_EQ(chain("headings.html", &title),
            "P Heading1 \"Main heading\"\n"
            "P \"A paragraph with \"\n"
            "b \"bold\"\n"
            "\" and \"\n"
            "i \"italic\"\n"
            "\" words, spread over two lines. \"\n"
            "P Heading2 a=center \"Centred\"\n"
            "P BlockQuote \"Quoted text.\"\n"
            "P L Preformatted \"line one\"\n"
            "L Preformatted \"    indented code\"\n"
            "L Preformatted\n"
            "L Preformatted \"after a blank line\"\n"
            "P L \"End. \"\n");
  EXPECT_EQ(title, "Headings & text");
}

TEST_F(HtmlFixtures, AFlattenedTable) {
  // A flattened table: each row opens a paragraph (P) and each later cell in it starts with C;
  // header cells carry bold.
  EXPECT_EQ(chain("table.html"),
            "P a=center \"Prices\"\n"
            "P b \"Item\"\n"
            "C b \"Cost\"\n"
            "P \"Tea\"\n"
            "C \"2 \"\n"
            "P \"Cake\"\n"
            "C \"3 \"\n"
            "P \"After the table. \"\n");
}

TEST_F(HtmlFixtures, AnchorsWithNamesAndLinksAgainstTheBase) {
  std::string title;
  // Relative links come out absolute against the page's base, while a fragment-only link such as
  // #top stays as written; an anchor can carry both a link and a name.
  EXPECT_EQ(chain("links.html", &title),
            "name=top \"Top\"\n"
            "\" of the page. \"\n"
            "->http://example.org/docs/intro.html \"Introduction\"\n"
            "\", \"\n"
            "->#top \"back to the top\"\n"
            "\", \"\n"
            "->http://example.org/abs/page.html name=abs \"absolute path\"\n"
            "\" and \"\n"
            "->http://other.example/ \"another site\"\n"
            "\". \"\n");
  EXPECT_EQ(title, "Links and anchors");
}

}  // namespace
