/*
 * Turns host text such as "user@[::1]:8080" or "example.org:80" into socket addresses carrying a
 * port. split_host_text separates the host from any user part and port; a numeric address is
 * parsed directly, while a name goes to resolve_name on a detached worker thread as the caller
 * waits through the event pump, so Stop can abandon the wait. One resolved name and its addresses
 * are cached, compared without regard to case; a failed lookup clears that cache. Addresses are
 * stored without their port, which apply_port writes in last, so a cached name serves lookups on
 * any port.
 */
#include "retrieval/network/host_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "platform/event_pump.h"
#include "retrieval/load_status.h"
#include "retrieval/network/pump_wait.h"
#include "retrieval/status_bar.h"

namespace brivna::retrieval {

// resolve_in_background copies this pointer before starting its thread, so swapping it mid-lookup
// does not change the running lookup.
NameResolver resolve_name = system_resolve_name;

namespace {

constexpr std::size_t MAX_HOST_TEXT = 1023;
constexpr std::size_t MAX_LABEL = 63;

struct HostCache {
  std::string name;
  std::vector<SocketAddress> addresses;
};

std::optional<HostCache>& host_cache() {
  static std::optional<HostCache> cache;
  return cache;
}

// The host text split into host and port text.
struct HostAndPort {
  std::string host;
  std::string port;  // the digits after the colon, or ""
  bool bracketed = false;
};

// Example: "u:pw@[::1]:8080/x" gives host "::1", bracketed, port "8080"; "a.b:80x" gives host
// "a.b", port "80"; "a.b:x" gives port "".
HostAndPort split_host_text(std::string_view text) {
  text = text.substr(0, MAX_HOST_TEXT);
  // "user:password@host:port": the host follows the last '@'.
  if (auto at = text.rfind('@'); at != std::string_view::npos) text.remove_prefix(at + 1);
  HostAndPort out;
  std::string_view rest;
  if (!text.empty() && text.front() == '[') {
    auto close = text.find(']');
    // An unclosed bracket names no host.
    if (close == std::string_view::npos) return out;
    out.host = std::string(text.substr(1, close - 1));
    out.bracketed = true;
    rest = text.substr(std::min(close + 1, text.size()));
  } else {
    auto colon = text.find(':');
    out.host = std::string(text.substr(0, colon));
    if (colon != std::string_view::npos) rest = text.substr(colon);
  }
  // A port is taken only when a digit follows the colon, and it stops at the first non-digit.
  if (rest.size() > 1 && rest[0] == ':' && std::isdigit(static_cast<unsigned char>(rest[1]))) {
    rest.remove_prefix(1);
    std::size_t end = 0;
    while (end < rest.size() && std::isdigit(static_cast<unsigned char>(rest[end]))) ++end;
    out.port = std::string(rest.substr(0, end));
  }
  return out;
}

// A port of at most five digits within 1..65535, else -1.
int parse_port(const std::string& digits) {
  // Callers pass only non-empty digit runs, so checking the length first keeps stoi from
  // overflowing; "0" and "70000" both give -1.
  if (digits.size() > 5) return -1;
  int port = std::stoi(digits);
  return port >= 1 && port <= 65535 ? port : -1;
}

// Bracketed text must be an IPv6 literal, and other text is tried as IPv4; inet_pton returns 1
// only when the whole text parses.
bool address_literal(const std::string& host, bool bracketed, SocketAddress& out) {
  if (bracketed) {
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
    if (::inet_pton(AF_INET6, host.c_str(), &a6->sin6_addr) != 1) return false;
    a6->sin6_family = AF_INET6;
    out.length = sizeof(sockaddr_in6);
    return true;
  }
  auto* a4 = reinterpret_cast<sockaddr_in*>(&out.storage);
  if (::inet_pton(AF_INET, host.c_str(), &a4->sin_addr) != 1) return false;
  a4->sin_family = AF_INET;
  out.length = sizeof(sockaddr_in);
  return true;
}

bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Every dot-separated label cut to 63 characters, as the resolver allows.
std::string shorten_labels(const std::string& host) {
  std::string out;
  std::size_t label = 0;
  for (char c : host) {
    if (c == '.') {
      label = 0;
    } else if (++label > MAX_LABEL) {
      continue;
    }
    out.push_back(c);
  }
  return out;
}

// One lookup on a worker thread; the eventfd becomes readable when it ends.
// The job outlives an abandoned wait: the thread holds its own reference.
struct LookupJob {
  // eventfd may fail and leave -1; the caller then resolves synchronously.
  explicit LookupJob(std::string n) : name(std::move(n)), event_fd(::eventfd(0, EFD_CLOEXEC)) {}
  ~LookupJob() {
    if (event_fd >= 0) ::close(event_fd);
  }
  std::string name;
  int event_fd;
  std::atomic<bool> done{false};
  bool found = false;
  std::vector<SocketAddress> addresses;
};

// Resolves on a worker thread and waits through the event pump. nullopt
// when Stop cancelled the wait.
std::optional<bool> resolve_in_background(const std::string& name,
                                          std::vector<SocketAddress>& out) {
  // The thread captures this shared_ptr, so the job outlives an early return on Stop and the
  // thread's write still lands in a live object.
  auto job = std::make_shared<LookupJob>(name);
  if (job->event_fd < 0) return resolve_name(name, out);
  NameResolver resolver = resolve_name;
  std::thread([job, resolver] {
    job->found = resolver(job->name, job->addresses) && !job->addresses.empty();
    // The release store pairs with the acquire loads below, so the waiter sees found and addresses
    // once it sees done.
    job->done.store(true, std::memory_order_release);
    std::uint64_t one = 1;
    if (::write(job->event_fd, &one, sizeof one) < 0) {
      // The waiter also checks `done` after every slice.
    }
  }).detach();
  // Even when the wait fails, a lookup already done is still used rather than reported as
  // cancelled.
  while (!job->done.load(std::memory_order_acquire)) {
    if (!wait_through_pump(job->event_fd, platform::FD_READABLE) &&
        !job->done.load(std::memory_order_acquire))
      return std::nullopt;
  }
  if (job->found) out = std::move(job->addresses);
  return job->found;
}

}  // namespace

// Only IPv4 and IPv6 storage gets the port, in network byte order; any other family is left
// untouched.
void SocketAddress::apply_port() {
  auto net_port = htons(static_cast<std::uint16_t>(port));
  if (storage.ss_family == AF_INET) reinterpret_cast<sockaddr_in*>(&storage)->sin_port = net_port;
  if (storage.ss_family == AF_INET6)
    reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port = net_port;
}

bool system_resolve_name(const std::string& name, std::vector<SocketAddress>& out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // (Not AI_ADDRCONFIG: it ignores loopback, so a machine with only loopback
  // would lose "localhost". An address the machine cannot reach fails at
  // once and the next is tried.)
  addrinfo* list = nullptr;
  // No service is passed, so every address comes back without a port until apply_port sets one.
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
  // The resolver's order is the order of preference (RFC 6724 in the C
  // library): a refused address moves on to the next when connecting.
  out.clear();
  for (const addrinfo* a = list; a; a = a->ai_next) {
    if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) ||
        a->ai_addrlen > sizeof(sockaddr_storage))
      continue;
    SocketAddress address;
    std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
    address.length = static_cast<socklen_t>(a->ai_addrlen);
    // Identical entries, compared byte by byte over their length, are kept once.
    bool seen = std::any_of(out.begin(), out.end(), [&](const SocketAddress& known) {
      return known.length == address.length &&
             std::memcmp(&known.storage, &address.storage, address.length) == 0;
    });
    if (!seen) out.push_back(address);
  }
  ::freeaddrinfo(list);
  return !out.empty();
}

