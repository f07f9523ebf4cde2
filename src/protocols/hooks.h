// What the subsystems built above the protocol clients plug into them, in
// one place. Each hook is empty until its subsystem installs it; until then
// every document is fetched, an error page counts as a failure, and a request
// goes without what the hook would add.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "retrieval/load_status.h"
#include "retrieval/names/anchor.h"
#include "retrieval/names/atom.h"
#include "retrieval/streams/stream.h"

namespace brivna::protocols {

struct ProtocolHooks {
  // The disk cache holds a fresh copy of the request address.
  std::function<bool(const std::string& request_address)> cache_is_fresh;
  // Copies the cached document into a chain for the wanted type; a load
  // status, ok when nothing was cached.
  std::function<retrieval::LoadStatus(retrieval::Anchor& anchor, retrieval::StreamPtr sink,
                                      retrieval::Atom wanted)>
      deliver_from_cache;
  // A failed transfer: the address (and its redirection location) leave the
  // cache.
  std::function<void(const std::string& request_address)> remove_from_cache;
  // The document list holds a document built from this error response:
  // its error mark is cleared and true returned (the load then counts as
  // done, the server's page being shown).
  std::function<bool(retrieval::Anchor& anchor)> claim_error_page;
  // When the disk cache holds a file for the request address: the time the
  // copy was fetched (the request then asks If-Modified-Since).
  std::function<std::optional<std::time_t>(const std::string& request_address)> cached_copy_time;
  // The billing dialog for a pending payment; false when the user cancels.
  std::function<bool()> ask_payment_details;
  // The payment lines for a pending "x-velk-charge" method (each ending in
  // "\r\n"), given the method and cost.
  std::function<std::string(const std::string& method, const std::string& cost)> payment_lines;
};

ProtocolHooks& protocol_hooks();

}  // namespace brivna::protocols
