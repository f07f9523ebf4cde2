// The HTML writer: elements back to HTML text, and a lexer in front of it
// writes a document that reads back as the same events.
#include "html/text/html_writer.h"

#include <gtest/gtest.h>

#include "html/lexer/sgml_lexer.h"
#include "html/model/document_source.h"
#include "html/sgml_events.h"
#include "retrieval/retrieval_fixture.h"

namespace bh = brivna::html;
namespace br = brivna::retrieval;
using brivna::test::RecordingStream;
using brivna::test::SgmlEvents;
using brivna::test::SgmlRecorder;

namespace {

TEST(HtmlWriter, WritesElementsWithTheirAttributesInTableOrder) {
  std::string out;
  auto writer = bh::create_html_writer(std::make_unique<RecordingStream>(&out));
  EXPECT_STREQ(writer->class_name(), "text/html");

  bool present[bh::MAX_ATTRIBUTES] = {};
  const char* values[bh::MAX_ATTRIBUTES] = {};
  present[bh::HTML_IMG_SRC] = true;
  values[bh::HTML_IMG_SRC] = "a.gif";
  present[bh::HTML_IMG_ISMAP] = true;  // given without a value
  values[bh::HTML_IMG_ALT] = "not given";  // no present flag: not written
  present[bh::HTML_IMG_WIDTH] = true;
  values[bh::HTML_IMG_WIDTH] = "";
  writer->start_element(bh::HTML_IMG, present, values);

  bool none[bh::MAX_ATTRIBUTES] = {};
  writer->start_element(bh::HTML_TITLE, none, values);
  writer->put_string("a <b>");
  writer->put_character('&');
  writer->write("c\0d", 3);
  writer->end_element(bh::HTML_TITLE);
  EXPECT_EQ(out, "<IMG ISMAP SRC=\"a.gif\" WIDTH=\"\"><TITLE>a <b>&c" + std::string(1, '\0') +
                     "d</TITLE>");
}

// A value holding a quote or angle brackets is written with references, so
// that it neither ends early nor ends the tag; references in it stay.
TEST(HtmlWriter, ValuesAreWrittenSoThatTheyReadBackTheSame) {
  std::string out;
  auto writer = bh::create_html_writer(std::make_unique<RecordingStream>(&out));
  bool present[bh::MAX_ATTRIBUTES] = {};
  const char* values[bh::MAX_ATTRIBUTES] = {};
  present[bh::HTML_A_HREF] = true;
  values[bh::HTML_A_HREF] = "x?a=1&amp;b=2&c";
  present[bh::HTML_A_TITLE] = true;
  values[bh::HTML_A_TITLE] = "say \"hi\" > <bye>";
  writer->start_element(bh::HTML_A, present, values);
  EXPECT_EQ(out, "<A HREF=\"x?a=1&amp;b=2&c\" TITLE=\"say &quot;hi&quot; &gt; &lt;bye&gt;\">");
}

TEST(HtmlWriter, EntityTextIsTheReference) {
  auto writer = bh::create_html_writer(std::make_unique<RecordingStream>());
  EXPECT_EQ(writer->entity_text(bh::find_entity("amp")), "&amp;");
  EXPECT_EQ(writer->entity_text(bh::find_entity("AElig")), "&AElig;");
}

TEST(HtmlWriter, AbortWritesANewlineAndReturnsTheTargetsStatusFreeFreesTheTarget) {
  std::string out, log;
  {
    auto writer = bh::create_html_writer(
        std::make_unique<RecordingStream>(&out, br::LoadStatus::no_stream, &log, "sink"));
    writer->put_string("x");
    EXPECT_EQ(writer->abort(), br::LoadStatus::no_stream);
    EXPECT_EQ(out, "x\n");
    EXPECT_EQ(log, "abort sink;");
  }
  EXPECT_EQ(log, "abort sink;free sink;");
}

std::string events_of(std::string_view html) {
  SgmlEvents events;
  {
    auto lexer = bh::create_sgml_lexer(std::make_unique<SgmlRecorder>(events));
    lexer->put_string(html);
    lexer->abort();
  }
  return events.render();
}

// The lexer in front of the writer: what the writer writes reads back as the
// same events as the original.
TEST(HtmlWriter, LexerThroughWriterReadsBackAsTheSameEvents) {
  const char* documents[] = {
      "<A HREF=\"a?x=1&amp;y=&quot;2&quot;\" name=n>AT&amp;T &lt;b&gt; &copy;</A>",
      "<img ismap src=x alt='a>b \"c\"'><br>",
      "<title>T &amp; U</title><xmp><b>&amp;</xmp><pre>&lt;x&gt;</pre>",
      "<ul><li>one<li>two</ul><!-- gone -->AT&T",
  };
  for (const char* document : documents) {
    std::string written;
    {
      auto lexer = bh::create_sgml_lexer(
          bh::create_html_writer(std::make_unique<RecordingStream>(&written)));
      lexer->put_string(document);
      lexer->abort();
    }
    // The writer ends the document with a newline.
    EXPECT_EQ(events_of(written), events_of(std::string(document) + "\n"))
        << document << " wrote " << written;
  }
  bh::reset_document_source();
}

}  // namespace
