// The decoders of body codings: chunked bodies read whole and in every
// split, malformed ones refused, compressed ones inflated (gzip, zlib, raw
// deflate, several gzip members), damaged or cut ones reported, and a
// compressed body that would grow past what the chain takes stops growing.
#include <zlib.h>

#include <string>
#include <vector>

#include "compression.h"
#include "retrieval/mime/content_coding.h"
#include "retrieval/mime/mime_parser.h"
#include "retrieval_fixture.h"

namespace br = brivna::retrieval;
using brivna::test::RecordingStream;
using brivna::test::RetrievalTest;
using br::Coding;
using br::LoadStatus;

namespace {

using brivna::test::compressed;

struct Decoded {
  std::string text;
  LoadStatus status;
  // The failure a write returned (the copy loop ends the transfer with it),
  // ok when none did.
  LoadStatus transfer_failure;
};

class Decoding : public RetrievalTest {
 protected:
  // Feeds input to the decoders for `applied` in blocks of `block` bytes (0:
  // all at once) and ends them.
  Decoded decode(const std::vector<Coding>& applied, const std::string& input,
                 std::size_t block = 0) {
    Decoded out;
    out.transfer_failure = LoadStatus::ok;
    br::StreamPtr chain =
        br::decoding_chain(applied, std::make_unique<RecordingStream>(&out.text));
    if (block == 0) block = input.size() ? input.size() : 1;
    // As the copy loop does: a failed write ends the feeding.
    for (std::size_t at = 0; at < input.size() && out.transfer_failure == LoadStatus::ok;
         at += block) {
      LoadStatus written = chain->write(input.data() + at, std::min(block, input.size() - at));
      EXPECT_TRUE(written == LoadStatus::ok || br::is_failure(written)) << written;
      out.transfer_failure = written;
    }
    out.status = chain->abort();
    return out;
  }
};

TEST(CodingNames, ListsInTheOrderApplied) {
  EXPECT_EQ(br::codings_in("gzip"), std::vector<Coding>{Coding::gzip});
  EXPECT_EQ(br::codings_in(" X-GZip , chunked"), (std::vector<Coding>{Coding::gzip, Coding::chunked}));
  EXPECT_EQ(br::codings_in("identity, deflate"), std::vector<Coding>{Coding::deflate});
  EXPECT_EQ(br::codings_in("br"), std::vector<Coding>{Coding::unknown});
  EXPECT_EQ(br::codings_in(""), std::vector<Coding>{});
  EXPECT_FALSE(br::can_decode({Coding::gzip, Coding::unknown}));
  EXPECT_TRUE(br::can_decode({Coding::deflate, Coding::chunked}));
}

TEST_F(Decoding, ChunkedBodiesInEverySplit) {
  struct Case {
    const char* what;
    std::string wire, text;
  } cases[] = {
      {"two chunks", "5\r\nhello\r\n7\r\n, world\r\n0\r\n\r\n", "hello, world"},
      {"hex sizes in either case, extensions",
       "a;name=value\r\n0123456789\r\nA ; x=\"y\"\r\nabcdefghij\r\n0\r\n\r\n",
       "0123456789abcdefghij"},
      {"bare line ends", "3\nabc\n0\n\n", "abc"},
      {"a trailer after the last chunk", "2\r\nok\r\n0\r\nExpires: never\r\nX: y\r\n\r\n", "ok"},
      {"leading zeros", "0003\r\nabc\r\n000\r\n\r\n", "abc"},
      {"bytes after the end are dropped", "1\r\nx\r\n0\r\n\r\nHTTP/1.1 200 OK\r\n", "x"},
      {"a close right after the last chunk's size line", "1\r\nx\r\n0\r\n", "x"},
  };
  for (const Case& c : cases) {
    for (std::size_t block : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
      Decoded got = decode({Coding::chunked}, c.wire, block);
      EXPECT_EQ(got.text, c.text) << c.what << ", blocks of " << block;
      EXPECT_EQ(got.status, LoadStatus::done) << c.what << ", blocks of " << block;
      EXPECT_EQ(got.transfer_failure, LoadStatus::ok) << c.what;
    }
  }
}

TEST_F(Decoding, ChunkedBodiesCutShortOrMalformed) {
  struct Case {
    const char* what;
    std::string wire, text;
    LoadStatus status;
  } cases[] = {
      // What arrived is passed on; the load says it is incomplete.
      {"cut inside a chunk", "a\r\n01234", "01234", LoadStatus::incomplete},
      {"cut before the last chunk", "2\r\nab\r\n", "ab", LoadStatus::incomplete},
      {"cut inside a trailer", "1\r\na\r\n0\r\nX: partial", "a", LoadStatus::incomplete},
      {"nothing at all", "", "", LoadStatus::incomplete},
      {"no size", "\r\nabc", "", LoadStatus::bad_chunking},
      {"not hex", "zz\r\nabc\r\n0\r\n\r\n", "", LoadStatus::bad_chunking},
      {"data longer than its size", "2\r\nabc\r\n0\r\n\r\n", "ab", LoadStatus::bad_chunking},
      {"a size too large for any body", "1000000000000000\r\nx", "", LoadStatus::bad_chunking},
      {"a size line that never ends", "1;" + std::string(br::MAX_CHUNK_LINE, 'e'), "",
       LoadStatus::bad_chunking},
      {"a blank inside the size", "1 2\r\nab\r\n", "", LoadStatus::bad_chunking},
  };
  for (const Case& c : cases) {
    for (std::size_t block : {std::size_t{0}, std::size_t{1}}) {
      Decoded got = decode({Coding::chunked}, c.wire, block);
      EXPECT_EQ(got.text, c.text) << c.what;
      EXPECT_EQ(got.status, c.status) << c.what;
      // A malformed body also stops the transfer at once.
      EXPECT_EQ(got.transfer_failure,
                c.status == LoadStatus::bad_chunking ? c.status : LoadStatus::ok)
          << c.what;
    }
  }
}

TEST_F(Decoding, CompressedBodiesOfEveryWrapper) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + " of the page\n";
  struct Case {
    const char* what;
    Coding coding;
    std::string wire;
  } cases[] = {
      {"gzip", Coding::gzip, compressed(text, 31)},
      {"gzip holding zlib data", Coding::gzip, compressed(text, 15)},
      {"deflate as zlib data", Coding::deflate, compressed(text, 15)},
      {"deflate sent raw", Coding::deflate, compressed(text, -15)},
      {"deflate holding gzip data", Coding::deflate, compressed(text, 31)},
      {"two gzip members", Coding::gzip,
       compressed(text.substr(0, 1000), 31) + compressed(text.substr(1000), 31)},
  };
  for (const Case& c : cases) {
    for (std::size_t block : {std::size_t{0}, std::size_t{1}, std::size_t{1000}}) {
      Decoded got = decode({c.coding}, c.wire, block);
      EXPECT_EQ(got.status, LoadStatus::done) << c.what << ", blocks of " << block;
      EXPECT_TRUE(got.text == text) << c.what << ", blocks of " << block << ": "
                                    << got.text.size() << " bytes of " << text.size();
    }
  }
}

