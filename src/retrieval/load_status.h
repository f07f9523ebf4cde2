// The outcome of a load, and of each step of one. Values near 30000 are
// outcomes, 0 a step that went well (or a socket operation still under way),
// negative values failures: minus a classic socket error number, -10000 to
// -10032 for the system's own failures, ours from -10901, and small negative
// codes of the secure-message toolkit. The numbers are the classic ones:
// other modules and the message table rely on them.
#pragma once

#include <iosfwd>
#include <string_view>

namespace brivna::retrieval {

enum class LoadStatus : int {
  // Outcomes.
  done = 29999,
  redirect = 29998,
  done_no_document = 29997,
  retry_payment = 29996,
  retry_auth = 29995,
  not_modified = 29994,
  // A step that succeeded; a socket operation still under way.
  ok = 0,
  // A failure already explained (or not worth a message).
  failed_quietly = -1,

  // The system's own failures.
  load_failed = -10000,
  too_many_repeats = -10001,
  redirect_without_location = -10002,
  redirect_refused = -10003,
  already_reported = -10004,
  no_access = -10010,  // no module for the scheme
  request_failed = -10011,
  no_memory = -10012,
  no_response = -10013,  // the answer broke off before its header was read
  cancelled = -10014,    // Stop, or another load still running
  bad_address = -10015,
  host_not_found = -10016,
  no_stream = -10017,  // no converter for the type
  ftp_login_refused = -10018,
  connection_lost = -10019,
  server_closing = -10020,
  bad_answer = -10021,
  listing_incomplete = -10022,
  http_not_found = -10023,  // 403 and 404: the server's page is shown
  http_error = -10024,      // every other 4xx and 5xx
  file_not_found = -10025,
  mail_address_incomplete = -10026,
  no_news_server = -10027,
  empty_news_address = -10028,
  ftp_transfer_not_started = -10030,
  transfer_failed = -10031,
  not_loaded = -10032,

  // Socket errors: minus the classic socket error number.
  // (A blocking call that Stop interrupts fails with the classic 10004,
  // which is already_reported: Stop made the load quiet.)
  would_block = -10035,  // not a failure of the transfer
  in_progress = -10036,
  already_in_progress = -10037,
  not_a_socket = -10038,
  network_down = -10050,
  network_unreachable = -10051,
  network_reset = -10052,
  connection_aborted = -10053,
  connection_reset = -10054,
  no_buffers = -10055,
  not_connected = -10057,
  shut_down = -10058,
  timed_out = -10060,  // also a transfer silent beyond the idle limit
  connection_refused = -10061,
  name_too_long = -10063,
  host_down = -10064,
  host_unreachable = -10065,

  // Ours, beyond the classic table, each with its message.
  incomplete = -10901,  // shorter than announced: what arrived is kept
  too_large = -10902,   // over [Main] "Document Size Limit"
  write_failed = -10903,
  not_a_file = -10904,  // a device, a pipe or a socket
  permission_denied = -10905,
  bad_port = -10906,
  nested_too_deep = -10907,  // www/mime bodies wrapped too deeply
  header_too_long = -10908,
  unexpected_not_modified = -10909,
  auth_unusable = -10910,  // a 401 without a challenge we can answer
  bad_chunking = -10911,      // a chunked body we cannot read: what arrived is kept
  bad_compression = -10912,   // gzip or deflate data that is damaged: what arrived is kept
  unsupported_coding = -10913,  // compressed in a way we cannot undo
  // TLS: nothing from the connection is shown.
  tls_untrusted = -10914,        // no trusted authority signed the certificate
  tls_expired = -10915,
  tls_not_yet_valid = -10916,
  tls_name_mismatch = -10917,    // the certificate is for another host
  tls_handshake_failed = -10918,
  tls_certificate_invalid = -10919,  // any other verification failure
  tls_trust_file_unreadable = -10920,  // the extra trust file of the settings
  proxy_refused_tunnel = -10921,  // the http proxy would not CONNECT to a TLS server
};

constexpr int value_of(LoadStatus status) { return static_cast<int>(status); }
// Any number as a status: the secure toolkit's codes, the classic numbers
// of a table read from outside.
constexpr LoadStatus status_from(int value) { return static_cast<LoadStatus>(value); }
// A classic socket error number (10061 ...) as the status that reports it.
constexpr LoadStatus socket_failure(int classic_number) { return status_from(-classic_number); }

constexpr bool is_failure(LoadStatus status) { return value_of(status) < 0; }
// A failure the socket layer reports (its classic number range).
constexpr bool is_socket_failure(LoadStatus status) {
  return value_of(status) <= value_of(LoadStatus::would_block) &&
         value_of(status) >= value_of(LoadStatus::host_unreachable);
}

// The socket operation a failure happened in, for the message that reports
// it ("The server closed the connection. (while receiving the answer)").
enum class SocketStep { none, connect, send, receive };
// A step that went well, or an outcome.
constexpr bool is_success(LoadStatus status) { return value_of(status) >= 0; }

// The constant's name ("connection_refused"), or "" for a number without one.
std::string_view status_name(LoadStatus status);
// "connection_refused (-10061)", for test output and traces.
std::ostream& operator<<(std::ostream& out, LoadStatus status);

}  // namespace brivna::retrieval