std::string host_name_of(std::string_view host_text) { return split_host_text(host_text).host; }

// Missing port text gives default_port; port text outside 1..65535 gives -1.
int port_of(std::string_view host_text, int default_port) {
  HostAndPort parts = split_host_text(host_text);
  return parts.port.empty() ? default_port : parse_port(parts.port);
}

std::string strip_user_info(std::string_view address) {
  std::size_t colon = address.find(':');
  std::size_t first_slash = address.find('/');
  std::size_t start = 0;
  if (colon != std::string_view::npos && colon < first_slash) start = colon + 1;
  if (address.substr(start, 2) != "//") return std::string(address);
  start += 2;
  std::size_t end = address.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = address.size();
  std::size_t at = address.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos) return std::string(address);
  return std::string(address.substr(0, start)) + std::string(address.substr(start + at + 1));
}

void clear_host_cache() { host_cache().reset(); }

LoadStatus lookup_host_addresses(std::vector<SocketAddress>& addresses,
                                 std::string_view host_text, int port) {
  addresses.clear();
  HostAndPort parts = split_host_text(host_text);
  // A port written in the text overrides the port argument; an invalid one fails before any
  // lookup.
  if (!parts.port.empty()) {
    port = parse_port(parts.port);
    if (port < 0) return LoadStatus::bad_port;
  }
  if (parts.host.empty()) return LoadStatus::host_not_found;
  // One slot for a literal address; a resolved or cached list replaces it.
  std::vector<SocketAddress> found(1);
  if (!address_literal(parts.host, parts.bracketed, found[0])) {
    if (parts.bracketed) return LoadStatus::host_not_found;
    show_status("Doing nameserver lookup on \"" + parts.host + "\"...");
    auto& cache = host_cache();
    if (cache && same_name(cache->name, parts.host)) {
      found = cache->addresses;
    } else {
      std::optional<bool> resolved = resolve_in_background(shorten_labels(parts.host), found);
      // A wait that failed with errno ETIMEDOUT (the headless idle limit) is a time-out, and
      // anything else counts as Stop.
      if (!resolved) return errno == ETIMEDOUT ? LoadStatus::timed_out : LoadStatus::cancelled;
      if (!*resolved) {
        cache.reset();
        return LoadStatus::host_not_found;
      }
      // The cache keys on the name as typed, not the label-shortened form, and stores addresses
      // before any port is applied.
      cache = HostCache{parts.host, found};
    }
  }
  for (SocketAddress& address : found) {
    address.port = port;
    address.apply_port();
  }
  addresses = std::move(found);
  return LoadStatus::ok;
}

// address.port serves as the default port; on failure address keeps its old value, and on success
// it takes the first address in the resolver's order.
LoadStatus lookup_host(SocketAddress& address, std::string_view host_text) {
  std::vector<SocketAddress> addresses;
  LoadStatus status = lookup_host_addresses(addresses, host_text, address.port);
  if (status == LoadStatus::ok) address = addresses.front();
  return status;
}

}  // namespace brivna::retrieval
