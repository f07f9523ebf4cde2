// Host-name lookup for the network modules. A name gives every address the
// resolver knows for it, IPv6 and IPv4, in the resolver's order of
// preference; the caller tries them in turn. The last name looked up and its
// addresses are remembered, so the many requests of one page to one server
// ask the resolver once. The resolver runs on a worker thread while the
// window keeps pumping events, and Stop ends the wait.
#pragma once

#include <sys/socket.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "retrieval/load_status.h"

namespace brivna::retrieval {

// A socket address of either family with the port the caller preset.
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  // Host byte order; the caller sets the default before the lookup.
  int port = 80;

  int family() const { return storage.ss_family; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
  // Writes `port` into the address.
  void apply_port();
};


// Fills address from host text "[user[:password]@]host[:port]". A user part
// is never taken for the host. An address literal (IPv4, or IPv6 in
// brackets) is used as it is, without a lookup or a message; a name shows
// "Doing nameserver lookup on "host"..." and is resolved (from the cache
// when it is the name looked up last). A numeric port replaces the preset
// one. Returns ok, or the failure: host_not_found, bad_port, cancelled when
// Stop was pressed while waiting, timed_out past the idle limit.
[[nodiscard]] LoadStatus lookup_host(SocketAddress& address, std::string_view host_text);
// The same for every address of the host, in the order to try them; each
// carries the port (the one in the host text, else `port`).
[[nodiscard]] LoadStatus lookup_host_addresses(std::vector<SocketAddress>& addresses,
                                               std::string_view host_text, int port);

// The host of host text: user part, port and brackets removed.
std::string host_name_of(std::string_view host_text);
// The port host text names, or default_port when it names none; -1 for a
// port out of range. Nothing is looked up.
int port_of(std::string_view host_text, int default_port);

// The address with any "user:password@" removed from its host part, for
// everything that is shown, stored or sent on (a Referer, a proxy request).
std::string strip_user_info(std::string_view address);

// Forgets the cached name (shut-down, tests).
void clear_host_cache();

// The resolver, called on a worker thread: fills out with the name's
// addresses, best first, and returns true when there is at least one.
// Tests replace it.
using NameResolver =
    std::function<bool(const std::string& name, std::vector<SocketAddress>& out)>;
extern NameResolver resolve_name;
bool system_resolve_name(const std::string& name, std::vector<SocketAddress>& out);

}  // namespace brivna::retrieval
