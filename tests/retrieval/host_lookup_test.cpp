// Host lookup: address literals, user parts and ports, the one-entry cache,
// and a lookup that Stop ends.
#include "retrieval/network/host_lookup.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "peers/peer_servers.h"
#include "retrieval/network/async_socket.h"
#include "retrieval/protocol.h"
#include "retrieval_fixture.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;

namespace {

std::string address_text(const br::SocketAddress& a) {
  char text[INET6_ADDRSTRLEN] = "";
  if (a.family() == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&a.storage)->sin_addr, text,
                sizeof text);
  if (a.family() == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&a.storage)->sin6_addr, text,
                sizeof text);
  return text;
}

int network_port(const br::SocketAddress& a) {
  if (a.family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&a.storage)->sin_port);
  return ntohs(reinterpret_cast<const sockaddr_in6*>(&a.storage)->sin6_port);
}

// Answers every name with 10.0.0.<number of calls> and records the names.
struct FakeResolver {
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<std::string>> names = std::make_shared<std::vector<std::string>>();
  std::vector<std::string> failing;

  br::NameResolver function() {
    return [m = mutex, n = names, failing = failing](const std::string& name,
                                                     std::vector<br::SocketAddress>& out) {
      std::lock_guard lock(*m);
      n->push_back(name);
      for (const auto& f : failing)
        if (f == name) return false;
      br::SocketAddress address;
      auto* a = reinterpret_cast<sockaddr_in*>(&address.storage);
      a->sin_family = AF_INET;
      a->sin_addr.s_addr = htonl(0x0a000000u + static_cast<uint32_t>(n->size()));
      address.length = sizeof(sockaddr_in);
      out = {address};
      // A name of both families: an IPv6 address first, as resolvers prefer.
      if (name.rfind("dual.", 0) == 0) {
        br::SocketAddress six;
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&six.storage);
        a6->sin6_family = AF_INET6;
        inet_pton(AF_INET6, "2001:db8::1", &a6->sin6_addr);
        six.length = sizeof(sockaddr_in6);
        out.insert(out.begin(), six);
      }
      return true;
    };
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(*mutex);
    return *names;
  }
};

class HostLookup : public brivna::test::RetrievalTest {
 protected:
  void SetUp() override {
    RetrievalTest::SetUp();
    br::clear_host_cache();
    resolver.failing = {"missing.example"};
    br::resolve_name = resolver.function();
  }
  void TearDown() override {
    br::resolve_name = br::system_resolve_name;
    br::clear_host_cache();
    br::reset_load_context();
    RetrievalTest::TearDown();
  }
  std::vector<std::string> lookup_messages() const {
    std::vector<std::string> out;
    for (const auto& t : status.texts) out.push_back(t.text);
    return out;
  }
  FakeResolver resolver;
};

