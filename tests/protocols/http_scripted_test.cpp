// The HTTP client against the scripted server of tests/peers: the exact
// bytes of requests, and servers that misbehave. Each test hands the server
// the bytes it answers with, then checks what the client made of them and,
// where it matters, the request it sent.
#include <algorithm>
#include <chrono>
#include <optional>

#include "compression.h"
#include "http_fixture.h"
#include "protocols/hooks.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;
namespace hp = brivna::protocols;
using brivna::test::ScopedEnv;
using brivna::test::ScriptedHttpServer;
using brivna::test::Watchdog;
using Sending = brivna::test::ScriptedHttpServer::Sending;

namespace {

using brivna::test::compressed;

// Runs the client's loads against one scripted server shared by the whole suite. The
// ScriptedServer fixture queues replies per path through answer() and reads back captured requests
// through request_for(). It also reports the single message box through message(). TearDown counts
// replies that no request used, so each test must queue exactly as many answers as requests its
// loads cause. The helpers repeated and chunked build large bodies and chunk-encoded bodies for
// the cases. IDENTITY is the block of identification header lines that every full request is
// expected to carry, with the machine name in it.
const std::string IDENTITY = "User-Agent: VELK_Brivna/4.00.08.08 (X11; Linux " +
                             brivna::test::machine_name() +
                             ")\r\nSecurity-Scheme: S-HTTP/1.1\r\n";

// The server pointer is static: one server serves every test of the suite, and each test gets its
// own Watchdog built with 60 and a label.
class ScriptedServer : public brivna::test::HttpTest {
 protected:
  // Started once per suite. A server that fails to start is caught in SetUp, so every test fails
  // on its own rather than the suite setup crashing.
  static void SetUpTestSuite() { server = new ScriptedHttpServer; }
  static void TearDownTestSuite() {
    // Nulling the pointer after delete leaves no dangling value for a later run of the suite.
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    HttpTest::SetUp();
    // ASSERT here stops the test body before it talks to a server that is not listening.
    ASSERT_TRUE(server->started()) << "the scripted server did not start";
  }
  void TearDown() override {
    // Leftover replies are only counted when the server is up. A nonzero count means the test
    // queued an answer that none of its loads asked for.
    if (server->started()) {
      EXPECT_EQ(server->forget(), 0) << "replies handed over that no request asked for";
    }
    HttpTest::TearDown();
  }
  // Hands the server the bytes it answers the next request for path with.
  void answer(const std::string& path, const std::string& bytes,
              Sending how = Sending::at_once) {
    // A refused reply records a failure but lets the test go on, so the later checks still report
    // what the client did.
    if (!server->reply(path, bytes, how)) ADD_FAILURE() << "the server did not take " << path;
  }
  // The one request the server got for path since the last look.
  std::string request_for(const std::string& path) {
    auto got = server->requests(path);
    // Exactly one request is expected. When several arrived the last is returned, and when none
    // arrived "" is returned, so the caller's string checks fail instead of indexing an empty
    // vector.
    EXPECT_EQ(got.size(), 1u) << path;
    return got.empty() ? "" : got.back();
  }
  std::string url(const std::string& path) const { return server->url(path); }
  // Loopback address plus the server's port: the exact text the client is expected to put in its
  // Host line.
  std::string host() const { return "127.0.0.1:" + std::to_string(server->port()); }
  // The text of the one message box shown, "" when there was none.
  std::string message() const {
    // More than one box is a failure. Otherwise the first box's text is returned.
    EXPECT_LE(prompt.questions.size(), 1u);
    return prompt.questions.empty() ? "" : prompt.questions[0].text;
  }
  static ScriptedHttpServer* server;
  Watchdog watchdog{60, "scripted HTTP test"};
};
// Out-of-class definition of the static pointer. It stays null until SetUpTestSuite.
ScriptedHttpServer* ScriptedServer::server = nullptr;

// text repeated times over.
std::string repeated(const std::string& text, int times) {
  std::string out;
  // Reserving the final size avoids regrowth for the large repeats used below, such as 100000
  // copies. With times 0 the loop does not run and the result is "".
  out.reserve(text.size() * times);
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// bytes sent as chunks of at most `size` bytes, with the last chunk.
std::string chunked(const std::string& bytes, std::size_t size) {
  std::string out;
  // Each piece becomes a size line in lowercase hex, the piece, and CRLF, followed by the
  // zero-size last chunk. Example: 20 bytes with size 7 give chunks of 7, 7 and 6 bytes, then
  // "0\r\n\r\n". Empty input gives only the last chunk.
  for (std::size_t at = 0; at < bytes.size(); at += size) {
    std::string piece = bytes.substr(at, size);
    char line[32];
    // 32 bytes hold the hex of any size_t plus CRLF and the terminator.
    std::snprintf(line, sizeof line, "%zx\r\n", piece.size());
    out += line + piece + "\r\n";
  }
  return out + "0\r\n\r\n";
}

TEST_F(ScriptedServer, PageRequestBytesOnTheWire) {
  bp::app().email = "reader@example.org";
  // The hook makes the client believe a cached copy exists with this time. That is what makes it
  // add the If-Modified-Since line expected below.
  hp::protocol_hooks().cached_copy_time = [](const std::string&) {
    return std::optional<std::time_t>(784111777);
  };
  answer("/page",
         "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n\r\nthe page\n");
  // The referring address carries a user part and a fragment. The expected Referer line below has
  // neither.
  ASSERT_EQ(load(url("/page?x=1"),
                 br::Request::followed_from("http://u:pw@ref.example/from.html#frag")),
            1);
  // The whole request, byte for byte: Host with the port, the four Accept lines, the identity,
  // From, the cleaned Referer and the cached time, then the blank line.
  EXPECT_EQ(request_for("/page"),
            "GET /page?x=1 HTTP/1.0\r\nHost: " + host() +
                "\r\nAccept: www/mime\r\nAccept: application/http\r\nAccept: text/html\r\n"
                "Accept: text/plain\r\n" + IDENTITY +
                "From: reader@example.org\r\nReferer: http://ref.example/from.html\r\n"
                "If-Modified-Since: Sun Nov  6 08:49:37 1994\r\n\r\n");
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].type, "text/plain");
  EXPECT_EQ(documents[0].text, "the page\n");
  EXPECT_TRUE(prompt.questions.empty());
}

