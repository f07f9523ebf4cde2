// Plain text wrapped as preformatted HTML.
#include "retrieval/streams/text_streams.h"

#include "retrieval_fixture.h"

namespace br = brivna::retrieval;
using brivna::test::RecordingStream;

namespace {

// The stream sends the opening tags to the sink when it is made, passes text through unescaped,
// closes the tags on abort and returns the sink's status. 50 counts the expected bytes: 13 for the
// opening, 20, 1 and 2 for the writes (including the NUL), and 14 for the close.
TEST(PlainTextToHtml, WrapsTheTextInPreWithoutEscaping) {
  std::string out, log;
  br::Conversion row;
  br::StreamPtr stream =
      br::plaintext_to_html(row, nullptr, std::make_unique<RecordingStream>(&out, br::status_from(1234), &log, "sink"));
  ASSERT_TRUE(stream);
  EXPECT_STREQ(stream->class_name(), "plaintexttoHTML");
  EXPECT_EQ(out, "<BODY>\n<PRE>\n");  // written at creation
  EXPECT_EQ(stream->put_string("if (a < b && c > d)\n"), br::LoadStatus::ok);
  EXPECT_EQ(stream->put_character('x'), br::LoadStatus::ok);
  EXPECT_EQ(stream->write("\0y", 2), br::LoadStatus::ok);
  EXPECT_EQ(stream->abort(), br::status_from(1234));  // the sink's status
  EXPECT_EQ(out, std::string("<BODY>\n<PRE>\nif (a < b && c > d)\nx\0y</PRE></BODY>\n", 50));
  stream.reset();
  EXPECT_EQ(log, "abort sink;free sink;");
}

// With no sink to write into, the converter gives no stream.
TEST(PlainTextToHtml, NothingToWriteIntoGivesNoStream) {
  br::Conversion row;
  EXPECT_EQ(br::plaintext_to_html(row, nullptr, nullptr), nullptr);
}

}  // namespace