TEST_F(HostLookup, HostTextGivesAddressAndPort) {
  struct Case {
    const char* text;
    br::LoadStatus status;
    const char* address;  // "" when the lookup fails
    int port;
    const char* resolved;  // the name the resolver was asked, "" for none
  } cases[] = {
      {"127.0.0.1", br::LoadStatus::ok, "127.0.0.1", 80, ""},
      {"127.0.0.1:8080", br::LoadStatus::ok, "127.0.0.1", 8080, ""},
      {"user:secret@127.0.0.1:8081", br::LoadStatus::ok, "127.0.0.1", 8081, ""},   // never the user for the host
      {"user@www.example:81", br::LoadStatus::ok, "10.0.0.1", 81, "www.example"},
      {"a:b@c@127.0.0.2", br::LoadStatus::ok, "127.0.0.2", 80, ""},                 // the last '@' counts
      {"3com.example", br::LoadStatus::ok, "10.0.0.1", 80, "3com.example"},        // digits first, still a name
      {"10.1.2", br::LoadStatus::ok, "10.0.0.1", 80, "10.1.2"},                    // not a dotted quad
      {"[::1]:8082", br::LoadStatus::ok, "::1", 8082, ""},
      {"www.example:", br::LoadStatus::ok, "10.0.0.1", 80, "www.example"},         // empty port: the default
      {"www.example:http", br::LoadStatus::ok, "10.0.0.1", 80, "www.example"},     // not digits: ignored
      {"www.example:99999", br::LoadStatus::bad_port, "", 80, ""},       // its own message, no lookup
      {"127.0.0.1:65536", br::LoadStatus::bad_port, "", 80, ""},
      {"www.example:0", br::LoadStatus::bad_port, "", 80, ""},
      {"", br::LoadStatus::host_not_found, "", 80, ""},
      {"user:pw@", br::LoadStatus::host_not_found, "", 80, ""},
      {"missing.example", br::LoadStatus::host_not_found, "", 80, "missing.example"},
  };
  for (const auto& c : cases) {
    br::clear_host_cache();
    resolver.names->clear();
    br::SocketAddress address;
    address.port = 80;
    EXPECT_EQ(br::lookup_host(address, c.text), c.status) << c.text;
    if (c.status == br::LoadStatus::ok) {
      EXPECT_EQ(address_text(address), c.address) << c.text;
      EXPECT_EQ(network_port(address), c.port) << c.text;
      EXPECT_EQ(address.port, c.port) << c.text;
    }
    std::vector<std::string> expected;
    if (*c.resolved) expected.push_back(c.resolved);
    EXPECT_EQ(resolver.calls(), expected) << c.text;
  }
}

TEST_F(HostLookup, NamesShowAMessageLiteralsDoNot) {
  br::SocketAddress address;
  ASSERT_EQ(br::lookup_host(address, "192.168.1.20"), br::LoadStatus::ok);
  EXPECT_TRUE(status.texts.empty());
  ASSERT_EQ(br::lookup_host(address, "user:pw@www.example:8080"), br::LoadStatus::ok);
  EXPECT_EQ(lookup_messages(),
            (std::vector<std::string>{"Doing nameserver lookup on \"www.example\"..."}));
}

TEST_F(HostLookup, OneEntryCacheKeepsTheLastName) {
  br::SocketAddress a, b, c, d;
  ASSERT_EQ(br::lookup_host(a, "www.example"), br::LoadStatus::ok);
  ASSERT_EQ(br::lookup_host(b, "WWW.Example:8000"), br::LoadStatus::ok);  // names ignore case
  EXPECT_EQ(resolver.calls(), (std::vector<std::string>{"www.example"}));
  EXPECT_EQ(address_text(a), address_text(b));
  EXPECT_EQ(network_port(b), 8000);

  ASSERT_EQ(br::lookup_host(c, "other.example"), br::LoadStatus::ok);    // replaces the entry
  ASSERT_EQ(br::lookup_host(d, "www.example"), br::LoadStatus::ok);      // so this is asked again
  EXPECT_EQ(resolver.calls().size(), 3u);

  // A failure empties the cache.
  EXPECT_EQ(br::lookup_host(d, "missing.example"), br::LoadStatus::host_not_found);
  ASSERT_EQ(br::lookup_host(d, "www.example"), br::LoadStatus::ok);
  EXPECT_EQ(resolver.calls().size(), 5u);
}

TEST_F(HostLookup, LabelsAreCutTo63Characters) {
  br::SocketAddress address;
  std::string long_label(70, 'a');
  ASSERT_EQ(br::lookup_host(address, long_label + ".example"), br::LoadStatus::ok);
  EXPECT_EQ(resolver.calls(), (std::vector<std::string>{std::string(63, 'a') + ".example"}));
}