TEST_F(Decoding, DamagedOrCutCompressedBodies) {
  const std::string text(100000, 'a');
  std::string gzip = compressed(text, 31);
  std::string damaged = gzip;
  damaged[damaged.size() / 2] ^= 0x55;
  damaged[damaged.size() / 2 + 1] ^= 0x55;
  std::string not_gzip = "<html>plain text said to be gzip</html>";

  Decoded cut = decode({Coding::gzip}, gzip.substr(0, gzip.size() - 4));
  EXPECT_EQ(cut.status, LoadStatus::incomplete);
  EXPECT_EQ(cut.text, text) << "all the data arrived; only the check bytes are missing";

  Decoded bad = decode({Coding::gzip}, damaged);
  EXPECT_EQ(bad.status, LoadStatus::bad_compression);
  EXPECT_EQ(bad.transfer_failure, LoadStatus::bad_compression);
  EXPECT_LT(bad.text.size(), text.size());

  Decoded wrong = decode({Coding::gzip}, not_gzip);
  EXPECT_EQ(wrong.status, LoadStatus::bad_compression);
  EXPECT_EQ(wrong.text, "");

  Decoded empty = decode({Coding::gzip}, "");
  EXPECT_EQ(empty.status, LoadStatus::done) << "an empty body (a 204, a HEAD) is no failure";
}

