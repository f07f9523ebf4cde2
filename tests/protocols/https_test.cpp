// The "https" module against a real nginx with certificates made at test
// time: a verified page by name and by address, trust from the settings'
// extra file or from SSL_CERT_FILE, each kind of bad certificate with its
// own message and nothing shown, a server that does not speak TLS, a
// handshake that stalls until Stop, and redirections between http and
// https.
#include <netinet/in.h>
#include <poll.h>

#include "http_fixture.h"
#include "platform/settings_store.h"
#include "platform/unique_fd.h"
#include "protocols/http/tls_session.h"
#include "tls_peer.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;
namespace hp = brivna::protocols;
using brivna::test::NginxTlsServer;
using brivna::test::ScopedEnv;
using brivna::test::Watchdog;

namespace {

const std::string PAGE = "<HTML><TITLE>Secure</TITLE><P>Served over TLS.</P></HTML>\n";

class Https : public brivna::test::HttpTest {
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
    hp::free_tls_context();
  }
  void TearDown() override {
    hp::free_tls_context();
    HttpTest::TearDown();
  }
  // Trusts the test authority through the settings' extra trust file.
  void trust_test_authority() {
    ASSERT_TRUE(bp::write_string(hp::TRUST_SECTION, hp::TRUST_FILE_KEY, server->authority()));
  }
  static std::string url(const std::string& server_name, const std::string& path,
                         const std::string& host = "localhost") {
    return "https://" + host + ":" + std::to_string(server->port(server_name)) + path;
  }
  std::string message() const {
    EXPECT_LE(prompt.questions.size(), 1u);
    return prompt.questions.empty() ? "" : prompt.questions[0].text;
  }
  static NginxTlsServer* server;
  Watchdog watchdog{90, "https test"};
  // Certificates come from the test's files only, never the machine's.
  ScopedEnv no_cert_dir{"SSL_CERT_DIR", "/nonexistent-h17"};
  ScopedEnv no_cert_file{"SSL_CERT_FILE", "/nonexistent-h17/none.pem"};
};
NginxTlsServer* Https::server = nullptr;

// Each server a user meets: one that speaks TLS 1.3, and one that speaks only
// TLS 1.2 and sends nothing after its handshake until it has the request.
const struct Version {
  const char* server;
  const char* protocol;
} VERSIONS[] = {{"VALID", "TLSv1.3"}, {"TLS12", "TLSv1.2"}};

TEST_F(Https, VerifiedPageByNameAndByAddress) {
  trust_test_authority();
  for (const Version& version : VERSIONS) {
    std::vector<std::string> hosts = {"localhost", "127.0.0.1"};
    if (server->ipv6() && std::string(version.server) == "VALID") hosts.push_back("[::1]");
    for (const std::string& host : hosts) {
      documents.clear();
      const std::string address = url(version.server, "/page.html", host);
      ASSERT_EQ(load(address), 1) << address << ": " << message();
      ASSERT_EQ(documents.size(), 1u) << address;
      EXPECT_EQ(documents[0].type, "text/html");
      EXPECT_EQ(documents[0].text, PAGE) << address;
    }
    // The document knows it came over a verified TLS connection.
    EXPECT_EQ(br::find_document_anchor(url(version.server, "/page.html")).tls_protocol,
              version.protocol);
  }
  EXPECT_TRUE(prompt.questions.empty());
}

TEST_F(Https, OnlyAVerifiedConnectionMarksTheDocument) {
  // Over plain HTTP: not marked.
  const std::string plain =
      "http://127.0.0.1:" + std::to_string(server->port("PLAIN")) + "/page.html";
  ASSERT_EQ(load(plain), 1) << message();
  EXPECT_EQ(br::find_document_anchor(plain).tls_protocol, "");
  // A failed verification leaves no mark either.
  const std::string expired = url("EXPIRED", "/page.html");
  trust_test_authority();
  EXPECT_EQ(load(expired), 0);
  EXPECT_EQ(br::find_document_anchor(expired).tls_protocol, "");
}

