// The MIME header parser: header blocks in many shapes, the fields it acts
// on, the body chain it builds, and what it hands to other modules.
#include "retrieval/hooks.h"
#include "retrieval/mime/mime_parser.h"

#include "protocols/file/file_module.h"
#include "retrieval/local/file_types.h"
#include "retrieval/local/local_names.h"
#include "retrieval/protocol.h"
#include "retrieval/streams/fork_stream.h"
#include "retrieval_fixture.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;
using brivna::test::RecordingStream;
using brivna::test::TestAnchor;

namespace {

// Fixture for the MimeParser tests. It installs recording presenters for three builtin rows, so
// every test can see which presenters were built (`built`), what body bytes reached them (`body`)
// and in what order the chain was aborted and freed (`log`).
class MimeParserTest : public brivna::test::RetrievalTest {
 protected:
  // The base SetUp runs first so that the converters are registered into a fresh application
  // context.
  void SetUp() override {
    RetrievalTest::SetUp();
    // Presenters that record which type they were built for and what arrived.
    for (auto row : {br::BuiltinRow::HtmlPresent, br::BuiltinRow::PlainPresent,
                     br::BuiltinRow::GifInline}) {
      // The row's `from` type is the name each presenter records; the inline image test later
      // expects "image/gif" from the GifInline row.
      const char* name = br::builtin_row_info(row).from;
      // Each presenter ignores the sink it is offered and returns its own RecordingStream. That
      // stream's abort() reports done and logs "abort <type>;"; its destructor logs "free
      // <type>;".
      br::provide_converter(row, [this, name](const br::Conversion&, br::Anchor*, br::StreamPtr) {
        built.push_back(name);
        return std::make_unique<RecordingStream>(&body, br::LoadStatus::done, &log, name);
      });
    }
  }
  // Clears all five rows, including MimeParser and PlainToHtml, which install_mime_streams may
  // fill. It also frees both tables and drops the two hooks that tests point at their locals, so
  // no test sees another's converters or dangling callbacks.
  void TearDown() override {
    for (auto row : {br::BuiltinRow::HtmlPresent, br::BuiltinRow::PlainPresent,
                     br::BuiltinRow::GifInline, br::BuiltinRow::MimeParser,
                     br::BuiltinRow::PlainToHtml})
      br::provide_converter(row, nullptr);
    br::free_conversion_table();
    br::free_suffix_table();
    br::retrieval_hooks().note_challenges = nullptr;
    br::retrieval_hooks().disk_cache_fork = nullptr;
    br::reset_load_context();
    RetrievalTest::TearDown();
  }
  // With no sink the parser builds its body chain from the converter table. `wanted` defaults to
  // presentation, the case the fixture's presenters serve.
  std::unique_ptr<br::MimeParser> parser(br::StreamPtr sink = nullptr,
                                         br::Atom wanted = br::www_present()) {
    return std::make_unique<br::MimeParser>(&anchor, std::move(sink), wanted);
  }
  // The address carries a user and password so the HEAD test can check that they are left out of
  // the caption.
  TestAnchor anchor{"http://user:pw@host/dir/page.html"};
  std::vector<std::string> built;
  std::string body, log;
};

// Runs every case twice, once as a single write and once byte by byte. The parsed type, length,
// body and fields must not depend on how the input is split.
TEST_F(MimeParserTest, HeaderBlocksOfEveryShape) {
  struct Case {
    const char* name;
    std::string input;
    const char* type;    // the content type chosen
    // The Content-Length value, or -1 when there is none or it is not a clean number ("12x").
    long length;
    std::string body;    // what reached the body chain
    // Raw field names and values in arrival order. Folded continuation lines are joined to the
    // value with a single space.
    std::vector<std::pair<std::string, std::string>> fields;
  } cases[] = {
      {"crlf", "Content-Type: text/html\r\nContent-Length: 5\r\n\r\nhello", "text/html", 5, "hello",
       {{"Content-Type", "text/html"}, {"Content-Length", "5"}}},
      {"bare lf", "Content-Type: text/html\nContent-Length: 5\n\nhello", "text/html", 5, "hello",
       {{"Content-Type", "text/html"}, {"Content-Length", "5"}}},
      {"parameters dropped", "content-type: TEXT/HTML ; charset=iso-8859-1\r\n\r\n<P>",
       "text/html", -1, "<P>", {{"content-type", "TEXT/HTML ; charset=iso-8859-1"}}},
      {"folded value", "Content-Type: text/html;\r\n   level=2\r\nX-A: one\r\n\ttwo\r\n\r\nb",
       "text/html", -1, "b", {{"Content-Type", "text/html; level=2"}, {"X-A", "one two"}}},
      {"no type", "Server: test\r\n\r\nplain", "text/plain", -1, "plain", {{"Server", "test"}}},
      {"blanks after colon", "Content-Type:\t \ttext/html\r\n\r\n", "text/html", -1, "",
       {{"Content-Type", "text/html"}}},
      // The first line is always a field name: an empty first line does not
      // end the block, and the field runs on into the next line.
      {"leading empty line", "\r\nContent-Type: text/html\r\n\r\nx", "text/plain", -1, "x",
       {{"\r\nContent-Type", "text/html"}}},
      {"line without colon", "garbage\r\nContent-Type: text/html\r\n\r\nx", "text/plain", -1, "x",
       {{"garbage\r\nContent-Type", "text/html"}}},
      {"body keeps crlf", "Content-Type: text/plain\r\n\r\na\r\n\r\nb\r\n", "text/plain", -1,
       "a\r\n\r\nb\r\n", {{"Content-Type", "text/plain"}}},
      {"bad length", "Content-Length: 12x\r\n\r\n", "text/plain", -1, "", {{"Content-Length", "12x"}}},
  };
  for (const auto& c : cases) {
    body.clear();
    // The body is cleared again per pass, because both passes share the fixture's one body string.
    for (bool bytewise : {false, true}) {
      body.clear();
      auto p = parser();
      if (bytewise)
        for (char ch : c.input) p->put_character(ch);
      else
        p->write(c.input.data(), c.input.size());
      // Without a Content-Type field, or when it was swallowed into a bad field name, the type
      // falls back to text/plain.
      EXPECT_EQ(p->content_type(), br::atom_for(c.type)) << c.name;
      EXPECT_EQ(p->content_length(), c.length) << c.name;
      // Every case ends with a blank line, so each parser must have moved on to the body.
      EXPECT_EQ(p->state(), br::MimeParser::State::Body) << c.name;
      EXPECT_EQ(body, c.body) << c.name << (bytewise ? " (byte by byte)" : "");
      std::vector<std::pair<std::string, std::string>> fields;
      for (const auto& f : p->fields()) fields.push_back({f.name, f.value});
      EXPECT_EQ(fields, c.fields) << c.name;
    }
  }
}

// The parser records what it learns in shared transfer state and the load context, not only in its
// own fields. These checks read those shared places directly.
TEST_F(MimeParserTest, FieldsTheParserActsOn) {
  auto p = parser();
  p->put_string(
      "Content-Length: 1234\r\nLocation: /moved.html\r\nContent-Transfer-Encoding: 8bit\r\n"
      "Payment-Method: x-velk-charge\r\nPayment-Cost: 0.25\r\n\r\n");
  EXPECT_EQ(br::transfer_state().expected_length, 1234);
  EXPECT_EQ(br::load_context().redirection, "/moved.html");
  EXPECT_EQ(p->transfer_encoding(), br::atom_for("8bit"));
  EXPECT_EQ(br::transfer_state().pending_payment_method, "x-velk-charge");
  EXPECT_EQ(br::transfer_state().pending_payment_cost, "0.25");
  // "URI" names a new location too; the last one wins.
  auto q = parser();
  // Both Location and URI set the same redirection. Here URI comes second and overwrites "/a".
  q->put_string("Location: /a\r\nURI: /b\r\n\r\n");
  EXPECT_EQ(br::load_context().redirection, "/b");
  // The character set the server names, for the decoder in front of the parser.
  auto r = parser();
  // The charset is found among other parameters with its name in any case, and its quotes are
  // removed.
  r->put_string("Content-Type: text/html; level=2; CharSet=\"ISO-8859-15\"\r\n\r\n");
  EXPECT_EQ(br::transfer_state().content_charset, "ISO-8859-15");
}

// The parameter name is matched case-insensitively and only after a semicolon, so the bare type
// segment in "charset=utf-8" is never read as a parameter. Blanks around '=' are allowed, and
// semicolons inside quotes do not split. A backslash escapes a quote. An empty or missing value
// gives "".
TEST(ContentTypeParameter, FoundByNameAndUnquoted) {
  struct Case {
    const char* value;
    const char* charset;
  } cases[] = {{"text/html; charset=utf-8", "utf-8"},
               {"text/html;charset=\"UTF-8\"", "UTF-8"},
               {"text/html ; Charset = latin1 ; level=1", "latin1"},
               {"text/plain; format=flowed; CharSet=us-ascii ", "us-ascii"},
               {"text/html; title=\"a;charset=x\"; charset=utf-8", "utf-8"},
               {"text/html; charset=\"shift\\\"jis\"", "shift\"jis"},
               {"text/html; charset=\"utf-8\" ; x=y", "utf-8"},
               {"text/html; ;; charset=big5", "big5"},
               {"text/html; xcharset=a", ""},
               {"text/html; charset=", ""},
               {"text/html", ""},
               {"", ""},
               {"text/html; charset", ""},
               {"charset=utf-8", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(br::content_type_parameter(c.value, "charset"), c.charset) << c.value;
}

// Every WWW-Authenticate field, whatever its case, is collected in order and handed over in one
// hook call at the end of the header, together with the protection template.
TEST_F(MimeParserTest, ChallengesGoToAccessAuthorization) {
  std::vector<br::Challenge> seen;
  std::string seen_template;
  int calls = 0;
  // The hook captures locals by reference. TearDown resets it, so it cannot outlive them.
  br::retrieval_hooks().note_challenges = [&](br::Anchor& a, const std::vector<br::Challenge>& challenges,
                            const std::string& tmpl) {
    EXPECT_EQ(&a, &anchor);
    seen = challenges;
    seen_template = tmpl;
    ++calls;
  };
  parser()->put_string(
      "WWW-Authenticate: Basic realm=\"Staff\"\r\nwww-authenticate: KerberosV4\r\n"
      "WWW-Protection-Template: /staff/*\r\n\r\n");
  // There is one call per header block, not one per challenge field.
  ASSERT_EQ(calls, 1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].scheme, "Basic");
  // The scheme is the first word, and the parameters are the rest of the value after the blank.
  EXPECT_EQ(seen[0].parameters, "realm=\"Staff\"");
  EXPECT_EQ(seen[1].scheme, "KerberosV4");
  EXPECT_EQ(seen[1].parameters, "");
  EXPECT_EQ(seen_template, "/staff/*");
  // Without a challenge nothing is handed over.
  parser()->put_string("Content-Type: text/html\r\n\r\n");
  EXPECT_EQ(calls, 1);
}

// A single 200000-byte field is cut down instead of failing the load. The next field and the body
// are still read normally.
TEST_F(MimeParserTest, OversizedFieldIsCutAndTheResponseGoesOn) {
  auto p = parser();
  std::string huge(200000, 'h');
  p->put_string("X-Huge: " + huge + "\r\nContent-Type: text/html\r\n\r\nafter");
  EXPECT_EQ(p->content_type(), br::atom_for("text/html"));
  EXPECT_EQ(body, "after");
  ASSERT_EQ(p->fields().size(), 2u);
  // The cut keeps exactly MAX_FIELD_SIZE bytes of name plus value.
  EXPECT_EQ(p->fields()[0].name.size() + p->fields()[0].value.size(), br::MAX_FIELD_SIZE);
  EXPECT_LE(br::transfer_state().header_text.size(), br::MAX_HEADER_SIZE);
}

// Runs both with and without the status-line mode. In each, a header that keeps growing must stop
// being stored and must fail the load instead of waiting for a blank line.
TEST_F(MimeParserTest, EndlessHeaderKeepsBoundedMemoryAndEndsTheLoad) {
  for (bool after_status_line : {false, true}) {
    br::reset_transfer_state();
    body.clear();
    // The fourth argument, set to true in the discard test below, is left false; the fifth selects
    // the status-line mode.
    auto p = std::make_unique<br::MimeParser>(&anchor, nullptr, br::www_present(), false,
                                              after_status_line);
    std::string line = "X-Field: " + std::string(1000, 'v') + "\r\n";
    // The write that passes the limit is the first to fail.
    br::LoadStatus first_failure = br::LoadStatus::ok;
    // "X-Field: " (9) + 1000 + CRLF (2) is 1011 bytes per line, so 3000 lines are about 3.03 MB,
    // well past the header limit.
    for (int i = 0; i < 3000; ++i) {  // 3 MB of fields
      br::LoadStatus written = p->put_string(line);
      if (first_failure == br::LoadStatus::ok) first_failure = written;
    }
    // This blank line would end a normal header. After the failure, neither it nor "body" is taken
    // as body text.
    br::LoadStatus last = p->put_string("\r\nbody");
    std::size_t kept = 0;
    // Only name and value sizes are summed. The bound shows that the stored fields stopped growing
    // at the limit.
    for (const auto& f : p->fields()) kept += f.name.size() + f.value.size();
    EXPECT_LE(kept, br::MAX_HEADER_SIZE);
    // A header block this long never ends: the transfer is told at once,
    // and nothing after it is taken for a body.
    EXPECT_EQ(first_failure, br::LoadStatus::header_too_long);
    EXPECT_EQ(last, br::LoadStatus::header_too_long);
    EXPECT_EQ(body, "");
    EXPECT_EQ(p->abort(), br::LoadStatus::header_too_long);
  }
}

// In status-line mode, the first line that cannot be a field ends the header, and that line and
// everything after it become body. Examples are markup, a line with no colon, a blank inside the
// name, a leading blank, or an empty name. With no Content-Type, the type falls back to
// text/plain.
TEST_F(MimeParserTest, AfterAStatusLineALineThatIsNoFieldStartsTheBody) {
  struct Case {
    const char* name;
    std::string input;
    const char* type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> fields;
  } cases[] = {
      {"markup right after the fields", "Content-Type: text/html\r\n<HTML>hi", "text/html",
       "<HTML>hi", {{"Content-Type", "text/html"}}},
      {"markup as the first line", "<P>no header at all\n", "text/plain", "<P>no header at all\n",
       {}},
      {"a line without colon", "Server: s\nJust text\nmore: text\n", "text/plain",
       "Just text\nmore: text\n", {{"Server", "s"}}},
      {"blank inside the name", "Dear reader: hello\n", "text/plain", "Dear reader: hello\n", {}},
      {"leading blank on the first line", "  indented\r\n", "text/plain", "  indented\r\n", {}},
      {"a colon alone", ":-)\n", "text/plain", ":-)\n", {}},
      // Real header blocks are read as before.
      {"blank before the colon", "Content-Type : text/html\r\n\r\n<P>", "text/html", "<P>",
       {{"Content-Type", "text/html"}}},
      {"unusual token characters", "X_Odd.Name-1!#$%&'*+^`|~: v\r\nContent-Type: text/html\r\n\r\nb",
       "text/html", "b", {{"X_Odd.Name-1!#$%&'*+^`|~", "v"}, {"Content-Type", "text/html"}}},
      {"folded value", "Content-Type: text/html;\r\n level=2\r\n\r\nb", "text/html", "b",
       {{"Content-Type", "text/html; level=2"}}},
  };
  for (const auto& c : cases) {
    for (bool bytewise : {false, true}) {
      body.clear();
      // The transfer state is not reset between cases, so the header text from the last run is
      // cleared by hand.
      br::transfer_state().header_text.clear();
      auto p = std::make_unique<br::MimeParser>(&anchor, nullptr, br::www_present(), false, true);
      if (bytewise)
        for (char ch : c.input) p->put_character(ch);
      else
        p->write(c.input.data(), c.input.size());
      EXPECT_EQ(p->content_type(), br::atom_for(c.type)) << c.name;
      EXPECT_TRUE(p->header_complete()) << c.name;
      EXPECT_EQ(body, c.body) << c.name << (bytewise ? " (byte by byte)" : "");
      std::vector<std::pair<std::string, std::string>> fields;
      for (const auto& f : p->fields()) fields.push_back({f.name, f.value});
      EXPECT_EQ(fields, c.fields) << c.name;
      // The header text shown after HEAD holds the header block only.
      EXPECT_EQ(br::transfer_state().header_text, c.input.substr(0, c.input.size() - c.body.size()))
          << c.name;
    }
  }
}

// A HEAD load builds no presenter and drops the body. The header text appears as a prompt question
// only once the parser is destroyed; it is still empty at the inner check and present after the
// scope ends.
TEST_F(MimeParserTest, HeadRequestShowsTheHeaderAndLoadsNothing) {
  br::transfer_state().request.method = br::RequestMethod::head;  // as a HEAD load sets it
  {
    auto p = parser();
    p->put_string("Content-Type: text/html\r\nServer: x\r\n\r\n<P>never</P>");
    EXPECT_EQ(p->state(), br::MimeParser::State::Discard);
    EXPECT_TRUE(prompt.questions.empty());
  }
  EXPECT_TRUE(built.empty());
  EXPECT_EQ(body, "");
  ASSERT_EQ(prompt.questions.size(), 1u);
  EXPECT_EQ(prompt.questions[0].text, "Content-Type: text/html\r\nServer: x\r\n\r\n");
  // The caption is the anchor address with the "user:pw@" part removed.
  EXPECT_EQ(prompt.questions[0].caption, "http://host/dir/page.html");  // no password shown
}

// Covers four ways the body chain is chosen: a caller's sink, a conversion into that sink, an
// inline image typed by its address suffix, and no chain at all.
TEST_F(MimeParserTest, BodyChainByTypeSinkAndInlineImage) {
  // With a sink the body goes there unconverted.
  std::string saved;
  // The sink is used as given: no presenter is built, and the body arrives unchanged.
  parser(std::make_unique<RecordingStream>(&saved))
      ->put_string("Content-Type: text/html\r\n\r\n<P>to disk");
  EXPECT_EQ(saved, "<P>to disk");
  EXPECT_TRUE(built.empty());

  // A caller that asks for a conversion into its sink gets one.
  std::string converted;
  // A text/html row to any type. Its converter writes the requested target type as a tag.
  br::register_conversion("text/html", "*",
                          [](const br::Conversion& row, br::Anchor*, br::StreamPtr sink) {
                            (void)sink->put_string("[" + row.to_type->text + "]");
                            return sink;
                          },
                          1.0, 0, 0);
  parser(std::make_unique<RecordingStream>(&converted), br::atom_for("text/plain"))
      ->put_string("Content-Type: text/html\r\n\r\n<P>");
  EXPECT_EQ(converted, "[text/plain]<P>");
  saved.clear();
  // With the row present, the default `wanted` plus a sink converts to application/binary. The raw
  // copy at 276 happened because no row matched then.
  parser(std::make_unique<RecordingStream>(&saved))->put_string("Content-Type: text/html\r\n\r\n<P>");
  EXPECT_EQ(saved, "[application/binary]<P>");
  // Removes the registered row before the image cases. The fixture's builtin presenters still
  // answer afterwards.
  br::free_conversion_table();

  // An inline image of a type without a row: guessed from the address.
  TestAnchor image("http://host/pics/logo.gif");
  // With no row for application/octet-stream, the type is taken from the ".gif" suffix, and the
  // GifInline presenter is built.
  auto p = std::make_unique<br::MimeParser>(&image, nullptr, br::www_inline_img());
  p->put_string("Content-Type: application/octet-stream\r\n\r\nGIF89a");
  EXPECT_EQ(built, (std::vector<std::string>{"image/gif"}));
  EXPECT_EQ(body, "GIF89a");

  // No chain at all: the body is dropped.
  body.clear();
  TestAnchor other("http://host/pics/logo.tiff");
  // Neither the declared image/tiff nor the ".tiff" suffix finds a presenter. The parser goes to
  // Discard without building a chain or asking the user.
  auto q = std::make_unique<br::MimeParser>(&other, nullptr, br::www_inline_img());
  q->put_string("Content-Type: image/tiff\r\n\r\nII*");
  EXPECT_EQ(q->state(), br::MimeParser::State::Discard);
  EXPECT_EQ(body, "");
  EXPECT_TRUE(prompt.questions.empty());
}

// The disk cache hook receives the chain and type. It returns a fork that copies the body into
// both the presenter and `cached`.
TEST_F(MimeParserTest, DiskCacheForkForGetButNeverForPost) {
  std::vector<std::string> forked;
  std::string cached;
  br::retrieval_hooks().disk_cache_fork = [&](br::StreamPtr chain, br::Atom type, br::Anchor&) {
    forked.push_back(type->text);
    return br::fork_stream(std::move(chain), std::make_unique<RecordingStream>(&cached));
  };
  parser()->put_string("Content-Type: text/html\r\n\r\n<P>get");
  EXPECT_EQ(forked, (std::vector<std::string>{"text/html"}));
  EXPECT_EQ(cached, "<P>get");
  EXPECT_EQ(body, "<P>get");

  // For a POST the hook is skipped, so `forked` and `cached` keep only the GET results.
  br::transfer_state().request.method = br::RequestMethod::post;  // as a POST load sets it
  parser()->put_string("Content-Type: text/html\r\n\r\n<P>post");
  EXPECT_EQ(forked.size(), 1u);
  EXPECT_EQ(cached, "<P>get");
}

// With the discard flag set, header fields still take effect (the redirection is stored), but no
// presenter is built and the body is dropped.
TEST_F(MimeParserTest, DiscardBodyReadsOnlyTheHeader) {
  auto p = std::make_unique<br::MimeParser>(&anchor, nullptr, br::www_present(), true);
  p->put_string("Location: http://elsewhere/\r\nContent-Type: text/html\r\n\r\n<P>moved");
  EXPECT_EQ(br::load_context().redirection, "http://elsewhere/");
  EXPECT_EQ(p->state(), br::MimeParser::State::Discard);
  EXPECT_TRUE(built.empty());
}

// In status-line mode an empty first line ends the header at once. Without that mode it is glued
// into the first field name, as the "leading empty line" case above shows.
TEST_F(MimeParserTest, AfterAStatusLineAnEmptyFirstLineEndsTheHeader) {
  auto p = std::make_unique<br::MimeParser>(&anchor, nullptr, br::www_present(), false, true);
  p->put_string("\r\nno header fields at all");
  EXPECT_TRUE(p->header_complete());
  EXPECT_EQ(body, "no header fields at all");
  // Fields are read as usual.
  body.clear();
  auto q = std::make_unique<br::MimeParser>(&anchor, nullptr, br::www_present(), false, true);
  q->put_string("Content-Type: text/html\n\n<P>");
  EXPECT_EQ(q->content_type(), br::atom_for("text/html"));
  EXPECT_EQ(body, "<P>");
}

// abort() is passed down the chain, and destroying the parser frees it, in that order. The
// presenter's own abort returns done, yet the parser reports ok.
TEST_F(MimeParserTest, AbortEndsTheBodyChain) {
  auto p = parser();
  p->put_string("Content-Type: text/plain\r\n\r\nx");
  EXPECT_EQ(p->abort(), br::LoadStatus::ok);
  p.reset();
  EXPECT_EQ(log, "abort text/plain;free text/plain;");
}

// Each case runs whole and byte by byte. Every write succeeds; only abort() compares the bytes
// received with Content-Length and reports incomplete when fewer arrived.
TEST_F(MimeParserTest, ABodyShorterThanItsLengthIsIncomplete) {
  struct Case {
    const char* name;
    std::string input;
    br::LoadStatus status;
    std::string body;
  } cases[] = {
      {"cut short", "Content-Length: 100000\r\n\r\n" + std::string(80, 'b'),
       br::LoadStatus::incomplete, std::string(80, 'b')},
      {"a length of 2 GB", "Content-Length: 2147483648\r\n\r\nfourteen bytes",
       br::LoadStatus::incomplete, "fourteen bytes"},
      {"all of it", "Content-Length: 5\r\n\r\nhello", br::LoadStatus::ok, "hello"},
      {"more than announced", "Content-Length: 2\r\n\r\nhello", br::LoadStatus::ok, "hello"},
      {"no length", "Server: x\r\n\r\nhello", br::LoadStatus::ok, "hello"},
      {"a length that is no number", "Content-Length: lots\r\n\r\nhi", br::LoadStatus::ok, "hi"},
  };
  for (const auto& c : cases) {
    for (bool bytewise : {false, true}) {
      br::reset_transfer_state();
      body.clear();
      log.clear();
      auto p = parser();
      // Every byte is taken: the shortness shows only at the end.
      if (bytewise)
        for (char ch : c.input) EXPECT_EQ(p->put_character(ch), br::LoadStatus::ok) << c.name;
      else
        EXPECT_EQ(p->write(c.input.data(), c.input.size()), br::LoadStatus::ok) << c.name;
      EXPECT_EQ(p->abort(), c.status) << c.name;
      // What arrived is ended normally, so that it can be shown.
      EXPECT_EQ(body, c.body) << c.name;
      // Only the abort is logged, because `p` still owns the chain and frees it at the end of the
      // iteration, after this check.
      EXPECT_EQ(log, "abort text/plain;") << c.name;
      // The parser's own failure, which the load reports.
      EXPECT_EQ(p->failure(), c.status) << c.name;
    }
  }
  // A body nobody reads (a redirection's) is never incomplete.
  br::reset_transfer_state();
  // With the discard flag, 3 body bytes against a length of 500 are not counted as a short body.
  auto p = std::make_unique<br::MimeParser>(&anchor, nullptr, br::www_present(), true);
  EXPECT_EQ(p->put_string("Location: /x\r\nContent-Length: 500\r\n\r\n<P>"),
            br::LoadStatus::ok);
  EXPECT_EQ(p->abort(), br::LoadStatus::ok);
  EXPECT_EQ(p->failure(), br::LoadStatus::ok);
}

// install_mime_streams lets a www/mime body be read by another parser, one nesting level per
// wrapping. Up to MAX_NESTING levels the inner text arrives; one more fails with nested_too_deep.
TEST_F(MimeParserTest, WrappedDocumentsNestOnlyAFewLevels) {
  br::install_mime_streams();
  struct Case {
    const char* name;
    int levels;
    br::LoadStatus status;
    const char* body;
  } cases[] = {
      {"one wrapping", 1, br::LoadStatus::ok, "deep"},
      {"as deep as allowed", br::MAX_NESTING, br::LoadStatus::ok, "deep"},
      {"one too many", br::MAX_NESTING + 1, br::LoadStatus::nested_too_deep, ""},
      {"a hundred thousand", 100000, br::LoadStatus::nested_too_deep, ""},
  };
  // Each wrapping is 26 bytes, so the 100000-level case writes about 2.6 MB of wrappings.
  std::string wrapping = "Content-Type: www/mime\r\n\r\n";
  for (const auto& c : cases) {
    for (bool after_status_line : {false, true}) {
      br::reset_transfer_state();
      body.clear();
      std::string input;
      input.reserve(wrapping.size() * c.levels + 64);
      for (int i = 0; i < c.levels; ++i) input += wrapping;
      input += "Content-Type: text/plain\r\n\r\ndeep";
      auto p = std::make_unique<br::MimeParser>(&anchor, nullptr, br::www_present(), false,
                                                after_status_line);
      // The copy loop learns of the failure at once; the load from abort().
      EXPECT_EQ(p->write(input.data(), input.size()), c.status) << c.name;
      EXPECT_EQ(body, c.body) << c.name;
      EXPECT_EQ(p->abort(), c.status) << c.name;
    }
  }
}

// A local file loaded through the file module returns the status of the parser that read it. A
// whole file ends as done, which is the presenter's own abort status.
TEST_F(MimeParserTest, ALocalMimeFileFailsWithTheParsersStatus) {
  br::install_mime_streams();
  brivna::protocols::install_file_module();
  brivna::test::TempDir dir;
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "Content-Type: www/mime\r\n\r\n";
  deep += "Content-Type: text/plain\r\n\r\ndeep";
  struct Case {
    const char* name;
    std::string content;
    br::LoadStatus status;
    const char* body;
  } cases[] = {
      {"nested.mime", deep, br::LoadStatus::nested_too_deep, ""},
      {"short.mime", "Content-Type: text/plain\r\nContent-Length: 100\r\n\r\nshort",
       br::LoadStatus::incomplete, "short"},
      {"whole.mime", "Content-Type: text/plain\r\nContent-Length: 5\r\n\r\nwhole",
       br::LoadStatus::done, "whole"},
  };
  for (const auto& c : cases) {
    br::reset_transfer_state();
    body.clear();
    brivna::test::write_file(dir / c.name, c.content);
    std::string address = br::file_url_for_local_name(dir / c.name);
    EXPECT_EQ(brivna::protocols::file_load(address, br::find_document_anchor(address), br::www_present(), nullptr,
                            0, {}),
              c.status)
        << c.name;
    EXPECT_EQ(body, c.body) << c.name;
  }
  // Empties the protocol slots and the anchor table that this test's loads used, so later tests
  // start without them.
  br::provide_protocol("file", br::ProtocolModule{});
  br::provide_protocol("ftp", br::ProtocolModule{});
  br::free_anchor_table();
}

}  // namespace
