// compose_request: the exact bytes of every kind of request, and the safe
// forms of what comes from addresses, settings and forms.
#include "protocols/hooks.h"
#include "protocols/http/http_request.h"

#include "http_fixture.h"
#include "platform/settings_record.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;
namespace hp = brivna::protocols;
using brivna::test::TestAnchor;

namespace {

const std::string PAGE_ACCEPT =
    "Accept: www/mime\r\nAccept: application/http\r\nAccept: text/html\r\nAccept: text/plain\r\n";
const std::string IDENTITY = "User-Agent: VELK_Brivna/4.00.08.08 (X11; Linux " +
                             brivna::test::machine_name() +
                             ")\r\nSecurity-Scheme: S-HTTP/1.1\r\n";

class ComposeRequest : public brivna::test::HttpTest {
 protected:
  br::LoadStatus compose(const std::string& address, bool any_type = false,
                         const br::Request& asked = {}) {
    anchor = std::make_unique<TestAnchor>(address);
    return compose(*anchor, address, any_type, asked);
  }
  br::LoadStatus compose(br::Anchor& a, const std::string& address, bool any_type = false,
                         const br::Request& asked = {}) {
    request.clear();
    return hp::compose_request(a, request, address, asked, "", any_type);
  }
  std::unique_ptr<TestAnchor> anchor;
  std::string request;
};

TEST_F(ComposeRequest, ExactBytesOfEachKindOfRequest) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    const char* address;
    bool any_type;
    std::string expected;
    br::Request asked = {};
  } cases[] = {
      {"page", [] {}, "http://h.example:8080/dir/page.html", false,
       "GET /dir/page.html HTTP/1.0\r\nHost: h.example:8080\r\n" + PAGE_ACCEPT + IDENTITY + "\r\n"},
      {"root without path", [] {}, "http://h.example", false,
       "GET / HTTP/1.0\r\nHost: h.example\r\n" + PAGE_ACCEPT + IDENTITY + "\r\n"},
      {"into a sink", [] {}, "http://h.example/f.zip", true,
       "GET /f.zip HTTP/1.0\r\nHost: h.example\r\nAccept: */*\r\n" + IDENTITY + "\r\n"},
      {"head", [] {}, "http://h.example/x?q=1", true,
       "HEAD /x?q=1 HTTP/1.0\r\nHost: h.example\r\nAccept: */*\r\n" + IDENTITY + "\r\n",
       br::Request::head()},
      {"post", [] {}, "http://h.example/cgi", true,
       "POST /cgi HTTP/1.0\r\nHost: h.example\r\nAccept: */*\r\n" + IDENTITY +
           "Content-type: application/x-www-form-urlencoded\r\nContent-length: 7\r\n\r\na=1&b=2\r\n",
       br::Request::post("a=1&b=2", "application/x-www-form-urlencoded")},
      {"post without data", [] {}, "http://h.example/cgi", true,
       "POST /cgi HTTP/1.0\r\nHost: h.example\r\nAccept: */*\r\n" + IDENTITY + "\r\n\r\n",
       br::Request::post("")},
      {"one-line form", [] { br::transfer_state().full_request = false; },
       "http://h.example/dir/page.html", false, "GET /dir/page.html\r\n"},
      {"from and referer", [] { bp::app().email = "me@example.org"; }, "http://h.example/", true,
       "GET / HTTP/1.0\r\nHost: h.example\r\nAccept: */*\r\n" + IDENTITY +
           "From: me@example.org\r\nReferer: http://ref.example/from.html\r\n\r\n",
       br::Request::followed_from("http://u:pw@ref.example/from.html#part")},
      {"user part never sent", [] {}, "http://user:secret@h.example:81/p", true,
       "GET /p HTTP/1.0\r\nHost: h.example:81\r\nAccept: */*\r\n" + IDENTITY + "\r\n"},
      {"control bytes and blanks encoded", [] {}, "http://h.example/a b\r\nX-Evil: 1\x7f\xc3\xa9",
       true,
       "GET /a%20b%0D%0AX-Evil:%201%7F%C3%A9 HTTP/1.0\r\nHost: h.example\r\nAccept: */*\r\n" +
           IDENTITY + "\r\n"},
      {"if-modified-since",
       [] {
         hp::protocol_hooks().cached_copy_time = [](const std::string& address) {
           return address == "http://h.example/c.html" ? std::optional<std::time_t>(784111777)
                                                       : std::nullopt;
         };
       },
       "http://h.example/c.html", true,
       "GET /c.html HTTP/1.0\r\nHost: h.example\r\nAccept: */*\r\n" + IDENTITY +
           "If-Modified-Since: Sun Nov  6 08:49:37 1994\r\n\r\n"},
  };
  for (const auto& c : cases) {
    br::reset_transfer_state();
    bp::app().email.clear();
    hp::protocol_hooks() = {};
    c.setup();
    EXPECT_EQ(compose(c.address, c.any_type, c.asked), br::LoadStatus::ok) << c.name;
    EXPECT_EQ(request, c.expected) << c.name;
  }
}

