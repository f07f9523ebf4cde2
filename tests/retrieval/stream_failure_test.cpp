// A failure of the stream at the end of a chain travels back through every
// stream in front of it: the write that met it returns it at once, nothing
// more reaches the stream that failed, and later writes fail the same way.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "compression.h"
#include "retrieval/mime/content_coding.h"
#include "retrieval/mime/mime_parser.h"
#include "retrieval/streams/conversion.h"
#include "retrieval/streams/fork_stream.h"
#include "retrieval/streams/text_streams.h"
#include "retrieval_fixture.h"

namespace br = brivna::retrieval;
using brivna::test::RecordingStream;

namespace {

// What the stream at the end of the chain was given.
struct Deliveries {
  std::string kept;
  int writes = 0;
  // Writes that came after one had failed.
  int after_failure = 0;
};

// Takes its first `good_writes` writes and fails every one after them with
// write_failed, as a file sink on a disk that fills up does.
class FailingSink : public br::Stream {
 public:
  FailingSink(Deliveries& got, int good_writes) : got_(got), good_writes_(good_writes) {}
  br::LoadStatus abort() override {
    return failed_ ? br::LoadStatus::write_failed : br::LoadStatus::done;
  }
  br::LoadStatus write(const char* data, std::size_t length) override {
    ++got_.writes;
    if (failed_) ++got_.after_failure;
    if (failed_ || got_.writes > good_writes_) {
      failed_ = true;
      return br::LoadStatus::write_failed;
    }
    got_.kept.append(data, length);
    return br::LoadStatus::ok;
  }
  const char* class_name() const override { return "FailingSink"; }

 private:
  Deliveries& got_;
  int good_writes_;
  bool failed_ = false;
};

// What one write into the chain returned.
br::LoadStatus feed(br::Stream& chain, std::string_view data) {
  return chain.write(data.data(), data.size());
}

class StreamFailure : public brivna::test::RetrievalTest {
 protected:
  void TearDown() override {
    br::provide_converter(br::BuiltinRow::MimeParser, nullptr);
    br::provide_converter(br::BuiltinRow::PlainToHtml, nullptr);
    br::free_conversion_table();
    RetrievalTest::TearDown();
  }
};

TEST_F(StreamFailure, ReturnsAtOnceAndPassesNothingMore) {
  br::install_mime_streams();
  std::string chunks;
  for (int i = 0; i < 20; ++i) chunks += "5\r\nchunk\r\n";
  chunks += "0\r\n\r\n";
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) text += "line " + std::to_string(i) + "\n";
  const std::string compressed = brivna::test::compressed(text);
  const std::string mime = "Content-Type: text/plain\r\n\r\nbody";
  std::string other;  // what a fork's other chain got
  auto mime_parser = [](br::StreamPtr sink) -> br::StreamPtr {
    return std::make_unique<br::MimeParser>(nullptr, std::move(sink), br::www_present());
  };
  auto wrapped = [](br::StreamPtr sink) { return br::plaintext_to_html({}, nullptr, std::move(sink)); };
  constexpr br::LoadStatus OK = br::LoadStatus::ok, FAILED = br::LoadStatus::write_failed;
  struct Case {
    const char* name;
    std::function<br::StreamPtr(br::StreamPtr sink)> chain;
    int good_writes;  // what the sink takes before it fails
    std::vector<std::string> writes;  // into the chain, one after the other
    std::vector<br::LoadStatus> returned;
    std::string kept;  // what the sink holds in the end
    const char* other;  // what the other chain of a fork holds
  } cases[] = {
      {"a fork whose first chain fails",
       [&](br::StreamPtr sink) {
         return br::fork_stream(std::move(sink), std::make_unique<RecordingStream>(&other));
       },
       1, {"abc", "def", "ghi"}, {OK, FAILED, FAILED}, "abc", "abc"},
      {"a fork whose second chain fails",
       [&](br::StreamPtr sink) {
         return br::fork_stream(std::make_unique<RecordingStream>(&other), std::move(sink));
       },
       1, {"abc", "def", "ghi"}, {OK, FAILED, FAILED}, "abc", "abcdef"},
      {"a MIME body", mime_parser, 0, {mime, "more"}, {FAILED, FAILED}, "", ""},
      {"a MIME body after its first part", mime_parser, 1, {mime, "more", "again"},
       {OK, FAILED, FAILED}, "body", ""},
      {"a body in chunks",
       [](br::StreamPtr sink) { return br::decoding_chain({br::Coding::chunked}, std::move(sink)); },
       3, {chunks, "5\r\nlater\r\n"}, {FAILED, FAILED}, "chunkchunkchunk", ""},
      {"a compressed body",
       [](br::StreamPtr sink) { return br::decoding_chain({br::Coding::gzip}, std::move(sink)); },
       2, {compressed, compressed}, {FAILED, FAILED}, text.substr(0, 2 * 64 * 1024), ""},
      {"plain text wrapped as HTML", wrapped, 0, {"text", "more"}, {FAILED, FAILED}, "", ""},
      {"plain text wrapped as HTML, after its opening", wrapped, 1, {"text", "more"},
       {FAILED, FAILED}, "<BODY>\n<PRE>\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    other.clear();
    Deliveries got;
    br::StreamPtr chain = c.chain(std::make_unique<FailingSink>(got, c.good_writes));
    ASSERT_TRUE(chain);
    ASSERT_EQ(c.writes.size(), c.returned.size());
    for (std::size_t i = 0; i < c.writes.size(); ++i)
      EXPECT_EQ(feed(*chain, c.writes[i]), c.returned[i]) << "write " << i;
    EXPECT_EQ(got.after_failure, 0);
    EXPECT_TRUE(got.kept == c.kept) << got.kept.size() << " bytes kept";
    EXPECT_EQ(other, c.other);
    // The end reports the failure too, and gives the sink nothing more.
    EXPECT_EQ(chain->abort(), FAILED);
    EXPECT_EQ(got.after_failure, 0);
  }
}

}  // namespace