TEST_F(ScriptedServer, PostBodyAndItsTrailingLineEnd) {
  answer("/form", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nposted\n");
  std::string saved;
  ASSERT_EQ(load_into(url("/form"), saved,
                      br::Request::post("name=a+b&x=%0D", "application/x-www-form-urlencoded")),
            1);
  // Content-length is 14, the length of "name=a+b&x=%0D" alone. The CRLF the client writes after
  // the body is not counted.
  EXPECT_EQ(request_for("/form"),
            "POST /form HTTP/1.0\r\nHost: " + host() + "\r\nAccept: */*\r\n" + IDENTITY +
                "Content-type: application/x-www-form-urlencoded\r\nContent-length: 14\r\n"
                "\r\nname=a+b&x=%0D\r\n");
  EXPECT_EQ(saved, "posted\n");
  // The POST belonged to that load: the next one asks with a plain GET.
  answer("/after", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nok\n");
  ASSERT_EQ(load(url("/after")), 1);
  // rfind with position 0 is a starts-with test: the request line must open the request.
  EXPECT_EQ(request_for("/after").rfind("GET /after HTTP/1.0\r\n", 0), 0u);
}

TEST_F(ScriptedServer, OneLineRequestAndAnAnswerWithoutStatusLine) {
  // With full requests off, the client sends the bare one-line form with no version and no
  // headers. The answer has no status line, and it is taken whole as HTML.
  br::transfer_state().full_request = false;
  answer("/old", "<P>an answer without a status line</P>\n");
  ASSERT_EQ(load(url("/old")), 1);
  EXPECT_EQ(request_for("/old"), "GET /old\r\n");
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].type, "text/html");
  EXPECT_EQ(documents[0].text, "<P>an answer without a status line</P>\n");
}

TEST_F(ScriptedServer, OldServerLosesNothing) {
  // The second line starts with "HTTP", so only the opening bytes of an answer decide whether a
  // status line is present.
  answer("/simple", "<TITLE>Old server</TITLE>\nHTTP is what this line says\n<P>The end.\n");
  ASSERT_EQ(load(url("/simple")), 1);
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].type, "text/html");
  EXPECT_EQ(documents[0].text,
            "<TITLE>Old server</TITLE>\nHTTP is what this line says\n<P>The end.\n");
  documents.clear();
  // The explicit length 19 keeps the leading NUL. Built from a plain C string, the text would end
  // before it.
  answer("/simple-nul", std::string("\0binary start\nmore\n", 19));
  ASSERT_EQ(load(url("/simple-nul")), 1);
  EXPECT_EQ(last_document(), std::string("\0binary start\nmore\n", 19));
}

