// The HTTP client against the scripted server of tests/peers: the exact
// bytes of requests, and servers that misbehave.
#include <chrono>
#include <optional>

#include "http_fixture.h"
#include "protocols/hooks.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;
namespace hp = brivna::protocols;
using brivna::test::ScopedEnv;
using brivna::test::ScriptedHttpServer;
using brivna::test::Watchdog;

namespace {

const std::string IDENTITY =
    "User-Agent: VELK_Brivna/4.00.08.08 (Windows 32-bit)\r\nSecurity-Scheme: S-HTTP/1.1\r\n";

class ScriptedServer : public brivna::test::HttpTest {
 protected:
  static void SetUpTestSuite() { server = new ScriptedHttpServer; }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    HttpTest::SetUp();
    ASSERT_TRUE(server->started()) << "the scripted server did not start";
  }
  std::string url(const std::string& path) const { return server->url(path); }
  std::string host() const { return "127.0.0.1:" + std::to_string(server->port()); }
  // The text of the one message box shown, "" when there was none.
  std::string message() const {
    EXPECT_LE(prompt.questions.size(), 1u);
    return prompt.questions.empty() ? "" : prompt.questions[0].text;
  }
  static ScriptedHttpServer* server;
  Watchdog watchdog{60, "scripted HTTP test"};
};
ScriptedHttpServer* ScriptedServer::server = nullptr;

TEST_F(ScriptedServer, PageRequestBytesOnTheWire) {
  bp::app().email = "reader@example.org";
  br::transfer_state().referring_address = "http://u:pw@ref.example/from.html#frag";
  hp::protocol_hooks().cached_copy_time = [](const std::string&) {
    return std::optional<std::time_t>(784111777);
  };
  ASSERT_EQ(load(url("/echo?x=1")), 1);
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].type, "text/plain");
  EXPECT_EQ(documents[0].text,
            "GET /echo?x=1 HTTP/1.0\r\nHost: " + host() +
                "\r\nAccept: www/mime\r\nAccept: application/http\r\nAccept: text/html\r\n"
                "Accept: text/plain\r\n" + IDENTITY +
                "From: reader@example.org\r\nReferer: http://ref.example/from.html\r\n"
                "If-Modified-Since: Sun Nov  6 08:49:37 1994\r\n\r\n");
  EXPECT_TRUE(prompt.questions.empty());
}

TEST_F(ScriptedServer, PostBodyAndItsTrailingLineEnd) {
  auto& t = br::transfer_state();
  t.request_method = br::METHOD_POST;
  t.post_content_type = "application/x-www-form-urlencoded";
  t.post_data = "name=a+b&x=%0D";
  std::string saved;
  ASSERT_EQ(load_into(url("/echo"), saved), 1);
  EXPECT_EQ(saved, "POST /echo HTTP/1.0\r\nHost: " + host() + "\r\nAccept: */*\r\n" + IDENTITY +
                       "Content-type: application/x-www-form-urlencoded\r\nContent-length: 14\r\n"
                       "\r\nname=a+b&x=%0D\r\n");
}

TEST_F(ScriptedServer, OneLineRequestAndAnAnswerWithoutStatusLine) {
  br::transfer_state().full_request = false;
  ASSERT_EQ(load(url("/echo")), 1);
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].type, "text/html");
  EXPECT_EQ(documents[0].text, "GET /echo\r\n");
}

TEST_F(ScriptedServer, OldServerLosesNothing) {
  ASSERT_EQ(load(url("/simple")), 1);
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].type, "text/html");
  EXPECT_EQ(documents[0].text,
            "<TITLE>Old server</TITLE>\nHTTP is what this line says\n<P>The end.\n");
  documents.clear();
  ASSERT_EQ(load(url("/simple-nul")), 1);
  EXPECT_EQ(last_document(), std::string("\0binary start\nmore\n", 19));
}

TEST_F(ScriptedServer, BasicAuthenticationPromptsOnceAndRetries) {
  prompt.credentials.push_back(bp::Credentials{"user", "wrong"});
  prompt.credentials.push_back(bp::Credentials{"user", "pass"});
  ASSERT_EQ(load(url("/auth")), 1);
  ASSERT_EQ(prompt.credentials_questions.size(), 2u);
  EXPECT_EQ(prompt.credentials_questions[0].text,
            "Enter your user name and password for \"Scripted Realm\" on 127.0.0.1.");
  EXPECT_EQ(prompt.credentials_questions[1].user_name, "user");
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_NE(documents[0].text.find("Authorization: Basic dXNlcjpwYXNz\r\n"), std::string::npos);
  // The next request for the area carries the line without a prompt.
  documents.clear();
  ASSERT_EQ(load(url("/auth?again")), 1);
  EXPECT_EQ(prompt.credentials_questions.size(), 2u);
  EXPECT_NE(last_document().find("Authorization: Basic dXNlcjpwYXNz\r\n"), std::string::npos);
  EXPECT_TRUE(prompt.questions.empty());
}

