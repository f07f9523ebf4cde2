/*
 * Turns a LoadStatus into the name of its constant and writes it to a stream for test output and
 * traces. status_name maps each named value to a fixed literal, and operator<< builds on it. For
 * any value status_from produced that has no constant, such as a code of the secure-message
 * toolkit, it falls back to the bare number.
 */
#include "retrieval/load_status.h"

#include <ostream>

namespace brivna::retrieval {

// A switch with no default case: each named constant returns its own spelling as a string literal,
// so the view stays valid for the whole run and the caller never owns or frees it.
std::string_view status_name(LoadStatus status) {
  switch (status) {
    case LoadStatus::done: return "done";
    case LoadStatus::redirect: return "redirect";
    case LoadStatus::done_no_document: return "done_no_document";
    case LoadStatus::retry_payment: return "retry_payment";
    case LoadStatus::retry_auth: return "retry_auth";
    case LoadStatus::not_modified: return "not_modified";
    case LoadStatus::ok: return "ok";
    case LoadStatus::failed_quietly: return "failed_quietly";
    case LoadStatus::load_failed: return "load_failed";
    case LoadStatus::too_many_repeats: return "too_many_repeats";
    case LoadStatus::redirect_without_location: return "redirect_without_location";
    case LoadStatus::redirect_refused: return "redirect_refused";
    case LoadStatus::already_reported: return "already_reported";
    case LoadStatus::no_access: return "no_access";
    case LoadStatus::request_failed: return "request_failed";
    case LoadStatus::no_memory: return "no_memory";
    case LoadStatus::no_response: return "no_response";
    case LoadStatus::cancelled: return "cancelled";
    case LoadStatus::bad_address: return "bad_address";
    case LoadStatus::host_not_found: return "host_not_found";
    case LoadStatus::no_stream: return "no_stream";
    case LoadStatus::ftp_login_refused: return "ftp_login_refused";
    case LoadStatus::connection_lost: return "connection_lost";
    case LoadStatus::server_closing: return "server_closing";
    case LoadStatus::bad_answer: return "bad_answer";
    case LoadStatus::listing_incomplete: return "listing_incomplete";
    case LoadStatus::http_not_found: return "http_not_found";
    case LoadStatus::http_error: return "http_error";
    case LoadStatus::file_not_found: return "file_not_found";
    case LoadStatus::mail_address_incomplete: return "mail_address_incomplete";
    case LoadStatus::no_news_server: return "no_news_server";
    case LoadStatus::empty_news_address: return "empty_news_address";
    case LoadStatus::ftp_transfer_not_started: return "ftp_transfer_not_started";
    case LoadStatus::transfer_failed: return "transfer_failed";
    case LoadStatus::not_loaded: return "not_loaded";
    // From here to host_unreachable is the range is_socket_failure accepts, -10035 down to -10065.
    // It has gaps where no constant is named (-10039 to -10049, -10056, -10059, -10062), and
    // socket_failure of a number in a gap still counts as a socket failure but prints as a bare
    // number.
    case LoadStatus::would_block: return "would_block";
    case LoadStatus::in_progress: return "in_progress";
    case LoadStatus::already_in_progress: return "already_in_progress";
    case LoadStatus::not_a_socket: return "not_a_socket";
    case LoadStatus::network_down: return "network_down";
    case LoadStatus::network_unreachable: return "network_unreachable";
    case LoadStatus::network_reset: return "network_reset";
    case LoadStatus::connection_aborted: return "connection_aborted";
    case LoadStatus::connection_reset: return "connection_reset";
    case LoadStatus::no_buffers: return "no_buffers";
    case LoadStatus::not_connected: return "not_connected";
    case LoadStatus::shut_down: return "shut_down";
    case LoadStatus::timed_out: return "timed_out";
    case LoadStatus::connection_refused: return "connection_refused";
    case LoadStatus::name_too_long: return "name_too_long";
    case LoadStatus::host_down: return "host_down";
    case LoadStatus::host_unreachable: return "host_unreachable";
    // These run from -10901 on, outside the socket range, so is_socket_failure is false for each
    // of them.
    case LoadStatus::incomplete: return "incomplete";
    case LoadStatus::too_large: return "too_large";
    case LoadStatus::write_failed: return "write_failed";
    case LoadStatus::not_a_file: return "not_a_file";
    case LoadStatus::permission_denied: return "permission_denied";
    case LoadStatus::bad_port: return "bad_port";
    case LoadStatus::nested_too_deep: return "nested_too_deep";
    case LoadStatus::header_too_long: return "header_too_long";
    case LoadStatus::unexpected_not_modified: return "unexpected_not_modified";
    case LoadStatus::auth_unusable: return "auth_unusable";
    case LoadStatus::bad_chunking: return "bad_chunking";
    case LoadStatus::bad_compression: return "bad_compression";
    case LoadStatus::unsupported_coding: return "unsupported_coding";
    case LoadStatus::tls_untrusted: return "tls_untrusted";
    case LoadStatus::tls_expired: return "tls_expired";
    case LoadStatus::tls_not_yet_valid: return "tls_not_yet_valid";
    case LoadStatus::tls_name_mismatch: return "tls_name_mismatch";
    case LoadStatus::tls_handshake_failed: return "tls_handshake_failed";
    case LoadStatus::tls_certificate_invalid: return "tls_certificate_invalid";
    case LoadStatus::tls_trust_file_unreadable: return "tls_trust_file_unreadable";
    case LoadStatus::proxy_refused_tunnel: return "proxy_refused_tunnel";
  }
  // Reached only by a value with no constant, for example status_from(-5) or
  // socket_failure(10056); the empty view tells callers the number has no name.
  return {};
}

// connection_refused prints as "connection_refused (-10061)". An unnamed value such as
// status_from(-5) prints only "-5", since both the name and the parentheses depend on a nonempty
// name.
std::ostream& operator<<(std::ostream& out, LoadStatus status) {
  std::string_view name = status_name(status);
  if (!name.empty()) out << name << " (";
  out << value_of(status);
  if (!name.empty()) out << ")";
  return out;
}

}  // namespace brivna::retrieval
