// Connecting to a host of several addresses: each is tried in the order the
// lookup gave, a refused or unusable one moves on, and the socket that
// connected is the one handed back.
#include "retrieval/network/connect_any.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "peers/peer_servers.h"
#include "platform/event_pump.h"
#include "retrieval/network/async_socket.h"
#include "retrieval_fixture.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;

namespace {

br::SocketAddress address_of(const char* text, int port) {
  br::SocketAddress out;
  out.port = port;
  if (std::string(text).find(':') != std::string::npos) {
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
    a6->sin6_family = AF_INET6;
    EXPECT_EQ(::inet_pton(AF_INET6, text, &a6->sin6_addr), 1);
    out.length = sizeof(sockaddr_in6);
  } else {
    auto* a4 = reinterpret_cast<sockaddr_in*>(&out.storage);
    a4->sin_family = AF_INET;
    EXPECT_EQ(::inet_pton(AF_INET, text, &a4->sin_addr), 1);
    out.length = sizeof(sockaddr_in);
  }
  out.apply_port();
  return out;
}

// A listening socket on an address the system picks the port for.
struct Listener {
  explicit Listener(const char* host, int backlog = 4) {
    br::SocketAddress a = address_of(host, 0);
    fd.reset(::socket(a.family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::bind(fd.get(), a.get(), a.length) != 0 || ::listen(fd.get(), backlog) != 0) return;
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &length);
    port = bound.ss_family == AF_INET6
               ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
               : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  }
  bp::UniqueFd fd;
  int port = 0;
};

// The port a connected socket's peer has.
int peer_port(int fd) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return -1;
  return peer.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port)
                                    : ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port);
}

class ConnectAny : public brivna::test::RetrievalTest {
 protected:
  void SetUp() override {
    RetrievalTest::SetUp();
    bp::app().pump = &pump;
  }
  bp::HeadlessPump pump;
  brivna::test::Watchdog watchdog{30, "connect test"};
};

TEST_F(ConnectAny, RefusedAddressesMoveOnToTheOneThatAccepts) {
  Listener open("127.0.0.1");
  ASSERT_GT(open.port, 0);
  const int closed = brivna::test::free_port();
  bp::UniqueFd fd;
  // IPv6 first, as resolvers order a name of both families: refused where
  // the machine has IPv6, unusable where it has none; either way the next.
  ASSERT_EQ(br::connect_to_any({address_of("::1", closed), address_of("127.0.0.1", closed),
                                address_of("127.0.0.1", open.port)},
                               fd),
            br::LoadStatus::done);
  ASSERT_TRUE(fd.valid());
  EXPECT_EQ(peer_port(fd.get()), open.port);
  EXPECT_EQ(br::live_socket_count(), 0u);
}

TEST_F(ConnectAny, TheFirstThatAcceptsIsTheOneUsed) {
  if (!brivna::test::has_ipv6_loopback())
    GTEST_SKIP() << "this machine has no IPv6 loopback address (::1): nothing to connect to";
  Listener six("::1"), four("127.0.0.1");
  ASSERT_GT(six.port, 0);
  ASSERT_GT(four.port, 0);
  bp::UniqueFd fd;
  ASSERT_EQ(br::connect_to_any({address_of("::1", six.port), address_of("127.0.0.1", four.port)},
                               fd),
            br::LoadStatus::done);
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  ASSERT_EQ(::getpeername(fd.get(), reinterpret_cast<sockaddr*>(&peer), &length), 0);
  EXPECT_EQ(peer.ss_family, AF_INET6);
  EXPECT_EQ(peer_port(fd.get()), six.port);
}

TEST_F(ConnectAny, WhenNoneAcceptsTheLastFailureIsReported) {
  const int closed = brivna::test::free_port();
  bp::UniqueFd fd;
  EXPECT_EQ(br::connect_to_any({address_of("127.0.0.1", closed), address_of("127.0.0.1", closed)},
                               fd),
            br::LoadStatus::connection_refused);
  EXPECT_FALSE(fd.valid());
  EXPECT_EQ(br::connect_to_any({}, fd), br::LoadStatus::host_not_found);
  EXPECT_FALSE(fd.valid());
}

TEST_F(ConnectAny, StopEndsTheAttemptsWithoutTryingTheRest) {
  // A server that takes no more connections: its queue is full and it never
  // accepts, so a connection to it waits (the kernel drops the handshake).
  Listener full("127.0.0.1", 0), open("127.0.0.1");
  ASSERT_GT(full.port, 0);
  std::vector<bp::UniqueFd> queued;
  for (int i = 0; i < 3; ++i) {
    queued.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    br::SocketAddress a = address_of("127.0.0.1", full.port);
    (void)::connect(queued.back().get(), a.get(), a.length);
  }
  pump.on_pump = [this] {
    if (pump.passes == 3) br::stop_loading();
  };
  bp::UniqueFd fd;
  br::LoadStatus status = br::connect_to_any(
      {address_of("127.0.0.1", full.port), address_of("127.0.0.1", open.port)}, fd);
  if (status == br::LoadStatus::done && peer_port(fd.get()) == full.port)
    GTEST_SKIP() << "this system's network stack accepted past a full queue: no connection "
                    "waits here";
  EXPECT_EQ(status, br::LoadStatus::cancelled);
  EXPECT_FALSE(fd.valid());
  // The address after the stalled one was never tried.
  pollfd p{open.fd.get(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 100), 0);
  EXPECT_TRUE(prompt.questions.empty());
}

TEST(TriesNextAddress, RefusedAndUnreachableMoveOnStopDoesNot) {
  for (auto moving : {br::LoadStatus::connection_refused, br::LoadStatus::network_unreachable,
                      br::LoadStatus::host_unreachable, br::LoadStatus::timed_out,
                      br::socket_failure(10047), br::socket_failure(10049)})
    EXPECT_TRUE(br::tries_next_address(moving)) << moving;
  for (auto ending : {br::LoadStatus::cancelled, br::LoadStatus::connection_reset,
                      br::LoadStatus::already_reported, br::LoadStatus::done})
    EXPECT_FALSE(br::tries_next_address(ending)) << ending;
}

}  // namespace
