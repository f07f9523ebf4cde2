// A stream that fails in the middle of a load's chain (a file on a full
// disk, a sink that stops taking data, a document over its size limit): the
// load ends with the failure's status and its one message, and the chain
// feeds the stream that failed nothing more.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "html/builder/html_builder.h"
#include "html/encoding/decoding_stream.h"
#include "html/html_converters.h"
#include "html/lexer/sgml_lexer.h"
#include "html/model/document_list.h"
#include "html/text/html_writer.h"
#include "platform/messages.h"
#include "protocols/file/file_module.h"
#include "retrieval/access_manager.h"
#include "retrieval/hooks.h"
#include "retrieval/local/file_sinks.h"
#include "retrieval/local/file_types.h"
#include "retrieval/local/local_names.h"
#include "retrieval/mime/mime_parser.h"
#include "retrieval/names/anchor.h"
#include "retrieval/network/copy_loop.h"
#include "retrieval/protocol.h"
#include "retrieval/retrieval_fixture.h"

namespace bh = brivna::html;
namespace bp = brivna::platform;
namespace br = brivna::retrieval;
namespace bt = brivna::test;

namespace {

// What the stream at the end of a chain was given.
struct Deliveries {
  std::string kept;
  int writes = 0;
  // Writes that came after one had failed.
  int after_failure = 0;
  bool ended = false;
};

// The end of a chain that takes `room` bytes and fails every write after
// that, as a file sink does once its disk is full.
class FillingSink : public br::Stream {
 public:
  FillingSink(Deliveries& got, std::size_t room) : got_(got), room_(room) {}
  br::LoadStatus abort() override {
    got_.ended = true;
    return failed_ ? br::LoadStatus::write_failed : br::LoadStatus::ok;
  }
  br::LoadStatus write(const char* data, std::size_t length) override {
    ++got_.writes;
    if (failed_) {
      ++got_.after_failure;
      return br::LoadStatus::write_failed;
    }
    if (got_.kept.size() + length > room_) {
      failed_ = true;
      return br::LoadStatus::write_failed;
    }
    got_.kept.append(data, length);
    return br::LoadStatus::ok;
  }
  const char* class_name() const override { return "FillingSink"; }

 private:
  Deliveries& got_;
  std::size_t room_;
  bool failed_ = false;
};

// A file writer on /dev/full, which fails its first write; it counts the
// writes it is given.
class FullDisk : public br::FileWriter {
 public:
  explicit FullDisk(Deliveries& got)
      : br::FileWriter(::open("/dev/full", O_WRONLY | O_CLOEXEC), "/dev/full"), got_(got) {}
  br::LoadStatus abort() override {
    got_.ended = true;
    return br::FileWriter::abort();
  }
  br::LoadStatus write(const char* data, std::size_t length) override {
    ++got_.writes;
    if (failed()) ++got_.after_failure;
    return br::FileWriter::write(data, length);
  }

 private:
  Deliveries& got_;
};

// A page of numbered paragraphs, `count` of them, each LINE_BYTES long.
constexpr int LINE_BYTES = 19;
std::string numbered_page(int count) {
  std::string page;
  for (int i = 0; i < count; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "<p>line %06d</p>\n", i);
    page += line;
  }
  return page;
}

// The number of the last paragraph of a numbered page that text holds
// whole; -1 for none.
int last_whole_line(const std::string& text) {
  int last = -1;
  for (std::size_t at = text.find("line "); at != std::string::npos;
       at = text.find("line ", at + 1)) {
    const std::string digits = text.substr(at + 5, 6);
    if (digits.size() == 6 && digits.find_first_not_of("0123456789") == std::string::npos)
      last = std::stoi(digits);
  }
  return last;
}

