// Undoing the codings a server put on a response's body: the chunked
// transfer coding of an HTTP/1.1 answer, and gzip or deflate compression.
// We ask for neither (our requests are HTTP/1.0 without Accept-Encoding),
// but servers send them anyway, so the MIME parser puts these streams in
// front of the body chain. Each decoder owns the stream it feeds.
//
// Nothing here trusts the sender: a chunk-size line, an extension or a
// trailer has a bounded size, a malformed one fails the load with its own
// status, and an inflater stops producing as soon as the chain behind it
// has failed (a document over its size limit, a sink that cannot write), so
// a small compressed body cannot grow without bound.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "retrieval/streams/stream.h"

namespace brivna::retrieval {

// The longest chunk-size line (size, extensions, line end) we read.
constexpr std::size_t MAX_CHUNK_LINE = 4096;

// The codings the header names, in the order the server applied them.
enum class Coding { identity, chunked, gzip, deflate, unknown };
// One coding name ("gzip", "x-gzip", "deflate", "chunked", "identity";
// case and surrounding blanks ignored).
Coding coding_named(std::string_view name);
// A comma-separated list of coding names, in order; identity left out.
std::vector<Coding> codings_in(std::string_view list);

// Reads "size[;ext]CRLF data CRLF ... 0CRLF [trailer] CRLF" and passes on the
// data. A body that ends before its last chunk is incomplete (what arrived
// is still passed on and ended); a malformed size line fails the transfer
// with LoadStatus::bad_chunking, which write() returns. Bytes after the end
// are dropped, and so is everything once a write into the chain behind has
// failed (write() returns that failure, and abort() the chain's status).
class ChunkedDecoder : public Stream {
 public:
  enum class State { Size, SizeBlanks, Extension, SizeLf, Data, DataCr, DataLf, TrailerLine,
                     TrailerLf, Done, Failed, Stopped };

  explicit ChunkedDecoder(StreamPtr target);
  LoadStatus abort() override;
  LoadStatus write(const char* data, std::size_t length) override;
  const char* class_name() const override { return "ChunkedDecoder"; }

  State state() const { return state_; }

 private:
  void step(char c);
  void fail();

  StreamPtr target_;
  // The failure a write into the target returned.
  LoadStatus target_failure_ = LoadStatus::ok;
  State state_ = State::Size;
  std::uint64_t remaining_ = 0;
  int digits_ = 0;
  std::size_t line_bytes_ = 0;
  std::size_t trailer_bytes_ = 0;
  bool trailer_line_empty_ = true;
};

// How much larger than its compressed form a body may grow once it is past
// the document size limit. Real documents stay far below (text compresses
// about ten to one); a compression bomb (a thousand to one) going to a file,
// where no document limit applies, stops here with LoadStatus::too_large.
constexpr long long MAX_INFLATE_RATIO = 100;

// Inflates a gzip (one member or several in a row) or zlib body; a deflate
// body may also be raw deflate data without the zlib wrapper, as some
// servers send it. Damaged data fails the transfer with
// LoadStatus::bad_compression; a stream that ends before its end marker is
// incomplete. write() returns the failure that stopped the inflating (its
// own, LoadStatus::too_large past MAX_INFLATE_RATIO, or the one a write
// into the chain behind returned), and every write after it too.
class InflateStream : public Stream {
 public:
  InflateStream(Coding coding, StreamPtr target);
  ~InflateStream() override;
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  LoadStatus abort() override;
  LoadStatus write(const char* data, std::size_t length) override;
  const char* class_name() const override { return "InflateStream"; }

  // Bytes produced so far.
  long long inflated() const { return inflated_; }

 private:
  void take(const char* data, std::size_t length);
  bool start(const unsigned char* first, std::size_t length);
  // After a member ended: the bytes that follow start another one, or are
  // dropped.
  void after_member(const char* data, std::size_t length);
  void inflate_some(const unsigned char* data, std::size_t length);
  void fail(LoadStatus status);

  Coding coding_;
  StreamPtr target_;
  z_stream z_{};
  bool started_ = false;
  bool raw_ = false;
  // The last member ended: only another gzip member may follow.
  bool ended_ = false;
  // Whatever follows is dropped.
  bool finished_ = false;
  bool failed_ = false;
  // The chain behind stopped taking data: the rest is dropped.
  bool stopped_ = false;
  // What write() returns: the failure that stopped the inflating, or ok.
  LoadStatus failure_ = LoadStatus::ok;
  bool any_input_ = false;
  // A deflate body's first byte, kept until the second tells the wrapper;
  // or the first byte after a gzip member, kept until the second tells
  // whether another member starts.
  std::string held_;
  long long inflated_ = 0;
  long long taken_ = 0;  // compressed bytes inflated
  std::vector<unsigned char> out_;
};

// Whether we can undo every one of the codings.
bool can_decode(const std::vector<Coding>& applied);
// The decoders for the codings (in the order they were applied, each one
// can_decode accepts) in front of target; target itself when there are none.
StreamPtr decoding_chain(const std::vector<Coding>& applied, StreamPtr target);

}  // namespace brivna::retrieval
