/*
 * Builds the text of one HTTP/1.0 request for an anchor: the request line, then Host, Accept lines
 * drawn from the conversion table, User-Agent, Security-Scheme, From, Referer, If-Modified-Since,
 * Authorization, payment lines, the caller's extra headers and, for a POST, its body.
 * compose_request reads and clears the shared transfer state's pending payment method and cost. It
 * asks the user through the payment hook and the access-authorization prompt, so a call can end in
 * cancelled with the load context set quiet. The Host, From and Content-type values are checked
 * for control bytes, and one found refuses the whole request with a warning.
 */
#include "protocols/http/http_request.h"

#include <strings.h>
#include <sys/utsname.h>

#include <cstdio>

#include "platform/app_context.h"
#include "platform/messages.h"
#include "platform/user_prompt.h"
#include "protocols/hooks.h"
#include "protocols/http/access_auth.h"
#include "retrieval/names/anchor.h"
#include "retrieval/names/url_names.h"
#include "retrieval/network/host_lookup.h"
#include "retrieval/protocol.h"
#include "retrieval/streams/conversion.h"
#include "retrieval/transfer_state.h"

namespace brivna::protocols {

using namespace retrieval;

namespace {

// Any method other than post or head falls through to "GET "; each word keeps its trailing space
// so the target can be appended directly.
const char* method_word(RequestMethod method) {
  switch (method) {
    case RequestMethod::post: return "POST ";
    case RequestMethod::head: return "HEAD ";
    case RequestMethod::get: break;
  }
  return "GET ";
}

// The target of the request line: the full address for a proxy, else the
// path with its leading "/".
std::string request_target(const Anchor& anchor, const std::string& address) {
  // Through a proxy the request line carries the whole physical address, with its user part
  // stripped and everything from '#' on cut off.
  if (anchor.using_proxy) {
    std::string full = strip_user_info(anchor.physical_address);
    return full.substr(0, full.find('#'));
  }
  // An empty path becomes "/", so the request line always has a target.
  std::string path = url_part(address, "", PART_PATH | PART_PUNCTUATION);
  return path.empty() ? "/" : path;
}

// "host[:port]" of the real host, without a user part.
std::string host_line_value(const Anchor& anchor) {
  std::string host = url_part(anchor.physical_address, "", PART_HOST);
  // The host part may still hold "user@"; erasing through the last '@' and dropping a trailing ':'
  // (an empty port) turns "u@h:" into "h" and "u@h:8080" into "h:8080".
  if (auto at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  if (!host.empty() && host.back() == ':') host.pop_back();
  return host;
}

// Case is ignored, and only these two method names produce payment lines.
bool is_charge_method(const std::string& method) {
  return ::strcasecmp(method.c_str(), "x-velk-charge") == 0 ||
         ::strcasecmp(method.c_str(), "x-velk-charge-2") == 0;
}

LoadStatus refuse_header(std::string_view name) {
  platform::show_message_formatted(MSG_UNSAFE_HEADER, platform::MB_OK | platform::MB_ICONWARNING,
                                   name);
  return LoadStatus::already_reported;
}

// Appends "name: value\r\n", or refuses a value holding a control byte.
LoadStatus add_header(std::string& request, std::string_view name, std::string_view value) {
  // A CR or LF in the value would end the header line early and start lines of its own, so the
  // request is refused instead and the user is warned.
  if (has_control_bytes(value)) return refuse_header(name);
  request.append(name).append(": ").append(value).append("\r\n");
  return LoadStatus::ok;
}

std::string payment_lines(TransferState& transfer) {
  // Lines are added only for a charge method when the hook is installed; the pending method and
  // cost are cleared either way, so they accompany at most one request.
  std::string lines;
  if (is_charge_method(transfer.pending_payment_method) && protocol_hooks().payment_lines)
    lines = protocol_hooks().payment_lines(transfer.pending_payment_method,
                                          transfer.pending_payment_cost);
  transfer.pending_payment_method.clear();
  transfer.pending_payment_cost.clear();
  return lines;
}

}  // namespace


std::string program_version_text() {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%02d.%02d.%02d", PROGRAM_VERSION[0], PROGRAM_VERSION[1],
                PROGRAM_VERSION[2], PROGRAM_VERSION[3]);
  return text;
}

std::string user_agent() {
  // Servers may key on the product token and version, so they stay; the
  // comment says what this program runs on, as desktop browsers here do.
  utsname system{};
  // If uname fails, or its machine field holds control bytes, the comment stays plain "X11;
  // Linux".
  std::string machine = ::uname(&system) == 0 ? system.machine : "";
  std::string comment = "X11; Linux";
  if (!machine.empty() && !has_control_bytes(machine)) comment += " " + machine;
  return "VELK_Brivna/" + program_version_text() + " (" + comment + ")";
}

std::string encode_request_target(std::string_view target) {
  std::string out;
  out.reserve(target.size());
  for (char c : target) {
    unsigned char byte = static_cast<unsigned char>(c);
    // Every byte at or below space and every byte from 127 up becomes %XX in upper-case hex, so "a
    // b" gives "a%20b"; '%' itself is kept, so escapes already present pass unchanged.
    if (byte <= 32 || byte >= 127) {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", byte);
      out += escape;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool has_control_bytes(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
  return false;
}

std::string asctime_date(std::time_t time) {
  std::tm parts{};
  ::gmtime_r(&time, &parts);
  static constexpr const char* DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", DAYS[parts.tm_wday % 7],
                MONTHS[parts.tm_mon % 12], parts.tm_mday, parts.tm_hour, parts.tm_min,
                parts.tm_sec, parts.tm_year + 1900);
  return text;
}

std::string accept_lines(bool any_type, bool inline_images) {
  if (any_type) return "Accept: */*\r\n";
  std::string lines;
  for (const Conversion& row : conversion_table()) {
    bool wanted = inline_images ? row.to_type == www_inline_img()
                                : row.to_type == www_present() || row.to_type == retrieval::any_type();
    if (!wanted) continue;
    char line[300];
    // Quality 1.0 sends no q parameter; any other gets three decimals, so 0.5 becomes "q=0.500".
    // The type name is cut at 200 characters so the line fits its 300-byte buffer.
    if (row.quality == 1.0)
      std::snprintf(line, sizeof line, "Accept: %.200s\r\n", row.from_type->text.c_str());
    else
      std::snprintf(line, sizeof line, "Accept: %.200s; q=%.3f\r\n", row.from_type->text.c_str(),
                    row.quality);
    lines += line;
  }
  return lines;
}

std::optional<std::string> referer_for(std::string_view referring_address) {
  if (referring_address.empty()) return std::nullopt;
  std::string scheme = url_part(referring_address, "", PART_SCHEME);
  // No Referer is sent for an empty referring address or for one whose scheme, ignoring case, is
  // file, ftp, news or shttp.
  for (const char* hidden : {"file", "ftp", "news", "shttp"})
    if (::strcasecmp(scheme.c_str(), hidden) == 0) return std::nullopt;
  std::string address = strip_user_info(referring_address);
  address = address.substr(0, address.find('#'));
  return encode_request_target(address);
}

LoadStatus compose_request(Anchor& anchor, std::string& request, const std::string& address,
                           const Request& asked, const std::string& charge_text, bool any_type,
                           const std::string& extra_headers) {
  TransferState& transfer = transfer_state();
  // With a payment pending and no charge text, the user is asked before anything is built; a
  // refusal cancels the load quietly.
  if (!transfer.pending_payment_method.empty() && charge_text.empty() &&
      protocol_hooks().ask_payment_details && !protocol_hooks().ask_payment_details()) {
    load_context().quiet = true;
    return LoadStatus::cancelled;
  }
  request = method_word(asked.method);
  request += encode_request_target(request_target(anchor, address));
  // Without full_request only the old one-line request is sent: method and target, no version and
  // no header lines.
  if (!transfer.full_request) {
    request += "\r\n";
    return LoadStatus::ok;
  }
  request += " HTTP/1.0\r\n";
  // Every server that serves several names needs the Host line; servers of
  // the one-name kind ignore it.
  if (LoadStatus refused = add_header(request, "Host", host_line_value(anchor));
      is_failure(refused))
    return refused;
  bool inline_images = transfer.inline_image_mode ||
                       load_context().wanted_type_override == www_inline_img();
  request += accept_lines(any_type, inline_images);
  request += "User-Agent: " + user_agent() + "\r\n";
  request += "Security-Scheme: S-HTTP/1.1\r\n";
  const std::string& email = platform::app().email;
  if (!email.empty())
    if (LoadStatus refused = add_header(request, "From", email); is_failure(refused))
      return refused;
  // A page that came over TLS does not tell a plain-text request where the
  // reader was.
  const bool from_secure_page =
      ::strcasecmp(url_part(asked.referring_address, "", PART_SCHEME).c_str(), "https") == 0;
  const bool to_secure_address =
      ::strcasecmp(url_part(anchor.physical_address, "", PART_SCHEME).c_str(), "https") == 0;
  if (auto referer = referer_for(asked.referring_address);
      referer && (!from_secure_page || to_secure_address))
    request += "Referer: " + *referer + "\r\n";
  // Only a GET may be answered with the cached copy.
  if (protocol_hooks().cached_copy_time && asked.method == RequestMethod::get)
    if (auto fetched = protocol_hooks().cached_copy_time(anchor.request_address()))
      request += "If-Modified-Since: " + asctime_date(*fetched) + "\r\n";
  const ProtectedPlace place = place_of(anchor.physical_address);
  // An area whose server asks for a scheme we cannot answer is asked as if
  // unprotected: its 401 then says so (the page and a message), where
  // abandoning the request would end the load without a word.
  Authorization authorization;
  if (!find_setup(place) || can_answer(place)) authorization = compose_authorization(place);
  // Refused means the user cancelled the credentials prompt or the scheme could not be answered,
  // so no request goes out.
  if (authorization.kind == Authorization::Refused) {
    load_context().quiet = true;
    return LoadStatus::cancelled;
  }
  if (authorization.kind == Authorization::Line) request += authorization.line + "\r\n";
  request += payment_lines(transfer);
  request += extra_headers;
  if (asked.method == RequestMethod::post) {
    if (!asked.post_content_type.empty())
      if (LoadStatus refused = add_header(request, "Content-type", asked.post_content_type);
          is_failure(refused))
        return refused;
    // Content-length counts the bytes of post_data and is left out when there is none; the blank
    // line below ends the header block before the body.
    if (!asked.post_data.empty())
      request += "Content-length: " + std::to_string(asked.post_data.size()) + "\r\n";
    request += "\r\n";
    request += asked.post_data;
  }
  // For methods other than POST this blank line ends the header block.
  request += "\r\n";
  return LoadStatus::ok;
}

}  // namespace brivna::protocols