TEST_F(ScriptedServer, BasicAuthenticationPromptsOnceAndRetries) {
  const std::string challenge =
      "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"Scripted Realm\"\r\n"
      "Content-Type: text/html\r\n\r\n<P>no</P>\n";
  const std::string page = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nlet in\n";
  // Replies are used in the order they are queued: two challenges, then the page.
  answer("/auth", challenge);  // to the request without credentials
  answer("/auth", challenge);  // to the wrong password
  answer("/auth", page);
  // Two credential answers queued for the prompt: a wrong pair first, then the right one. Each
  // challenge takes one.
  prompt.credentials.push_back(bp::Credentials{"user", "wrong"});
  prompt.credentials.push_back(bp::Credentials{"user", "pass"});
  ASSERT_EQ(load(url("/auth")), 1);
  ASSERT_EQ(prompt.credentials_questions.size(), 2u);
  EXPECT_EQ(prompt.credentials_questions[0].text,
            "Enter your user name and password for \"Scripted Realm\" on 127.0.0.1.");
  // The second prompt comes back filled with the user name already given.
  EXPECT_EQ(prompt.credentials_questions[1].user_name, "user");
  auto sent = server->requests("/auth");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].find("Authorization:"), std::string::npos);
  // Each retry's Authorization line carries the pair just entered: the wrong one on the second
  // request, the right one on the third.
  EXPECT_NE(sent[1].find("Authorization: Basic dXNlcjp3cm9uZw==\r\n"), std::string::npos);
  EXPECT_NE(sent[2].find("Authorization: Basic dXNlcjpwYXNz\r\n"), std::string::npos);
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].text, "let in\n");
  // The next request for the area carries the line without a prompt.
  documents.clear();
  answer("/auth", page);
  ASSERT_EQ(load(url("/auth?again")), 1);
  // Still two questions: the remembered pair is sent for another address in the same area without
  // asking again.
  EXPECT_EQ(prompt.credentials_questions.size(), 2u);
  EXPECT_NE(request_for("/auth").find("Authorization: Basic dXNlcjpwYXNz\r\n"),
            std::string::npos);
  EXPECT_EQ(last_document(), "let in\n");
  EXPECT_TRUE(prompt.questions.empty());
}

TEST_F(ScriptedServer, CancelledPromptEndsTheLoadQuietly) {
  answer("/auth",
         "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"Scripted Realm\"\r\n"
         "Content-Type: text/html\r\n\r\n<P>no</P>\n");
  // No credentials are queued for the prompt, and the load ends with 0. No message box is shown
  // and no document is delivered.
  EXPECT_EQ(load(url("/auth")), 0);
  EXPECT_EQ(request_for("/auth").find("Authorization:"), std::string::npos);
  EXPECT_EQ(prompt.credentials_questions.size(), 1u);
  EXPECT_TRUE(prompt.questions.empty());
  EXPECT_TRUE(documents.empty());
}

TEST_F(ScriptedServer, UnauthorizedWithoutAUsableChallengeStopsAtOnce) {
  struct Case {
    const char* path;
    const char* reply;
    const char* page;
  } cases[] = {
      // No challenge at all.
      {"/auth-none", "HTTP/1.0 401 Unauthorized\r\nContent-Type: text/html\r\n\r\n<P>no</P>\n",
       "<P>no</P>\n"},
      // A scheme Brivna cannot answer.
      {"/auth-digest",
       "HTTP/1.0 401 Unauthorized\r\n"
       "WWW-Authenticate: Digest realm=\"r\", nonce=\"abc\", qop=\"auth\"\r\n"
       "Content-Type: text/html\r\n\r\n<P>digest only</P>\n",
       "<P>digest only</P>\n"},
      // A known one it cannot answer.
      {"/auth-kerberos",
       "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: KerberosV4 realm=k\r\n"
       "Content-Type: text/html\r\n\r\n<P>tickets only</P>\n",
       "<P>tickets only</P>\n"},
  };
  for (const auto& c : cases) {
    // The second time the area is known to be protected; it says so again.
    for (int time = 0; time < 2; ++time) {
      documents.clear();
      prompt.questions.clear();
      answer(c.path, c.reply);
      EXPECT_EQ(load(url(c.path)), 0) << c.path;
      // about() builds the expected message text for an address and a message number.
      EXPECT_EQ(message(), about(url(c.path), 61409)) << c.path;
      EXPECT_TRUE(prompt.credentials_questions.empty()) << c.path;
      // Asked once, and the server's own page is shown.
      EXPECT_EQ(server->requests(c.path).size(), 1u) << c.path;
      ASSERT_EQ(documents.size(), 1u) << c.path;
      EXPECT_EQ(documents[0].text, c.page) << c.path;
    }
  }
}

