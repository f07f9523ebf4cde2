// The state of the transfer in progress that the copy loop and the progress
// text share with the access manager and the decoders.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "retrieval/load_status.h"
#include "retrieval/request.h"

namespace brivna::retrieval {

struct TransferState {
  // The last path segment of the address being loaded (the whole address
  // when it ends in "/"), at most 240 characters.
  std::string document_name;
  // Set by the image decoders when they receive data; cleared by each load.
  bool inline_image = false;
  // Bytes received by the transfer in progress.
  long bytes_transferred = 0;
  // Content-Length of the response, -1 when unknown.
  long expected_length = -1;
  // The response's body has an end of its own (a length, or chunks), which
  // the MIME parser checks: the close of the connection is not its end.
  bool body_has_own_end = false;
  // [Main] "Async", read once per run (-1: not read yet).
  int async_mode = -1;
  // Set by Stop; the copy loop ends with LoadStatus::cancelled.
  bool stop = false;
  // What one document may hold in memory, in bytes: [Main] "Document Size
  // Limit" in megabytes, read once per run (-1: not read yet; 0: no limit).
  long long document_limit = -1;
  // Bytes the document being built has taken in, and whether that passed
  // the limit (the stream that counts them then answers its writes with
  // LoadStatus::too_large, which ends the transfer).
  long long document_bytes = 0;
  bool document_too_large = false;
  // The charset parameter of the document's Content-Type, as the server
  // wrote it ("" when none): the decoder in front of the parser reads it.
  std::string content_charset;
  // The type the server (or the disk cache) gave the document, without
  // parameters ("" when none came): a picture's decoder is chosen by it.
  std::string content_type;
  // The operation in which this load's socket failed, if one did.
  SocketStep failed_step = SocketStep::none;
  // What the failure's message adds, in parentheses, when the step does not
  // say it: the reason a secure connection failed ("(certificate has
  // expired)", "(the server said: handshake failure)").
  std::string failure_detail;
  // A transfer that receives nothing for this long fails with
  // LoadStatus::timed_out; -1 waits without limit (the window has Stop), headless
  // runs set one.
  int idle_timeout_ms = -1;
  // Minimum time between two progress texts, in milliseconds.
  int progress_interval_ms = 100;
  // When the last progress text was shown (steady clock, ms); -1 for never.
  long long last_progress_ms = -1;

  // The request of the load in progress: the load sets it from its argument
  // and puts back what was there when it ends.
  Request request;
  // Off: requests go out in the old one-line form, without headers (a menu
  // command toggles it).
  bool full_request = true;
  // Set while a document's inline images load (changes the Accept lines).
  bool inline_image_mode = false;
  // Payment asked for by the last response ("payment-method", "payment-cost").
  std::string pending_payment_method, pending_payment_cost;
  // The header block of the last response, shown after a HEAD request.
  std::string header_text;
};

TransferState& transfer_state();
void reset_transfer_state();

// [Main] "Async", read the first time it is asked for in a run.
int async_mode_setting();

// The default of [Main] "Document Size Limit", in megabytes.
constexpr long long DEFAULT_DOCUMENT_LIMIT_MB = 64;
// Called by the streams that keep a document in memory (the HTML parser) for
// every block they take in; false once the document is over its limit (the
// stream then answers the write with LoadStatus::too_large).
bool note_document_bytes(std::size_t length);
// Starts the count and the failure flag for a new document (each load
// attempt).
void begin_document_count();

// Sets document_name from the address of a load that is starting, and clears
// the per-load flags.
void begin_transfer(std::string_view address);

// What the streams and the window read of the load in progress, without the
// rest of its state: the type the server (or the disk cache) gave the
// document, without parameters, and the charset parameter of its
// Content-Type as the server wrote it ("" when none came). A picture's
// decoder is chosen by the type; the decoder in front of the HTML parser
// reads the charset.
const std::string& received_content_type();
const std::string& received_charset();

// The form of the requests (TransferState::full_request): the window's menu
// command toggles it.
bool full_requests();
void set_full_requests(bool full);

// How long a transfer may receive nothing before it fails with
// LoadStatus::timed_out; -1 waits without limit (the window has Stop).
void set_idle_timeout(int milliseconds);

}  // namespace brivna::retrieval
