// The "http" protocol module: one HTTP/1.0 request per connection, directly
// or through the proxy the access manager chose, and the HTTPStreamer that
// reads the status line, maps the status code onto the load statuses and
// hands the rest of the response to the MIME parser. Servers that answer
// without a status line (the old one-line protocol) are understood too.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "retrieval/names/atom.h"
#include "retrieval/protocol.h"
#include "retrieval/streams/conversion.h"
#include "retrieval/streams/stream.h"

namespace brivna::retrieval {
struct Anchor;
}

namespace brivna::protocols {

// The connection ended before the response's header block did.

// The status line keeps at most this many bytes; the rest of an oversized
// line is dropped and the response goes on, up to the size of a whole
// header block (retrieval::MAX_HEADER_SIZE): a status line longer than that
// never ends, and the load fails with LoadStatus::header_too_long.
constexpr std::size_t MAX_STATUS_LINE = 64 * 1024;

constexpr int HTTP_PORT = 80;
constexpr int HTTPS_PORT = 443;

// Status texts of a load.
constexpr int STRING_CONNECTING = 5;
constexpr int STRING_SEND_FAILED = 21;
constexpr int STRING_CONNECT_FAILED = 22;
constexpr int STRING_SENDING = 23;
constexpr int STRING_WAITING = 24;

// The load status for an HTTP status code.
retrieval::LoadStatus status_for_code(int code);

class HttpStreamer : public retrieval::Stream {
 public:
  enum State { READING_STATUS_LINE = 0, PASSING = 1, DROPPING = 2 };

  HttpStreamer(retrieval::Anchor* anchor, retrieval::StreamPtr sink, retrieval::Atom wanted);
  // Ends (unless abort() did) and releases the rest of the chain; a failed
  // transfer's address is taken out of the disk cache.
  ~HttpStreamer() override;
  // Ends the rest of the chain; the load status the status line gave, or a
  // failure of the response itself (cut short, too long, nested too deeply).
  retrieval::LoadStatus abort() override;
  // Each returns the response's own failure once it has one (the rest is
  // dropped), or the failure the rest of the chain returned (nothing more
  // goes to it); ok while all is well.
  retrieval::LoadStatus put_character(char c) override;
  retrieval::LoadStatus put_string(std::string_view text) override;
  retrieval::LoadStatus write(const char* data, std::size_t length) override;
  const char* class_name() const override { return "HTTPStreamer"; }

  int state() const { return state_; }
  retrieval::LoadStatus status() const { return status_; }
  bool simple_response() const { return simple_response_; }

 private:
  void step(char c);
  // The line can no longer be a status line: it is a document's first line.
  bool cannot_be_status_line() const;
  void examine_status_line();
  void start_simple_response(std::string_view replay);
  void start_body(retrieval::StreamPtr target);
  // The server's own page for a failure: shown, or sent into a sink that
  // shows it (a text dump); never saved into a file being written.
  retrieval::StreamPtr error_page();
  // The 401's header parser, which decides whether the challenge can be
  // answered once the header block has been read.
  retrieval::StreamPtr unauthorized();
  void fail(retrieval::LoadStatus status);
  // Passes data to the target; a failure it returns is kept, and nothing
  // more goes to the target.
  void pass(std::string_view data);
  void pass_character(char c);
  // What a write returns after the streamer took its data.
  retrieval::LoadStatus write_status() const;
  // Ends the target once and folds its failure into the status.
  void end_target();

  int state_ = READING_STATUS_LINE;
  retrieval::Anchor* anchor_;
  retrieval::StreamPtr sink_;
  retrieval::Atom wanted_;
  retrieval::StreamPtr target_;
  std::string line_;
  std::size_t leading_blanks_ = 0;
  // Bytes of the first line, kept or not.
  std::size_t line_bytes_ = 0;
  bool line_overflow_ = false;
  bool simple_response_ = false;
  bool target_ended_ = false;
  // How many unwrapping streams this one sits inside.
  int depth_;
  // The response itself failed: the status stands, whatever follows.
  bool failed_ = false;
  // The failure a write into the target returned.
  retrieval::LoadStatus target_failure_ = retrieval::LoadStatus::ok;
  // What ending the body's chain reported, when that was a failure.
  retrieval::LoadStatus body_failure_ = retrieval::LoadStatus::ok;
  // The status line said 4xx or 5xx (an error page is shown, and the load may
  // count as done when the view keeps it).
  bool error_answer_ = false;
  retrieval::LoadStatus status_;
};

// The converter of the "application/http" row.
retrieval::StreamPtr http_streamer_converter(const retrieval::Conversion& row,
                                             retrieval::Anchor* anchor, retrieval::StreamPtr sink);

// The module's load.
retrieval::LoadStatus http_load(const std::string& address, retrieval::Anchor& anchor,
                                retrieval::Atom wanted, retrieval::StreamPtr sink, int load_flags,
                                const std::string& type_name);
retrieval::ProtocolModule http_module();
// The "https" module: the same requests and answers over TLS (tls_session.h).
retrieval::LoadStatus https_load(const std::string& address, retrieval::Anchor& anchor,
                                 retrieval::Atom wanted, retrieval::StreamPtr sink, int load_flags,
                                 const std::string& type_name);
retrieval::ProtocolModule https_module();

// Points the cache hooks of the HTTP client (protocol_hooks()) and of the
// MIME parser at the run's disk cache (retrieval::disk_cache()).
void install_disk_cache_hooks();


}  // namespace brivna::protocols