// A form's answer that moved is fetched with GET (303, 302, 301): the form
// is not sent twice. 307 and 308 send it again only when the user says so.
TEST_F(ScriptedServer, AFormsAnswerThatMovedIsFetchedWithGet) {
  const br::Request form = br::Request::post("q=1", "application/x-www-form-urlencoded");
  // Each pass queues two replies and reads both requests back, keeping the leftover count at zero.
  for (int code : {301, 302, 303}) {
    SCOPED_TRACE(code);
    answer("/form", "HTTP/1.0 " + std::to_string(code) +
                        " Moved\r\nLocation: /landed\r\nContent-Type: text/html\r\n\r\nmoved");
    answer("/landed", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nhere\n");
    ASSERT_EQ(load(url("/form"), form), 1);
    EXPECT_EQ(request_for("/form").rfind("POST /form HTTP/1.0\r\n", 0), 0u);
    const std::string landed = request_for("/landed");
    EXPECT_EQ(landed.rfind("GET /landed HTTP/1.0\r\n", 0), 0u) << landed;
    // The landing request must carry neither the form body nor any Content- header.
    EXPECT_EQ(landed.find("q=1"), std::string::npos);
    EXPECT_EQ(landed.find("Content-"), std::string::npos);
  }
  EXPECT_TRUE(prompt.questions.empty());

  // 307: asked; No ends the load quietly, nothing more is sent.
  answer("/form", "HTTP/1.0 307 Temporary Redirect\r\nLocation: /again\r\n\r\n");
  // The No answer is queued before the load. The load returns 0 and nothing is sent to /again.
  prompt.answers.push_back(bp::IDNO);
  EXPECT_EQ(load(url("/form"), form), 0);
  // Called only to take the request record for /form, so the next pass's request_for sees one
  // request.
  request_for("/form");
  EXPECT_TRUE(server->requests("/again").empty());
  ASSERT_EQ(prompt.questions.size(), 1u);
  EXPECT_EQ(prompt.questions[0].text,
            "The server asks to send the form again, to " + url("/again") + ". Send it?");
  // Yes sends the same form there.
  answer("/form", "HTTP/1.0 308 Permanent Redirect\r\nLocation: /again\r\n\r\n");
  answer("/again", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nposted\n");
  prompt.answers.push_back(bp::IDYES);
  ASSERT_EQ(load(url("/form"), form), 1);
  request_for("/form");
  const std::string again = request_for("/again");
  EXPECT_EQ(again.rfind("POST /again HTTP/1.0\r\n", 0), 0u);
  // The last five bytes are the body followed by the CRLF the client appends after a POST body, as
  // in the POST test.
  EXPECT_EQ(again.substr(again.size() - 5), "q=1\r\n");
}

TEST_F(ScriptedServer, RedirectWithoutLocation) {
  answer("/redirect-no-location",
         "HTTP/1.0 302 Found\r\nContent-Type: text/html\r\n\r\n<P>moved</P>\n");
  EXPECT_EQ(load(url("/redirect-no-location")), 0);
  // A redirect with no Location fails with message 61321 instead of following anything.
  EXPECT_EQ(message(), about(url("/redirect-no-location"), 61321));
}

// Headers that must not stop the body from arriving. They include continuations starting with a
// space or a tab, a 200000-byte header line, a 100000-byte status text, delivery one byte at a
// time, and no blank line before the body. The Location on a 200 is ignored.
TEST_F(ScriptedServer, FoldedAndOversizedHeaders) {
  struct Case {
    const char* path;
    std::string reply;
    Sending how;
    const char* type;
    const char* text;
  } cases[] = {
      {"/folded",
       "HTTP/1.0 200 OK\r\n"
       "Content-Type: text/html;\r\n"
       "  charset=iso-8859-1\r\n"
       "X-Folded: first\r\n"
       "\tsecond\r\n"
       "Location: /elsewhere\r\n"
       "\r\n"
       "<P>folded headers</P>\n",
       Sending::at_once, "text/html", "<P>folded headers</P>\n"},
      {"/oversized-header",
       "HTTP/1.0 200 OK\r\nX-Huge: " + std::string(200000, 'h') +
           "\r\nContent-Type: text/plain\r\n\r\nbody after a huge header\n",
       Sending::at_once, "text/plain", "body after a huge header\n"},
      {"/oversized-status",
       "HTTP/1.0 200 " + std::string(100000, 'o') +
           "\r\nContent-Type: text/plain\r\n\r\nbody after a huge status line\n",
       Sending::at_once, "text/plain", "body after a huge status line\n"},
      {"/bytewise",
       "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 26\r\n\r\n"
       "<P>one byte at a time</P>\n",
       Sending::byte_by_byte, "text/html", "<P>one byte at a time</P>\n"},
      {"/no-blank-line", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n<P>no blank line</P>\n",
       Sending::at_once, "text/html", "<P>no blank line</P>\n"},
  };
  for (const auto& c : cases) {
    documents.clear();
    answer(c.path, c.reply, c.how);
    // Every case delivers exactly one document with the type and text its headers imply.
    EXPECT_EQ(load(url(c.path)), 1) << c.path;
    ASSERT_EQ(documents.size(), 1u) << c.path;
    EXPECT_EQ(documents[0].type, c.type) << c.path;
    EXPECT_EQ(documents[0].text, c.text) << c.path;
  }
  EXPECT_TRUE(prompt.questions.empty());
}

TEST_F(ScriptedServer, CloseRightAfterTheBodyDeliversEverything) {
  std::string body(1u << 20, '\0');
  // 251 divides no power of two, so a dropped or doubled block at any buffer boundary shifts the
  // pattern and is caught. Example: byte 251 is 0 again, and byte 252 is 1.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i % 251);
  // No length: the close ends the body.
  answer("/close-after-body",
         "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + body);
  std::string saved;
  ASSERT_EQ(load_into(url("/close-after-body"), saved), 1);
  ASSERT_EQ(saved.size(), 1u << 20);
  bool intact = true;
  for (std::size_t i = 0; i < saved.size(); ++i)
    intact = intact && static_cast<unsigned char>(saved[i]) == i % 251;
  EXPECT_TRUE(intact);
}

TEST_F(ScriptedServer, BrokenAndEmptyAnswersAreFailures) {
  // An empty optional: cases given ANY skip the document checks entirely, while "" requires an
  // empty last document.
  const std::optional<std::string> ANY;  // what arrived is not checked
  struct Case {
    const char* path;
    std::string reply;
    Sending how;
    int message;
    std::optional<std::string> shown;  // the document delivered, "" for none
    // Left at 0 except for the reset case, whose message also names the receiving step.
    int detail = 0;                    // the step a socket failure names
  } cases[] = {
      // Reset in the middle of the body.
      {"/drop",
       "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100000\r\n\r\n" +
           std::string(1000, 'd'),
       Sending::then_reset, 61222, ANY, br::STRING_WHILE_RECEIVING},
      {"/cut-status", "HTTP/1.0 20", Sending::at_once, 61207, ""},  // the status line cut short
      {"/empty", "", Sending::at_once, 61207, ""},                   // closed without a word
      {"/not-found",
       "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<P>scripted 404</P>\n",
       Sending::at_once, 61229, "<P>scripted 404</P>\n"},
      {"/server-error",
       "HTTP/1.0 500 Internal Server Error\r\nContent-Type: text/html\r\n\r\n"
       "<P>scripted 500</P>\n",
       Sending::at_once, 61230, "<P>scripted 500</P>\n"},
      // Shorter than announced: what arrived is shown, the load fails.
      {"/short-body",
       "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100000\r\n\r\n" +
           std::string(80, 'b'),
       Sending::at_once, 61400, std::string(80, 'b')},
      {"/lying-length",
       "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2147483648\r\n\r\n"
       "fourteen bytes",
       Sending::at_once, 61400, "fourteen bytes"},
      {"/endless-header", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nX-Endless: ",
       Sending::then_endless, 61407, ""},
      {"/endless-status", "HTTP/1.0 200 ", Sending::then_endless, 61407, ""},
      // Nothing was cached, nothing asked.
      {"/not-modified", "HTTP/1.0 304 Not Modified\r\n\r\n", Sending::at_once, 61408, ""},
      {"/nested-mime",
       "HTTP/1.0 200 OK\r\nContent-Type: www/mime\r\n\r\n" +
           repeated("Content-Type: www/mime\r\n\r\n", 100000) +
           "Content-Type: text/plain\r\n\r\ndeep",
       Sending::at_once, 61406, ""},
  };
  for (const auto& c : cases) {
    prompt.questions.clear();
    documents.clear();
    answer(c.path, c.reply, c.how);
    // Every case fails its load, and the box's text is built from the case's message number and
    // detail.
    EXPECT_EQ(load(url(c.path)), 0) << c.path;
    EXPECT_EQ(message(), about(url(c.path), c.message, c.detail)) << c.path;
    // Cases given ANY stop here.
    if (!c.shown) continue;
    EXPECT_EQ(last_document(), *c.shown) << c.path;
    // Each document delivered by a failed load must report aborts equal to 1.
    for (const auto& d : documents) EXPECT_EQ(d.aborts, 1) << c.path;
  }
  // After all these failures no socket may remain open.
  EXPECT_EQ(br::live_socket_count(), 0u);
}

TEST_F(ScriptedServer, ATextDumpShowsTheServersPageAndFails) {
  // A dump asks for plain text into its sink: the page is what it shows.
  struct Case {
    const char* path;
    std::string reply;
    int message;
    std::string shown;
  } cases[] = {
      {"/not-found",
       "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<P>scripted 404</P>\n", 61229,
       "<P>scripted 404</P>\n"},
      {"/server-error",
       "HTTP/1.0 500 Internal Server Error\r\nContent-Type: text/html\r\n\r\n"
       "<P>scripted 500</P>\n",
       61230, "<P>scripted 500</P>\n"},
      {"/auth-none", "HTTP/1.0 401 Unauthorized\r\nContent-Type: text/html\r\n\r\n<P>no</P>\n",
       61409, "<P>no</P>\n"},
      {"/short-body",
       "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100000\r\n\r\n" +
           std::string(80, 'b'),
       61400, std::string(80, 'b')},
      {"/not-modified", "HTTP/1.0 304 Not Modified\r\n\r\n", 61408, ""},
  };
  for (const auto& c : cases) {
    prompt.questions.clear();
    answer(c.path, c.reply);
    std::string shown;
    br::Anchor& anchor = br::find_document_anchor(url(c.path));
    // Loads straight into a RecordingStream that writes into shown, asking for plain text. The
    // server's page is written there while the load still returns 0, and the 304 writes nothing.
    EXPECT_EQ(br::load_document(url(c.path), anchor, br::atom_for("text/plain"),
                                std::make_unique<brivna::test::RecordingStream>(&shown), 0, {}),
              0)
        << c.path;
    EXPECT_EQ(shown, c.shown) << c.path;
    EXPECT_EQ(message(), about(url(c.path), c.message)) << c.path;
  }
  // The fixture's document list stays empty because every byte went to the test's own sink.
  EXPECT_TRUE(documents.empty());
}

TEST_F(ScriptedServer, StopEndsAStalledTransferWithoutAMessage) {
  // then_hold sends these bytes and then keeps the connection open without sending more.
  answer("/stall", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\npartial ",
         Sending::then_hold);
  pump.on_pump = [this] {
    // The pump hook requests a stop on its eighth pass, while the transfer is stalled.
    if (pump.passes == 8) br::stop_loading();
  };
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(load(url("/stall")), 0);
  // Ten seconds is the bound: the stop must end the load, not some timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(prompt.questions.empty());
  // The quiet flag of the load context is set by Stop, so no box is shown.
  EXPECT_TRUE(br::load_context().quiet);
  EXPECT_EQ(br::live_socket_count(), 0u);
  ASSERT_EQ(documents.size(), 1u);
  // The part that arrived before the stop is still delivered as a document.
  EXPECT_EQ(documents[0].text, "partial ");
}

TEST_F(ScriptedServer, HeadShowsTheHeaderText) {
  answer("/head", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n\r\n");
  EXPECT_EQ(load("http://someone:secret@" + host() + "/head", br::Request::head()),
            1);
  EXPECT_EQ(request_for("/head").rfind("HEAD /head HTTP/1.0\r\n", 0), 0u);
  ASSERT_EQ(prompt.questions.size(), 1u);
  // The box caption is the address without its user part. The text shows the header lines as
  // received.
  EXPECT_EQ(prompt.questions[0].caption, "http://" + host() + "/head");
  EXPECT_NE(prompt.questions[0].text.find("Content-Type: text/plain\r\n"), std::string::npos);
  EXPECT_TRUE(documents.empty());
}

TEST_F(ScriptedServer, UserPartConnectsToTheRealHostAndPortAndIsNeverSent) {
  answer("/page", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nthe page\n");
  ASSERT_EQ(load("http://someone:secret@" + host() + "/page"), 1);
  std::string request = request_for("/page");
  // The user part is dropped before connecting: the request goes to the scripted server's host and
  // port and names neither the user nor the password.
  EXPECT_EQ(request.rfind("GET /page HTTP/1.0\r\nHost: " + host() + "\r\n", 0), 0u);
  EXPECT_EQ(request.find("secret"), std::string::npos);
  EXPECT_EQ(request.find("someone"), std::string::npos);
  EXPECT_EQ(last_document(), "the page\n");
}

TEST_F(ScriptedServer, ProxyGetsTheFullAddress) {
  // The gateway variable is set only for this scope, and read_proxy_settings must come after it so
  // the client uses the scripted server as its proxy.
  ScopedEnv gateway("WWW_http_GATEWAY", ("http://" + host() + "/").c_str());
  br::read_proxy_settings();
  answer("/page", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nthe page\n");
  ASSERT_EQ(load("http://user:pw@real.invalid:8080/page#frag"), 1);
  std::string request = request_for("/page");
  // Through a proxy the request line holds the absolute address and the Host line names the real
  // host and port. The user part and the fragment are both removed.
  EXPECT_EQ(
      request.rfind("GET http://real.invalid:8080/page HTTP/1.0\r\nHost: real.invalid:8080\r\n", 0),
      0u);
  EXPECT_EQ(request.find("pw"), std::string::npos);
  EXPECT_EQ(last_document(), "the page\n");
}

TEST_F(ScriptedServer, StatusTextsOfALoad) {
  answer("/page", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nthe page\n");
  ASSERT_EQ(load(url("/page")), 1);
  std::vector<std::string> texts;
  for (const auto& t : status.texts) texts.push_back(t.text);
  ASSERT_GE(texts.size(), 4u);
  // The first three status texts come in this order; the last reports the transfer.
  EXPECT_EQ(texts[0], "Connecting to \"127.0.0.1\"...");
  EXPECT_EQ(texts[1], "Sending the request...");
  EXPECT_EQ(texts[2], "Waiting for the server's answer...");
  EXPECT_EQ(texts.back().rfind("Transferred ", 0), 0u);
}

// Rate-limited, the progress text still ends on the whole count of what
// came; Stop leaves no progress of the load it ended in the pane.
TEST_F(ScriptedServer, TheLastProgressTextIsTheWholeCountAndStopClearsIt) {
  // An hour between progress texts means none is due during the load. The last text must still be
  // the final count.
  br::transfer_state().progress_interval_ms = 3600 * 1000;
  const std::string body = repeated("0123456789abcdef", 4096);
  const std::string answer_bytes = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body;
  answer("/big.txt", answer_bytes);
  ASSERT_EQ(load(url("/big.txt")), 1);
  ASSERT_FALSE(status.texts.empty());
  // The count covers the whole answer, header included. Example: the 45 header bytes plus 16 ×
  // 4096 = 65536 body bytes give "Transferred 65581 bytes of big.txt".
  EXPECT_EQ(status.texts.back().text,
            "Transferred " + std::to_string(answer_bytes.size()) + " bytes of big.txt");

  status.texts.clear();
  // With no interval, progress texts appear at once, so the hook below can see one while the
  // transfer stalls.
  br::transfer_state().progress_interval_ms = 0;
  answer("/stall.txt",
         "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1000\r\n\r\npartial ",
         Sending::then_hold);
  // Stop once the progress of the body has been shown.
  pump.on_pump = [this] {
    // Stops the load at the first pump pass that finds a transfer progress text.
    for (const auto& t : status.texts)
      if (t.text.rfind("Transferred ", 0) == 0) return br::stop_loading();
  };
  load(url("/stall.txt"));
  std::vector<std::string> texts;
  for (const auto& t : status.texts) texts.push_back(t.text);
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                         [](const std::string& t) { return t.rfind("Transferred ", 0) == 0; }),
            texts.end())
      << "progress while it ran";
  // After Stop, the last text set is "", clearing the pane.
  EXPECT_EQ(texts.back(), "");
}

TEST_F(ScriptedServer, BlockingModeCompletesAndStops) {
  // async_mode 0 switches the client to blocking reads. The same byte-by-byte answer and the same
  // stop must still work.
  br::transfer_state().async_mode = 0;
  answer("/bytewise",
         "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 26\r\n\r\n"
         "<P>one byte at a time</P>\n",
         Sending::byte_by_byte);
  ASSERT_EQ(load(url("/bytewise")), 1);
  EXPECT_EQ(last_document(), "<P>one byte at a time</P>\n");
  documents.clear();
  // The pass count is reset so that the stop fires on the eighth pass of the second load.
  pump.passes = 0;
  pump.on_pump = [this] {
    if (pump.passes == 8) br::stop_loading();
  };
  answer("/stall", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\npartial ",
         Sending::then_hold);
  EXPECT_EQ(load(url("/stall")), 0);
  EXPECT_TRUE(prompt.questions.empty());
}

// Servers that answer our HTTP/1.0 request as if it were a newer one: a
// body in chunks, or compressed although we never said we could undo it.
TEST_F(ScriptedServer, ChunkedAndCompressedAnswersAreDecoded) {
  std::string page = "<P>a page of today's web</P>\n";
  // About 300 short paragraphs, so the page spans several chunks and compressed blocks.
  for (int i = 0; i < 300; ++i) page += "<P>paragraph " + std::to_string(i) + "</P>\n";
  const std::string gzip = compressed(page);
  struct Case {
    const char* path;
    std::string reply;
    Sending how;
  } cases[] = {
      {"/chunked",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n" +
           chunked(page, 1000),
       Sending::at_once},
      {"/chunked-bytewise",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n" +
           chunked(page.substr(0, 300), 7),
       Sending::byte_by_byte},
      // A length beside chunks is not to be believed.
      {"/chunked-and-length",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n"
       "Transfer-Encoding: chunked\r\n\r\n" + chunked(page, 4096),
       Sending::at_once},
      {"/gzip",
       "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n"
       "Content-Length: " + std::to_string(gzip.size()) + "\r\n\r\n" + gzip,
       Sending::at_once},
      {"/deflate",
       "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: deflate\r\n\r\n" +
           compressed(page, 15),
       Sending::at_once},
      {"/gzip-chunked",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\ncontent-encoding: x-gzip\r\n"
       "transfer-encoding: Chunked\r\n\r\n" + chunked(gzip, 100),
       Sending::at_once},
  };
  for (const auto& c : cases) {
    documents.clear();
    answer(c.path, c.reply, c.how);
    ASSERT_EQ(load(url(c.path)), 1) << c.path;
    const std::string request = request_for(c.path);
    EXPECT_EQ(request.rfind(std::string("GET ") + c.path + " HTTP/1.0\r\n", 0), 0u) << c.path;
    EXPECT_EQ(request.find("Accept-Encoding"), std::string::npos) << "we never ask for it";
    EXPECT_EQ(message(), "") << c.path;
    ASSERT_EQ(documents.size(), 1u) << c.path;
    EXPECT_EQ(documents[0].type, "text/html") << c.path;
    // The byte-by-byte case sends only the first 300 bytes, as 42 chunks of 7 bytes and one of 6.
    const std::string expected = std::string(c.path) == "/chunked-bytewise" ? page.substr(0, 300)
                                                                            : page;
    // Compared with == so that a failure prints at most the first 200 bytes of the decoded text,
    // not the whole page.
    EXPECT_TRUE(documents[0].text == expected)
        << c.path << ": " << documents[0].text.substr(0, 200);
    // aborts is expected to be 1 for each of these successful decoded loads too.
    EXPECT_EQ(documents[0].aborts, 1) << c.path;
  }
  EXPECT_EQ(br::live_socket_count(), 0u);
}

TEST_F(ScriptedServer, BrokenCodingsShowWhatArrivedAndSaySo) {
  const std::string text = std::string(5000, 'g') + "\n";
  std::string damaged = compressed(text);
  // Eight bytes starting at offset 10, just past the 10-byte fixed gzip header, are overwritten.
  // The damage lands in the compressed data itself.
  damaged.replace(10, 8, "\xff\xff\xff\xff\xff\xff\xff\xff");
  struct Case {
    const char* path;
    std::string reply;
    int message;
    std::string shown;  // "" for no document at all
  } cases[] = {
      {"/chunks-cut",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"
       "a\r\n0123456789\r\n100\r\nthe connection ends here",
       61400, "0123456789the connection ends here"},
      {"/chunk-size-not-hex",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"
       "4\r\nkept\r\nnonsense\r\nmore\r\n0\r\n\r\n",
       61413, "kept"},
      {"/gzip-damaged",
       "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Encoding: gzip\r\n\r\n" + damaged,
       61414, ""},
      {"/gzip-cut",
       "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Encoding: gzip\r\n\r\n" +
           compressed(text).substr(0, 20),
       61400, ""},
      {"/brotli", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Encoding: br\r\n\r\n"
                  "\x1b\x03\x00\xf8\xa5\x80",
       61415, ""},
      {"/chunked-error-page",
       "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\n"
       "Transfer-Encoding: chunked\r\n\r\n" + chunked("<P>scripted 500</P>\n", 6),
       61230, "<P>scripted 500</P>\n"},
      // A 404's or 403's page is its body alone, decoded: the header lines
      // are the protocol's, not the page's.
      {"/chunked-gzip-404",
       "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n"
       "Transfer-Encoding: chunked\r\n\r\n" + chunked(compressed("<P>scripted 404</P>\n"), 9),
       61229, "<P>scripted 404</P>\n"},
      {"/forbidden",
       "HTTP/1.0 403 Forbidden\r\nServer: scripted\r\nContent-Type: text/html\r\n"
       "Content-Length: 20\r\n\r\n<P>scripted 403</P>\n",
       61229, "<P>scripted 403</P>\n"},
  };
  for (const auto& c : cases) {
    prompt.questions.clear();
    documents.clear();
    answer(c.path, c.reply);
    // Every case fails its load, with the message named by the case.
    EXPECT_EQ(load(url(c.path)), 0) << c.path;
    EXPECT_EQ(message(), about(url(c.path), c.message)) << c.path;
    if (c.shown.empty()) {
      // A damaged or unknown compression shows no garbage: at most the part
      // that inflated cleanly, and never the compressed bytes.
      for (const auto& d : documents)
        EXPECT_TRUE(text.compare(0, d.text.size(), d.text) == 0) << c.path;
    } else {
      EXPECT_EQ(last_document(), c.shown) << c.path;
    }
    // Even failed loads with a delivered document must report aborts equal to 1.
    for (const auto& d : documents) EXPECT_EQ(d.aborts, 1) << c.path;
  }
  EXPECT_EQ(br::live_socket_count(), 0u);
}

TEST_F(ScriptedServer, SavingACompressedFileKeepsItAsItIs) {
  // The body of every case is the same gzip bytes. Only the headers decide what is saved.
  const std::string tar = std::string("archive member ") + std::string(3000, 't');
  const std::string gzip = compressed(tar);
  struct Case {
    const char* path;
    std::string header;
    std::string saved;
  } cases[] = {
      // The file on the server is the .gz: the user wants that file.
      {"/archive.tar.gz", "Content-Type: application/x-tar\r\nContent-Encoding: gzip\r\n", gzip},
      {"/download", "Content-Type: application/gzip\r\nContent-Encoding: gzip\r\n", gzip},
      // A page compressed on its way is saved as the page.
      {"/page.txt", "Content-Type: text/plain\r\nContent-Encoding: gzip\r\n", tar},
      // A coding we cannot undo is saved as it came rather than lost.
      {"/data.bin", "Content-Type: application/octet-stream\r\nContent-Encoding: br\r\n", gzip},
  };
  for (const auto& c : cases) {
    // Each case's header ends with its own CRLF, and the extra "\r\n" ends the header block. With
    // no length given, the close ends the body.
    answer(c.path, "HTTP/1.0 200 OK\r\n" + c.header + "\r\n" + gzip);
    std::string saved;
    ASSERT_EQ(load_into(url(c.path), saved), 1) << c.path;
    // A .gz or gzip-typed file is saved compressed, a text page is saved inflated, and the unknown
    // br coding is saved as received.
    EXPECT_TRUE(saved == c.saved) << c.path << ": " << saved.size() << " bytes";
  }
  EXPECT_TRUE(prompt.questions.empty());
}

}  // namespace
