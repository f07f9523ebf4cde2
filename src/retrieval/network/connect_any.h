// Connecting to a host that has several addresses: each is tried in turn,
// in the order the lookup gave them, until one accepts.
#pragma once

#include <vector>

#include "platform/unique_fd.h"
#include "retrieval/load_status.h"
#include "retrieval/network/host_lookup.h"

namespace brivna::retrieval {

// Whether a connection that failed this way lets the host's next address be
// tried: refused, unreachable, or an address family this machine lacks.
// Stop and anything else end the attempt.
bool tries_next_address(LoadStatus status);

// Connects a new stream socket to the first of addresses that accepts,
// through the AsyncSocket (the window keeps working, Stop ends it); fd then
// holds the connected socket. Returns LoadStatus::done, or the failure of
// the last address tried (LoadStatus::host_not_found for none).
[[nodiscard]] LoadStatus connect_to_any(const std::vector<SocketAddress>& addresses,
                                        platform::UniqueFd& fd);

}  // namespace brivna::retrieval
