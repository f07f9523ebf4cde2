// Documents loaded and written out as text: the in-process dump against its
// golden file, listings and plain files, the text conversions, and the real
// `brivna --dump` when the program was built.
#include "html/text/text_dump.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "html/html_converters.h"
#include "platform/app_context.h"
#include "platform/settings_record.h"
#include "protocols/file/file_module.h"
#include "retrieval/hooks.h"
#include "retrieval/local/local_names.h"
#include "retrieval/protocol.h"
#include "retrieval/retrieval_fixture.h"
#include "test_support.h"

namespace bh = brivna::html;
namespace br = brivna::retrieval;
namespace bt = brivna::test;

namespace {

const std::string DATA = BRIVNA_TEST_DATA;

class TextDump : public bt::RetrievalTest {
 protected:
  void SetUp() override {
    bt::RetrievalTest::SetUp();
    brivna::protocols::install_file_module();
    bh::install_html_converters();
  }
  void TearDown() override {
    br::retrieval_hooks().listing_builder = nullptr;
    br::free_conversion_table();
    br::free_protocol_list();
    br::free_anchor_table();
    bt::RetrievalTest::TearDown();
  }
  bool dump(const std::string& address, std::string& out, int width = 78, bool table_layout = true) {
    bh::TextOptions options;
    options.width = width;
    options.table_layout = table_layout;
    return bh::dump_document(address, options, std::make_unique<bt::RecordingStream>(&out));
  }
};

TEST_F(TextDump, APageMatchesItsGoldenText) {
  std::string out;
  // The golden text has the page's table flattened ("Table Layout" off).
  ASSERT_TRUE(dump("file://" + DATA + "/dump_page.html", out, 78, false));
  EXPECT_EQ(out, bt::read_file(DATA + "/dump_page.txt"));
  EXPECT_TRUE(prompt.questions.empty());
}

// A page of today: UTF-8 declared by META, accents, CJK and Hangul (two
// columns a character), the euro sign as a byte, a name and a number, and
// SCRIPT and STYLE blocks that never show.
TEST_F(TextDump, AUtf8PageMatchesItsGoldenText) {
  std::string out;
  ASSERT_TRUE(dump("file://" + DATA + "/utf8_page.html", out, 30));
  EXPECT_EQ(out, bt::read_file(DATA + "/utf8_page.txt"));
  EXPECT_TRUE(prompt.questions.empty());
}

// The block elements of today's pages that the tag table did not know
// (DIV, SECTION, NAV, FIGURE, DETAILS ...) end the line before and after
// them, once however deeply they nest; unknown inline ones (SPAN, MARK,
// TIME, any other name) leave the text flowing.
TEST_F(TextDump, BlocksOfTodaysPagesBreakLinesAndInlineOnesDoNot) {
  std::string out;
  ASSERT_TRUE(dump("file://" + DATA + "/blocks_page.html", out, 78, false));
  EXPECT_EQ(out, bt::read_file(DATA + "/blocks_page.txt"));
}

// The character set of pages that do not say it in a header: each is
// decoded once, and the text comes out in UTF-8.
TEST_F(TextDump, EachPageIsReadInItsCharacterSet) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"Latin-1 without a declaration, read as Windows-1252", "caf\xE9 \x80 \x93 \xFF",
       "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9C \xC3\xBF\n"},
      {"UTF-8 without a declaration", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC\n"},
      {"ISO-8859-15 by META", "<meta http-equiv=Content-Type content='text/html; charset=iso-8859-15'>"
       "\xA4 \xBD", "\xE2\x82\xAC \xC5\x93\n"},
      {"a byte-order mark beats META", "\xEF\xBB\xBF<meta charset=iso-8859-1>caf\xC3\xA9",
       "caf\xC3\xA9\n"},
      {"malformed UTF-8 in a UTF-8 page", "<meta charset=utf-8>a\xFF" "b\xE2\x82" "c",
       "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\n"},
      {"an unknown character set falls back to Windows-1252", "<meta charset=x-no-such-set>caf\xE9",
       "caf\xC3\xA9\n"},
  };
  bt::TempDir dir;
  for (const auto& c : cases) {
    bt::write_file(dir / "page.html", c.bytes);
    std::string out;
    EXPECT_TRUE(dump(br::file_url_for_local_name(dir / "page.html"), out)) << c.name;
    EXPECT_EQ(out, c.text) << c.name;
  }
}

