// Form submission: each encoding's body byte for byte, the GET address, the
// escaping of values and names, the values in the page's character set, and
// the checks before a submission leaves.
#include "html/forms/form_submission.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "html/encoding/charset.h"
#include "html/model/form_records.h"
#include "test_support.h"

namespace bh = brivna::html;

namespace {

// Builds a fixed calendar time so the multipart boundary is the same on every run. The expected
// boundaries carry the year 2026, day 348, hour 09 and second 07 from it. Every field not set here
// stays zero.
std::tm fixed_time() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_yday = 347;  // day 348 of the year
  t.tm_mon = 11;
  t.tm_mday = 14;
  t.tm_hour = 9;
  t.tm_min = 30;
  t.tm_sec = 7;
  return t;
}

// Shorthand for a plain text control's name/value pair, the usual input to build_form_body.
bh::FormPair text(const std::string& name, const std::string& value) {
  return {bh::CONTROL_TEXT, name, value};
}

// Under ENCODING_NONE, an ISINDEX pair makes its escaped value the whole body and drops every
// later pair. Under ENCODING_URLENCODED the same pair is an ordinary field. Otherwise both
// encodings give the same body.
TEST(FormSubmission, BodiesByEncoding) {
  // The boundary that fixed_time yields. Its last two digits are a counter, which
  // TheBoundaryOccursInNoValue shows rising when this string already appears in a name or value.
  const std::string boundary = "-mimesep-2026-348-09-07-00";
  struct Case {
    const char* what;
    std::vector<bh::FormPair> pairs;
    int encoding;
    // The expected body, byte for byte. In urlencoded bodies only letters, digits and *-._@ go
    // unescaped: the tilde and bang become %7E and %21, and a space becomes %20, not +. Names are
    // escaped as values are. For text/plain, tab and CR LF are escaped in every name and in a
    // textarea value, but a text control's value goes as is. In multipart bodies, CR LF in a name
    // is escaped, so the name stays on its Content-ID line. In form-data, a quote and CR LF in a
    // name are escaped, while the value goes raw between boundaries.
    std::string body;
    // Multipart puts the boundary in quotes; multipart/form-data puts it bare.
    std::string type;
  } cases[] = {
      {"urlencoded", {text("a", "x y"), text("b", "1&2")}, bh::ENCODING_NONE, "a=x%20y&b=1%262",
       "application/x-www-form-urlencoded"},
      {"blanks around a value go", {text("a", " x ")}, bh::ENCODING_URLENCODED, "a=x",
       "application/x-www-form-urlencoded"},
      {"names are escaped too", {text("a b&c=d", "v")}, bh::ENCODING_NONE, "a%20b%26c%3Dd=v",
       "application/x-www-form-urlencoded"},
      {"line ends and bytes above 127", {text("t", "1\r\n2\xC3\xA9")}, bh::ENCODING_NONE,
       "t=1%0D%0A2%C3%A9", "application/x-www-form-urlencoded"},
      {"the safe characters", {text("s", "aZ09*-._@~!")}, bh::ENCODING_NONE, "s=aZ09*-._@%7E%21",
       "application/x-www-form-urlencoded"},
      {"an empty form", {}, bh::ENCODING_NONE, "", "application/x-www-form-urlencoded"},
      {"isindex alone", {{bh::CONTROL_ISINDEX, "isindex", "two words"}, text("later", "x")},
       bh::ENCODING_NONE, "two%20words", "application/x-www-form-urlencoded"},
      {"isindex under urlencoded is a field", {{bh::CONTROL_ISINDEX, "isindex", "w"}},
       bh::ENCODING_URLENCODED, "isindex=w", "application/x-www-form-urlencoded"},
      {"new/1", {text("a", "1")}, bh::ENCODING_NEW_1, "a=1", "new/1"},
      {"text/plain", {text("a", "1"), text("b", "2")}, bh::ENCODING_TEXT_PLAIN, "a\t1\r\nb\t2",
       "text/plain"},
      {"text/plain escapes a textarea and every name",
       {{bh::CONTROL_TEXTAREA, "t\tx", "l1\r\nl2"}, text("p", "as is")}, bh::ENCODING_TEXT_PLAIN,
       "t%09x\tl1%0D%0Al2\r\np\tas is", "text/plain"},
      {"multipart", {text("a", "hello")}, bh::ENCODING_MULTIPART,
       "\r\n--" + boundary + "\r\nContent-Length: 5\r\nContent-ID: a\r\n\r\nhello\r\n\r\n--" +
           boundary + "\r\n\r\n",
       "multipart/x-www-form-data; boundary=\"" + boundary + "\""},
      {"multipart: a name cannot add a header",
       {text("x\r\nContent-Type: evil", "v")}, bh::ENCODING_MULTIPART,
       "\r\n--" + boundary + "\r\nContent-Length: 1\r\nContent-ID: x%0D%0AContent-Type%3A%20evil" +
           "\r\n\r\nv\r\n\r\n--" + boundary + "\r\n\r\n",
       "multipart/x-www-form-data; boundary=\"" + boundary + "\""},
      {"multipart/form-data: a name cannot end its quotes or add a header",
       {text("x\"\r\nContent-Type: evil", "a\r\nb"), text("", "")}, bh::ENCODING_FORM_DATA,
       "--" + boundary +
           "\r\nContent-Disposition: form-data; name=\"x%22%0D%0AContent-Type: evil\"\r\n\r\n"
           "a\r\nb\r\n--" + boundary +
           "\r\nContent-Disposition: form-data; name=\"\"\r\n\r\n\r\n--" + boundary + "--\r\n",
       "multipart/form-data; boundary=" + boundary},
      {"multipart/form-data of no pairs", {}, bh::ENCODING_FORM_DATA, "--" + boundary + "--\r\n",
       "multipart/form-data; boundary=" + boundary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh fixed_time for each case keeps the boundary in every expected string the same.
    const bh::FormBody got = bh::build_form_body(c.pairs, c.encoding, fixed_time());
    EXPECT_EQ(got.body, c.body);
    EXPECT_EQ(got.content_type, c.type);
  }
}

// What today's servers do with a multipart/form-data body: Python's own
// MIME parser, reading it with the POST's Content-Type, finds each part's
// name and value, and no defect.
TEST(FormSubmission, AFormDataBodyIsReadByAnotherParser) {
  // The pairs cover a repeated name, a quote in a name, a byte above 127 in a value, an empty
  // value, and a value that begins with two dashes.
  const std::vector<bh::FormPair> pairs = {text("who", "Ann Smith"), text("q\"x", "caf\xE9 & more"),
                                           text("empty", ""), text("who", "--not a boundary")};
  const bh::FormBody got = bh::build_form_body(pairs, bh::ENCODING_FORM_DATA, fixed_time());
  brivna::test::TempDir dir;
  // The file holds a header line, a blank line and the body, the shape the email parser reads as
  // one message.
  brivna::test::write_file(dir / "post",
                           "Content-Type: " + got.content_type + "\r\n\r\n" + got.body);
  // The script prints the message type and its defect count. It then prints, for each part, its
  // name, its decoded payload in hex and the part's defect count. The file path is appended as
  // sys.argv[1].
  const std::string command =
      "/usr/bin/python3 -c 'import sys, email\n"
      "from email import policy\n"
      "m = email.message_from_binary_file(open(sys.argv[1], \"rb\"), policy=policy.HTTP)\n"
      "print(m.get_content_type(), len(m.defects))\n"
      "for p in m.iter_parts():\n"
      "    print(p.get_param(\"name\", header=\"content-disposition\"),"
      " (p.get_payload(decode=True) or b\"\").hex(), len(p.defects))' " + (dir / "post");
  // popen needs a POSIX shell and /usr/bin/python3 at that path.
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string read;
  // fread returns 0 at end of output, which ends the loop; each pass appends only the n bytes
  // read.
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) read.append(buffer, n);
  // pclose returns the script's exit status. A missing interpreter or a Python error gives a
  // nonzero status, and the captured output is shown with the failure.
  ASSERT_EQ(::pclose(pipe), 0) << read;
  // The quoted name reaches the parser as q%22x, and the empty value prints as nothing between the
  // two spaces.
  EXPECT_EQ(read,
            "multipart/form-data 0\n"
            "who 416e6e20536d697468 0\n"
            "q%22x 636166e92026206d6f7265 0\n"
            "empty  0\n"
            "who 2d2d6e6f74206120626f756e64617279 0\n");
}

