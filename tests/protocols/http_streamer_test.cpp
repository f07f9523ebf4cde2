// The HTTP response parser on its own: the status mapping, where the rest
// of the response goes, and responses without a status line.
#include "protocols/hooks.h"
#include "protocols/http/http_client.h"

#include "http_fixture.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;
namespace hp = brivna::protocols;
using brivna::test::RecordingStream;
using brivna::test::TestAnchor;

namespace {

// Each row pins status_for_code for one code. 1xx and 2xx are done; 3xx is redirect, except 304,
// which is not_modified. 403 and 404 are both http_not_found, 401 is retry_auth, and 402 and 499
// are retry_payment, while 400, 410 and 5xx are http_error. The codes 0 and 600 fall outside every
// range and also give done.
TEST(StatusMapping, CodesToLoadStatuses) {
  struct Case {
    int code;
    br::LoadStatus status;
  } cases[] = {
      {100, br::LoadStatus::done},           {200, br::LoadStatus::done},
      {204, br::LoadStatus::done},           {299, br::LoadStatus::done},
      {300, br::LoadStatus::redirect},       {301, br::LoadStatus::redirect},
      {302, br::LoadStatus::redirect},       {303, br::LoadStatus::redirect},
      {304, br::LoadStatus::not_modified},   {307, br::LoadStatus::redirect},
      {399, br::LoadStatus::redirect},       {400, br::LoadStatus::http_error},
      {401, br::LoadStatus::retry_auth},     {402, br::LoadStatus::retry_payment},
      {403, br::LoadStatus::http_not_found}, {404, br::LoadStatus::http_not_found},
      {410, br::LoadStatus::http_error},     {499, br::LoadStatus::retry_payment},
      {500, br::LoadStatus::http_error},     {503, br::LoadStatus::http_error},
      {599, br::LoadStatus::http_error},     {0, br::LoadStatus::done},
      {600, br::LoadStatus::done},
  };
  // Streaming the code into the failure message names the row that failed, since the table has no
  // names.
  for (const auto& c : cases) EXPECT_EQ(hp::status_for_code(c.code), c.status) << c.code;
}

// Each run() builds a fresh HttpStreamer for the same anchor, so no parser state carries over
// between runs. Shared state outside the streamer (documents, protection table, transfer state) is
// reset by the tests themselves where it matters.
class Streamer : public brivna::test::HttpTest {
 protected:
  // Feeds a whole response and ends it; the status abort() gave.
  br::LoadStatus run(const std::string& response, bool bytewise, br::StreamPtr sink = nullptr,
          br::Atom wanted = br::www_present()) {
    // Without a sink, shown documents land in the fixture's documents list. With one, the tests
    // below expect that list to stay empty. wanted defaults to www_present; the dump test asks for
    // text/plain instead.
    auto streamer = std::make_unique<hp::HttpStreamer>(&anchor, std::move(sink), wanted);
    // Both paths must give the same status, simple flag and documents; WhereEachResponseGoes runs
    // every case both ways to catch state lost between single characters.
    if (bytewise) {
      for (char c : response) streamer->put_character(c);
    } else {
      streamer->write(response.data(), response.size());
    }
    // abort() both ends the response and yields the final status, so cut-off input (for example
    // "HTTP/1.0 20") is judged here as no_response.
    br::LoadStatus status = streamer->abort();
    // Read after abort() so responses that never reach a line end, such as "hi", have been
    // classified too.
    simple = streamer->simple_response();
    return status;
  }
  // Its address is the one FailedTransfersLeaveTheDiskCache expects removed, and the place the 401
  // setup test registers its challenge for.
  TestAnchor anchor{"http://h.example/dir/page.html"};
  bool simple = false;
};

// A first line that cannot be a status line (no version-and-blank, a NUL, or longer than the cap)
// makes the whole input an old server's HTML document, with simple set.
TEST_F(Streamer, WhereEachResponseGoes) {
  // Begins like a status line but runs 70000 characters past "HTTP/" before its line end; the case
  // expects it replayed whole as HTML.
  const std::string long_line = "HTTP/" + std::string(70000, 'x');
  // 70000 leading blanks before the first line end; likewise expected as an old-server document.
  const std::string blank_line = std::string(70000, ' ') + "\nrest";
  // Ten bytes longer than MAX_HEADER_SIZE, used once in the status line and once in a header field
  // to get header_too_long.
  const std::string endless(br::MAX_HEADER_SIZE + 10, 'o');
  std::string nested_http, nested_alternately;
  // 20000 responses each typed application/http, so each body is parsed as another response. The
  // alternate string also interleaves www/mime bodies that are header fields again. Both must stop
  // with nested_too_deep rather than descend without limit.
  for (int i = 0; i < 20000; ++i) {
    nested_http += "HTTP/1.0 200 OK\r\nContent-Type: application/http\r\n\r\n";
    nested_alternately += "HTTP/1.0 200 OK\r\nContent-Type: www/mime\r\n\r\n"
                          "Content-Type: application/http\r\n\r\n";
  }
  // One response and what it must produce; the same cases serve whole and bytewise feeding.
  struct Case {
    const char* name;
    std::string response;
    br::LoadStatus status;
    bool simple;
    // Documents in the order they were handed to the fixture; empty means nothing was shown, as
    // for redirects or answerable 401s.
    std::vector<std::pair<std::string, std::string>> documents;  // type, text
  } cases[] = {
      {"ok", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<P>hi", br::LoadStatus::done, false,
       {{"text/html", "<P>hi"}}},
      {"no content type", "HTTP/1.1 200 OK\r\n\r\nplain", br::LoadStatus::done, false,
       {{"text/plain", "plain"}}},
      {"leading blanks", "  HTTP/1.0 200 OK\n\nx", br::LoadStatus::done, false, {{"text/plain", "x"}}},
      // A 403's or 404's page is its body, HTML unless its type says
      // otherwise; its header lines are not shown.
      {"not found shows its body as html", "HTTP/1.0 404 Not Found\r\nServer: s\r\n\r\n<P>gone",
       br::LoadStatus::http_not_found, false, {{"text/html", "<P>gone"}}},
      {"forbidden", "HTTP/1.0 403 Forbidden\r\n\r\nno", br::LoadStatus::http_not_found, false,
       {{"text/html", "no"}}},
      {"not found by its type", "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n\r\ngone",
       br::LoadStatus::http_not_found, false, {{"text/plain", "gone"}}},
      {"server error by its type", "HTTP/1.0 500 Oops\r\nContent-Type: text/plain\r\n\r\nbroken",
       br::LoadStatus::http_error, false, {{"text/plain", "broken"}}},
      {"redirect body dropped", "HTTP/1.0 302 Found\r\nLocation: /x\r\nContent-Type: text/html\r\n\r\n<P>",
       br::LoadStatus::redirect, false, {}},
      {"not modified", "HTTP/1.0 304 Not Modified\r\n\r\n", br::LoadStatus::not_modified, false, {}},
      // A 401 is asked again only with a challenge Brivna can answer;
      // otherwise the server's page is shown.
      {"unauthorized with Basic",
       "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n"
       "Content-Type: text/html\r\n\r\n<P>no",
       br::LoadStatus::retry_auth, false, {}},
      {"unauthorized without challenge",
       "HTTP/1.0 401 Unauthorized\r\nContent-Type: text/html\r\n\r\n<P>no",
       br::LoadStatus::auth_unusable, false, {{"text/html", "<P>no"}}},
      {"unauthorized with Digest only",
       "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n\r\nno",
       br::LoadStatus::auth_unusable, false, {{"text/plain", "no"}}},
      {"unauthorized with Kerberos only",
       "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: KerberosV4 realm=k\r\n\r\nno",
       br::LoadStatus::auth_unusable, false, {{"text/plain", "no"}}},
      {"unauthorized cut inside its header", "HTTP/1.0 401 Unauthorized\r\nWWW-Auth",
       br::LoadStatus::no_response, false, {}},
      {"no empty line before the body", "HTTP/1.0 200 OK\r\n<HTML>hi</HTML>\n", br::LoadStatus::done,
       false, {{"text/plain", "<HTML>hi</HTML>\n"}}},
      {"no empty line after the fields", "HTTP/1.0 200 OK\nContent-Type: text/html\n<P>x",
       br::LoadStatus::done, false, {{"text/html", "<P>x"}}},
      {"body shorter than its length", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nshort",
       br::LoadStatus::incomplete, false, {{"text/plain", "short"}}},
      {"endless status line", "HTTP/1.0 200 " + endless + "\r\n\r\nbody",
       br::LoadStatus::header_too_long, false, {}},
      {"endless header", "HTTP/1.0 200 OK\r\nX-Long: " + endless + "\r\n\r\nbody",
       br::LoadStatus::header_too_long, false, {}},
      {"a response inside a response",
       "HTTP/1.0 200 OK\r\nContent-Type: application/http\r\n\r\n"
       "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<P>inner",
       br::LoadStatus::done, false, {{"text/html", "<P>inner"}}},
      {"responses nested without end", nested_http + "HTTP/1.0 200 OK\r\n\r\ndeep",
       br::LoadStatus::nested_too_deep, false, {}},
      {"responses and headers nested without end", nested_alternately + "HTTP/1.0 200 OK\r\n\r\ndeep",
       br::LoadStatus::nested_too_deep, false, {}},
      {"payment", "HTTP/1.0 402 Payment\r\n\r\n", br::LoadStatus::retry_payment, false, {}},
      {"old server", "<HTML>hello\nworld</HTML>\n", br::LoadStatus::done, true,
       {{"text/html", "<HTML>hello\nworld</HTML>\n"}}},
      {"first word HTTP but no status line", "HTTP is fine\nreally\n", br::LoadStatus::done, true,
       {{"text/html", "HTTP is fine\nreally\n"}}},
      {"version without blank", "HTTP/1.0\n<P>x", br::LoadStatus::done, true,
       {{"text/html", "HTTP/1.0\n<P>x"}}},
      {"nul before the first line end", std::string("HT\0TP\n", 6), br::LoadStatus::done, true,
       {{"text/html", std::string("HT\0TP\n", 6)}}},
      {"first line longer than the cap", long_line + "\nrest", br::LoadStatus::done, true,
       {{"text/html", long_line + "\nrest"}}},
      {"first line of blanks longer than the cap", blank_line, br::LoadStatus::done, true,
       {{"text/html", blank_line}}},
      {"oversized status line", "HTTP/1.0 200 " + std::string(100000, 'o') + "\r\n\r\nbody",
       br::LoadStatus::done, false, {{"text/plain", "body"}}},
      // Past the cap the line is known to be a status line: a NUL there is
      // no sign of an old server (whose replay would lack what was dropped).
      {"nul after the status line's cap",
       "HTTP/1.0 200 " + std::string(70000, 'o') + std::string("\0o\r\n\r\nbody", 10),
       br::LoadStatus::done, false, {{"text/plain", "body"}}},
      {"ended inside the status line", "HTTP/1.0 20", br::LoadStatus::no_response, false, {}},
      {"ended inside the header", "HTTP/1.0 200 OK\r\nContent-Type: te", br::LoadStatus::no_response,
       false, {}},
      {"nothing at all", "", br::LoadStatus::no_response, false, {}},
      {"short old document without line end", "hi", br::LoadStatus::done, true, {{"text/html", "hi"}}},
  };
  // State is reset per feeding: documents, the protection table, so a 401 case is not affected by
  // a challenge from an earlier one, and the transfer state that 402 responses write.
  for (const auto& c : cases) {
    for (bool bytewise : {false, true}) {
      documents.clear();
      hp::free_protection_table();
      br::reset_transfer_state();
      EXPECT_EQ(run(c.response, bytewise), c.status) << c.name;
      EXPECT_EQ(simple, c.simple) << c.name;
      std::vector<std::pair<std::string, std::string>> got;
      for (const auto& d : documents) got.push_back({d.type, d.text});
      // Comparing whole vectors checks count, order, types and texts together.
      EXPECT_TRUE(got == c.documents) << c.name << (bytewise ? " (byte by byte)" : "");
      // Every document the streamer opened must be ended exactly once, including ones cut short
      // like the Content-Length case.
      for (const auto& d : documents) EXPECT_EQ(d.aborts, 1) << c.name;
    }
  }
}

// The Location value is left in load_context().redirection for whoever follows the redirect.
TEST_F(Streamer, ARedirectLeavesItsLocation) {
  run("HTTP/1.0 301 Moved\r\nLocation: http://elsewhere.example/\r\n\r\n", false);
  EXPECT_EQ(br::load_context().redirection, "http://elsewhere.example/");
}

// With a sink only a successful body or an old server's raw data is written. Error pages and 401
// bodies reach neither the sink nor the documents list.
TEST_F(Streamer, WithASinkOnlyTheDocumentIsSaved) {
  struct Case {
    std::string response;
    br::LoadStatus status;
    std::string saved;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Type: application/zip\r\n\r\nPK\3\4", br::LoadStatus::done, "PK\3\4"},
      {"HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<P>gone", br::LoadStatus::http_not_found, ""},
      {"HTTP/1.0 500 Oops\r\n\r\nbroken", br::LoadStatus::http_error, ""},
      {"HTTP/1.0 401 No\r\n\r\n<P>no", br::LoadStatus::auth_unusable, ""},
      {"raw old data\nline two", br::LoadStatus::done, "raw old data\nline two"},
  };
  // Passing the sink changes where output goes; documents must then stay empty for every case.
  for (const auto& c : cases) {
    std::string saved;
    EXPECT_EQ(run(c.response, false, std::make_unique<RecordingStream>(&saved)), c.status)
        << c.response;
    EXPECT_EQ(saved, c.saved) << c.response;
    EXPECT_TRUE(documents.empty()) << c.response;
  }
}

// Here wanted is text/plain rather than www_present, and with that an error page's body does go to
// the sink.
TEST_F(Streamer, ErrorPagesReachASinkThatShowsThem) {
  // A text dump asks for plain text into its sink: the server's page is
  // what it shows. Redirections and answerable 401s show nothing.
  struct Case {
    std::string response;
    br::LoadStatus status;
    std::string shown;
  } cases[] = {
      {"HTTP/1.0 404 Not Found\r\nServer: s\r\n\r\n<P>gone", br::LoadStatus::http_not_found,
       "<P>gone"},
      {"HTTP/1.0 500 Oops\r\nContent-Type: text/plain\r\n\r\nbroken", br::LoadStatus::http_error,
       "broken"},
      {"HTTP/1.0 401 No\r\n\r\nlocked", br::LoadStatus::auth_unusable, "locked"},
      {"HTTP/1.0 401 No\r\nWWW-Authenticate: Basic realm=r\r\n\r\nlocked", br::LoadStatus::retry_auth, ""},
      {"HTTP/1.0 302 Found\r\nLocation: /x\r\n\r\n<P>moved", br::LoadStatus::redirect, ""},
      {"HTTP/1.0 200 OK\r\n\r\nfine", br::LoadStatus::done, "fine"},
  };
  for (const auto& c : cases) {
    // A fresh protection table per case, so the Basic challenge seen in one row does not change
    // how a later 401 is judged.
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

// A Basic challenge is registered for the anchor's place first, so a setup exists before the 401
// arrives.
TEST_F(Streamer, UnauthorizedMarksTheSetupForAnotherPrompt) {
  hp::note_challenge(hp::place_of(anchor.physical_address), {{"Basic", "realm=x"}}, "");
  hp::ProtectionSetup* setup = hp::find_setup(hp::place_of(anchor.physical_address));
  ASSERT_TRUE(setup);
  // Cleared so that seeing it true afterwards proves the 401 set it, even though this response
  // carries no challenge of its own.
  setup->retry = false;
  run("HTTP/1.0 401 Unauthorized\r\n\r\n", false);
  EXPECT_TRUE(setup->retry);
}

// Preloaded with "old" to show the 402's Payment-Method overwrites it and Payment-Cost is stored
// beside it.
TEST_F(Streamer, PaymentRequestReplacesThePendingMethod) {
  br::transfer_state().pending_payment_method = "old";
  run("HTTP/1.0 402 Payment Required\r\nPayment-Method: x-velk-charge\r\nPayment-Cost: 1\r\n\r\n",
      false);
  EXPECT_EQ(br::transfer_state().pending_payment_method, "x-velk-charge");
  EXPECT_EQ(br::transfer_state().pending_payment_cost, "1");
}

// When claim_error_page returns true a 404 is reported as done. The hook is asked with this
// fixture's anchor, and only for the error page, not the redirect, so claims ends at 1.
TEST_F(Streamer, ErrorPageClaimedByTheDocumentListCountsAsDone) {
  int claims = 0;
  hp::protocol_hooks().claim_error_page = [&](br::Anchor& a) {
    EXPECT_EQ(&a, &anchor);
    ++claims;
    return true;
  };
  EXPECT_EQ(run("HTTP/1.0 404 Not Found\r\n\r\n<P>gone", false), br::LoadStatus::done);
  EXPECT_EQ(run("HTTP/1.0 302 Found\r\nLocation: /\r\n\r\n", false), br::LoadStatus::redirect);
  EXPECT_EQ(claims, 1);
}

// Takes its first `good_writes` writes; fails every one after them, as a
// file on a disk that fills up does, and counts those.
class FillingSink : public br::Stream {
 public:
  // References outlive the sink, letting the test read what was kept and the count of writes after
  // failure once the streamer is gone.
  FillingSink(std::string& kept, int& after_failure, int good_writes)
      : kept_(kept), after_failure_(after_failure), good_writes_(good_writes) {}
  // Reports write_failed at the end if any write failed, so the streamer's abort() can pass the
  // failure on.
  br::LoadStatus abort() override {
    return failed_ ? br::LoadStatus::write_failed : br::LoadStatus::ok;
  }
  // Post-decrement makes good_writes the number of successes: with 1, the first write passes (1
  // becomes 0) and the second meets 0 and fails. Once failed, every later write fails and is
  // counted.
  br::LoadStatus write(const char* data, std::size_t length) override {
    if (failed_) ++after_failure_;
    if (failed_ || good_writes_-- == 0) {
      failed_ = true;
      return br::LoadStatus::write_failed;
    }
    kept_.append(data, length);
    return br::LoadStatus::ok;
  }
  const char* class_name() const override { return "FillingSink"; }

 private:
  std::string& kept_;
  int& after_failure_;
  int good_writes_;
  bool failed_ = false;
};

// A body whose sink fails: the write returns the failure at once, and the
// sink is given nothing more, whether the body is passed as it came, in
// chunks or after a line that is no status line.
TEST_F(Streamer, ASinkThatFailsEndsTheBodyAtOnce) {
  // first_returns is what the first write reports; the second write and abort() must both report
  // write_failed in every case.
  struct Case {
    const char* name;
    std::string first, then;
    int good_writes;
    br::LoadStatus first_returns;
    std::string kept;
  } cases[] = {
      {"a body as it came", "HTTP/1.0 200 OK\r\n\r\nbody", "more", 0,
       br::LoadStatus::write_failed, ""},
      {"after its first part", "HTTP/1.0 200 OK\r\n\r\nbody", "more", 1, br::LoadStatus::ok,
       "body"},
      {"in chunks",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbody\r\n4\r\nmore\r\n",
       "4\r\nlast\r\n0\r\n\r\n", 1, br::LoadStatus::write_failed, "body"},
      {"without a status line", "<P>no status line\n", "more", 0, br::LoadStatus::write_failed,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string kept;
    int after_failure = 0;
    auto streamer = std::make_unique<hp::HttpStreamer>(
        &anchor, std::make_unique<FillingSink>(kept, after_failure, c.good_writes),
        br::www_present());
    // In "in chunks" the first write holds two chunks; the first is kept and the second fails. So
    // each chunk reaches the sink as its own write, and the failure is returned within the same
    // call.
    EXPECT_EQ(streamer->write(c.first.data(), c.first.size()), c.first_returns);
    EXPECT_EQ(streamer->write(c.then.data(), c.then.size()), br::LoadStatus::write_failed);
    EXPECT_EQ(streamer->abort(), br::LoadStatus::write_failed);
    // Zero means the streamer never wrote to the sink again after its first failed write.
    EXPECT_EQ(after_failure, 0);
    EXPECT_EQ(kept, c.kept);
  }
}

// The view keeps a server's error page as the page; one whose text could
// not be written is still a failure, not a page shown.
TEST_F(Streamer, AnErrorPageTheViewKeepsButCouldNotWriteIsAFailure) {
  // The claim would turn the 404 into done; the test checks a failed write still outranks it.
  hp::protocol_hooks().claim_error_page = [](br::Anchor&) { return true; };
  // With 0 the first body write "<P>gone" fails; with 1 it is kept and " for good" fails. Either
  // way the later write must report the failure.
  for (int good_writes : {0, 1}) {
    SCOPED_TRACE(good_writes);
    std::string kept;
    int after_failure = 0;
    auto streamer = std::make_unique<hp::HttpStreamer>(
        &anchor, std::make_unique<FillingSink>(kept, after_failure, good_writes),
        br::www_source());
    // The first write's result is ignored because it differs between the two rounds.
    const std::string head = "HTTP/1.0 404 Not Found\r\n\r\n<P>gone", rest = " for good";
    (void)streamer->write(head.data(), head.size());
    EXPECT_EQ(streamer->write(rest.data(), rest.size()), br::LoadStatus::write_failed);
    EXPECT_EQ(streamer->abort(), br::LoadStatus::write_failed);
    EXPECT_EQ(after_failure, 0);
  }
}

// remove_from_cache gets the anchor's address only for failed transfers: a 200 and a 304 leave the
// list empty, and the 500 adds exactly one entry.
TEST_F(Streamer, FailedTransfersLeaveTheDiskCache) {
  std::vector<std::string> removed;
  hp::protocol_hooks().remove_from_cache = [&](const std::string& address) {
    removed.push_back(address);
  };
  run("HTTP/1.0 200 OK\r\n\r\nfine", false);
  run("HTTP/1.0 304 Not Modified\r\n\r\n", false);
  EXPECT_TRUE(removed.empty());
  run("HTTP/1.0 500 Oops\r\n\r\n", false);
  EXPECT_EQ(removed, (std::vector<std::string>{"http://h.example/dir/page.html"}));
}

}  // namespace