TEST_F(HostLookup, SystemResolverFindsLocalhost) {
  br::resolve_name = br::system_resolve_name;
  brivna::test::Watchdog watchdog(30, "localhost lookup");
  std::vector<br::SocketAddress> addresses;
  ASSERT_EQ(br::lookup_host_addresses(addresses, "localhost", 8080), br::LoadStatus::ok);
  // Every address the system has for it (127.0.0.1, and ::1 where it lists
  // that too), each once and each with the port.
  std::vector<std::string> texts;
  for (const auto& a : addresses) {
    texts.push_back(address_text(a));
    EXPECT_EQ(network_port(a), 8080);
  }
  EXPECT_NE(std::find(texts.begin(), texts.end(), "127.0.0.1"), texts.end());
  for (const auto& text : texts) {
    EXPECT_TRUE(text == "127.0.0.1" || text == "::1") << text;
    EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 1) << text;
  }
}

TEST_F(HostLookup, ANameGivesAllItsAddressesInOrderFromTheCacheToo) {
  for (int round = 0; round < 2; ++round) {
    std::vector<br::SocketAddress> addresses;
    ASSERT_EQ(br::lookup_host_addresses(addresses, "dual.example:8443", 80), br::LoadStatus::ok);
    ASSERT_EQ(addresses.size(), 2u);
    EXPECT_EQ(addresses[0].family(), AF_INET6);
    EXPECT_EQ(address_text(addresses[0]), "2001:db8::1");
    EXPECT_EQ(address_text(addresses[1]), "10.0.0.1");
    for (const auto& a : addresses) EXPECT_EQ(network_port(a), 8443);
  }
  EXPECT_EQ(resolver.calls(), std::vector<std::string>{"dual.example"}) << "the second was cached";
  // A bracketed literal is used as it is; one that is no address is no host.
  std::vector<br::SocketAddress> literal;
  ASSERT_EQ(br::lookup_host_addresses(literal, "[2001:db8::5]", 80), br::LoadStatus::ok);
  ASSERT_EQ(literal.size(), 1u);
  EXPECT_EQ(address_text(literal[0]), "2001:db8::5");
  EXPECT_EQ(network_port(literal[0]), 80);
  EXPECT_EQ(br::lookup_host_addresses(literal, "[www.example]:80", 80),
            br::LoadStatus::host_not_found);
  EXPECT_EQ(br::lookup_host_addresses(literal, "[::1", 80), br::LoadStatus::host_not_found);
  EXPECT_EQ(br::lookup_host_addresses(literal, "::1", 80), br::LoadStatus::host_not_found)
      << "an IPv6 address in a URL has its brackets";
  EXPECT_EQ(resolver.calls().size(), 1u) << "no literal is ever looked up";
}

TEST_F(HostLookup, StopEndsASlowLookup) {
  brivna::test::Watchdog watchdog(30, "slow lookup");
  auto release = std::make_shared<std::atomic<bool>>(false);
  br::resolve_name = [release](const std::string&, std::vector<br::SocketAddress>&) {
    for (int i = 0; i < 500 && !*release; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return false;
  };
  bp::HeadlessPump pump;
  pump.on_pump = [&pump] {
    if (pump.passes == 2) br::stop_loading();
  };
  bp::app().pump = &pump;
  auto start = std::chrono::steady_clock::now();
  br::SocketAddress address;
  EXPECT_EQ(br::lookup_host(address, "slow.example"), br::LoadStatus::cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(br::load_context().quiet);
  EXPECT_TRUE(prompt.questions.empty());
  *release = true;
}

TEST(StripUserInfo, OnlyTheHostsUserPartGoes) {
  struct Case {
    const char* address;
    const char* stripped;
  } cases[] = {
      {"http://user:pw@host:8080/a/b.html", "http://host:8080/a/b.html"},
      {"http://user@host/", "http://host/"},
      {"http://host/a@b.html", "http://host/a@b.html"},           // an '@' in the path stays
      {"http://host/?mail=a@b", "http://host/?mail=a@b"},
      {"http://a:b@c@host/x#f@g", "http://host/x#f@g"},
      {"mailto:someone@example.org", "mailto:someone@example.org"},
      {"news:1234@example.org", "news:1234@example.org"},
      {"http://host", "http://host"},
  };
  for (const auto& c : cases) EXPECT_EQ(br::strip_user_info(c.address), c.stripped) << c.address;
}

}  // namespace
