// The access manager: turns "load this address" into work for one protocol
// module, follows redirections, repeats a request after authentication or
// payment, and shows one message when the load fails.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "retrieval/load_status.h"
#include "retrieval/names/atom.h"
#include "retrieval/streams/stream.h"
#include "retrieval/transfer_state.h"

namespace brivna::retrieval {

struct Anchor;

// Loads address for display (or as the wanted-type override says), asking
// as request says (a GET without referring page by default). True when a
// document was delivered (or the address is empty); a failure has been
// reported. dn, nonce and cryptopts are kept in the anchor for secure HTTP
// when given.
bool load_absolute(std::string_view address, const Request& request, int load_flags = 0,
                  const std::string& type_name = {},
                  const std::optional<std::string>& dn = std::nullopt,
                  const std::optional<std::string>& nonce = std::nullopt,
                  const std::optional<std::string>& cryptopts = std::nullopt);
inline bool load_absolute(std::string_view address) { return load_absolute(address, Request{}); }
// Resolves link against the anchor's base address and loads it.
bool load_relative(std::string_view link, Anchor& anchor);
// The load loop for one document: repeats after redirections and retries,
// at most MAX_REPEATS times. True when a document was delivered.
bool load_document(std::string_view address, Anchor& anchor, Atom wanted, StreamPtr sink,
                  int load_flags, const std::string& type_name, const Request& request = {});
// Loads address into sink (saving to disk).
bool load_into_stream(std::string_view address, StreamPtr sink, const Request& request = {});
// Chooses the module for the anchor's address, applying the proxies.
// False when no module serves the scheme.
bool select_protocol(std::string_view address, Anchor& anchor);

// The string resource for a failure code, 0 when the table has none (the
// secure toolkit's table joins through the secure_error_string hook).
int failure_string(LoadStatus status);

// How often one load may repeat after a redirection, authentication or
// payment before it fails.
constexpr int MAX_REPEATS = 20;

// What a socket failure's message adds about the step it happened in.
constexpr int STRING_WHILE_CONNECTING = 61410;
constexpr int STRING_WHILE_SENDING = 61411;
constexpr int STRING_WHILE_RECEIVING = 61412;

// Whether a redirection to an address of this scheme is followed without
// asking.
bool redirect_allowed(std::string_view scheme);

}  // namespace brivna::retrieval
