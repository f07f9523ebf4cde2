// Composing an HTTP request: the request line, the Accept lines generated
// from the conversion table, the identification lines, the conditional
// and authorization lines, and a POST body. No byte below 32 ever reaches a
// request line or header: the request target is percent-encoded, and a
// header value that would carry one is refused.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "retrieval/load_status.h"
#include "retrieval/transfer_state.h"

namespace brivna::retrieval {
struct Anchor;
}

namespace brivna::protocols {

// The program's version, as the About box shows it and the User-Agent
// line sends it ("4.00.08.08").
constexpr int PROGRAM_VERSION[] = {4, 0, 8, 8};
std::string program_version_text();
// "VELK_Brivna/4.00.08.08 (X11; Linux x86_64)", with the machine uname names.
std::string user_agent();

// Percent-encodes control bytes, blanks, DEL and bytes of 128 and above.
std::string encode_request_target(std::string_view target);
// Whether text holds a byte that may not appear in a header (below 32, or DEL).
bool has_control_bytes(std::string_view text);
// The C library's asctime layout in universal time, without its newline:
// "Sun Nov  6 08:49:37 1994".
std::string asctime_date(std::time_t time);

// The Accept lines (each with its "\r\n"): "Accept: */*" for a load into a
// sink, else one per conversion row that presents a document (or, for
// inline images, one per row that decodes an image), in table order.
std::string accept_lines(bool any_type, bool inline_images);

// The Referer line's value for a referring page: nothing for pages of
// file, ftp, news and secure-HTTP addresses (their addresses are private);
// otherwise the address without user part and fragment, percent-encoded.
std::optional<std::string> referer_for(std::string_view referring_address);


// A header value with a control byte refuses the request with this message.
constexpr int MSG_UNSAFE_HEADER = 61330;

// Builds the request for the anchor's document into `request`, with the
// method, body and referring page `asked` names. address is the request
// address (the proxied one when a proxy is in force). Returns
// ok; LoadStatus::cancelled when the user declined to give payment details or
// credentials (quietly); LoadStatus::already_reported when a header value held a
// control byte (the user was told).
[[nodiscard]] retrieval::LoadStatus compose_request(retrieval::Anchor& anchor, std::string& request,
                                                  const std::string& address,
                                                  const retrieval::Request& asked,
                                                  const std::string& charge_text, bool any_type,
                                                  const std::string& extra_headers = {});

}  // namespace brivna::protocols