// The value contains the boundary ending 00 and the name contains the one ending 01. So the chosen
// boundary is 02, which shows that names are searched as well as values.
TEST(FormSubmission, TheBoundaryOccursInNoValue) {
  const std::vector<bh::FormPair> pairs = {text("a", "x-mimesep-2026-348-09-07-00y"),
                                           text("b-mimesep-2026-348-09-07-01", "")};
  const bh::FormBody got = bh::build_form_body(pairs, bh::ENCODING_MULTIPART, fixed_time());
  EXPECT_EQ(got.content_type, "multipart/x-www-form-data; boundary=\"-mimesep-2026-348-09-07-02\"");
}

// The body is appended to the action after a '?', which stays even for an empty body. An
// urlencoded body goes as it is. A text/plain or multipart body has its tab, space, percent, CR
// and LF escaped, while a colon passes.
TEST(FormSubmission, GetAddressesHoldNoRawControlOrBlank) {
  struct Case {
    const char* action;
    std::string body;
    int encoding;
    const char* address;
  } cases[] = {
      {"http://h/s", "a=x%20y&b=1%262", bh::ENCODING_NONE, "http://h/s?a=x%20y&b=1%262"},
      {"http://h/s?old=1", "a=1", bh::ENCODING_NONE, "http://h/s?old=1?a=1"},
      {"http://h/s", "", bh::ENCODING_NONE, "http://h/s?"},
      {"http://h/s", "a\t1 %\r\nb\t2", bh::ENCODING_TEXT_PLAIN, "http://h/s?a%091%20%25%0D%0Ab%092"},
      {"http://h/s", "\r\n--b\r\nContent-ID: a\r\n\r\nv", bh::ENCODING_MULTIPART,
       "http://h/s?%0D%0A--b%0D%0AContent-ID:%20a%0D%0A%0D%0Av"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bh::form_get_address(c.action, c.body, c.encoding), c.address) << c.body;
}

// Empty and utf-8 charsets leave the bytes unchanged. A character the target set cannot hold
// becomes a decimal character reference. Under x-user-defined this happens even to a Latin-1
// letter.
TEST(FormSubmission, ValuesGoOutInThePagesCharacterSet) {
  struct Case {
    const char* charset;
    const char* utf8;
    std::string sent;
  } cases[] = {
      {"utf-8", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"iso-8859-1", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80"},  // read as windows-1252
      {"iso-8859-15", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \xA4"},
      {"iso-8859-2", "\xC5\x82\xC3\xA9\xE4\xB8\xAD", "\xB3\xE9&#20013;"},
      {"shift_jis", "\xE6\x97\xA5", "\x93\xFA"},
      {"x-user-defined", "\xC3\xA9", "&#233;"},
  };
  for (const Case& c : cases) EXPECT_EQ(bh::encode_to_charset(c.utf8, c.charset), c.sent) << c.charset;
}

// The search words go out in the page's character set, as its forms' values
// do.
TEST(FormSubmission, SearchAddresses) {
  // search_address drops the page's query and fragment. It trims blanks at both ends and turns
  // each inner run of blanks, tabs included, into one '+'. It escapes '&' and every byte above 127
  // as uppercase %XX. A character the charset lacks becomes a character reference, whose '&', '#'
  // and ';' are escaped in turn.
  struct Case {
    const char* page;
    const char* text;
    const char* charset;
    const char* address;
  } cases[] = {
      {"http://h/index", "two words", "utf-8", "http://h/index?two+words"},
      {"http://h/index?old=1#top", "  a\tb&c  \r\n", "utf-8", "http://h/index?a+b%26c"},
      {"http://h/index", "caf\xC3\xA9", "utf-8", "http://h/index?caf%C3%A9"},
      {"http://h/index", "caf\xC3\xA9 \xE2\x82\xAC", "windows-1252", "http://h/index?caf%E9+%80"},
      {"http://h/index", "caf\xC3\xA9", "iso-8859-1", "http://h/index?caf%E9"},
      {"http://h/index", "\xE6\x97\xA5", "shift_jis", "http://h/index?%93%FA"},
      {"http://h/index", "\xE4\xB8\xAD", "windows-1252", "http://h/index?%26%2320013%3B"},
      {"http://h/index", "", "windows-1252", "http://h/index?"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bh::search_address(c.page, c.text, c.charset), c.address)
        << c.text << " " << c.charset;
}

// http, https (in any letter case) and shttp actions are sent, and every other scheme asks first.
// A password under GET warns. A POST from an https page to an http action warns about leaving the
// secure page. An https POST from an https page sends even with a password.
TEST(FormSubmission, ChecksBeforeSending) {
  using enum bh::SubmitCheck;
  struct Case {
    const char* action;
    const char* page;
    bool post, password;
    bh::SubmitCheck check;
  } cases[] = {
      {"http://h/s", "http://h/f", false, false, Send},
      {"HTTPS://h/s", "http://h/f", false, false, Send},
      {"shttp://h/s", "http://h/f", true, false, Send},
      {"mailto:someone@h", "http://h/f", true, false, AskOtherScheme},
      {"file:///tmp/x", "http://h/f", false, false, AskOtherScheme},
      {"javascript:x", "http://h/f", false, false, AskOtherScheme},
      {"http://h/login", "http://h/f", false, true, WarnPasswordInQuery},
      {"https://h/login", "https://h/f", true, true, Send},
      {"http://h/s", "https://h/f", true, false, WarnLeavingSecure},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bh::check_submission(c.action, c.page, c.post, c.password), c.check) << c.action;
}

}  // namespace
