// HTTP over IPv6: a real nginx on [::1] reached by a bracketed literal and by
// a name that resolves to both families, a name whose IPv6 address refuses
// moving on to IPv4, the exact Host line of a literal, and a proxy on [::1]
// with NO_PROXY naming IPv6 addresses. Skipped on machines without an IPv6
// loopback address.
#include <arpa/inet.h>
#include <netinet/in.h>

#include "http_fixture.h"

namespace br = brivna::retrieval;
using brivna::test::NginxServer;
using brivna::test::ScopedEnv;
using brivna::test::ScriptedHttpServer;
using brivna::test::Watchdog;

namespace {

const std::string PAGE = "<HTML><P>Served over IPv6.</P></HTML>\n";

br::SocketAddress address_of(const char* text) {
  br::SocketAddress out;
  if (std::string(text).find(':') != std::string::npos) {
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
    a6->sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, text, &a6->sin6_addr);
    out.length = sizeof(sockaddr_in6);
  } else {
    auto* a4 = reinterpret_cast<sockaddr_in*>(&out.storage);
    a4->sin_family = AF_INET;
    ::inet_pton(AF_INET, text, &a4->sin_addr);
    out.length = sizeof(sockaddr_in);
  }
  return out;
}

class Ipv6 : public brivna::test::HttpTest {
 protected:
  void SetUp() override {
    if (!brivna::test::has_ipv6_loopback())
      GTEST_SKIP() << "this machine has no IPv6 loopback address (::1); the IPv6 tests need one";
    HttpTest::SetUp();
    // "both.test" resolves as a name of both families does, IPv6 first.
    br::resolve_name = [](const std::string& name, std::vector<br::SocketAddress>& out) {
      if (name != "both.test") return false;
      out = {address_of("::1"), address_of("127.0.0.1")};
      return true;
    };
  }
  void TearDown() override {
    br::resolve_name = br::system_resolve_name;
    if (brivna::test::has_ipv6_loopback()) HttpTest::TearDown();
  }
  std::string message() const {
    EXPECT_LE(prompt.questions.size(), 1u);
    return prompt.questions.empty() ? "" : prompt.questions[0].text;
  }
  Watchdog watchdog{60, "IPv6 test"};
};

TEST_F(Ipv6, NginxOnTheIpv6LoopbackByLiteralAndByName) {
  NginxServer server(NginxServer::Listen::ipv6);
  ASSERT_TRUE(server.started()) << "nginx did not start on [::1]";
  server.put("page.html", PAGE);
  const std::string port = std::to_string(server.port());
  for (const std::string& address : {"http://[::1]:" + port + "/page.html",
                                     "http://both.test:" + port + "/page.html"}) {
    documents.clear();
    ASSERT_EQ(load(address), 1) << address << ": " << message();
    ASSERT_EQ(documents.size(), 1u) << address;
    EXPECT_EQ(documents[0].type, "text/html");
    EXPECT_EQ(documents[0].text, PAGE) << address;
  }
  EXPECT_TRUE(prompt.questions.empty());
}

TEST_F(Ipv6, ARefusedIpv6AddressMovesOnToIpv4) {
  // nginx listens on 127.0.0.1 only: [::1] refuses, the IPv4 address serves.
  NginxServer server(NginxServer::Listen::ipv4);
  ASSERT_TRUE(server.started());
  server.put("page.html", PAGE);
  const std::string port = std::to_string(server.port());
  ASSERT_EQ(load("http://both.test:" + port + "/page.html"), 1) << message();
  EXPECT_EQ(last_document(), PAGE);
  // The literal has no other address: its refusal is the load's.
  documents.clear();
  EXPECT_EQ(load("http://[::1]:" + port + "/page.html"), 0);
  EXPECT_EQ(message(), about("http://[::1]:" + port + "/page.html", 61224));
  EXPECT_TRUE(documents.empty());
}

TEST_F(Ipv6, LiteralHostLineAndProxiesOverIpv6) {
  ScriptedHttpServer server("::1");
  ASSERT_TRUE(server.started()) << "the scripted server did not start on [::1]";
  const std::string page = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nover IPv6\n";

  // Direct, by literal: the Host line carries the brackets and the port.
  ASSERT_TRUE(server.reply("/direct", page));
  ASSERT_EQ(load(server.url("/direct?q=1")), 1) << message();
  auto got = server.requests("/direct");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rfind("GET /direct?q=1 HTTP/1.0\r\nHost: " + server.host() + "\r\n", 0), 0u)
      << got[0];
  EXPECT_EQ(server.host().rfind("[::1]:", 0), 0u);
  EXPECT_EQ(last_document(), "over IPv6\n");

  // The proxy at an IPv6 address gets the full address of a page elsewhere.
  ScopedEnv gateway("WWW_http_GATEWAY", ("http://" + server.host() + "/").c_str());
  ScopedEnv no_proxy("NO_PROXY", "::1");
  br::read_proxy_settings();
  ASSERT_TRUE(server.reply("/proxied", page));
  ASSERT_EQ(load("http://[2001:db8::1]:8080/proxied"), 1) << message();
  got = server.requests("/proxied");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rfind("GET http://[2001:db8::1]:8080/proxied HTTP/1.0\r\n"
                         "Host: [2001:db8::1]:8080\r\n", 0),
            0u)
      << got[0];
  // NO_PROXY lists ::1: a page there is fetched directly.
  ASSERT_TRUE(server.reply("/around", page));
  ASSERT_EQ(load(server.url("/around")), 1) << message();
  got = server.requests("/around");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rfind("GET /around HTTP/1.0\r\n", 0), 0u) << got[0];
  EXPECT_EQ(server.forget(), 0);
}

}  // namespace