TEST_F(Decoding, ChunkedAndCompressedTogether) {
  const std::string text = "<p>compressed, then sent in chunks</p>\n";
  std::string gzip = compressed(text, 31);
  std::string wire;
  for (std::size_t at = 0; at < gzip.size(); at += 10) {
    std::string piece = gzip.substr(at, 10);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    wire += size + piece + "\r\n";
  }
  wire += "0\r\n\r\n";
  for (std::size_t block : {std::size_t{0}, std::size_t{3}}) {
    Decoded got = decode({Coding::gzip, Coding::chunked}, wire, block);
    EXPECT_EQ(got.status, LoadStatus::done);
    EXPECT_EQ(got.text, text);
  }
}

// A stream that takes in what a document holds in memory, as the HTML
// parser does, and so meets the document size limit.
class LimitedSink : public brivna::retrieval::Stream {
 public:
  explicit LimitedSink(long long& taken) : taken_(taken) {}
  LoadStatus abort() override { return LoadStatus::done; }
  LoadStatus write(const char*, std::size_t length) override {
    taken_ += static_cast<long long>(length);
    return br::note_document_bytes(length) ? LoadStatus::ok : LoadStatus::too_large;
  }
  const char* class_name() const override { return "LimitedSink"; }

 private:
  long long& taken_;
};

// 256 MiB of zeros, compressed to about 256 KiB.
std::string zero_bomb() {
  const std::string block(1 << 20, '\0');
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string bomb(1 << 20, '\0');
  z.next_out = reinterpret_cast<Bytef*>(bomb.data());
  z.avail_out = static_cast<uInt>(bomb.size());
  for (int i = 0; i < 256; ++i) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
    z.avail_in = static_cast<uInt>(block.size());
    EXPECT_EQ(deflate(&z, i == 255 ? Z_FINISH : Z_NO_FLUSH), i == 255 ? Z_STREAM_END : Z_OK);
  }
  bomb.resize(z.total_out);
  deflateEnd(&z);
  return bomb;
}

TEST_F(Decoding, CompressedBombStopsAtTheDocumentLimit) {
  const std::string bomb = zero_bomb();
  br::transfer_state().document_limit = 1 << 20;
  br::begin_document_count();
  long long taken = 0;
  br::InflateStream inflater(Coding::gzip, std::make_unique<LimitedSink>(taken));
  // The sink's failure comes back at once, and the copy loop ends with it.
  EXPECT_EQ(inflater.write(bomb.data(), bomb.size()), LoadStatus::too_large);
  EXPECT_TRUE(br::transfer_state().document_too_large);
  // It stopped within one block of output past the limit, not at 256 MiB.
  EXPECT_LE(inflater.inflated(), (1 << 20) + (64 << 10));
  EXPECT_EQ(taken, inflater.inflated());
  // More of it is not even looked at.
  EXPECT_EQ(inflater.write(bomb.data(), bomb.size()), LoadStatus::too_large);
  EXPECT_EQ(taken, inflater.inflated());
  EXPECT_LE(inflater.inflated(), (1 << 20) + (64 << 10));
  EXPECT_EQ(inflater.abort(), LoadStatus::done) << "the copy loop reports the size limit";
}

TEST_F(Decoding, CompressedBombGoingToAFileStopsPastItsRatio) {
  // A file being saved has no document limit; past that size, a body that
  // grows a hundred times beyond what arrived stops.
  const std::string bomb = zero_bomb();
  br::transfer_state().document_limit = 1 << 20;
  br::begin_document_count();
  std::string saved;
  br::InflateStream inflater(Coding::gzip, std::make_unique<RecordingStream>(&saved));
  EXPECT_EQ(inflater.write(bomb.data(), bomb.size()), LoadStatus::too_large);
  EXPECT_GT(saved.size(), std::size_t{1} << 20);
  EXPECT_LE(static_cast<long long>(saved.size()),
            br::MAX_INFLATE_RATIO * static_cast<long long>(bomb.size()) + (64 << 10));
  EXPECT_LT(saved.size(), std::size_t{256} << 20);
  // Ordinary compressed text passes the limit untouched.
  std::string text;
  for (int i = 0; text.size() < (3u << 20); ++i) text += "line " + std::to_string(i) + "\n";
  std::string inflated;
  br::StreamPtr chain =
      br::decoding_chain({Coding::gzip}, std::make_unique<RecordingStream>(&inflated));
  std::string gzip = compressed(text, 31);
  EXPECT_EQ(chain->write(gzip.data(), gzip.size()), LoadStatus::ok);
  EXPECT_EQ(chain->abort(), LoadStatus::done);
  EXPECT_TRUE(inflated == text);
}

}  // namespace
