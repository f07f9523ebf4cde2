#include "retrieval/access_manager.h"

#include "platform/messages.h"
#include "platform/user_prompt.h"
#include "retrieval/anchor.h"
#include "retrieval/host_lookup.h"
#include "retrieval/load_status.h"
#include "retrieval/protocol.h"
#include "retrieval/proxies.h"
#include "retrieval/transfer_state.h"
#include "retrieval/url_names.h"

namespace brivna::retrieval {

std::function<int(int)> secure_error_string;

namespace {

constexpr struct {
  int code, string;
} FAILURE_STRINGS[] = {
    {-10000, 61262}, {-10010, 61204}, {-10011, 61205}, {-10012, 61206}, {-10013, 61207},
    {-10014, 61208}, {-10015, 61209}, {-10016, 61210}, {-10017, 61211}, {-10018, 61212},
    {-10019, 61213}, {-10020, 61214}, {-10021, 61215}, {-10022, 61228}, {-10023, 61229},
    {-10024, 61230}, {-10025, 61237}, {-10026, 61260}, {-10027, 61258}, {-10028, 61259},
    {-10030, 61263}, {-10031, 61264}, {-10032, 20},    {-10035, 61216}, {-10036, 61217},
    {-10037, 61254}, {-10038, 61261}, {-10050, 61218}, {-10051, 61219}, {-10052, 61220},
    {-10053, 61221}, {-10054, 61222}, {-10055, 61279}, {-10057, 61280}, {-10058, 61255},
    {-10060, 61223}, {-10061, 61224}, {-10063, 61225}, {-10064, 61226}, {-10065, 61227},
    // Ours: a load that repeats without end, and redirections not followed.
    {LOAD_TOO_MANY_REPEATS, 61320}, {LOAD_REDIRECT_WITHOUT_LOCATION, 61321},
    {LOAD_REDIRECT_REFUSED, 61322}, {LOAD_INCOMPLETE, 61400}, {LOAD_TOO_LARGE, 61401},
    {LOAD_WRITE_FAILED, 61402}, {LOAD_NOT_A_FILE, 61403}, {LOAD_PERMISSION_DENIED, 61404},
    {LOAD_BAD_PORT, 61405}, {LOAD_NESTED_TOO_DEEP, 61406}, {LOAD_HEADER_TOO_LONG, 61407},
    {LOAD_UNEXPECTED_NOT_MODIFIED, 61408}, {LOAD_AUTH_UNUSABLE, 61409},
};

// The one message of a failed load, about the address it failed for (without
// any password the address carries).
void show_failure(int status, std::string_view address) {
  using namespace platform;
  int string = failure_string(status);
  if (!string && secure_error_string) string = secure_error_string(status);
  if (!string) string = -status;
  show_message_about(string, MB_OK | MB_ICONWARNING, strip_user_info(address));
}

// The document name of progress texts: the last path segment (the whole
// path when nothing follows its last '/').
void set_document_name(std::string_view address) {
  std::string path = url_part(address, "", PART_PATH | PART_PUNCTUATION);
  std::size_t slash = path.rfind('/');
  std::string name = slash + 1 < path.size() ? path.substr(slash + 1) : path;
  transfer_state().document_name = name.substr(0, 240);
}

int single_attempt(const std::string& address, Anchor& anchor, Atom wanted, StreamPtr sink,
                   int load_flags, const std::string& type_name) {
  LoadContext& context = load_context();
  context.quiet = false;
  if (context.module_busy) return LOAD_CANCELLED;
  // A Stop belongs to the load it interrupted; this one starts afresh. (A
  // load refused above must not undo the Stop of the load under way.)
  transfer_state().stop = false;
  begin_document_count();
  if (int status = select_protocol(address, anchor); status != 0) return status;
  context.module_busy = true;
  int status = anchor.protocol->load(anchor.request_address(), anchor, wanted, std::move(sink),
                                     load_flags, type_name);
  context.module_busy = false;
  // Whatever the module made of it, a chain that failed (a sink that could
  // not write) fails the load.
  if (status >= 0 && transfer_state().sink_failure) status = transfer_state().sink_failure;
  if (status >= 0) {
    TransferState& transfer = transfer_state();
    transfer.document_name.clear();
    transfer.bytes_transferred = 0;
    transfer.inline_image = false;
  }
  return status;
}

// The next address after a redirection, or a failure status.
int follow_redirection(const std::string& requested, std::string& next) {
  const std::string& location = load_context().redirection;
  if (location.empty()) return LOAD_REDIRECT_WITHOUT_LOCATION;
  // A relative location counts from the address that was requested.
  next = url_part(location, requested, PART_NO_FRAGMENT);
  if (!redirect_allowed(url_part(next, "", PART_SCHEME))) return LOAD_REDIRECT_REFUSED;
  return 0;
}

}  // namespace

bool redirect_allowed(std::string_view scheme) {
  for (const char* allowed : {"http", "shttp", "https", "ftp", "gopher"})
    if (scheme == allowed) return true;
  return false;
}

int failure_string(int status) {
  for (const auto& row : FAILURE_STRINGS)
    if (row.code == status) return row.string;
  return 0;
}

int select_protocol(std::string_view address, Anchor& anchor) {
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
  if (!module) return LOAD_NO_ACCESS;
  anchor.protocol = module;
  return 0;
}

int load_document(std::string_view address_in, Anchor& anchor, Atom wanted, StreamPtr sink,
                  int load_flags, const std::string& type_name) {
  TransferState& transfer = transfer_state();
  transfer.document_name.clear();
  transfer.expected_length = -1;
  std::string address(address_in);
  int status = LOAD_DONE;
  for (int attempt = 0;; ++attempt) {
    if (attempt > MAX_REPEATS) {
      status = LOAD_TOO_MANY_REPEATS;
      break;
    }
    // Each attempt starts without a target, so that a redirection status
    // without a location cannot reuse an earlier one.
    load_context().redirection.clear();
    // Nor with the length of the last answer (a redirection's short body).
    transfer.expected_length = -1;
    set_document_name(address);
    // The sink outlives the attempts: each one borrows it.
    StreamPtr borrowed = sink ? std::make_unique<BorrowedStream>(*sink) : nullptr;
    status = single_attempt(address, anchor, wanted, std::move(borrowed), load_flags, type_name);
    if (status == LOAD_RETRY_AUTH || status == LOAD_RETRY_PAYMENT) continue;
    if (status == LOAD_REDIRECT) {
      std::string next;
      if (int refused = follow_redirection(address, next); refused != 0) {
        status = refused;
        break;
      }
      anchor.physical_address = next;
      address = next;
      continue;
    }
    if (status == LOAD_DONE) return 1;
    if (status >= 0) return 0;
    break;
  }
  LoadContext& context = load_context();
  if (context.quiet || status == LOAD_ALREADY_REPORTED) {
    context.quiet = true;
  } else if (status != -1) {
    show_failure(status, address);
  }
  return 0;
}

int load_absolute(std::string_view address, int load_flags, const std::string& type_name,
                  const std::optional<std::string>& dn, const std::optional<std::string>& nonce,
                  const std::optional<std::string>& cryptopts) {
  if (address.empty()) return 1;
  Anchor& anchor = find_document_anchor(address);
  if (cryptopts) anchor.cryptopts = cryptopts;
  if (dn) anchor.dn = dn;
  if (nonce) anchor.nonce = nonce;
  Atom wanted = load_context().wanted_type_override ? load_context().wanted_type_override
                                                    : www_present();
  return load_document(url_part(address, "", PART_NO_FRAGMENT), anchor, wanted, nullptr,
                       load_flags, type_name);
}

int load_relative(std::string_view link, Anchor& anchor) {
  // The fragment is kept so that its anchor is recorded under the document.
  std::string address = url_part(strip_blanks(link), anchor.resolve_base(), PART_ALL);
  return load_absolute(address);
}

int load_into_stream(std::string_view address, StreamPtr sink) {
  Anchor& anchor = find_document_anchor(address);
  Atom wanted = load_context().wanted_type_override ? load_context().wanted_type_override
                                                    : www_present();
  return load_document(url_part(address, "", PART_NO_FRAGMENT), anchor, wanted, std::move(sink),
                       0, {});
}

}  // namespace brivna::retrieval