TEST_F(TextDump, TheWidthIsHonoured) {
  std::string out;
  ASSERT_TRUE(dump("file://" + DATA + "/dump_page.html", out, 40));
  EXPECT_NE(out.find("Welcome to the caf\xC3\xA9. This paragraph is\n"), std::string::npos) << out;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    // Characters, not bytes: UTF-8 continuation bytes do not count.
    std::size_t characters = 0;
    for (std::size_t i = start; i < end; ++i)
      if ((static_cast<unsigned char>(out[i]) & 0xC0) != 0x80) ++characters;
    EXPECT_LE(characters, 40u) << out.substr(start, end - start);
    start = end + 1;
  }
}

TEST_F(TextDump, PlainTextIsWrittenAsItIs) {
  bt::TempDir dir;
  std::string text = "na\xC3\xAFve  text\n\twith a tab\n<b>not markup</b> &amp;\n";
  bt::write_file(dir / "notes.txt", text);
  std::string out;
  ASSERT_TRUE(dump(br::file_url_for_local_name(dir / "notes.txt"), out));
  EXPECT_EQ(out, text);
}

TEST_F(TextDump, ADirectoryIsListed) {
  bt::TempDir dir;
  bt::write_file(dir / "b.txt", "b");
  bt::write_file(dir / "a & b.html", "a");
  bt::write_file(dir / ".hidden", "h");
  std::string out;
  ASSERT_TRUE(dump(br::file_url_for_local_name(dir.path()), out, 400));
  std::string heading = "Local Directory " + dir.path();
  EXPECT_EQ(out, heading + "\n" + std::string(heading.size(), '=') +
                     "\n\n  * Up to Parent Directory\n  * a & b.html\n  * b.txt\n");
}

TEST_F(TextDump, AFailedLoadIsReported) {
  std::string out;
  EXPECT_FALSE(dump("file://" + DATA + "/no-such-page.html", out));
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(prompt.questions.size(), 1u);
}

TEST_F(TextDump, TheTextConversionsWriteTheDocumentsText) {
  br::Conversion to_plain{br::atom_for("text/html"), br::atom_for("text/plain"), {}, {}, 0.5};
  std::string plain, log;
  {
    br::StreamPtr chain = bh::html_to_plain_converter(
        to_plain, nullptr,
        std::make_unique<bt::RecordingStream>(&plain, br::LoadStatus::done, &log, "sink"));
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->put_string("<h1>T&eacute;</h1><p>one <b>two</b><pre>x  y</pre>end"),
              br::LoadStatus::ok);
    chain->abort();
  }
  EXPECT_EQ(plain, "T\xC3\xA9\n==\n\none two\n\nx  y\n\nend\n");
  EXPECT_EQ(log, "abort sink;free sink;");

  std::string c_text;
  {
    br::StreamPtr chain = bh::html_to_c_converter(to_plain, nullptr,
                                                  std::make_unique<bt::RecordingStream>(&c_text));
    ASSERT_TRUE(chain);
    EXPECT_EQ(
        chain->put_string("<p>Prose here.<pre>\nint main() { return 0; }\n</pre>More prose."),
        br::LoadStatus::ok);
    chain->abort();
  }
  // Prose stays inside comments, preformatted code outside them.
  EXPECT_EQ(c_text, "/* Prose here.\n\n */\n\nint main() { return 0; }\n/*\n\nMore prose. */\n");

  std::string empty;
  { auto chain = bh::html_to_c_converter(to_plain, nullptr, std::make_unique<bt::RecordingStream>(&empty)); }
  EXPECT_EQ(empty, "/* */\n");
}

