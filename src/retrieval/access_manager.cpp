#include "retrieval/access_manager.h"

#include <utility>

#include "platform/app_context.h"
#include "platform/messages.h"
#include "platform/user_prompt.h"
#include "retrieval/hooks.h"
#include "retrieval/load_status.h"
#include "retrieval/names/anchor.h"
#include "retrieval/names/url_names.h"
#include "retrieval/network/host_lookup.h"
#include "retrieval/network/proxies.h"
#include "retrieval/protocol.h"
#include "retrieval/transfer_state.h"

namespace brivna::retrieval {


namespace {

// The message of each failure the system itself reports.
constexpr struct {
  LoadStatus status;
  int string;
} FAILURE_STRINGS[] = {
    {LoadStatus::load_failed, 61262},
    {LoadStatus::no_access, 61204},
    {LoadStatus::request_failed, 61205},
    {LoadStatus::no_memory, 61206},
    {LoadStatus::no_response, 61207},
    {LoadStatus::cancelled, 61208},
    {LoadStatus::bad_address, 61209},
    {LoadStatus::host_not_found, 61210},
    {LoadStatus::no_stream, 61211},
    {LoadStatus::ftp_login_refused, 61212},
    {LoadStatus::connection_lost, 61213},
    {LoadStatus::server_closing, 61214},
    {LoadStatus::bad_answer, 61215},
    {LoadStatus::listing_incomplete, 61228},
    {LoadStatus::http_not_found, 61229},
    {LoadStatus::http_error, 61230},
    {LoadStatus::file_not_found, 61237},
    {LoadStatus::mail_address_incomplete, 61260},
    {LoadStatus::no_news_server, 61258},
    {LoadStatus::empty_news_address, 61259},
    {LoadStatus::ftp_transfer_not_started, 61263},
    {LoadStatus::transfer_failed, 61264},
    {LoadStatus::not_loaded, 20},
    {LoadStatus::would_block, 61216},
    {LoadStatus::in_progress, 61217},
    {LoadStatus::already_in_progress, 61254},
    {LoadStatus::not_a_socket, 61261},
    {LoadStatus::network_down, 61218},
    {LoadStatus::network_unreachable, 61219},
    {LoadStatus::network_reset, 61220},
    {LoadStatus::connection_aborted, 61221},
    {LoadStatus::connection_reset, 61222},
    {LoadStatus::no_buffers, 61279},
    {LoadStatus::not_connected, 61280},
    {LoadStatus::shut_down, 61255},
    {LoadStatus::timed_out, 61223},
    {LoadStatus::connection_refused, 61224},
    {LoadStatus::name_too_long, 61225},
    {LoadStatus::host_down, 61226},
    {LoadStatus::host_unreachable, 61227},
    // Ours: a load that repeats without end, redirections not followed, and
    // loads that cannot end well.
    {LoadStatus::too_many_repeats, 61320},
    {LoadStatus::redirect_without_location, 61321},
    {LoadStatus::redirect_refused, 61322},
    {LoadStatus::incomplete, 61400},
    {LoadStatus::too_large, 61401},
    {LoadStatus::write_failed, 61402},
    {LoadStatus::not_a_file, 61403},
    {LoadStatus::permission_denied, 61404},
    {LoadStatus::bad_port, 61405},
    {LoadStatus::nested_too_deep, 61406},
    {LoadStatus::header_too_long, 61407},
    {LoadStatus::unexpected_not_modified, 61408},
    {LoadStatus::auth_unusable, 61409},
    {LoadStatus::bad_chunking, 61413},
    {LoadStatus::bad_compression, 61414},
    {LoadStatus::unsupported_coding, 61415},
    {LoadStatus::tls_untrusted, 61416},
    {LoadStatus::tls_expired, 61417},
    {LoadStatus::tls_not_yet_valid, 61418},
    {LoadStatus::tls_name_mismatch, 61419},
    {LoadStatus::tls_handshake_failed, 61420},
    {LoadStatus::tls_certificate_invalid, 61421},
    {LoadStatus::tls_trust_file_unreadable, 61422},
    {LoadStatus::proxy_refused_tunnel, 61423},
};

// What a socket failure's message adds about the step it happened in; a
// refused connection says it was connecting already.
std::string step_detail(LoadStatus status, SocketStep step) {
  if (!is_socket_failure(status) || status == LoadStatus::connection_refused) return {};
  switch (step) {
    case SocketStep::connect: return platform::load_string(STRING_WHILE_CONNECTING);
    case SocketStep::send: return platform::load_string(STRING_WHILE_SENDING);
    case SocketStep::receive: return platform::load_string(STRING_WHILE_RECEIVING);
    case SocketStep::none: break;
  }
  return {};
}

// The one message of a failed load, about the address it failed for (without
// any password the address carries), and for a socket, the step.
void show_failure(LoadStatus status, std::string_view address) {
  using namespace platform;
  int string = failure_string(status);
  if (!string && retrieval_hooks().secure_error_string)
    string = retrieval_hooks().secure_error_string(status);
  if (!string) string = -value_of(status);
  std::string detail = step_detail(status, transfer_state().failed_step);
  if (detail.empty()) detail = transfer_state().failure_detail;
  show_message_about(string, MB_OK | MB_ICONWARNING, strip_user_info(address), detail);
}

// The document name of progress texts: the last path segment (the whole
// path when nothing follows its last '/').
void set_document_name(std::string_view address) {
  std::string path = url_part(address, "", PART_PATH | PART_PUNCTUATION);
  std::size_t slash = path.rfind('/');
  std::string name = slash + 1 < path.size() ? path.substr(slash + 1) : path;
  transfer_state().document_name = name.substr(0, 240);
}

LoadStatus single_attempt(const std::string& address, Anchor& anchor, Atom wanted, StreamPtr sink,
                   int load_flags, const std::string& type_name) {
  LoadContext& context = load_context();
  context.quiet = false;
  if (context.module_busy) return LoadStatus::cancelled;
  // A Stop belongs to the load it interrupted; this one starts afresh. (A
  // load refused above must not undo the Stop of the load under way.)
  transfer_state().stop = false;
  begin_document_count();
  transfer_state().failed_step = SocketStep::none;
  transfer_state().failure_detail.clear();
  if (!select_protocol(address, anchor)) return LoadStatus::no_access;
  context.module_busy = true;
  LoadStatus status = anchor.protocol->load(anchor.request_address(), anchor, wanted,
                                            std::move(sink), load_flags, type_name);
  context.module_busy = false;
  if (is_success(status)) {
    TransferState& transfer = transfer_state();
    transfer.document_name.clear();
    transfer.bytes_transferred = 0;
    transfer.inline_image = false;
  }
  return status;
}

// The next address after a redirection (and LoadStatus::ok), or a failure.
LoadStatus follow_redirection(const std::string& requested, std::string& next) {
  const std::string& location = load_context().redirection;
  if (location.empty()) return LoadStatus::redirect_without_location;
  // A relative location counts from the address that was requested.
  next = url_part(location, requested, PART_NO_FRAGMENT);
  if (!redirect_allowed(url_part(next, "", PART_SCHEME))) return LoadStatus::redirect_refused;
  return LoadStatus::ok;
}

}  // namespace

bool redirect_allowed(std::string_view scheme) {
  for (const char* allowed : {"http", "shttp", "https", "ftp", "gopher"})
    if (scheme == allowed) return true;
  return false;
}

int failure_string(LoadStatus status) {
  for (const auto& row : FAILURE_STRINGS)
    if (row.status == status) return row.string;
  return 0;
}

bool select_protocol(std::string_view address, Anchor& anchor) {
  anchor.physical_address = std::string(address);
  std::string scheme = url_part(address, "", PART_SCHEME);
  std::string host = url_part(address, "", PART_HOST);
  if (auto proxy = proxy_for(scheme, host)) {
    anchor.proxied_address = *proxy + anchor.physical_address;
    anchor.using_proxy = true;
    scheme = url_part(anchor.proxied_address, "", PART_SCHEME);
  } else {
    anchor.using_proxy = false;
  }
  const ProtocolModule* module = find_protocol(scheme);
  if (!module) return false;
  anchor.protocol = module;
  return true;
}

bool load_document(std::string_view address_in, Anchor& anchor, Atom wanted, StreamPtr sink,
                  int load_flags, const std::string& type_name, const Request& request) {
  TransferState& transfer = transfer_state();
  // The request belongs to this load only; a load started inside it (which
  // the busy module refuses) leaves it as it was.
  struct RequestInForce {
    TransferState& transfer;
    Request outer;
    ~RequestInForce() { transfer.request = std::move(outer); }
  } in_force{transfer, std::exchange(transfer.request, request)};
  transfer.document_name.clear();
  transfer.expected_length = -1;
  std::string address(address_in);
  LoadStatus status = LoadStatus::done;
  for (int attempt = 0;; ++attempt) {
    if (attempt > MAX_REPEATS) {
      status = LoadStatus::too_many_repeats;
      break;
    }
    // Each attempt starts without a target, so that a redirection status
    // without a location cannot reuse an earlier one.
    load_context().redirection.clear();
    load_context().redirection_code = 0;
    // Nor with the length of the last answer (a redirection's short body).
    transfer.expected_length = -1;
    set_document_name(address);
    // The sink outlives the attempts: each one borrows it.
    StreamPtr borrowed = sink ? std::make_unique<BorrowedStream>(*sink) : nullptr;
    status = single_attempt(address, anchor, wanted, std::move(borrowed), load_flags, type_name);
    if (status == LoadStatus::retry_auth || status == LoadStatus::retry_payment) continue;
    if (status == LoadStatus::redirect) {
      std::string next;
      if (LoadStatus refused = follow_redirection(address, next); refused != LoadStatus::ok) {
        status = refused;
        break;
      }
      // A form's answer that moved is fetched with GET, as browsers do: the
      // form is not sent twice. 307 and 308 mean "send it again there",
      // which happens only when the user says so.
      if (transfer.request.method == RequestMethod::post) {
        const int code = load_context().redirection_code;
        if (code == 307 || code == 308) {
          const std::string question =
              "The server asks to send the form again, to " + strip_user_info(next) + ". Send it?";
          if (platform::app().prompt->message_box(question, "Brivna",
                                                  platform::MB_YESNO | platform::MB_ICONQUESTION) !=
              platform::IDYES) {
            status = LoadStatus::failed_quietly;
            break;
          }
        } else {
          transfer.request.method = RequestMethod::get;
          transfer.request.post_data.clear();
          transfer.request.post_content_type.clear();
        }
      }
      anchor.physical_address = next;
      address = next;
      continue;
    }
    if (status == LoadStatus::done) return true;
    if (is_success(status)) return false;
    break;
  }
  LoadContext& context = load_context();
  if (context.quiet || status == LoadStatus::already_reported || request.quiet) {
    context.quiet = true;
  } else if (status != LoadStatus::failed_quietly) {
    show_failure(status, address);
  }
  return false;
}

bool load_absolute(std::string_view address, const Request& request, int load_flags,
                  const std::string& type_name,
                  const std::optional<std::string>& dn, const std::optional<std::string>& nonce,
                  const std::optional<std::string>& cryptopts) {
  if (address.empty()) return true;
  Anchor& anchor = find_document_anchor(address);
  if (cryptopts) anchor.cryptopts = cryptopts;
  if (dn) anchor.dn = dn;
  if (nonce) anchor.nonce = nonce;
  Atom wanted = load_context().wanted_type_override ? load_context().wanted_type_override
                                                    : www_present();
  return load_document(url_part(address, "", PART_NO_FRAGMENT), anchor, wanted, nullptr,
                       load_flags, type_name, request);
}

bool load_relative(std::string_view link, Anchor& anchor) {
  // The fragment is kept so that its anchor is recorded under the document.
  std::string address = url_part(strip_blanks(link), anchor.resolve_base(), PART_ALL);
  return load_absolute(address);
}

bool load_into_stream(std::string_view address, StreamPtr sink, const Request& request) {
  Anchor& anchor = find_document_anchor(address);
  Atom wanted = load_context().wanted_type_override ? load_context().wanted_type_override
                                                    : www_present();
  return load_document(url_part(address, "", PART_NO_FRAGMENT), anchor, wanted, std::move(sink),
                       0, {}, request);
}

}  // namespace brivna::retrieval
