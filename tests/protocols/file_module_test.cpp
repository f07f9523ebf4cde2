/*
 * Tests the file protocol module: local files and directories loaded through the retrieval chain,
 * listings delivered as element calls or as HTML text, the prompts for missing, unknown,
 * unreadable or non-regular files, ftp and remote-host addresses handed to the ftp client hook,
 * and the save stream that replaces a file. Before each test the fixture writes a small site into
 * a temporary directory and installs the module. TearDown clears the hooks, protocol modules and
 * converter tables the tests may set. RecordingListing turns each element callback into a string
 * in a shared vector, so a whole listing can be compared with one expected sequence.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/messages.h"
#include "protocols/file/file_module.h"
#include "retrieval/access_manager.h"
#include "retrieval/hooks.h"
#include "retrieval/local/file_sinks.h"
#include "retrieval/local/file_types.h"
#include "retrieval/local/local_names.h"
#include "retrieval/local/save_and_run.h"
#include "retrieval/names/anchor.h"
#include "retrieval/network/async_socket.h"
#include "retrieval/network/copy_loop.h"
#include "retrieval/protocol.h"
#include "retrieval/retrieval_fixture.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;
using brivna::test::RecordingStream;
using brivna::test::TempDir;

namespace {

// Records the listing element by element, as the document builder will get it.
class RecordingListing : public br::ElementSink {
 public:
  // Holds a reference to the caller's vector, which must outlive the sink.
  explicit RecordingListing(std::vector<std::string>& calls) : calls_(calls) {}
  br::LoadStatus start_element(br::ListingElement e, std::string_view href) override {
    calls_.push_back("<" + name(e) + (href.empty() ? "" : " " + std::string(href)) + ">");
    return br::LoadStatus::ok;
  }
  br::LoadStatus end_element(br::ListingElement e) override {
    calls_.push_back("</" + name(e) + ">");
    return br::LoadStatus::ok;
  }
  br::LoadStatus text(std::string_view characters) override {
    calls_.push_back(std::string(characters));
    return br::LoadStatus::ok;
  }
  // Records "end" and returns done, so the load reports the listing as finished.
  br::LoadStatus finish() override {
    calls_.push_back("end");
    return br::LoadStatus::done;
  }

 private:
  // Looks up the name by the enum's value, so this table's order must follow ListingElement's; the
  // expected sequences in the tests depend on it.
  static std::string name(br::ListingElement e) {
    const char* names[] = {"TITLE", "H1", "UL", "LI", "A"};
    return names[static_cast<int>(e)];
  }
  std::vector<std::string>& calls_;
};

class FileModule : public brivna::test::RetrievalTest {
 protected:
  // Loads the English message resources so prompts get real texts, such as resource 50 compared
  // below. The files' names cover a space, HTML-special characters, a leading dot and an unknown
  // suffix; sub is an empty directory.
  void SetUp() override {
    RetrievalTest::SetUp();
    bp::app().resources.load(std::string(BRIVNA_ENGLISH_DIR) + "/brivnaRE.NLS");
    brivna::protocols::install_file_module();
    brivna::test::write_file(dir / "site/index.html", "<title>Index</title>");
    brivna::test::write_file(dir / "site/a b.txt", "spaced");
    brivna::test::write_file(dir / "site/x&y <z>.c", "int x;");
    brivna::test::write_file(dir / "site/.hidden", "secret");
    brivna::test::write_file(dir / "site/data.xyz", "???");
    std::filesystem::create_directories(dir / "site/sub");
  }
  // Puts back empty file and ftp modules, clears each builtin converter row and frees the tables,
  // so no hook or converter from one test reaches the next.
  void TearDown() override {
    br::retrieval_hooks().listing_builder = nullptr;
    br::retrieval_hooks().ftp_client = nullptr;
    br::provide_protocol("file", br::ProtocolModule{});
    br::provide_protocol("ftp", br::ProtocolModule{});
    for (int i = 0; i < static_cast<int>(br::BuiltinRow::Count); ++i)
      br::provide_converter(static_cast<br::BuiltinRow>(i), nullptr);
    br::provide_presentation_converter(nullptr);
    br::free_conversion_table();
    br::free_anchor_table();
    br::free_suffix_table();
    br::reset_load_context();
    RetrievalTest::TearDown();
  }
  // Spaces come out percent-encoded: "site/a b.txt" ends in "a%20b.txt", as the status text below
  // shows.
  std::string url(const std::string& relative) {
    return br::file_url_for_local_name(dir / relative);
  }
  // Loads address into a recording sink as the raw document ("www/source").
  br::LoadStatus load_source(const std::string& address, std::string& out) {
    // Calls file_load directly and asks for the raw source format. The bytes, or the listing as
    // HTML text, land in out with no converter in between.
    br::Anchor& anchor = br::find_document_anchor(address);
    return brivna::protocols::file_load(address, anchor, br::www_source(),
                         std::make_unique<RecordingStream>(&out), 0, {});
  }
  TempDir dir;
};

TEST_F(FileModule, AFileArrivesWholeInTheChain) {
  std::string out;
  // load_into_stream gives 1 for a completed load and 0 for a failed one.
  EXPECT_EQ(br::load_into_stream(url("site/index.html"), std::make_unique<RecordingStream>(&out)), 1);
  EXPECT_EQ(out, "<title>Index</title>");
  out.clear();
  EXPECT_EQ(br::load_into_stream(url("site/a b.txt"), std::make_unique<RecordingStream>(&out)), 1);
  EXPECT_EQ(out, "spaced");
  // A successful load asks nothing. The last status text counts the bytes, 6 for "spaced", and
  // names the file by its encoded last part.
  EXPECT_TRUE(prompt.questions.empty());
  EXPECT_FALSE(status.texts.empty());
  EXPECT_EQ(status.texts.back().text, "Read 6 bytes of a%20b.txt");
}

TEST_F(FileModule, DirectoryListingGoesThroughTheElementInterface) {
  std::vector<std::string> calls;
  // With this hook the listing goes to the recording sink instead of the document builder.
  br::retrieval_hooks().listing_builder = [&](br::Anchor&, br::Atom, br::StreamPtr) {
    return std::make_unique<RecordingListing>(calls);
  };
  br::Anchor& anchor = br::find_document_anchor(url("site"));
  // Presenting with a null stream, the listing reaches only the hooked builder.
  EXPECT_EQ(brivna::protocols::file_load(url("site"), anchor, br::www_present(), nullptr, 0, {}),
            br::LoadStatus::done);
  std::string heading = "Local Directory " + (dir / "site");
  std::vector<std::string> expected = {"<TITLE>", heading, "</TITLE>", "<H1>", heading, "</H1>",
                                       "<UL>"};
  auto item = [&](const std::string& href, const std::string& text) {
    for (const std::string& call : {std::string("<LI>"), "<A " + href + ">", text,
                                    std::string("</A>"), std::string("</LI>")})
      expected.push_back(call);
  };
  // The parent link comes first and points at the temporary directory itself.
  item(br::file_url_for_local_name(dir.path()), "Up to Parent Directory");
  // Sorted by name; names starting with '.' are left out.
  for (const char* name : {"a b.txt", "data.xyz", "index.html", "sub", "x&y <z>.c"})
    item(br::file_url_for_local_name(dir / "site/" + name), name);
  expected.push_back("</UL>");
  expected.push_back("end");
  EXPECT_EQ(calls, expected);
}

TEST_F(FileModule, ListingAsHtmlTextEscapesNamesAndLinks) {
  std::string html;
  // With no listing_builder hook, the source format gives HTML text. "x&y <z>.c" is escaped as
  // "x&amp;y &lt;z&gt;.c" in the text and percent-encoded as "x%26y%20%3Cz%3E.c" in the HREF.
  EXPECT_EQ(load_source(url("site/"), html), br::LoadStatus::done);
  EXPECT_NE(html.find("<TITLE>Local Directory " + (dir / "site") + "</TITLE>"), std::string::npos);
  EXPECT_NE(html.find(">x&amp;y &lt;z&gt;.c</A>"), std::string::npos) << html;
  EXPECT_NE(html.find("HREF=\"" + url("site") + "/x%26y%20%3Cz%3E.c\""), std::string::npos) << html;
  EXPECT_EQ(html.find(".hidden"), std::string::npos);
  EXPECT_NE(html.find("Up to Parent Directory"), std::string::npos);
}

TEST_F(FileModule, TheRootHasNoParentLink) {
  std::vector<std::string> calls;
  RecordingListing listing(calls);
  brivna::protocols::list_directory("/", listing);
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "Up to Parent Directory"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "<A file:///tmp>"), calls.end());
}

TEST_F(FileModule, MissingFileFailsWithItsMessageOnce) {
  // Failure gives 0 and exactly one question: the address, a colon and the message, with an OK
  // button and a warning icon.
  EXPECT_EQ(br::load_absolute(url("site/none.html")), 0);
  ASSERT_EQ(prompt.questions.size(), 1u);
  EXPECT_EQ(prompt.questions[0].text, url("site/none.html") + ": The local file was not found.");
  EXPECT_EQ(prompt.questions[0].style, bp::MB_OK | bp::MB_ICONWARNING);
  std::string out;
  // A path in drive-letter form does not name a file on this system, so the result is
  // file_not_found.
  EXPECT_EQ(load_source("file:///c|/autoexec.bat", out), br::LoadStatus::file_not_found);
}

TEST_F(FileModule, UnknownExtensionAsksAndCancelLoadsNothing) {
  std::string out;
  // The answers are used in order. Cancel still ends the load with done but delivers nothing, and
  // the question is resource string 50 split with an empty caption argument.
  prompt.answers = {bp::IDCANCEL};
  EXPECT_EQ(load_source(url("site/data.xyz"), out), br::LoadStatus::done);
  ASSERT_EQ(prompt.questions.size(), 1u);
  EXPECT_EQ(prompt.questions[0].text, bp::split_caption(*bp::app().resources.string(50), "").text);
  EXPECT_EQ(out, "");
  prompt.answers = {bp::IDOK};
  EXPECT_EQ(load_source(url("site/data.xyz"), out), br::LoadStatus::done);
  EXPECT_EQ(out, "???");
}

// Saving to disk (a sink for a document to present) asks nothing about the
// file's kind, and the bytes reach the sink as they are, not a second file.
TEST_F(FileModule, SavingAFileOfUnknownKindAsksNothing) {
  // With the file converters installed and the table rebuilt, presenting into a given stream
  // passes the bytes through. Nothing is asked and no save is proposed.
  br::install_file_converters();
  br::rebuild_conversion_table();
  std::string out;
  br::Anchor& anchor = br::find_document_anchor(url("site/data.xyz"));
  EXPECT_EQ(brivna::protocols::file_load(url("site/data.xyz"), anchor, br::www_present(),
                          std::make_unique<RecordingStream>(&out), 0, {}),
            br::LoadStatus::done);
  EXPECT_TRUE(prompt.questions.empty());
  EXPECT_TRUE(prompt.save_proposals.empty());
  EXPECT_EQ(out, "???");
}

TEST_F(FileModule, RemoteHostsAndEveryFtpAddressGoToTheFtpClient) {
  std::vector<std::string> handed;
  std::string out;
  // Before an ftp client is hooked, an ftp address, even for localhost, gives no_access.
  EXPECT_EQ(load_source("ftp://localhost" + (dir / "site/index.html"), out),
            br::LoadStatus::no_access);
  br::retrieval_hooks().ftp_client = [&](const std::string& address, br::Anchor&, br::Atom, br::StreamPtr) {
    handed.push_back(address);
    return br::LoadStatus::done;
  };
  // An ftp address to localhost, an ftp address to another host and a file address with a remote
  // host all go to the hook. out staying empty shows the local file is never read.
  for (std::string address : {"ftp://localhost" + (dir / "site/index.html"),
                              std::string("ftp://files.example/pub/"),
                              std::string("file://files.example/pub/x.txt")})
    EXPECT_EQ(load_source(address, out), br::LoadStatus::done);
  EXPECT_EQ(handed.size(), 3u);
  EXPECT_EQ(out, "") << "the local disk is never read for them";
}

TEST_F(FileModule, TypeNameOverridesTheSuffixWhenAsked) {
  std::string out;
  br::Anchor& anchor = br::find_document_anchor(url("site/a b.txt"));
  // Stands in for the HTML-to-plain converter. Passing 1 with "text/html" makes the .txt file load
  // as HTML, and the converter's stream is the only place "spaced" can reach, since the load's own
  // stream is null.
  br::provide_converter(br::BuiltinRow::HtmlToPlain,
                        [&](const br::Conversion&, br::Anchor*, br::StreamPtr) -> br::StreamPtr {
                          return std::make_unique<RecordingStream>(&out);
                        });
  EXPECT_EQ(brivna::protocols::file_load(url("site/a b.txt"), anchor, br::atom_for("text/plain"), nullptr, 1,
                          "text/html"),
            br::LoadStatus::done);
  EXPECT_EQ(out, "spaced");
  br::provide_converter(br::BuiltinRow::HtmlToPlain, nullptr);
  br::free_conversion_table();
}

TEST_F(FileModule, SaveStreamReplacesTheFileWhole) {
  br::Anchor& anchor = br::find_document_anchor(url("site/index.html"));
  struct stat before;
  ASSERT_EQ(stat((dir / "site/index.html").c_str(), &before), 0);
  {
    // The writer holds the new content elsewhere until it is released.
    br::StreamPtr writer = br::find_protocol("file")->save_stream(anchor);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->put_string("<title>New</title>"), br::LoadStatus::ok);
    // Until the writer is released the old content stays.
    EXPECT_EQ(brivna::test::read_file(dir / "site/index.html"), "<title>Index</title>");
    EXPECT_EQ(writer->abort(), br::LoadStatus::ok);  // the whole document arrived
  }
  // Once the writer is destroyed after abort, the file holds the new content.
  EXPECT_EQ(brivna::test::read_file(dir / "site/index.html"), "<title>New</title>");
  struct stat after;
  ASSERT_EQ(stat((dir / "site/index.html").c_str(), &after), 0);
  // A new inode means a new file took the name rather than the old one being rewritten; its
  // permission bits are carried over.
  EXPECT_NE(before.st_ino, after.st_ino);
  EXPECT_EQ(after.st_mode & 0777, before.st_mode & 0777);
}

}  // namespace

namespace {

TEST_F(FileModule, SavingKeepsLinksAndUnfinishedSavesLoseNothing) {
  namespace fs = std::filesystem;
  brivna::test::write_file(dir / "real/page.html", "old");
  fs::create_symlink(dir / "real/page.html", dir / "site/link.html");
  fs::create_hard_link(dir / "real/page.html", dir / "site/hard.html");
  // A finished save calls abort before the writer goes out of scope. An unfinished one lets the
  // writer be destroyed without abort, the case that must leave the file as it was.
  auto save = [&](const std::string& name, const std::string& content, bool finished) {
    br::Anchor& anchor = br::find_document_anchor(url(name));
    br::StreamPtr writer = br::find_protocol("file")->save_stream(anchor);
    ASSERT_NE(writer, nullptr) << name;
    EXPECT_EQ(writer->put_string(content), br::LoadStatus::ok) << name;
    if (finished) writer->abort();
  };
  // Through the symbolic link: the link stays, its target gets the content,
  // and the hard link to that target sees it too.
  save("site/link.html", "via link", true);
  EXPECT_TRUE(fs::is_symlink(dir / "site/link.html"));
  EXPECT_EQ(brivna::test::read_file(dir / "real/page.html"), "via link");
  EXPECT_EQ(brivna::test::read_file(dir / "site/hard.html"), "via link");
  // Through the hard link: both names still share one file.
  save("site/hard.html", "via hard link", true);
  EXPECT_TRUE(fs::equivalent(dir / "site/hard.html", dir / "real/page.html"));
  EXPECT_EQ(brivna::test::read_file(dir / "real/page.html"), "via hard link");
  // A save that never finished (Stop, a broken connection) changes nothing
  // and leaves no temporary file behind.
  save("site/link.html", "half", false);
  save("site/index.html", "half", false);
  EXPECT_EQ(brivna::test::read_file(dir / "real/page.html"), "via hard link");
  EXPECT_EQ(brivna::test::read_file(dir / "site/index.html"), "<title>Index</title>");
  // A file marked read-only is not replaced behind its mode (root included).
  brivna::test::write_file(dir / "site/kept.html", "kept");
  // With the mode set to 0444, save_stream returns null, so no writer is ever made.
  ASSERT_EQ(::chmod((dir / "site/kept.html").c_str(), 0444), 0);
  EXPECT_EQ(br::find_protocol("file")->save_stream(br::find_document_anchor(url("site/kept.html"))),
            nullptr);
  EXPECT_EQ(brivna::test::read_file(dir / "site/kept.html"), "kept");
  // The directory holds only the names written by the fixture and this test, so no temporary file
  // is left by any save.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir / "site"))
    left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".hidden", "a b.txt", "data.xyz", "hard.html",
                                            "index.html", "kept.html", "link.html", "sub",
                                            "x&y <z>.c"}));
}

TEST_F(FileModule, AFullDiskFailsTheLoadAndSavesNothing) {
  // /dev/full fails every write with "no space left", so the copy into the writer fails.
  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_EQ(br::load_into_stream(url("site/index.html"), std::make_unique<br::FileWriter>(
                                     full, "/dev/full")),
            0);
  ASSERT_EQ(prompt.questions.size(), 1u);
  EXPECT_EQ(prompt.questions[0].text,
            url("site/index.html") +
                ": The document could not be written to the disk; the disk may be full. Nothing "
                "was saved.");
  // The next load starts without the failure.
  std::string out;
  // A plain load succeeds right after, so the write failure does not carry over.
  EXPECT_EQ(br::load_into_stream(url("site/index.html"), std::make_unique<RecordingStream>(&out)), 1);
}

TEST_F(FileModule, WhatIsNotARegularFileIsRefusedWithoutBlocking) {
  // A pipe would wait in open() for a writer; /dev/zero never ends.
  ASSERT_EQ(::mkfifo((dir / "site/pipe").c_str(), 0600), 0);
  // The pipe, /dev/zero and /dev/null are each refused as not_a_file, and nothing reaches out.
  for (std::string address : {url("site/pipe"), std::string("file:///dev/zero"),
                              std::string("file:///dev/null")}) {
    std::string out;
    EXPECT_EQ(load_source(address, out), br::LoadStatus::not_a_file) << address;
    EXPECT_EQ(out, "");
  }
  // Through load_absolute the same refusal becomes one question naming the address.
  EXPECT_EQ(br::load_absolute("file:///dev/zero"), 0);
  ASSERT_EQ(prompt.questions.size(), 1u);
  EXPECT_EQ(prompt.questions[0].text,
            "file:///dev/zero: This is not a file Brivna can read (it is a device, a pipe or a "
            "socket). Only regular files and directories open.");
}

TEST_F(FileModule, UnreadableFilesAndDirectoriesSayPermissionDenied) {
  brivna::test::write_file(dir / "locked/inside.html", "x");
  ASSERT_EQ(::chmod((dir / "site/index.html").c_str(), 0), 0);
  // Mode 0311 lets the directory be entered but not read: inside.html opens by name, while listing
  // it is refused.
  ASSERT_EQ(::chmod((dir / "locked").c_str(), 0311), 0);  // may be entered, not listed
  std::vector<std::string> calls;
  br::retrieval_hooks().listing_builder = [&](br::Anchor&, br::Atom, br::StreamPtr) {
    return std::make_unique<RecordingListing>(calls);
  };
  struct Case {
    std::string address;
    br::LoadStatus status;
  } cases[] = {
      {url("site/index.html"), br::LoadStatus::permission_denied},
      {url("locked"), br::LoadStatus::permission_denied},  // no empty listing
      {url("locked/inside.html"), br::LoadStatus::done},
      {url("locked/none.html"), br::LoadStatus::file_not_found},
  };
  for (const auto& c : cases) {
    // The case runs under run_without_file_rights and comes back as an optional int. A failure
    // that delivered bytes or listing calls is returned as 1; otherwise it is the status's value,
    // turned back by status_from.
    auto status = brivna::test::run_without_file_rights([&] {
      std::string out;
      br::LoadStatus result = load_source(c.address, out);
      // A failure delivers nothing, not even the start of a listing.
      bool leaked = result != br::LoadStatus::done && (!out.empty() || !calls.empty());
      return leaked ? 1 : br::value_of(result);
    });
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(br::status_from(*status), c.status) << c.address;
  }
  // The bool result becomes 1 when load_absolute failed with exactly the permission message.
  auto message = brivna::test::run_without_file_rights([&] {
    return !br::load_absolute(url("locked")) && prompt.questions.size() == 1 &&
           prompt.questions[0].text ==
               url("locked") + ": You do not have permission to read this file or directory.";
  });
  EXPECT_EQ(message, 1);
  ::chmod((dir / "locked").c_str(), 0755);
}

TEST_F(FileModule, StopEndsAFileCopyAndTheNextLoadStartsAfresh) {
  std::string out;
  // Stop comes before the copy, so copy_to_stream returns cancelled with nothing copied. The next
  // load then runs to the end, showing the stop is not kept for later loads.
  br::stop_loading();
  br::Anchor& anchor = br::find_document_anchor(url("site/index.html"));
  int fd = ::open((dir / "site/index.html").c_str(), O_RDONLY);
  RecordingStream sink(&out);
  EXPECT_EQ(br::copy_to_stream(fd, sink, true), br::LoadStatus::cancelled);
  ::close(fd);
  EXPECT_EQ(out, "");
  EXPECT_EQ(br::load_into_stream(anchor.address, std::make_unique<RecordingStream>(&out)), 1);
  EXPECT_EQ(out, "<title>Index</title>");
}

}  // namespace
