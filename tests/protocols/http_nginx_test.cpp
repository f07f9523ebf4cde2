// The HTTP client against a real nginx (and a real tinyproxy in front of
// it): pages, errors, redirections, conditional requests, Basic
// authentication and large bodies.
#include <sys/stat.h>

#include "compression.h"
#include "http_fixture.h"
#include "protocols/hooks.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;
namespace hp = brivna::protocols;
using brivna::test::NginxServer;
using brivna::test::ScopedEnv;
using brivna::test::TinyProxy;
using brivna::test::Watchdog;

namespace {

const std::string PAGE = "<HTML><TITLE>Page</TITLE><P>Served by nginx.</P></HTML>\n";
const std::string OTHER = "<P>the other page</P>\n";

std::string big_content() {
  std::string out(16 << 20, '\0');
  unsigned x = 12345;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

const std::string LONG_PAGE = [] {
  std::string out = "<HTML><TITLE>Compressed</TITLE>\n";
  for (int i = 0; i < 2000; ++i) out += "<P>line " + std::to_string(i) + "</P>\n";
  return out + "</HTML>\n";
}();

class Nginx : public brivna::test::HttpTest {
 protected:
  static void SetUpTestSuite() {
    server = new NginxServer;
    if (!server->started()) return;
    server->put("page.html", PAGE);
    server->put("sub/other.html", OTHER);
    server->put("protected/secret.html", "<P>secret</P>\n");
    server->put("private/x.html", "<P>hidden</P>\n");
    server->put("big.bin", big_content());
    server->put("precompressed/page.html.gz", brivna::test::compressed(LONG_PAGE));
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    HttpTest::SetUp();
    ASSERT_TRUE(server->started()) << "nginx did not start";
  }
  std::string url(const std::string& path) const { return server->url(path); }
  std::string message() const {
    EXPECT_LE(prompt.questions.size(), 1u);
    return prompt.questions.empty() ? "" : prompt.questions[0].text;
  }
  static NginxServer* server;
  Watchdog watchdog{90, "nginx test"};
};
NginxServer* Nginx::server = nullptr;

TEST_F(Nginx, PageArrivesWhole) {
  ASSERT_EQ(load(url("/page.html")), 1);
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].type, "text/html");
  EXPECT_EQ(documents[0].text, PAGE);
  EXPECT_EQ(br::transfer_state().expected_length, static_cast<long>(PAGE.size()));
  EXPECT_TRUE(prompt.questions.empty());
}

TEST_F(Nginx, CompressedAnswerNobodyAskedForIsInflated) {
  // nginx sends page.html.gz with "Content-Encoding: gzip" to our request,
  // which never said it could take it.
  ASSERT_EQ(load(url("/precompressed/page.html")), 1);
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].type, "text/html");
  EXPECT_TRUE(documents[0].text == LONG_PAGE) << documents[0].text.substr(0, 100);
  EXPECT_TRUE(prompt.questions.empty());
  EXPECT_NE(br::transfer_state().header_text.find("Content-Encoding: gzip"), std::string::npos)
      << "the server did not compress: the test proves nothing";
}

TEST_F(Nginx, MissingAndForbiddenPagesShowTheServersPage) {
  for (const char* path : {"/missing.html", "/private/x.html"}) {
    documents.clear();
    prompt.questions.clear();
    EXPECT_EQ(load(url(path)), 0) << path;
    EXPECT_EQ(message(), about(url(path), 61229)) << path;
    ASSERT_EQ(documents.size(), 1u) << path;
    EXPECT_EQ(documents[0].type, "text/html");
    // nginx's own page, and nothing of the header block before it.
    EXPECT_TRUE(documents[0].text.starts_with("<html>")) << path << ": " << documents[0].text;
    EXPECT_EQ(documents[0].text.find("Server:"), std::string::npos) << path;
  }
  // Once the document list claims the page, the load counts as done.
  hp::protocol_hooks().claim_error_page = [](br::Anchor&) { return true; };
  prompt.questions.clear();
  EXPECT_EQ(load(url("/missing.html")), 1);
  EXPECT_TRUE(prompt.questions.empty());
}

TEST_F(Nginx, RedirectionsAbsoluteAndRelative) {
  ASSERT_EQ(load(url("/moved-absolute")), 1);
  EXPECT_EQ(last_document(), PAGE);
  EXPECT_EQ(br::find_document_anchor(url("/moved-absolute")).physical_address, url("/page.html"));
  documents.clear();
  ASSERT_EQ(load(url("/moved-relative")), 1);
  EXPECT_EQ(last_document(), OTHER);
  EXPECT_EQ(br::find_document_anchor(url("/moved-relative")).physical_address,
            url("/sub/other.html"));
  EXPECT_EQ(documents.size(), 1u);  // redirection bodies are not shown
  EXPECT_EQ(load(url("/loop")), 0);
  EXPECT_EQ(message(), about(url("/loop"), 61320));
}