TEST_F(Https, TheNextConnectionToAServerResumesItsSession) {
  trust_test_authority();
  for (const Version& version : VERSIONS) {
    for (const char* path : {"/page.html?first", "/page.html?second", "/page.html?third"})
      ASSERT_EQ(load(url(version.server, path)), 1) << version.server << message();
    const std::string log = server->access_log();
    const std::string in = std::string(" ") + version.protocol;
    EXPECT_NE(log.find("/page.html?first" + in + " .\n"), std::string::npos) << log;
    EXPECT_NE(log.find("/page.html?second" + in + " r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("/page.html?third" + in + " r\n"), std::string::npos) << log;
  }
}

TEST_F(Https, BlockingModeLoadsTheSame) {
  // [Main] "Async" = 0: blocking calls, each waiting through the pump.
  br::transfer_state().async_mode = 0;
  trust_test_authority();
  for (const Version& version : VERSIONS) {
    documents.clear();
    ASSERT_EQ(load(url(version.server, "/page.html")), 1) << version.server << message();
    EXPECT_EQ(last_document(), PAGE);
  }
  EXPECT_EQ(load(url("EXPIRED", "/page.html")), 0);
  const std::string expected = about(url("EXPIRED", "/page.html"), 61417);
  EXPECT_EQ(message().substr(0, expected.size()), expected);
}

// A server that, between the request and the answer, renegotiates (TLS 1.2)
// or updates its keys, asks for ours and hands out a further ticket (TLS
// 1.3): the read that meets it must write, in both socket modes.
TEST_F(Https, AServerThatTalksTlsBetweenRequestAndAnswer) {
  trust_test_authority();
  const std::string certs = server->certificates();
  const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nafter the talk\n";
  struct Case {
    int version;
    brivna::test::TlsPeer::After after;
    const char* outcome;
  } cases[] = {
      {TLS1_2_VERSION, brivna::test::TlsPeer::After::renegotiate, "renegotiated"},
      {TLS1_3_VERSION, brivna::test::TlsPeer::After::key_update, "key updated"},
  };
  for (int async_mode : {1, 0}) {
    br::transfer_state().async_mode = async_mode;
    for (const Case& c : cases) {
      hp::free_tls_context();
      documents.clear();
      brivna::test::TlsPeer peer(certs + "/valid.pem", certs + "/valid.key", c.version, c.after,
                                 reply);
      ASSERT_GT(peer.port(), 0);
      const std::string address = "https://localhost:" + std::to_string(peer.port()) + "/talk";
      EXPECT_EQ(load(address), 1) << address << " " << message();
      EXPECT_EQ(peer.outcome(), c.outcome) << "Async=" << async_mode;
      EXPECT_EQ(peer.request().rfind("GET /talk HTTP/1.0\r\n", 0), 0u) << peer.request();
      EXPECT_EQ(last_document(), "after the talk\n") << c.outcome;
    }
  }
}

TEST_F(Https, TrustFromSslCertFileAsOpenSslDefinesIt) {
  ScopedEnv bundle("SSL_CERT_FILE", server->authority().c_str());
  ASSERT_EQ(load(url("VALID", "/page.html")), 1) << message();
  EXPECT_EQ(last_document(), PAGE);
}

TEST_F(Https, EachBadCertificateHasItsMessageAndShowsNothing) {
  struct Case {
    const char* server;
    const char* host;
    bool trusted;  // the test authority is trusted
    int message;
    const char* reason;  // OpenSSL's words in the detail
  } cases[] = {
      {"VALID", "localhost", false, 61416, "unable to get local issuer certificate"},
      {"SELF", "localhost", true, 61416, "self-signed certificate"},
      {"EXPIRED", "localhost", true, 61417, "certificate has expired"},
      {"FUTURE", "localhost", true, 61418, "certificate is not yet valid"},
      {"OTHER", "localhost", true, 61419, "hostname mismatch"},
      // The address is checked as an address, not as a name.
      {"OTHER", "127.0.0.1", true, 61419, "IP address mismatch"},
  };
  for (const auto& c : cases) {
    bp::write_string(hp::TRUST_SECTION, hp::TRUST_FILE_KEY,
                     c.trusted ? std::optional<std::string_view>(server->authority())
                               : std::nullopt);
    prompt.questions.clear();
    documents.clear();
    const std::string address = url(c.server, "/page.html", c.host);
    EXPECT_EQ(load(address), 0) << address;
    const std::string expected = about(address, c.message);
    EXPECT_EQ(message().substr(0, expected.size()), expected) << c.server;
    EXPECT_NE(message().find(c.reason), std::string::npos) << message();
    EXPECT_TRUE(documents.empty()) << c.server << " showed a document";
  }
  EXPECT_EQ(br::live_socket_count(), 0u);
}

TEST_F(Https, AServerThatDoesNotSpeakTlsFailsTheHandshake) {
  trust_test_authority();
  const std::string address = url("PLAIN", "/page.html", "127.0.0.1");
  EXPECT_EQ(load(address), 0);
  const std::string expected = about(address, 61420);
  EXPECT_EQ(message().substr(0, expected.size()), expected) << message();
  EXPECT_NE(message().find("("), std::string::npos) << "OpenSSL's reason follows";
  EXPECT_TRUE(documents.empty());
}

TEST_F(Https, AServerAlertEndsTheHandshakeAndIsNamed) {
  trust_test_authority();
  const std::string address = url("REJECT", "/page.html");
  EXPECT_EQ(load(address), 0);
  const std::string expected = about(address, 61420);
  EXPECT_EQ(message().substr(0, expected.size()), expected) << message();
  EXPECT_EQ(message(), expected + " (the server said: unrecognized name)");
  EXPECT_TRUE(documents.empty());
}

TEST_F(Https, AnUnreadableTrustFileSaysSo) {
  bp::write_string(hp::TRUST_SECTION, hp::TRUST_FILE_KEY, "/nonexistent-h17/company-ca.pem");
  const std::string address = url("VALID", "/page.html");
  EXPECT_EQ(load(address), 0);
  EXPECT_EQ(message(), about(address, 61422) + " (/nonexistent-h17/company-ca.pem)");
  EXPECT_TRUE(documents.empty());
}

TEST_F(Https, StopEndsAHandshakeTheServerNeverAnswers) {
  // A server that takes the connection and never says a word.
  brivna::platform::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(listener.get(), 4), 0);
  socklen_t length = sizeof a;
  ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&a), &length);
  trust_test_authority();
  pump.on_pump = [this] {
    if (pump.passes == 10) br::stop_loading();
  };
  EXPECT_EQ(load("https://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/"), 0);
  EXPECT_TRUE(prompt.questions.empty()) << message();
  EXPECT_TRUE(br::load_context().quiet);
  EXPECT_TRUE(documents.empty());
  EXPECT_GE(pump.passes, 10);
}