TEST_F(ScriptedServer, CancelledPromptEndsTheLoadQuietly) {
  EXPECT_EQ(load(url("/auth")), 0);
  EXPECT_EQ(prompt.credentials_questions.size(), 1u);
  EXPECT_TRUE(prompt.questions.empty());
  EXPECT_TRUE(documents.empty());
}

TEST_F(ScriptedServer, UnauthorizedWithoutAUsableChallengeStopsAtOnce) {
  struct Case {
    const char* path;
    const char* page;
  } cases[] = {
      {"/auth-none", "<P>no</P>\n"},               // no challenge at all
      {"/auth-digest", "<P>digest only</P>\n"},    // a scheme Brivna cannot answer
      {"/auth-kerberos", "<P>tickets only</P>\n"}, // a known one it cannot answer
  };
  for (const auto& c : cases) {
    // The second time the area is known to be protected; it says so again.
    for (int time = 0; time < 2; ++time) {
      documents.clear();
      prompt.questions.clear();
      EXPECT_EQ(load(url(c.path)), 0) << c.path;
      EXPECT_EQ(message(), about(url(c.path), 61409)) << c.path;
      EXPECT_TRUE(prompt.credentials_questions.empty()) << c.path;
      // Asked once, and the server's own page is shown.
      ASSERT_EQ(documents.size(), 1u) << c.path;
      EXPECT_EQ(documents[0].text, c.page) << c.path;
    }
  }
}

TEST_F(ScriptedServer, RedirectWithoutLocation) {
  EXPECT_EQ(load(url("/redirect-no-location")), 0);
  EXPECT_EQ(message(), about(url("/redirect-no-location"), 61321));
}

TEST_F(ScriptedServer, FoldedAndOversizedHeaders) {
  struct Case {
    const char* path;
    const char* type;
    const char* text;
  } cases[] = {
      {"/folded", "text/html", "<P>folded headers</P>\n"},
      {"/oversized-header", "text/plain", "body after a huge header\n"},
      {"/oversized-status", "text/plain", "body after a huge status line\n"},
      {"/bytewise", "text/html", "<P>one byte at a time</P>\n"},
      {"/no-blank-line", "text/html", "<P>no blank line</P>\n"},
  };
  for (const auto& c : cases) {
    documents.clear();
    EXPECT_EQ(load(url(c.path)), 1) << c.path;
    ASSERT_EQ(documents.size(), 1u) << c.path;
    EXPECT_EQ(documents[0].type, c.type) << c.path;
    EXPECT_EQ(documents[0].text, c.text) << c.path;
  }
  EXPECT_TRUE(prompt.questions.empty());
}

TEST_F(ScriptedServer, CloseRightAfterTheBodyDeliversEverything) {
  std::string saved;
  ASSERT_EQ(load_into(url("/close-after-body"), saved), 1);
  ASSERT_EQ(saved.size(), 1u << 20);
  bool intact = true;
  for (std::size_t i = 0; i < saved.size(); ++i)
    intact = intact && static_cast<unsigned char>(saved[i]) == i % 251;
  EXPECT_TRUE(intact);
}

TEST_F(ScriptedServer, BrokenAndEmptyAnswersAreFailures) {
  const std::optional<std::string> ANY;  // what arrived is not checked
  struct Case {
    const char* path;
    int message;
    std::optional<std::string> shown;  // the document delivered, "" for none
  } cases[] = {
      {"/drop", 61222, ANY},       // reset in the middle of the body
      {"/cut-status", 61207, ""},  // the status line cut short
      {"/empty", 61207, ""},       // closed without a word
      {"/not-found", 61229, "Content-Type: text/html\r\n\r\n<P>scripted 404</P>\n"},
      {"/server-error", 61230, "<P>scripted 500</P>\n"},
      // Shorter than announced: what arrived is shown, the load fails.
      {"/short-body", 61400, std::string(80, 'b')},
      {"/lying-length", 61400, "fourteen bytes"},
      {"/endless-header", 61407, ""},
      {"/endless-status", 61407, ""},
      {"/not-modified", 61408, ""},  // nothing was cached, nothing asked
      {"/nested-mime", 61406, ""},
  };
  for (const auto& c : cases) {
    prompt.questions.clear();
    documents.clear();
    EXPECT_EQ(load(url(c.path)), 0) << c.path;
    EXPECT_EQ(message(), about(url(c.path), c.message)) << c.path;
    if (!c.shown) continue;
    EXPECT_EQ(last_document(), *c.shown) << c.path;
    for (const auto& d : documents) EXPECT_EQ(d.aborts, 1) << c.path;
  }
  EXPECT_EQ(br::live_socket_count(), 0u);
}