TEST_F(Nginx, NotModifiedDeliversTheCachedCopy) {
  struct stat st;
  ASSERT_EQ(::stat((server->root() + "/page.html").c_str(), &st), 0);
  std::time_t copy_time = st.st_mtime;
  std::vector<std::string> delivered;
  hp::protocol_hooks().cached_copy_time = [&](const std::string&) {
    return std::optional<std::time_t>(copy_time);
  };
  hp::protocol_hooks().deliver_from_cache = [&](br::Anchor& anchor, br::StreamPtr sink, br::Atom wanted) {
    delivered.push_back(anchor.request_address());
    br::StreamPtr chain = br::build_stream_stack(br::atom_for("text/html"), wanted, std::move(sink),
                                                 &anchor, false);
    EXPECT_EQ(chain->put_string("<P>cached copy</P>"), br::LoadStatus::ok);
    return chain->abort();
  };
  // As new as the file: the server says "not modified".
  ASSERT_EQ(load(url("/page.html")), 1);
  EXPECT_EQ(delivered, (std::vector<std::string>{url("/page.html")}));
  EXPECT_EQ(last_document(), "<P>cached copy</P>");
  // Older than the file: the page itself comes.
  copy_time -= 3600;
  documents.clear();
  ASSERT_EQ(load(url("/page.html")), 1);
  EXPECT_EQ(delivered.size(), 1u);
  EXPECT_EQ(last_document(), PAGE);
}

TEST_F(Nginx, FreshCachedCopyOfAGetOpensNoConnectionButAPostDoes) {
  int deliveries = 0;
  hp::protocol_hooks().cache_is_fresh = [](const std::string&) { return true; };
  hp::protocol_hooks().deliver_from_cache = [&](br::Anchor&, br::StreamPtr, br::Atom) {
    ++deliveries;
    return br::LoadStatus::done;
  };
  ASSERT_EQ(load(url("/page.html")), 1);
  EXPECT_EQ(deliveries, 1);
  EXPECT_TRUE(documents.empty());
  // A POST goes to the server, which refuses it for a static page.
  std::string saved;
  EXPECT_EQ(load_into(url("/page.html"), saved,
                      br::Request::post("a=1")),
            0);
  EXPECT_EQ(deliveries, 1);
  EXPECT_EQ(message(), about(url("/page.html"), 61230));
}

TEST_F(Nginx, LargeBodyArrivesIntact) {
  std::string saved;
  ASSERT_EQ(load_into(url("/big.bin"), saved), 1);
  EXPECT_TRUE(saved == big_content()) << saved.size();
}

TEST_F(Nginx, BasicAuthenticationWithARealServer) {
  prompt.credentials.push_back(bp::Credentials{"reader", "wrong"});
  prompt.credentials.push_back(bp::Credentials{"reader", "open sesame"});
  ASSERT_EQ(load(url("/protected/secret.html")), 1);
  EXPECT_EQ(last_document(), "<P>secret</P>\n");
  ASSERT_EQ(prompt.credentials_questions.size(), 2u);
  EXPECT_NE(prompt.credentials_questions[0].text.find("Brivna Test Realm"), std::string::npos);
  // Another page of the area: no prompt.
  EXPECT_EQ(load(url("/protected/missing.html")), 0);
  EXPECT_EQ(prompt.credentials_questions.size(), 2u);
  EXPECT_EQ(message(), about(url("/protected/missing.html"), 61229));
}

TEST_F(Nginx, UserPartInTheAddressStillReachesThePort) {
  std::string address = "http://someone:pw@127.0.0.1:" + std::to_string(server->port()) + "/page.html";
  ASSERT_EQ(load(address), 1);
  EXPECT_EQ(last_document(), PAGE);
}

TEST_F(Nginx, BlockingModeLoadsTheSame) {
  br::transfer_state().async_mode = 0;
  ASSERT_EQ(load(url("/page.html")), 1);
  EXPECT_EQ(last_document(), PAGE);
  std::string saved;
  ASSERT_EQ(load_into(url("/big.bin"), saved), 1);
  EXPECT_EQ(saved.size(), 16u << 20);
}

TEST_F(Nginx, ThroughTinyproxy) {
  TinyProxy proxy;
  ASSERT_TRUE(proxy.started()) << "tinyproxy did not start";
  ScopedEnv gateway("WWW_http_GATEWAY", ("http://127.0.0.1:" + std::to_string(proxy.port()) + "/").c_str());
  br::read_proxy_settings();
  ASSERT_EQ(load(url("/sub/other.html")), 1);
  EXPECT_EQ(last_document(), OTHER);
  EXPECT_TRUE(br::find_document_anchor(url("/sub/other.html")).using_proxy);
}

}  // namespace
