// CONNECT through an http proxy: the proxy's answer read exactly, and a
// secure page fetched end to end through a real tinyproxy; a proxy that
// refuses says so, a host NO_PROXY lists is reached directly.
#include "protocols/http/proxy_tunnel.h"

#include "http_fixture.h"
#include "platform/settings_store.h"
#include "protocols/http/tls_session.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;
namespace hp = brivna::protocols;
using brivna::test::NginxTlsServer;
using brivna::test::ScopedEnv;
using brivna::test::ScriptedHttpServer;
using brivna::test::TinyProxy;
using brivna::test::Watchdog;
using State = hp::ConnectAnswer::State;

namespace {

// Each case holds the bytes received so far. Code and header_end are checked only for complete
// answers. header_end counts up to and including the blank line: "HTTP/1.0 200\n\n" gives 14. In
// the 407 case, 44 + 27 + 2 = 73 leaves the trailing "body" out. The last case never ends its
// header within MAX_CONNECT_ANSWER, so it is malformed rather than incomplete.
TEST(ConnectAnswer, ReadUpToTheEndOfItsHeader) {
  struct Case {
    std::string bytes;
    State state;
    int code;
    std::size_t header_end;
  } cases[] = {
      {"HTTP/1.1 200 Connection established\r\n\r\n", State::complete, 200, 39},
      {"HTTP/1.0 200 OK\r\nProxy-agent: x\r\n\r\n", State::complete, 200, 35},
      {"HTTP/1.0 200\n\n", State::complete, 200, 14},  // bare line ends, no reason
      {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\nbody",
       State::complete, 407, 73},
      {"HTTP/1.1 200 OK\r\n", State::incomplete, 0, 0},
      {"HTTP/1.1 200 OK\r\nX: y\r\n", State::incomplete, 0, 0},
      {"HTTP/1", State::incomplete, 0, 0},
      {"", State::incomplete, 0, 0},
      {"SSH-2.0-OpenSSH\r\n", State::malformed, 0, 0},
      {"GARBAGE", State::malformed, 0, 0},  // known bad before its line ends
      {"HTTP/1.1 20 short\r\n\r\n", State::malformed, 0, 0},
      {"HTTP/1.1 2000 long\r\n\r\n", State::malformed, 0, 0},
      {"HTTP/x 200 OK\r\n\r\n", State::malformed, 0, 0},
      {"HTTP/1.1 200 OK\r\n" + std::string(hp::MAX_CONNECT_ANSWER, 'x'), State::malformed, 0, 0},
  };
  for (const auto& c : cases) {
    hp::ConnectAnswer answer = hp::parse_connect_answer(c.bytes);
    EXPECT_EQ(answer.state, c.state) << c.bytes.substr(0, 60);
    // Only a complete answer has a code, header end and status line worth checking.
    if (c.state != State::complete) continue;
    EXPECT_EQ(answer.code, c.code) << c.bytes;
    EXPECT_EQ(answer.header_end, c.header_end) << c.bytes;
    EXPECT_EQ(answer.status_line.rfind("HTTP/", 0), 0u);
  }
  // A target joins host and port with a colon, and an IPv6 literal is bracketed so its own colons
  // are not read as the port separator.
  EXPECT_EQ(hp::tunnel_target("secure.example", 443), "secure.example:443");
  EXPECT_EQ(hp::tunnel_target("::1", 8443), "[::1]:8443");
}

// One nginx TLS server serves the whole suite. Each test starts from a freed TLS context and a
// trust setting that names that server's authority.
class Tunnel : public brivna::test::HttpTest {
 protected:
  static void SetUpTestSuite() {
    server = new NginxTlsServer;
    if (server->started()) server->put("page.html", PAGE);
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    HttpTest::SetUp();
    ASSERT_TRUE(server->started()) << "nginx with TLS did not start";
    // Drops any TLS context an earlier test left behind before the trust setting is written.
    hp::free_tls_context();
    ASSERT_TRUE(bp::write_string(hp::TRUST_SECTION, hp::TRUST_FILE_KEY, server->authority()));
  }
  void TearDown() override {
    hp::free_tls_context();
    HttpTest::TearDown();
  }
  std::string page_url() const {
    return "https://localhost:" + std::to_string(server->port("VALID")) + "/page.html";
  }
  std::string message() const {
    // A test here expects at most one question, so only the first one is returned.
    EXPECT_LE(prompt.questions.size(), 1u);
    return prompt.questions.empty() ? "" : prompt.questions[0].text;
  }
  static inline const std::string PAGE = "<P>through the tunnel</P>\n";
  static NginxTlsServer* server;
  Watchdog watchdog{60, "tunnel test"};
  // Points the certificate file variable at a path that does not exist, so it cannot supply the
  // server's authority.
  ScopedEnv no_cert_file{"SSL_CERT_FILE", "/nonexistent-h17/none.pem"};
  // Unsets NO_PROXY for each test, so a value from the outer environment cannot send a host around
  // the proxy.
  ScopedEnv no_proxy{"NO_PROXY", nullptr};
};
NginxTlsServer* Tunnel::server = nullptr;

TEST_F(Tunnel, ThroughTinyproxyEndToEnd) {
  TinyProxy proxy;
  ASSERT_TRUE(proxy.started()) << "tinyproxy did not start";
  ScopedEnv gateway("WWW_http_GATEWAY",
                    ("http://127.0.0.1:" + std::to_string(proxy.port()) + "/").c_str());
  // Proxy settings are taken from the environment at this call, so it must follow the gateway
  // variable.
  br::read_proxy_settings();
  ASSERT_EQ(load(page_url()), 1) << message();
  EXPECT_EQ(last_document(), PAGE);
  EXPECT_FALSE(br::find_document_anchor(page_url()).using_proxy)
      << "the proxy carries the tunnel, not the request";
}

TEST_F(Tunnel, TheExactRequestAndARefusal) {
  ScriptedHttpServer proxy;
  ASSERT_TRUE(proxy.started());
  ScopedEnv gateway("WWW_http_GATEWAY", ("http://" + proxy.host() + "/").c_str());
  br::read_proxy_settings();
  const std::string target = "localhost:" + std::to_string(server->port("VALID"));
  // The scripted proxy answers a CONNECT for this target with a refusal.
  ASSERT_TRUE(proxy.reply(target, "HTTP/1.0 403 Forbidden\r\nContent-Length: 0\r\n\r\n"));
  EXPECT_EQ(load(page_url()), 0);
  auto got = proxy.requests(target);
  ASSERT_EQ(got.size(), 1u);
  // The tunnel request is exactly one HTTP/1.0 CONNECT with Host and User-Agent headers and a
  // blank line.
  EXPECT_EQ(got[0], "CONNECT " + target + " HTTP/1.0\r\nHost: " + target + "\r\nUser-Agent: " +
                        hp::user_agent() + "\r\n\r\n");
  // The proxy's status line is appended in parentheses to the usual message.
  EXPECT_EQ(message(), about(page_url(), 61423) + " (HTTP/1.0 403 Forbidden)");
  EXPECT_TRUE(documents.empty());
  EXPECT_EQ(proxy.forget(), 0);
}

TEST_F(Tunnel, NoProxyHostsAreReachedDirectly) {
  // The proxy named does not exist: only a direct connection can succeed.
  const std::string dead = "127.0.0.1:" + std::to_string(brivna::test::free_port());
  ScopedEnv gateway("WWW_http_GATEWAY", ("http://" + dead + "/").c_str());
  br::read_proxy_settings();
  EXPECT_EQ(load(page_url()), 0) << "the secure page goes by the proxy";
  EXPECT_EQ(message(), about(page_url(), 61224));
  // Clears the first failure's question so message() sees only the second load's outcome.
  prompt.questions.clear();
  ScopedEnv listed("NO_PROXY", "localhost");
  // Settings are read again so the new NO_PROXY value takes effect.
  br::read_proxy_settings();
  ASSERT_EQ(load(page_url()), 1) << message();
  EXPECT_EQ(last_document(), PAGE);
}

}  // namespace