TEST_F(ScriptedServer, ATextDumpShowsTheServersPageAndFails) {
  // A dump asks for plain text into its sink: the page is what it shows.
  struct Case {
    const char* path;
    int message;
    std::string shown;
  } cases[] = {
      {"/not-found", 61229, "Content-Type: text/html\r\n\r\n<P>scripted 404</P>\n"},
      {"/server-error", 61230, "<P>scripted 500</P>\n"},
      {"/auth-none", 61409, "<P>no</P>\n"},
      {"/short-body", 61400, std::string(80, 'b')},
      {"/not-modified", 61408, ""},
  };
  for (const auto& c : cases) {
    prompt.questions.clear();
    std::string shown;
    br::Anchor& anchor = br::find_document_anchor(url(c.path));
    EXPECT_EQ(br::load_document(url(c.path), anchor, br::atom_for("text/plain"),
                                std::make_unique<brivna::test::RecordingStream>(&shown), 0, {}),
              0)
        << c.path;
    EXPECT_EQ(shown, c.shown) << c.path;
    EXPECT_EQ(message(), about(url(c.path), c.message)) << c.path;
  }
  EXPECT_TRUE(documents.empty());
}

TEST_F(ScriptedServer, StopEndsAStalledTransferWithoutAMessage) {
  pump.on_pump = [this] {
    if (pump.passes == 8) br::stop_loading();
  };
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(load(url("/stall")), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(prompt.questions.empty());
  EXPECT_TRUE(br::load_context().quiet);
  EXPECT_EQ(br::live_socket_count(), 0u);
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].text, "partial ");
}

TEST_F(ScriptedServer, HeadShowsTheHeaderText) {
  br::transfer_state().request_method = br::METHOD_HEAD;
  EXPECT_EQ(load("http://someone:secret@" + host() + "/echo"), 1);
  ASSERT_EQ(prompt.questions.size(), 1u);
  EXPECT_EQ(prompt.questions[0].caption, "http://" + host() + "/echo");
  EXPECT_NE(prompt.questions[0].text.find("Content-Type: text/plain\r\n"), std::string::npos);
  EXPECT_TRUE(documents.empty());
}

TEST_F(ScriptedServer, UserPartConnectsToTheRealHostAndPortAndIsNeverSent) {
  ASSERT_EQ(load("http://someone:secret@" + host() + "/echo"), 1);
  std::string request = last_document();
  EXPECT_EQ(request.rfind("GET /echo HTTP/1.0\r\nHost: " + host() + "\r\n", 0), 0u);
  EXPECT_EQ(request.find("secret"), std::string::npos);
  EXPECT_EQ(request.find("someone"), std::string::npos);
}

TEST_F(ScriptedServer, ProxyGetsTheFullAddress) {
  ScopedEnv gateway("WWW_http_GATEWAY", ("http://" + host() + "/").c_str());
  br::read_proxy_settings();
  ASSERT_EQ(load("http://user:pw@real.invalid:8080/echo#frag"), 1);
  EXPECT_EQ(last_document().rfind(
                "GET http://real.invalid:8080/echo HTTP/1.0\r\nHost: real.invalid:8080\r\n", 0),
            0u);
  EXPECT_EQ(last_document().find("pw"), std::string::npos);
}

TEST_F(ScriptedServer, StatusTextsOfALoad) {
  ASSERT_EQ(load(url("/echo")), 1);
  std::vector<std::string> texts;
  for (const auto& t : status.texts) texts.push_back(t.text);
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[0], "Connecting to \"127.0.0.1\"...");
  EXPECT_EQ(texts[1], "Sending the request...");
  EXPECT_EQ(texts[2], "Waiting for the server's answer...");
  EXPECT_EQ(texts.back().rfind("Transferred ", 0), 0u);
}

TEST_F(ScriptedServer, BlockingModeCompletesAndStops) {
  br::transfer_state().async_mode = 0;
  ASSERT_EQ(load(url("/bytewise")), 1);
  EXPECT_EQ(last_document(), "<P>one byte at a time</P>\n");
  documents.clear();
  pump.passes = 0;
  pump.on_pump = [this] {
    if (pump.passes == 8) br::stop_loading();
  };
  EXPECT_EQ(load(url("/stall")), 0);
  EXPECT_TRUE(prompt.questions.empty());
}

}  // namespace