TEST_F(TextDump, TheTextConversionsFollowTheTableLayoutSetting) {
  br::Conversion to_plain{br::atom_for("text/html"), br::atom_for("text/plain"), {}, {}, 0.5};
  const auto convert = [&to_plain] {
    std::string plain;
    br::StreamPtr chain =
        bh::html_to_plain_converter(to_plain, nullptr, std::make_unique<bt::RecordingStream>(&plain));
    if (!chain) return std::string("(no chain)");
    (void)chain->put_string("<table><tr><td>a<td>b<tr><td>ccc<td>d</table>");
    chain->abort();
    return plain;
  };
  brivna::platform::SettingsRecord settings;
  brivna::platform::SettingsRecord* const saved = brivna::platform::app().settings;
  brivna::platform::app().settings = &settings;
  EXPECT_EQ(convert(), "a    b\nccc  d\n");
  settings.table_layout = false;
  EXPECT_EQ(convert(), "a | b\n\nccc | d\n");
  brivna::platform::app().settings = saved;
}

// The program itself, when this build made it: headless, no display needed.
class DumpProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = std::string(BRIVNA_BINARY_DIR) + "/brivna";
    if (!std::filesystem::exists(program_)) GTEST_SKIP() << "built without the GUI program";
  }
  // Runs the program with its arguments in dir; returns the exit status.
  int run(const std::string& arguments, const std::string& dir, std::string& out, std::string& err) {
    std::string command = "cd '" + dir + "' && env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME='" +
                          config_.path() + "' timeout 60 '" + program_ + "' " + arguments + " > '" +
                          (config_ / "out") + "' 2> '" + (config_ / "err") + "'";
    int status = std::system(command.c_str());
    out = bt::read_file(config_ / "out");
    err = bt::read_file(config_ / "err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string program_;
  bt::TempDir config_;
};

TEST_F(DumpProgram, DumpsAPageWithoutADisplay) {
  std::string out, err;
  // With "Table Layout" off the page's table reads as in the golden text.
  const std::string flat = config_ / "flat.ini";
  bt::write_file(flat, "[Main]\nTable Layout=no\n");
  EXPECT_EQ(run("--dump -i '" + flat + "' 'file://" + DATA + "/dump_page.html'", "/", out, err), 0) << err;
  EXPECT_EQ(out, bt::read_file(DATA + "/dump_page.txt"));
  EXPECT_EQ(err, "");
  // By default its columns line up.
  EXPECT_EQ(run("--dump 'file://" + DATA + "/dump_page.html'", "/", out, err), 0) << err;
  EXPECT_EQ(out, bt::read_file(DATA + "/dump_page_tables.txt"));
  EXPECT_EQ(err, "");
  // A local name works as on the command line, and --width narrows lines.
  EXPECT_EQ(run("--dump --width 40 dump_page.html", DATA, out, err), 0) << err;
  EXPECT_NE(out.find("Welcome to the caf\xC3\xA9. This paragraph is\n"), std::string::npos) << out;
}

TEST_F(DumpProgram, AFailedLoadExitsWithAMessage) {
  std::string out, err;
  EXPECT_NE(run("--dump '" + DATA + "/no-such-page.html'", "/", out, err), 0);
  EXPECT_EQ(out, "");
  EXPECT_NE(err, "");
  EXPECT_NE(run("--dump", "/", out, err), 0);
  EXPECT_NE(err.find("--dump"), std::string::npos) << err;
}

// A TCP socket bound to an ephemeral port of 127.0.0.1, listening when
// asked; port is 0 when that failed.
int loopback_socket(bool listening, int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      (!listening || ::listen(fd, 4) == 0) &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  return fd;
}

TEST_F(DumpProgram, AFailureSaysWhichAddressFailed) {
  // A port nobody listens on: the connection is refused.
  int port = 0;
  ::close(loopback_socket(false, port));
  ASSERT_NE(port, 0);
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x.html";
  std::string out, err;
  EXPECT_EQ(run("--dump " + url, "/", out, err), 1);
  EXPECT_EQ(err, "brivna: " + url + ": The server refused the connection.\n");
}

// Answers one connection on listener with reply, after reading the request.
std::thread serve_once(int listener, std::string reply) {
  return std::thread([listener, reply] {
    int client = ::accept(listener, nullptr, nullptr);
    if (client < 0) return;
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    for (std::size_t sent = 0; sent < reply.size();) {
      ssize_t n = ::write(client, reply.data() + sent, reply.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::close(client);
  });
}

// A server's error page is the document: printed, with no message and a
// zero exit; the message comes only when the answer gave no page.
TEST_F(DumpProgram, AnErrorPageIsPrintedWithoutAMessage) {
  struct Case {
    const char* name;
    std::string reply;
    int status;
    const char* out_has;
    std::string err;
  } cases[] = {
      {"404 with a page",
       "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<h1>Nothing here</h1>", 0,
       "Nothing here", ""},
      {"500 with a page",
       "HTTP/1.0 500 Oops\r\nContent-Type: text/html\r\n\r\n<p>Server trouble</p>", 0,
       "Server trouble", ""},
      {"500 without a page", "HTTP/1.0 500 Oops\r\nContent-Length: 0\r\n\r\n", 1, "",
       ": The web server reported an error.\n"},
  };
  for (const auto& c : cases) {
    int port = 0;
    int listener = loopback_socket(true, port);
    ASSERT_NE(port, 0);
    std::thread server = serve_once(listener, c.reply);
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/page.html";
    std::string out, err;
    EXPECT_EQ(run("--dump " + url, "/", out, err), c.status) << c.name;
    server.join();
    ::close(listener);
    EXPECT_NE(out.find(c.out_has), std::string::npos) << c.name << ": " << out;
    if (c.err.empty())
      EXPECT_EQ(err, "") << c.name;
    else
      EXPECT_EQ(err, "brivna: " + url + c.err) << c.name;
  }
}

TEST_F(DumpProgram, NoControlSequenceReachesTheTerminal) {
  bt::TempDir dir;
  bt::write_file(dir / "evil.txt", "\x1b]0;retitled\x07hi \x1b[31mred\r\n\tok\xC2\x9B" "2J\n");
  std::string out, err;
  EXPECT_EQ(run("--dump evil.txt", dir.path(), out, err), 0) << err;
  EXPECT_EQ(out, "]0;retitledhi [31mred\n\tok2J\n");
}

TEST_F(DumpProgram, ASilentServerEndsTheDumpAfterTheTimeOut) {
  // A server that takes the connection and never says a word.
  int port = 0;
  int listener = loopback_socket(true, port);
  ASSERT_NE(port, 0);
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  std::string out, err;
  EXPECT_EQ(run("--dump --timeout 1 " + url, "/", out, err), 1);
  EXPECT_EQ(err, "brivna: " + url +
                     ": The server did not answer in time. (while receiving the answer)\n");
  EXPECT_EQ(out, "");
  ::close(listener);
  for (const char* wrong : {"--timeout", "--timeout -1", "--timeout=x", "--timeout 99999999"})
    EXPECT_EQ(run(std::string("--dump ") + wrong + " " + url, "/", out, err), 2) << wrong;
}

TEST_F(DumpProgram, APageOverTheSizeLimitShowsWhatArrivedAndFails) {
  bt::TempDir dir;
  bt::write_file(dir / "limits.ini", "[Main]\nDocument Size Limit=1\n");
  std::string page = "<title>Big</title><p>first words of a long page\n";
  while (page.size() < 3 * 1024 * 1024) page += "<p>more and more text to read\n";
  bt::write_file(dir / "big.html", page);
  std::string out, err;
  EXPECT_EQ(run("-i " + (dir / "limits.ini") + " --dump big.html", dir.path(), out, err), 1);
  EXPECT_NE(err.find("larger than Brivna keeps in memory"), std::string::npos) << err;
  EXPECT_EQ(out.rfind("first words of a long page", 0), 0u) << out.substr(0, 200);
  EXPECT_LT(out.size(), 2u * 1024 * 1024) << "the rest was never read";
}

}  // namespace