class ChainFailure : public bt::RetrievalTest {
 protected:
  void SetUp() override {
    bt::RetrievalTest::SetUp();
    bp::app().resources.load(std::string(BRIVNA_ENGLISH_DIR) + "/brivnaRE.NLS");
    bh::clear_kept_documents();
    brivna::protocols::install_file_module();
    br::install_mime_streams();
    bh::install_html_converters();
    // HTML into a sink that wants text becomes the document's text, as in
    // a dump.
    br::conversion_table();
    br::register_conversion("text/html", "*", bh::text_into_sink_converter(bh::TextOptions{}),
                            1.0, 0.0, 0.0);
  }
  void TearDown() override {
    bh::clear_kept_documents();
    br::retrieval_hooks().listing_builder = nullptr;
    br::provide_converter(br::BuiltinRow::MimeParser, nullptr);
    br::provide_converter(br::BuiltinRow::PlainToHtml, nullptr);
    br::free_conversion_table();
    br::free_suffix_table();
    br::free_protocol_list();
    br::free_anchor_table();
    br::reset_load_context();
    bt::RetrievalTest::TearDown();
  }
  std::string text(int string) {
    return bp::split_caption(*bp::app().resources.string(string), "").text;
  }
  bt::TempDir dir;
};

TEST_F(ChainFailure, EndsTheLoadWithTheFailureAndFeedsTheFailedStreamNoMore) {
  enum class End { FullDisk, Filling, None };
  struct Case {
    const char* name;
    const char* file;  // "" for the directory itself
    std::string content;
    const char* wanted;  // "" to save the document as it is
    End end;
    std::size_t room;        // for a filling sink
    long long limit;         // the document size limit, -1 for none
    br::LoadStatus status;   // what the file module returns
    int message;             // the string of the one message shown
  } cases[] = {
      {"a page saved into a full disk", "page.html", numbered_page(5000), "", End::FullDisk,
       0, -1, br::LoadStatus::write_failed, 61402},
      {"a page saved into a sink that fills up", "page.html", numbered_page(5000), "",
       End::Filling, 10000, -1, br::LoadStatus::write_failed, 61402},
      {"a page written as text into a full disk", "page.html", numbered_page(5000),
       "text/plain", End::FullDisk, 0, -1, br::LoadStatus::write_failed, 61402},
      {"a page written as text into a sink that fills up", "page.html", numbered_page(5000),
       "text/plain", End::Filling, 20000, -1, br::LoadStatus::write_failed, 61402},
      {"a directory listed as text into a full disk", "", "", "text/plain", End::FullDisk, 0, -1,
       br::LoadStatus::write_failed, 61402},
      {"a directory listed as HTML into a full disk", "", "", "text/html", End::FullDisk, 0, -1,
       br::LoadStatus::write_failed, 61402},
      {"a directory listed as HTML into a sink that fills up", "", "", "text/html",
       End::Filling, 200, -1, br::LoadStatus::write_failed, 61402},
      {"a wrapped page written as text into a full disk", "page.mime",
       "Content-Type: text/html\r\n\r\n" + numbered_page(3000), "text/plain", End::FullDisk, 0,
       -1, br::LoadStatus::write_failed, 61402},
      {"a wrapped document saved into a sink that fills up", "page.mime",
       "Content-Type: text/plain\r\n\r\n" + std::string(50000, 'x'), "", End::Filling, 6000, -1,
       br::LoadStatus::write_failed, 61402},
      {"a page over the size limit, shown", "page.html", numbered_page(5000), "www/present",
       End::None, 0, 8192, br::LoadStatus::too_large, 61401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = *c.file ? dir / c.file : dir / "listed";
    if (*c.file)
      bt::write_file(path, c.content);
    else
      bt::write_file(dir / "listed/one.html", "1");
    const std::string address = br::file_url_for_local_name(path);
    const br::Atom wanted = *c.wanted ? br::atom_for(c.wanted) : br::www_present();
    auto end = [&c](Deliveries& got) -> br::StreamPtr {
      switch (c.end) {
        case End::FullDisk: return std::make_unique<FullDisk>(got);
        case End::Filling: return std::make_unique<FillingSink>(got, c.room);
        case End::None: break;
      }
      return nullptr;
    };
    // The module's status: each load starts its own document count.
    Deliveries got;
    br::transfer_state().document_limit = c.limit;
    br::begin_document_count();
    bh::clear_kept_documents();
    EXPECT_EQ(brivna::protocols::file_load(address, br::find_document_anchor(address), wanted, end(got), 0, {}),
              c.status);
    EXPECT_EQ(got.after_failure, 0) << "writes after the failure";
    if (c.end == End::Filling) {
      EXPECT_LE(got.kept.size(), c.room);
      EXPECT_GT(got.kept.size(), 0u);
    }
    if (c.end == End::None) {
      // The part that arrived is shown: everything up to the limit, and
      // nothing read after the block that passed it.
      ASSERT_EQ(bh::kept_documents().size(), 1u);
      std::string shown;
      for (const bh::CDocElement* e = bh::kept_documents()[0]->first_element(); e; e = e->next)
        shown += e->text + "\n";
      const int read = last_whole_line(shown);
      EXPECT_GE(read, static_cast<int>(c.limit / LINE_BYTES) - 1) << shown;
      EXPECT_LT(read, static_cast<int>((c.limit + br::FILE_BLOCK_SIZE) / LINE_BYTES) + 1);
    }

    // Through the access manager: the same failure, told once.
    prompt.questions.clear();
    Deliveries again;
    br::transfer_state().document_limit = c.limit;
    bh::clear_kept_documents();
    EXPECT_FALSE(br::load_document(address, br::find_document_anchor(address), wanted,
                                   end(again), 0, {}));
    EXPECT_EQ(again.after_failure, 0) << "writes after the failure";
    ASSERT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(prompt.questions[0].text, address + ": " + text(c.message));
  }
}

// What one write into a chain returned.
br::LoadStatus feed(br::Stream& chain, std::string_view data) {
  return chain.write(data.data(), data.size());
}

// The streams of the html subsystem pass a failure back at once, and give
// the stream that failed nothing more, at the end either.
TEST_F(ChainFailure, HtmlStreamsReturnAtOnceAndPassNothingMore) {
  // Its text comes out in several pieces.
  std::string page;
  for (int i = 0; i < 2000; ++i) page += "<h1>Title " + std::to_string(i) + "</h1><p>Text &amp; more";
  // Windows-1252 text: the decoder writes its runs and its converted
  // characters one after the other.
  std::string latin;
  for (int i = 0; i < 50; ++i) latin += "caf\xE9 " + std::string(70, 'a') + " cr\xE8" "me ";
  auto writer = [](br::StreamPtr sink) -> br::StreamPtr {
    return bh::create_sgml_lexer(bh::create_html_writer(std::move(sink)));
  };
  auto decoded_writer = [](br::StreamPtr sink) -> br::StreamPtr {
    return std::make_unique<bh::DecodingStream>(
        bh::create_sgml_lexer(bh::create_html_writer(std::move(sink))), bh::DecodingOptions{});
  };
  auto decoder = [](br::StreamPtr sink) -> br::StreamPtr {
    bh::DecodingOptions options;
    options.header_label = "windows-1252";
    return std::make_unique<bh::DecodingStream>(std::move(sink), options);
  };
  auto text = [](br::StreamPtr sink) -> br::StreamPtr {
    return bh::create_sgml_lexer(
        std::make_unique<bh::HtmlBuilder>(nullptr, std::move(sink), bh::TextOptions{}));
  };
  constexpr br::LoadStatus OK = br::LoadStatus::ok, FAILED = br::LoadStatus::write_failed;
  struct Case {
    const char* name;
    std::function<br::StreamPtr(br::StreamPtr sink)> chain;
    const std::string* input;  // written twice
    std::size_t room;  // bytes the sink takes before it fails
    br::LoadStatus returned;  // by the writes
  } cases[] = {
      {"HTML written again as HTML", writer, &page, 100, FAILED},
      {"HTML decoded and written again as HTML", decoded_writer, &page, 100, FAILED},
      {"text decoded from windows-1252", decoder, &latin, 100, FAILED},
      // The text of a document is written when it ends.
      {"HTML written as text", text, &page, 20000, OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Deliveries got;
    br::StreamPtr chain = c.chain(std::make_unique<FillingSink>(got, c.room));
    ASSERT_TRUE(chain);
    EXPECT_EQ(feed(*chain, *c.input), c.returned);
    EXPECT_EQ(feed(*chain, *c.input), c.returned);
    EXPECT_EQ(got.after_failure, 0);
    EXPECT_EQ(chain->abort(), FAILED);
    EXPECT_EQ(got.after_failure, 0);
    EXPECT_LE(got.kept.size(), c.room);
    EXPECT_GT(got.kept.size(), 0u);
  }
}

}  // namespace