TEST_F(Https, AConnectionCutMidBodyIsAFailureNotAShortDocument) {
  using Sending = brivna::test::ScriptedHttpServer::Sending;
  trust_test_authority();
  const std::string certs = server->certificates();
  brivna::test::ScriptedHttpServer tls("127.0.0.1", certs + "/valid.pem", certs + "/valid.key");
  ASSERT_TRUE(tls.started());
  struct Case {
    const char* path;
    std::string reply;
    Sending how;
    int message;  // 0: the load succeeds
    std::string shown;
  } cases[] = {
      // The server's closing message ends a body that has no length.
      {"/whole", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nall of it\n",
       Sending::at_once, 0, "all of it\n"},
      // Without it, such a body may have been cut by anyone on the way.
      {"/cut", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nthe first part\n",
       Sending::then_cut, 61400, "the first part\n"},
      {"/cut-short", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n"
       "\r\nshort", Sending::then_cut, 61400, "short"},
      // A body of its announced length is whole, closing message or not,
      // and so is one whose last chunk came.
      {"/exact", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\n"
       "exact", Sending::then_cut, 0, "exact"},
      {"/chunks", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n"
       "\r\n6\r\nchunks\r\n0\r\n\r\n", Sending::then_cut, 0, "chunks"},
      {"/chunks-cut", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked"
       "\r\n\r\n6\r\nchunks\r\n", Sending::then_cut, 61400, "chunks"},
  };
  for (const auto& c : cases) {
    prompt.questions.clear();
    documents.clear();
    ASSERT_TRUE(tls.reply(c.path, c.reply, c.how));
    EXPECT_EQ(load(tls.url(c.path)), c.message ? 0 : 1) << c.path;
    EXPECT_EQ(message(), c.message ? about(tls.url(c.path), c.message) : "") << c.path;
    EXPECT_EQ(last_document(), c.shown) << c.path;
  }
  EXPECT_EQ(tls.forget(), 0);
}

TEST_F(Https, RedirectionsBetweenHttpAndHttpsBothWays) {
  trust_test_authority();
  const std::string plain = "http://127.0.0.1:" + std::to_string(server->port("PLAIN"));
  ASSERT_EQ(load(plain + "/to-secure"), 1) << message();
  EXPECT_EQ(last_document(), PAGE);
  documents.clear();
  ASSERT_EQ(load(url("VALID", "/to-plain")), 1) << message();
  EXPECT_EQ(last_document(), PAGE);
}

TEST_F(Https, ANameTheCertificateHasIsSentAndAccepted) {
  trust_test_authority();
  // tls.test is one of the certificate's names; it resolves here to the
  // server, and is the name the handshake asks for and checks.
  br::resolve_name = [](const std::string& name, std::vector<br::SocketAddress>& out) {
    if (name != "tls.test") return false;
    br::SocketAddress address;
    auto* a4 = reinterpret_cast<sockaddr_in*>(&address.storage);
    a4->sin_family = AF_INET;
    a4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.length = sizeof(sockaddr_in);
    out = {address};
    return true;
  };
  EXPECT_EQ(load(url("VALID", "/page.html", "tls.test")), 1) << message();
  br::resolve_name = br::system_resolve_name;
  EXPECT_EQ(last_document(), PAGE);
}

}  // namespace
