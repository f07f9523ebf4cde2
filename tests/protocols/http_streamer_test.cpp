// The HTTP response parser on its own: the status mapping, where the rest
// of the response goes, and responses without a status line.
#include "protocols/http_client.h"

#include "http_fixture.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;
namespace hp = brivna::protocols;
using brivna::test::RecordingStream;
using brivna::test::TestAnchor;

namespace {

TEST(StatusMapping, CodesToLoadStatuses) {
  struct Case {
    int code;
    int status;
  } cases[] = {
      {100, br::LOAD_DONE},          {200, br::LOAD_DONE},          {204, br::LOAD_DONE},
      {299, br::LOAD_DONE},          {300, br::LOAD_REDIRECT},      {301, br::LOAD_REDIRECT},
      {302, br::LOAD_REDIRECT},      {303, br::LOAD_REDIRECT},      {304, br::LOAD_NOT_MODIFIED},
      {307, br::LOAD_REDIRECT},      {399, br::LOAD_REDIRECT},      {400, hp::LOAD_HTTP_ERROR},
      {401, br::LOAD_RETRY_AUTH},    {402, br::LOAD_RETRY_PAYMENT}, {403, hp::LOAD_HTTP_NOT_FOUND},
      {404, hp::LOAD_HTTP_NOT_FOUND}, {410, hp::LOAD_HTTP_ERROR},   {499, br::LOAD_RETRY_PAYMENT},
      {500, hp::LOAD_HTTP_ERROR},    {503, hp::LOAD_HTTP_ERROR},    {599, hp::LOAD_HTTP_ERROR},
      {0, br::LOAD_DONE},            {600, br::LOAD_DONE},
  };
  for (const auto& c : cases) EXPECT_EQ(hp::status_for_code(c.code), c.status) << c.code;
}

class Streamer : public brivna::test::HttpTest {
 protected:
  // Feeds a whole response and ends it; the status abort() gave.
  int run(const std::string& response, bool bytewise, br::StreamPtr sink = nullptr,
          br::Atom wanted = br::www_present()) {
    auto streamer = std::make_unique<hp::HttpStreamer>(&anchor, std::move(sink), wanted);
    if (bytewise) {
      for (char c : response) streamer->put_character(c);
    } else {
      streamer->write(response.data(), response.size());
    }
    int status = streamer->abort();
    simple = streamer->simple_response();
    return status;
  }
  TestAnchor anchor{"http://h.example/dir/page.html"};
  bool simple = false;
};

TEST_F(Streamer, WhereEachResponseGoes) {
  const std::string long_line = "HTTP/" + std::string(70000, 'x');
  const std::string blank_line = std::string(70000, ' ') + "\nrest";
  const std::string endless(br::MAX_HEADER_SIZE + 10, 'o');
  std::string nested_http, nested_alternately;
  for (int i = 0; i < 20000; ++i) {
    nested_http += "HTTP/1.0 200 OK\r\nContent-Type: application/http\r\n\r\n";
    nested_alternately += "HTTP/1.0 200 OK\r\nContent-Type: www/mime\r\n\r\n"
                          "Content-Type: application/http\r\n\r\n";
  }
  struct Case {
    const char* name;
    std::string response;
    int status;
    bool simple;
    std::vector<std::pair<std::string, std::string>> documents;  // type, text
  } cases[] = {
      {"ok", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<P>hi", br::LOAD_DONE, false,
       {{"text/html", "<P>hi"}}},
      {"no content type", "HTTP/1.1 200 OK\r\n\r\nplain", br::LOAD_DONE, false,
       {{"text/plain", "plain"}}},
      {"leading blanks", "  HTTP/1.0 200 OK\n\nx", br::LOAD_DONE, false, {{"text/plain", "x"}}},
      {"not found shows the rest as html", "HTTP/1.0 404 Not Found\r\nServer: s\r\n\r\n<P>gone",
       hp::LOAD_HTTP_NOT_FOUND, false, {{"text/html", "Server: s\r\n\r\n<P>gone"}}},
      {"forbidden", "HTTP/1.0 403 Forbidden\r\n\r\nno", hp::LOAD_HTTP_NOT_FOUND, false,
       {{"text/html", "\r\nno"}}},
      {"server error by its type", "HTTP/1.0 500 Oops\r\nContent-Type: text/plain\r\n\r\nbroken",
       hp::LOAD_HTTP_ERROR, false, {{"text/plain", "broken"}}},
      {"redirect body dropped", "HTTP/1.0 302 Found\r\nLocation: /x\r\nContent-Type: text/html\r\n\r\n<P>",
       br::LOAD_REDIRECT, false, {}},
      {"not modified", "HTTP/1.0 304 Not Modified\r\n\r\n", br::LOAD_NOT_MODIFIED, false, {}},
      // A 401 is asked again only with a challenge Brivna can answer;
      // otherwise the server's page is shown.
      {"unauthorized with Basic",
       "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n"
       "Content-Type: text/html\r\n\r\n<P>no",
       br::LOAD_RETRY_AUTH, false, {}},
      {"unauthorized without challenge",
       "HTTP/1.0 401 Unauthorized\r\nContent-Type: text/html\r\n\r\n<P>no",
       br::LOAD_AUTH_UNUSABLE, false, {{"text/html", "<P>no"}}},
      {"unauthorized with Digest only",
       "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n\r\nno",
       br::LOAD_AUTH_UNUSABLE, false, {{"text/plain", "no"}}},
      {"unauthorized with Kerberos only",
       "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: KerberosV4 realm=k\r\n\r\nno",
       br::LOAD_AUTH_UNUSABLE, false, {{"text/plain", "no"}}},
      {"unauthorized cut inside its header", "HTTP/1.0 401 Unauthorized\r\nWWW-Auth",
       hp::LOAD_NO_RESPONSE, false, {}},
      {"no empty line before the body", "HTTP/1.0 200 OK\r\n<HTML>hi</HTML>\n", br::LOAD_DONE,
       false, {{"text/plain", "<HTML>hi</HTML>\n"}}},
      {"no empty line after the fields", "HTTP/1.0 200 OK\nContent-Type: text/html\n<P>x",
       br::LOAD_DONE, false, {{"text/html", "<P>x"}}},
      {"body shorter than its length", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nshort",
       br::LOAD_INCOMPLETE, false, {{"text/plain", "short"}}},
      {"endless status line", "HTTP/1.0 200 " + endless + "\r\n\r\nbody",
       br::LOAD_HEADER_TOO_LONG, false, {}},
      {"endless header", "HTTP/1.0 200 OK\r\nX-Long: " + endless + "\r\n\r\nbody",
       br::LOAD_HEADER_TOO_LONG, false, {}},
      {"a response inside a response",
       "HTTP/1.0 200 OK\r\nContent-Type: application/http\r\n\r\n"
       "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<P>inner",
       br::LOAD_DONE, false, {{"text/html", "<P>inner"}}},
      {"responses nested without end", nested_http + "HTTP/1.0 200 OK\r\n\r\ndeep",
       br::LOAD_NESTED_TOO_DEEP, false, {}},
      {"responses and headers nested without end", nested_alternately + "HTTP/1.0 200 OK\r\n\r\ndeep",
       br::LOAD_NESTED_TOO_DEEP, false, {}},
      {"payment", "HTTP/1.0 402 Payment\r\n\r\n", br::LOAD_RETRY_PAYMENT, false, {}},
      {"old server", "<HTML>hello\nworld</HTML>\n", br::LOAD_DONE, true,
       {{"text/html", "<HTML>hello\nworld</HTML>\n"}}},
      {"first word HTTP but no status line", "HTTP is fine\nreally\n", br::LOAD_DONE, true,
       {{"text/html", "HTTP is fine\nreally\n"}}},
      {"version without blank", "HTTP/1.0\n<P>x", br::LOAD_DONE, true,
       {{"text/html", "HTTP/1.0\n<P>x"}}},
      {"nul before the first line end", std::string("HT\0TP\n", 6), br::LOAD_DONE, true,
       {{"text/html", std::string("HT\0TP\n", 6)}}},
      {"first line longer than the cap", long_line + "\nrest", br::LOAD_DONE, true,
       {{"text/html", long_line + "\nrest"}}},
      {"first line of blanks longer than the cap", blank_line, br::LOAD_DONE, true,
       {{"text/html", blank_line}}},
      {"oversized status line", "HTTP/1.0 200 " + std::string(100000, 'o') + "\r\n\r\nbody",
       br::LOAD_DONE, false, {{"text/plain", "body"}}},
      // Past the cap the line is known to be a status line: a NUL there is
      // no sign of an old server (whose replay would lack what was dropped).
      {"nul after the status line's cap",
       "HTTP/1.0 200 " + std::string(70000, 'o') + std::string("\0o\r\n\r\nbody", 10),
       br::LOAD_DONE, false, {{"text/plain", "body"}}},
      {"ended inside the status line", "HTTP/1.0 20", hp::LOAD_NO_RESPONSE, false, {}},
      {"ended inside the header", "HTTP/1.0 200 OK\r\nContent-Type: te", hp::LOAD_NO_RESPONSE,
       false, {}},
      {"nothing at all", "", hp::LOAD_NO_RESPONSE, false, {}},
      {"short old document without line end", "hi", br::LOAD_DONE, true, {{"text/html", "hi"}}},
  };
  for (const auto& c : cases) {
    for (bool bytewise : {false, true}) {
      documents.clear();
      hp::free_protection_table();
      br::reset_transfer_state();
      EXPECT_EQ(run(c.response, bytewise), c.status) << c.name;
      EXPECT_EQ(simple, c.simple) << c.name;
      std::vector<std::pair<std::string, std::string>> got;
      for (const auto& d : documents) got.push_back({d.type, d.text});
      EXPECT_TRUE(got == c.documents) << c.name << (bytewise ? " (byte by byte)" : "");
      for (const auto& d : documents) EXPECT_EQ(d.aborts, 1) << c.name;
    }
  }
}

TEST_F(Streamer, ARedirectLeavesItsLocation) {
  run("HTTP/1.0 301 Moved\r\nLocation: http://elsewhere.example/\r\n\r\n", false);
  EXPECT_EQ(br::load_context().redirection, "http://elsewhere.example/");
}

TEST_F(Streamer, WithASinkOnlyTheDocumentIsSaved) {
  struct Case {
    std::string response;
    int status;
    std::string saved;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Type: application/zip\r\n\r\nPK\3\4", br::LOAD_DONE, "PK\3\4"},
      {"HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<P>gone", hp::LOAD_HTTP_NOT_FOUND, ""},
      {"HTTP/1.0 500 Oops\r\n\r\nbroken", hp::LOAD_HTTP_ERROR, ""},
      {"HTTP/1.0 401 No\r\n\r\n<P>no", br::LOAD_AUTH_UNUSABLE, ""},
      {"raw old data\nline two", br::LOAD_DONE, "raw old data\nline two"},
  };
  for (const auto& c : cases) {
    std::string saved;
    EXPECT_EQ(run(c.response, false, std::make_unique<RecordingStream>(&saved)), c.status)
        << c.response;
    EXPECT_EQ(saved, c.saved) << c.response;
    EXPECT_TRUE(documents.empty()) << c.response;
  }
}

TEST_F(Streamer, ErrorPagesReachASinkThatShowsThem) {
  // A text dump asks for plain text into its sink: the server's page is
  // what it shows. Redirections and answerable 401s show nothing.
  struct Case {
    std::string response;
    int status;
    std::string shown;
  } cases[] = {
      {"HTTP/1.0 404 Not Found\r\nServer: s\r\n\r\n<P>gone", hp::LOAD_HTTP_NOT_FOUND,
       "Server: s\r\n\r\n<P>gone"},
      {"HTTP/1.0 500 Oops\r\nContent-Type: text/plain\r\n\r\nbroken", hp::LOAD_HTTP_ERROR,
       "broken"},
      {"HTTP/1.0 401 No\r\n\r\nlocked", br::LOAD_AUTH_UNUSABLE, "locked"},
      {"HTTP/1.0 401 No\r\nWWW-Authenticate: Basic realm=r\r\n\r\nlocked", br::LOAD_RETRY_AUTH, ""},
      {"HTTP/1.0 302 Found\r\nLocation: /x\r\n\r\n<P>moved", br::LOAD_REDIRECT, ""},
      {"HTTP/1.0 200 OK\r\n\r\nfine", br::LOAD_DONE, "fine"},
  };
  for (const auto& c : cases) {
    hp::free_protection_table();
    std::string shown;
    EXPECT_EQ(run(c.response, false, std::make_unique<RecordingStream>(&shown),
                  br::atom_for("text/plain")),
              c.status)
        << c.response;
    EXPECT_EQ(shown, c.shown) << c.response;
    EXPECT_TRUE(documents.empty()) << c.response;
  }
}

TEST_F(Streamer, UnauthorizedMarksTheSetupForAnotherPrompt) {
  hp::note_challenge(hp::place_of(anchor.physical_address), {{"Basic", "realm=x"}}, "");
  hp::ProtectionSetup* setup = hp::find_setup(hp::place_of(anchor.physical_address));
  ASSERT_TRUE(setup);
  setup->retry = false;
  run("HTTP/1.0 401 Unauthorized\r\n\r\n", false);
  EXPECT_TRUE(setup->retry);
}

TEST_F(Streamer, PaymentRequestReplacesThePendingMethod) {
  br::transfer_state().pending_payment_method = "old";
  run("HTTP/1.0 402 Payment Required\r\nPayment-Method: x-velk-charge\r\nPayment-Cost: 1\r\n\r\n",
      false);
  EXPECT_EQ(br::transfer_state().pending_payment_method, "x-velk-charge");
  EXPECT_EQ(br::transfer_state().pending_payment_cost, "1");
}

TEST_F(Streamer, ErrorPageClaimedByTheDocumentListCountsAsDone) {
  int claims = 0;
  hp::http_hooks().claim_error_page = [&](br::Anchor& a) {
    EXPECT_EQ(&a, &anchor);
    ++claims;
    return true;
  };
  EXPECT_EQ(run("HTTP/1.0 404 Not Found\r\n\r\n<P>gone", false), br::LOAD_DONE);
  EXPECT_EQ(run("HTTP/1.0 302 Found\r\nLocation: /\r\n\r\n", false), br::LOAD_REDIRECT);
  EXPECT_EQ(claims, 1);
}

TEST_F(Streamer, FailedTransfersLeaveTheDiskCache) {
  std::vector<std::string> removed;
  hp::http_hooks().remove_from_cache = [&](const std::string& address) {
    removed.push_back(address);
  };
  run("HTTP/1.0 200 OK\r\n\r\nfine", false);
  run("HTTP/1.0 304 Not Modified\r\n\r\n", false);
  EXPECT_TRUE(removed.empty());
  run("HTTP/1.0 500 Oops\r\n\r\n", false);
  EXPECT_EQ(removed, (std::vector<std::string>{"http://h.example/dir/page.html"}));
}

}  // namespace