TEST_F(ComposeRequest, ThroughAProxyTheFullAddressWithoutUserPart) {
  TestAnchor a("http://user:pw@real.example:8080/a b.html");
  a.using_proxy = true;
  a.proxied_address = "http://proxy.example:3128/" + a.physical_address;
  ASSERT_EQ(compose(a, a.proxied_address, true), br::LoadStatus::ok);
  EXPECT_EQ(request, "GET http://real.example:8080/a%20b.html HTTP/1.0\r\nHost: real.example:8080\r\n"
                     "Accept: */*\r\n" + IDENTITY + "\r\n");
}

TEST_F(ComposeRequest, HeaderValuesWithControlBytesAreRefused) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    const char* address;
    const char* header;
    br::Request asked = {};
  } cases[] = {
      {"from", [] { bp::app().email = "me@example.org\r\nX-Evil: 1"; }, "http://h.example/", "From"},
      {"content type", [] {}, "http://h.example/", "Content-type",
       br::Request::post("", "text/plain\nX-Evil: 1")},
      {"host", [] {}, "http://h.exa\rmple/", "Host"},
  };
  for (const auto& c : cases) {
    br::reset_transfer_state();
    bp::app().email.clear();
    prompt.questions.clear();
    c.setup();
    EXPECT_EQ(compose(c.address, true, c.asked), br::LoadStatus::already_reported) << c.name;
    ASSERT_EQ(prompt.questions.size(), 1u) << c.name;
    EXPECT_NE(prompt.questions[0].text.find(c.header), std::string::npos) << c.name;
    EXPECT_EQ(prompt.questions[0].caption, "Request not sent") << c.name;
  }
}

