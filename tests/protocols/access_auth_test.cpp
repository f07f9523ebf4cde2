// Access authorization: the tables it parses and matches with, and the
// protection setups a run of challenges builds.
#include "protocols/http/access_auth.h"

#include "http_fixture.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;
namespace hp = brivna::protocols;

namespace {

// scheme_number ignores case and accepts a header that begins with a scheme name, so "basicx" is
// Basic. "Kerberos" alone matches neither Kerberos scheme and gives 0.
TEST(AuthTables, SchemeNumbersAndNames) {
  struct Case {
    const char* header;
    int number;
    const char* name;
  } cases[] = {
      {"Basic", 2, "Basic"},        {"BASIC", 2, "Basic"},          {"basicx", 2, "Basic"},
      {"None", 1, "None"},          {"Pubkey", 3, "Pubkey"},        {"KerberosV4", 4, "KerberosV4"},
      {"kerberosv5", 5, "KerberosV5"}, {"Kerberos", 0, "UNKNOWN"},  {"Digest", 0, "UNKNOWN"},
      {"", 0, "UNKNOWN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hp::scheme_number(c.header), c.number) << c.header;
    EXPECT_STREQ(hp::scheme_name(hp::scheme_number(c.header)), c.name) << c.header;
  }
  // Numbers above or below the scheme table give the error name rather than "UNKNOWN".
  EXPECT_STREQ(hp::scheme_name(6), "SCHEME-ERROR");
  EXPECT_STREQ(hp::scheme_name(-1), "SCHEME-ERROR");
}

// Parameters split on commas outside quotes, are trimmed of spaces, and a trailing comma is
// ignored. A value with no name is named by number from "1", and an unterminated quote runs to the
// end.
TEST(AuthTables, ParameterLists) {
  using List = hp::ParameterList;
  struct Case {
    const char* text;
    List list;
  } cases[] = {
      {"realm=\"Staff Only\"", {{"realm", "Staff Only"}}},
      {"realm=\"a,b\", domain=x", {{"realm", "a,b"}, {"domain", "x"}}},
      {"  realm = plain , other=\"q\" ,", {{"realm", "plain"}, {"other", "q"}}},
      {"token, realm=r", {{"1", "token"}, {"realm", "r"}}},
      {"a,b", {{"1", "a"}, {"2", "b"}}},
      {"realm=\"unterminated", {{"realm", "unterminated"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(hp::parse_parameters(c.text), c.list) << c.text;

  // find_parameter takes the first listed name that begins with the one asked for, ignoring case,
  // so "REALMS" hides the later "realm". A missing name gives nullptr.
  List list = hp::parse_parameters("REALMS=\"x\", realm=y");
  ASSERT_TRUE(hp::find_parameter(list, "realm"));
  EXPECT_EQ(*hp::find_parameter(list, "realm"), "x");  // a name that starts with it counts
  EXPECT_EQ(hp::find_parameter(list, "domain"), nullptr);
}

// '*' matches any run of characters, slashes included. For "/a*a", the prefix and suffix may not
// overlap, so "/a" fails. default_template keeps the path up to its last '/' and adds '*'.
TEST(AuthTables, TemplatesAndDefaultTemplates) {
  struct Case {
    const char* path_template;
    const char* path;
    bool matches;
  } cases[] = {
      {"/docs/*", "/docs/a.html", true},   {"/docs/*", "/docs/", true},
      {"/docs/*", "/doc", false},          {"/docs/*", "/other/docs/a", false},
      {"/a/*.html", "/a/b/c.html", true},  {"/a/*.html", "/a/b/c.txt", false},
      {"/exact", "/exact", true},          {"/exact", "/exact2", false},
      {"*", "/anything", true},            {"/a*a", "/a", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hp::template_matches(c.path_template, c.path), c.matches)
        << c.path_template << " " << c.path;
  EXPECT_EQ(hp::default_template("/docs/a.html"), "/docs/*");
  EXPECT_EQ(hp::default_template("/a.html"), "/*");
  EXPECT_EQ(hp::default_template("noslash"), "*");
}

// place_of drops the user part and keeps the query in the path and the brackets of an IPv6 host.
// An empty or zero port gives the protocol's default, and a missing path becomes "/".
TEST(AuthTables, PlaceOfAnAddress) {
  struct Case {
    const char* address;
    const char* protocol;
    const char* host;
    int port;
    const char* path;
  } cases[] = {
      {"http://h.example/docs/a.html", "http", "h.example", 80, "/docs/a.html"},
      {"http://user:pw@h.example:8080/x?y", "http", "h.example", 8080, "/x?y"},
      {"http://h.example:/", "http", "h.example", 80, "/"},
      {"http://h.example:0/", "http", "h.example", 80, "/"},
      {"shttp://h.example", "shttp", "h.example", 80, "/"},
      {"http://[::1]:81/p", "http", "[::1]", 81, "/p"},
      // Credentials are kept per scheme, and https has its own default port.
      {"https://h.example/a", "https", "h.example", 443, "/a"},
      {"https://h.example:8443/a", "https", "h.example", 8443, "/a"},
  };
  for (const auto& c : cases) {
    hp::ProtectedPlace p = hp::place_of(c.address);
    EXPECT_EQ(p.protocol, c.protocol) << c.address;
    EXPECT_EQ(p.host, c.host) << c.address;
    EXPECT_EQ(p.port, c.port) << c.address;
    EXPECT_EQ(p.path, c.path) << c.address;
  }
}

// Output is padded with '=' to a multiple of four: one byte gives two characters and "==".
TEST(AuthTables, Base64AsTheStandardWritesIt) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
               {"foo", "Zm9v"},  {"foobar", "Zm9vYmFy"}, {"user:pass", "dXNlcjpwYXNz"},
               {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="}};
  for (const auto& c : cases) EXPECT_EQ(hp::base64_encode(c.in), c.out) << c.in;
  // The length argument keeps the NUL byte, so three bytes give four characters with no padding.
  EXPECT_EQ(hp::base64_encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

// `prompt` comes from HttpTest; it records each credentials question and answers from the queue
// that answer() fills.
class ProtectionSetups : public brivna::test::HttpTest {
 protected:
  void challenge(const std::string& address, const std::string& parameters,
                 const std::string& scheme = "Basic", const std::string& tmpl = "") {
    hp::note_challenge(hp::place_of(address), {{scheme, parameters}}, tmpl);
  }
  hp::Authorization authorize(const std::string& address) {
    return hp::compose_authorization(hp::place_of(address));
  }
  void answer(const std::string& user, const std::string& password) {
    prompt.credentials.push_back(bp::Credentials{user, password});
  }
};

// The first authorize asks once, with an empty user name and the realm in the text, and sends
// base64 of "user:pass". Later paths under the template reuse that line without asking, and a path
// outside it gets none.
TEST_F(ProtectionSetups, OnePromptPerRealmThenTheSameLine) {
  challenge("http://h.example/docs/a.html", "realm=\"Docs\"");
  ASSERT_EQ(hp::protection_servers().size(), 1u);
  const auto& server = *hp::protection_servers()[0];
  EXPECT_EQ(server.host, "h.example");
  EXPECT_EQ(server.port, 80);
  ASSERT_EQ(server.setups.size(), 1u);
  EXPECT_EQ(server.setups[0]->path_template, "/docs/*");

  answer("user", "pass");
  hp::Authorization first = authorize("http://h.example/docs/a.html");
  EXPECT_EQ(first.kind, hp::Authorization::Line);
  EXPECT_EQ(first.line, "Authorization: Basic dXNlcjpwYXNz");
  ASSERT_EQ(prompt.credentials_questions.size(), 1u);
  EXPECT_EQ(prompt.credentials_questions[0].title, text_of(hp::STRING_CREDENTIALS_TITLE));
  EXPECT_EQ(prompt.credentials_questions[0].text,
            "Enter your user name and password for \"Docs\" on h.example.");
  EXPECT_EQ(prompt.credentials_questions[0].user_name, "");

  hp::Authorization later = authorize("http://h.example/docs/b.html");
  EXPECT_EQ(later.line, first.line);
  EXPECT_EQ(prompt.credentials_questions.size(), 1u);
  EXPECT_EQ(authorize("http://h.example/public/b.html").kind, hp::Authorization::None);
}

// A new area with an already answered realm takes the cached credentials instead of asking again.
TEST_F(ProtectionSetups, SecondAreaWithTheSameRealmNeedsNoPrompt) {
  challenge("http://h.example/docs/a.html", "realm=\"Docs\"");
  answer("user", "pass");
  ASSERT_EQ(authorize("http://h.example/docs/a.html").kind, hp::Authorization::Line);
  challenge("http://h.example/more/x.html", "realm=\"Docs\"");
  EXPECT_EQ(authorize("http://h.example/more/y.html").line, "Authorization: Basic dXNlcjpwYXNz");
  EXPECT_EQ(prompt.credentials_questions.size(), 1u);
}

// After mark_refused, the next authorize asks again and fills in the user name given last time.
TEST_F(ProtectionSetups, RefusedCredentialsAskAgainWithTheNameFilledIn) {
  challenge("http://h.example/docs/a.html", "realm=\"Docs\"");
  answer("user", "wrong");
  ASSERT_EQ(authorize("http://h.example/docs/a.html").kind, hp::Authorization::Line);
  // The server answers 401 again: the status line and the new challenge.
  hp::mark_refused(hp::place_of("http://h.example/docs/a.html"));
  challenge("http://h.example/docs/a.html", "realm=\"Docs\"");
  answer("user", "pass");
  EXPECT_EQ(authorize("http://h.example/docs/a.html").line, "Authorization: Basic dXNlcjpwYXNz");
  ASSERT_EQ(prompt.credentials_questions.size(), 2u);
  EXPECT_EQ(prompt.credentials_questions[1].user_name, "user");
  // Cancel on a later prompt refuses the request.
  hp::mark_refused(hp::place_of("http://h.example/docs/a.html"));
  // No answer is queued, so the prompt gives nothing and the request is refused.
  EXPECT_EQ(authorize("http://h.example/docs/a.html").kind, hp::Authorization::Refused);
}

TEST_F(ProtectionSetups, ProtectionTemplateReplacesTheDefault) {
  challenge("http://h.example/docs/a.html", "realm=r", "Basic", "/*");
  answer("u", "p");
  EXPECT_EQ(authorize("http://h.example/anywhere/else").kind, hp::Authorization::Line);
}

// Credentials are kept per protocol, host and port, compared exactly. Another port, shttp, a
// different letter case or a longer host all fall outside the answered setup.
TEST_F(ProtectionSetups, CredentialsStayWithTheirSchemeHostAndPort) {
  challenge("http://h.example/docs/a.html", "realm=r");
  answer("u", "p");
  ASSERT_EQ(authorize("http://h.example/docs/a.html").kind, hp::Authorization::Line);
  for (const char* other : {"http://h.example:8080/docs/a.html", "shttp://h.example/docs/a.html",
                            "http://H.example/docs/a.html", "http://h.example.evil/docs/a.html"})
    EXPECT_EQ(authorize(other).kind, hp::Authorization::None) << other;
  // The same host on another port is another server, with realms of its own.
  challenge("http://h.example:8080/docs/a.html", "realm=r");
  // The 8080 challenge makes a second server; its prompt is asked but has nothing queued, so it is
  // refused.
  EXPECT_EQ(hp::protection_servers().size(), 2u);
  EXPECT_EQ(authorize("http://h.example:8080/docs/a.html").kind, hp::Authorization::Refused);
  EXPECT_EQ(prompt.credentials_questions.size(), 2u);
}

// Digest is unknown, so its challenge records no server at all. KerberosV4 and Pubkey are recorded
// but cannot be answered.
TEST_F(ProtectionSetups, OnlyKnownSchemesCountAndOnlyBasicIsAnswered) {
  auto answerable = [](const char* address) { return hp::can_answer(hp::place_of(address)); };
  challenge("http://h.example/a/x", "realm=r", "Digest");
  EXPECT_TRUE(hp::protection_servers().empty());
  EXPECT_FALSE(answerable("http://h.example/a/x"));
  challenge("http://h.example/k/x", "realm=r", "KerberosV4");
  EXPECT_FALSE(answerable("http://h.example/k/x"));
  EXPECT_EQ(authorize("http://h.example/k/x").kind, hp::Authorization::Refused);
  challenge("http://h.example/p/x", "realm=r", "Pubkey");
  EXPECT_FALSE(answerable("http://h.example/p/x"));
  // Basic is chosen when offered beside another known scheme.
  hp::note_challenge(hp::place_of("http://h.example/b/x"),
                     {{"KerberosV5", "realm=k"}, {"Basic", "realm=b"}}, "");
  EXPECT_TRUE(answerable("http://h.example/b/x"));
  answer("u", "p");
  EXPECT_EQ(authorize("http://h.example/b/x").kind, hp::Authorization::Line);
  // The prompt names realm "b" from the Basic entry rather than the KerberosV5 realm.
  EXPECT_NE(prompt.credentials_questions.back().text.find("\"b\""), std::string::npos);
  EXPECT_TRUE(prompt.questions.empty());
}

TEST_F(ProtectionSetups, ChallengeWithoutARealmStillPrompts) {
  challenge("http://h.example/n/x", "");
  answer("u", "p");
  // Without a realm the prompt still runs; "u:p" encodes to "dTpw".
  EXPECT_EQ(authorize("http://h.example/n/x").line, "Authorization: Basic dTpw");
}

// The parser passes the header's challenge on for the anchor's address. The setup is found under
// the address without "user:pw", and its parameters are indexed by scheme number.
TEST_F(ProtectionSetups, TheMimeParserHandsChallengesOver) {
  brivna::test::TestAnchor anchor("http://user:pw@p.example/area/page");
  br::MimeParser parser(&anchor, nullptr, br::www_present(), true);
  parser.put_string("WWW-Authenticate: Basic realm=\"Via Parser\"\r\n\r\n");
  hp::ProtectionSetup* setup = hp::find_setup(hp::place_of("http://p.example/area/page"));
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->path_template, "/area/*");
  ASSERT_TRUE(setup->parameters[hp::SCHEME_BASIC]);
  EXPECT_EQ(*hp::find_parameter(*setup->parameters[hp::SCHEME_BASIC], "realm"), "Via Parser");
}

}  // namespace
