#include "retrieval/network/connect_any.h"

#include <sys/socket.h>

#include "retrieval/network/async_socket.h"

namespace brivna::retrieval {

namespace {

// No IPv6 on this machine, or an address it cannot use: the classic
// "address family not supported" and "address not available".
bool unusable_here(LoadStatus status) {
  return status == socket_failure(10047) || status == socket_failure(10049);
}

}  // namespace

bool tries_next_address(LoadStatus status) {
  switch (status) {
    case LoadStatus::connection_refused:
    case LoadStatus::network_unreachable:
    case LoadStatus::host_unreachable:
    case LoadStatus::network_down:
    case LoadStatus::host_down:
    case LoadStatus::timed_out:
      return true;
    default:
      return unusable_here(status);
  }
}

LoadStatus connect_to_any(const std::vector<SocketAddress>& addresses, platform::UniqueFd& fd) {
  LoadStatus last = LoadStatus::host_not_found;
  for (const SocketAddress& address : addresses) {
    platform::UniqueFd candidate(::socket(address.family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!candidate) {
      last = socket_error(SocketStep::connect);
    } else {
      AsyncSocket socket(candidate.get());
      last = socket.connect(address);
      if (!is_failure(last)) {
        fd = std::move(candidate);
        return last;
      }
    }
    if (!tries_next_address(last)) return last;
  }
  // To the user, an address this machine cannot use is one it cannot reach.
  return unusable_here(last) ? LoadStatus::network_unreachable : last;
}

}  // namespace brivna::retrieval
