// The conversion rows of the html subsystem, the listing builder, and where
// finished documents go.
#include "html/html_converters.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "doc_chain.h"
#include "html/builder/listing_builder.h"
#include "html/model/document_list.h"
#include "protocols/file/file_module.h"
#include "retrieval/access_manager.h"
#include "retrieval/hooks.h"
#include "retrieval/local/local_names.h"
#include "retrieval/protocol.h"
#include "retrieval/retrieval_fixture.h"
#include "retrieval/transfer_state.h"

namespace bh = brivna::html;
namespace br = brivna::retrieval;
namespace bt = brivna::test;

namespace {

// Builds a page for display, leaving the document wherever it goes.
void display(const std::string& page) {
  // Once abort returns, the built document has already been handed on: the test below checks the
  // sink and the kept list right after each display call.
  auto lexer = bh::create_sgml_lexer(std::make_unique<bh::HtmlBuilder>(nullptr));
  lexer->put_string(page);
  lexer->abort();
}

// Installs and frees global state, so each test starts from an empty kept list and freshly
// installed converters. SetUp installs the file module before the html converters and runs the
// base SetUp first; TearDown runs the base TearDown last.
class HtmlConverters : public bt::RetrievalTest {
 protected:
  void SetUp() override {
    bt::RetrievalTest::SetUp();
    // Tests compare kept-document counts against exact numbers, so the list must start empty in
    // each test.
    bh::clear_kept_documents();
    brivna::protocols::install_file_module();
    bh::install_html_converters();
  }
  void TearDown() override {
    // The sink lambda captures a test's local vector by reference, so it must not stay installed
    // past that test.
    bh::set_document_sink(nullptr);
    bh::clear_kept_documents();
    // Drops the listing builder hook along with the tables freed below, so a later test does not
    // reach this subsystem's builder.
    br::retrieval_hooks().listing_builder = nullptr;
    br::free_conversion_table();
    br::free_protocol_list();
    br::free_anchor_table();
    bt::RetrievalTest::TearDown();
  }
};

// Every row that reads a document's bytes starts with the decoder.
TEST_F(HtmlConverters, RowsChooseTheirStreams) {
  // One row per conversion: the source and target types, and the class name expected of the stream
  // at the head of the built stack.
  struct Case {
    const char* from;
    const char* to;
    const char* head;
  } cases[] = {{"text/html", "www/present", "DecodingStream"},
               {"text/html", "text/plain", "DecodingStream"},
               {"text/html", "text/x-c", "DecodingStream"},
               {"text/plain", "www/present", "DecodingStream"}};
  bt::TestAnchor anchor("file:///x");
  for (const auto& c : cases) {
    // ASSERT_TRUE stops at the first pair that yields no stack and names that pair; only the
    // head's class is checked, not the streams behind it.
    br::StreamPtr head = br::build_stream_stack(br::atom_for(c.from), br::atom_for(c.to), nullptr,
                                                &anchor, false);
    ASSERT_TRUE(head) << c.from << " -> " << c.to;
    EXPECT_STREQ(head->class_name(), c.head) << c.from << " -> " << c.to;
  }
}

TEST_F(HtmlConverters, TheDisplayedDocumentReachesTheDocumentList) {
  bt::TestAnchor anchor("file:///page.html");
  {
    br::StreamPtr head = br::build_stream_stack(br::atom_for("text/html"), br::www_present(),
                                                nullptr, &anchor, false);
    EXPECT_EQ(head->put_string("<title>T</title><p>Hello"), br::LoadStatus::ok);
    // Ending the document with abort puts it in the kept list, with the title from the markup and
    // the address from the anchor.
    head->abort();
  }
  ASSERT_EQ(bh::kept_documents().size(), 1u);
  EXPECT_EQ(bh::kept_documents()[0]->title(), "T");
  EXPECT_EQ(bh::kept_documents()[0]->address(), "file:///page.html");

  // With a sink installed (the shell's document list), the sink receives it.
  std::vector<std::string> received;
  // The sink takes ownership of each document; this one keeps only the title and lets the document
  // go.
  bh::set_document_sink([&](std::unique_ptr<bh::CWinbrivnaDoc> document) {
    received.push_back(document->title());
  });
  display("<title>U</title>x");
  EXPECT_EQ(received, (std::vector<std::string>{"U"}));
  // With a sink installed, the document goes to the sink instead of the kept list, which still
  // holds only the first page.
  EXPECT_EQ(bh::kept_documents().size(), 1u);
  bh::set_document_sink(nullptr);

  // Without one, only the newest few are kept.
  for (int i = 0; i < 20; ++i) display("<title>" + std::to_string(i) + "</title>x");
  // Twenty documents arrive but only KEPT_DOCUMENTS stay, the oldest dropped, so the back is
  // always the newest, "19".
  ASSERT_EQ(bh::kept_documents().size(), bh::KEPT_DOCUMENTS);
  EXPECT_EQ(bh::kept_documents().back()->title(), "19");
  // take_last_document removes the newest entry, so the back becomes "18".
  EXPECT_EQ(bh::take_last_document()->title(), "19");
  EXPECT_EQ(bh::kept_documents().back()->title(), "18");
}

// Every document is decoded in front of its reader; the character set the
// server names wins over the page's own guess, and the document records it.
TEST_F(HtmlConverters, DocumentsAreDecodedInTheirCharacterSet) {
  // In each row, header_charset plays the server's charset and text is the expected UTF-8 text. In
  // row one, ISO-8859-15 overrides the meta tag and byte A4 becomes the euro sign, E2 82 AC. In
  // row three, an unknown name falls back to windows-1252, where E9 becomes C3 A9. In row four,
  // text/plain keeps the meta tag as plain text.
  struct Case {
    const char* type;
    const char* header_charset;
    std::string bytes;
    const char* text;
    const char* charset;
  } cases[] = {
      {"text/html", "ISO-8859-15", "<meta charset=utf-8>\xA4", "\xE2\x82\xAC", "iso-8859-15"},
      {"text/html", "", "<meta charset=utf-8>\xE2\x82\xAC", "\xE2\x82\xAC", "utf-8"},
      {"text/html", "no-such-set", "caf\xE9", "caf\xC3\xA9", "windows-1252"},
      {"text/plain", "", "caf\xE9 <meta charset=utf-8>", "caf\xC3\xA9 <meta charset=utf-8>",
       "windows-1252"},
      {"text/plain", "utf-8", "caf\xC3\xA9", "caf\xC3\xA9", "utf-8"},
  };
  bt::TestAnchor anchor("file:///page");
  for (const auto& c : cases) {
    bh::clear_kept_documents();
    // The charset is global transfer state, so it is set for each case and cleared after the loop
    // for later tests.
    br::transfer_state().content_charset = c.header_charset;
    {
      br::StreamPtr head = br::build_stream_stack(br::atom_for(c.type), br::www_present(), nullptr,
                                                  &anchor, false);
      ASSERT_TRUE(head) << c.bytes;
      EXPECT_EQ(head->put_string(c.bytes), br::LoadStatus::ok);
      head->abort();
    }
    ASSERT_EQ(bh::kept_documents().size(), 1u) << c.bytes;
    const bh::CWinbrivnaDoc& document = *bh::kept_documents()[0];
    std::string text;
    // Joins every element's text in chain order; the title does not appear in it.
    for (const bh::CDocElement* e = document.first_element(); e; e = e->next) text += e->text;
    EXPECT_EQ(text, c.text) << c.bytes;
    EXPECT_EQ(document.charset(), c.charset) << c.bytes;
  }
  br::transfer_state().content_charset.clear();
}

TEST_F(HtmlConverters, DirectoryListingsAreBuiltAsDocuments) {
  bt::TempDir dir;
  bt::write_file(dir / "one.html", "1");
  bt::write_file(dir / "two words.txt", "2");
  std::string address = br::file_url_for_local_name(dir.path());
  // load_absolute returns 1 when the directory load succeeds; the listing is then the newest kept
  // document.
  ASSERT_EQ(br::load_absolute(address), 1);
  auto document = bh::take_last_document();
  ASSERT_TRUE(document);
  std::string heading = "Local Directory " + dir.path();
  EXPECT_EQ(document->title(), heading);
  // The first entry links to the parent directory's file URL, built the same way as the
  // directory's own address.
  std::string parent = br::file_url_for_local_name(std::filesystem::path(dir.path()).parent_path().string());
  // Entries come out as bullet items numbered from 1 after the heading. The space in "two
  // words.txt" is escaped as %20 in the link but kept in the shown text.
  EXPECT_EQ(bt::describe(*document),
            "P Heading1 \"" + heading + "\"\n"
            "P L a=left list=bullet/1 #1 ->" + parent + " \"Up to Parent Directory\"\n"
            "L a=left list=bullet/1 #2 ->" + address + "/one.html \"one.html\"\n"
            "L a=left list=bullet/1 #3 ->" + address + "/two%20words.txt \"two words.txt\"\n");
}

// For a target that is not presentation, the listing is written as HTML text into the downstream
// stream.
TEST_F(HtmlConverters, OtherOutputsGetHtmlText) {
  bt::TestAnchor anchor("file:///dir");
  std::string html;
  auto listing = bh::make_listing(anchor, br::atom_for("text/x-other"),
                                  std::make_unique<bt::RecordingStream>(&html));
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->start_element(br::ListingElement::A, "file:///a%20b"), br::LoadStatus::ok);
  EXPECT_EQ(listing->text("a <b>"), br::LoadStatus::ok);
  EXPECT_EQ(listing->end_element(br::ListingElement::A), br::LoadStatus::ok);
  // Only finish reports done; each event before it reports ok.
  EXPECT_EQ(listing->finish(), br::LoadStatus::done);
  // Listing text is escaped, so "a <b>" appears as "a &lt;b&gt;".
  EXPECT_NE(html.find("a &lt;b&gt;"), std::string::npos) << html;

  std::string written;
  // For the same kind of target, create_html_stream gives a stream that writes HTML, not the SGML
  // parser.
  auto writer = bh::create_html_stream(&anchor, br::atom_for("text/x-other"),
                                       std::make_unique<bt::RecordingStream>(&written));
  ASSERT_TRUE(writer);
  EXPECT_STRNE(writer->class_name(), "SGMLParser");
  // Arrays with no attribute present, so H1 is written bare.
  std::array<bool, bh::MAX_ATTRIBUTES> present{};
  std::array<const char*, bh::MAX_ATTRIBUTES> values{};
  EXPECT_EQ(writer->start_element(bh::HTML_H1, present.data(), values.data()), br::LoadStatus::ok);
  EXPECT_EQ(writer->put_string("x"), br::LoadStatus::ok);
  EXPECT_EQ(writer->end_element(bh::HTML_H1), br::LoadStatus::ok);
  // abort ends the writer, after which the written text holds both the tag name and the content.
  writer->abort();
  EXPECT_NE(written.find('x'), std::string::npos);
  EXPECT_NE(written.find("H1"), std::string::npos) << written;
}

}  // namespace