TEST_F(ComposeRequest, RefererOnlyFromPagesThatMayBeNamed) {
  struct Case {
    const char* referring;
    std::optional<std::string> referer;
  } cases[] = {
      {"", std::nullopt},
      {"file:///home/me/secret.html", std::nullopt},
      {"ftp://ftp.example/pub/", std::nullopt},
      {"news:comp.lang.c", std::nullopt},
      {"shttp://bank.example/account", std::nullopt},
      {"FILE:///x", std::nullopt},
      {"http://site.example/a.html#section", "http://site.example/a.html"},
      {"http://u:pw@site.example/a.html", "http://site.example/a.html"},
      {"gopher://g.example/1/", "gopher://g.example/1/"},
      {"http://site.example/a b\r\n.html", "http://site.example/a%20b%0D%0A.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(hp::referer_for(c.referring), c.referer) << c.referring;
}

TEST_F(ComposeRequest, NoRefererFromASecurePageToAPlainAddress) {
  struct Case {
    const char* referring;
    const char* address;
    bool sent;
  } cases[] = {
      {"https://bank.example/account", "http://tracker.example/pixel.gif", false},
      {"HTTPS://bank.example/account", "http://tracker.example/", false},
      {"https://bank.example/account", "https://other.example/", true},
      {"http://site.example/a.html", "https://other.example/", true},
      {"http://site.example/a.html", "http://other.example/", true},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(compose(c.address, false, br::Request::followed_from(c.referring)),
              br::LoadStatus::ok);
    EXPECT_EQ(request.find("\r\nReferer: ") != std::string::npos, c.sent)
        << c.referring << " -> " << c.address;
  }
}

TEST_F(ComposeRequest, AcceptLinesFollowTheConversionTable) {
  // Every built-in row present, and one configured viewer.
  for (int i = 0; i < static_cast<int>(br::BuiltinRow::Count); ++i)
    br::provide_converter(static_cast<br::BuiltinRow>(i),
                          [](const br::Conversion&, br::Anchor*, br::StreamPtr) { return nullptr; });
  bp::SettingsRecord settings;
  settings.viewers = {{"video/mpeg", "mpv %s", ".mpg", 0, bp::ViewerEntry::KIND_CONFIGURED}};
  bp::app().settings = &settings;
  br::rebuild_conversion_table();
  std::string lines;
  for (const char* type : {"www/mime", "application/http", "application/binary",
                           "application/x-velkbrivna-hotlist", "application/x-ms-executable",
                           "image/gif", "image/x-xbitmap", "image/x-png", "image/png",
                           "image/x-gif24", "image/jpeg", "application/shttp", "audio/basic",
                           "audio/x-aiff", "text/html", "text/plain", "video/mpeg"})
    lines += std::string("Accept: ") + type + "\r\n";
  EXPECT_EQ(hp::accept_lines(false, false), lines);
  EXPECT_EQ(hp::accept_lines(false, true),
            "Accept: image/gif\r\nAccept: image/x-xbitmap\r\nAccept: image/x-png\r\n"
            "Accept: image/png\r\nAccept: image/x-gif24\r\nAccept: image/jpeg\r\n");
  EXPECT_EQ(hp::accept_lines(true, false), "Accept: */*\r\n");
  // An inline image load asks for images only.
  br::load_context().wanted_type_override = br::www_inline_img();
  ASSERT_EQ(compose("http://h.example/logo.gif"), br::LoadStatus::ok);
  EXPECT_NE(request.find("Accept: image/jpeg\r\nUser-Agent"), std::string::npos);
  EXPECT_EQ(request.find("text/html"), std::string::npos);
  br::load_context().wanted_type_override = nullptr;
  // A quality below 1 is written as a parameter.
  br::register_conversion("text/x-test", "www/present", nullptr, 0.5, 0, 0);
  EXPECT_NE(hp::accept_lines(false, false).find("Accept: text/x-test; q=0.500\r\n"),
            std::string::npos);
  bp::app().settings = nullptr;
  for (int i = 0; i < static_cast<int>(br::BuiltinRow::Count); ++i)
    br::provide_converter(static_cast<br::BuiltinRow>(i), nullptr);
}

TEST_F(ComposeRequest, AuthorizationForTheProtectedAreaOnly) {
  hp::note_challenge(hp::place_of("http://h.example/docs/a.html"), {{"Basic", "realm=\"Docs\""}},
                     "");
  prompt.credentials.push_back(bp::Credentials{"user", "pass"});
  ASSERT_EQ(compose("http://h.example/docs/b.html", true), br::LoadStatus::ok);
  EXPECT_NE(request.find("Security-Scheme: S-HTTP/1.1\r\nAuthorization: Basic dXNlcjpwYXNz\r\n\r\n"),
            std::string::npos);
  // Another host, another port, another scheme, another area: nothing.
  for (const char* other : {"http://other.example/docs/b.html", "http://h.example:81/docs/b.html",
                            "http://h.example/public/b.html"}) {
    ASSERT_EQ(compose(other, true), br::LoadStatus::ok) << other;
    EXPECT_EQ(request.find("Authorization"), std::string::npos) << other;
  }
  EXPECT_EQ(prompt.credentials_questions.size(), 1u);
}

TEST_F(ComposeRequest, CancelledCredentialsCancelTheRequestQuietly) {
  hp::note_challenge(hp::place_of("http://h.example/docs/a.html"), {{"Basic", "realm=\"Docs\""}},
                     "");
  EXPECT_EQ(compose("http://h.example/docs/a.html", true), br::LoadStatus::cancelled);
  EXPECT_TRUE(br::load_context().quiet);
  EXPECT_TRUE(prompt.questions.empty());
}

TEST_F(ComposeRequest, PaymentLinesComeFromTheHookAndThePendingMethodIsUsedOnce) {
  auto& t = br::transfer_state();
  t.pending_payment_method = "X-Velk-Charge-2";
  t.pending_payment_cost = "0.10";
  hp::protocol_hooks().payment_lines = [](const std::string& method, const std::string& cost) {
    return "Payment-Method: " + method + "\r\nChargeTo: " + cost + "\r\n";
  };
  ASSERT_EQ(compose("http://h.example/pay", true), br::LoadStatus::ok);
  EXPECT_NE(request.find(IDENTITY + "Payment-Method: X-Velk-Charge-2\r\nChargeTo: 0.10\r\n\r\n"),
            std::string::npos);
  EXPECT_TRUE(t.pending_payment_method.empty());
  EXPECT_TRUE(t.pending_payment_cost.empty());
  // Another method is not answered, and is cleared all the same.
  t.pending_payment_method = "x-other";
  ASSERT_EQ(compose("http://h.example/pay", true), br::LoadStatus::ok);
  EXPECT_EQ(request.find("Payment-Method"), std::string::npos);
  EXPECT_TRUE(t.pending_payment_method.empty());
  // The billing dialog declined: the request is not made.
  t.pending_payment_method = "x-velk-charge";
  hp::protocol_hooks().ask_payment_details = [] { return false; };
  EXPECT_EQ(compose("http://h.example/pay", true), br::LoadStatus::cancelled);
}

TEST(HttpDate, AsctimeLayoutInUniversalTime) {
  EXPECT_EQ(hp::asctime_date(0), "Thu Jan  1 00:00:00 1970");
  EXPECT_EQ(hp::asctime_date(784111777), "Sun Nov  6 08:49:37 1994");
  EXPECT_EQ(hp::asctime_date(1700000000), "Tue Nov 14 22:13:20 2023");
}

TEST(UserAgent, VersionWrittenAsTheAboutBoxShowsIt) {
  EXPECT_EQ(hp::program_version_text(), "4.00.08.08");
  // The product token and version stay as servers know them; the comment
  // names this system, never the old one.
  EXPECT_EQ(hp::user_agent(),
            "VELK_Brivna/4.00.08.08 (X11; Linux " + brivna::test::machine_name() + ")");
  EXPECT_EQ(hp::user_agent().find("Windows"), std::string::npos);
}

}  // namespace
