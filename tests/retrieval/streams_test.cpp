// ForkStream, the file sinks, temporary file names and run_command.
#include <fcntl.h>
#include <unistd.h>

#include "platform/messages.h"
#include "retrieval/hooks.h"
#include "retrieval/local/file_sinks.h"
#include "retrieval/local/run_command.h"
#include "retrieval/local/save_and_run.h"
#include "retrieval/names/anchor.h"
#include "retrieval/streams/fork_stream.h"
#include "retrieval_fixture.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;
using brivna::test::RecordingStream;
using brivna::test::TempDir;

namespace {

// abort returns the first target's status unless it is done, then the second's; a missing target
// counts as done. So {DONE, FAIL} gives FAIL from the second, {FAIL, OTHER} keeps the first's
// FAIL, and two missing targets give DONE.
TEST(ForkStream, StatusIsTheFirstsUnlessItIsDone) {
  constexpr br::LoadStatus DONE = br::LoadStatus::done, FAIL = br::LoadStatus::connection_reset,
                           OTHER = br::LoadStatus::no_stream;
  // ok serves only as a marker: make turns it into a null target, so no recording stream in this
  // test reports ok.
  constexpr br::LoadStatus NONE = br::LoadStatus::ok;  // no target
  struct Case {
    br::LoadStatus first, second, expected;
  } cases[] = {
      {DONE, DONE, DONE}, {DONE, FAIL, FAIL}, {FAIL, DONE, FAIL}, {FAIL, OTHER, FAIL},
      {NONE, FAIL, FAIL}, {NONE, NONE, DONE}, {FAIL, NONE, FAIL}, {DONE, NONE, DONE},
  };
  for (const auto& c : cases) {
    std::string log;
    auto make = [&](br::LoadStatus status, const char* name) -> br::StreamPtr {
      if (status == NONE) return nullptr;
      return std::make_unique<RecordingStream>(nullptr, status, &log, name);
    };
    // fork_stream takes null targets, which the NONE cases rely on.
    auto fork = br::fork_stream(make(c.first, "1"), make(c.second, "2"));
    EXPECT_EQ(fork->abort(), c.expected) << c.first << " " << c.second;
  }
}

TEST(ForkStream, BothTargetsGetEveryByteAndAreFreedInOrder) {
  std::string a, b, log;
  {
    br::ForkStream fork(std::make_unique<RecordingStream>(&a, br::LoadStatus::done, &log, "1"),
                        std::make_unique<RecordingStream>(&b, br::LoadStatus::done, &log, "2"));
    // put_character, put_string and write each reach both targets; the write carries an embedded
    // NUL, so it must go by its length, not by a string end.
    fork.put_character('x');
    fork.put_string("yz");
    fork.write("\0w", 2);
    fork.abort();
  }
  EXPECT_EQ(a, std::string("xyz\0w", 5));
  EXPECT_EQ(b, a);
  // Both targets are aborted, first then second, before either is freed; freeing happens when fork
  // leaves the block.
  EXPECT_EQ(log, "abort 1;abort 2;free 1;free 2;");
}

// Points TMPDIR at a fresh directory for each test so the temporary-file code works inside it; it
// is unset only after the base teardown has run.
class Sinks : public brivna::test::RetrievalTest {
 protected:
  void SetUp() override {
    RetrievalTest::SetUp();
    setenv("TMPDIR", dir.path().c_str(), 1);
  }
  void TearDown() override {
    RetrievalTest::TearDown();
    unsetenv("TMPDIR");
  }
  // Reads the newest entry of the temporary file list and returns the part after its last "/", so
  // it relies on the sink having just added its file.
  std::string saved_name(const br::StreamPtr& sink) {
    EXPECT_NE(sink, nullptr);
    const std::string& path = bp::app().temp.files().back();
    return path.substr(path.rfind('/') + 1);
  }
  TempDir dir;
};

// The cases share one file list, so a repeated name gets a number: the second "my file.html"
// becomes my_file1.htm. longnam1.gif keeps eight characters before the extension. Blanks and inner
// dots turn into "_", the extension is cut to three letters and the query and fragment are
// dropped. A name with no last segment gives kelbri.tmp, and news: gives news.htm.
TEST_F(Sinks, TemporaryFilesGetShortUniqueNamesInThePrivateDirectory) {
  br::Conversion row;
  // The save-and-run converter needs a command that names a program, or it returns no stream.
  row.command = "true %s";
  struct Case {
    const char* address;
    const char* name;
  } cases[] = {
      {"http://h/docs/my file.html", "my_file.htm"},
      {"http://h/docs/my file.html", "my_file1.htm"},
      {"http://h/a/longname.gif", "longname.gif"},
      {"http://h/b/longname.gif", "longnam1.gif"},
      {"http://h/report", "report"},
      {"http://h/report", "report1"},
      {"http://h/report", "report2"},
      {"http://h/x.tar.gz?user=1#frag", "x_tar.gz"},
      {"http://h/", "kelbri.tmp"},
      {"news:abc@host", "news.htm"},
  };
  for (const auto& c : cases) {
    brivna::test::TestAnchor anchor{c.address};
    auto sink = br::save_and_run_converter(row, &anchor, nullptr);
    EXPECT_EQ(saved_name(sink), c.name) << c.address;
  }
  const std::string& private_dir = bp::app().temp.path();
  // rfind(prefix, 0) == 0 is a starts-with test: the private directory must lie under $TMPDIR.
  EXPECT_EQ(private_dir.rfind(dir.path(), 0), 0u) << "under $TMPDIR";
  struct stat st;
  ASSERT_EQ(stat(private_dir.c_str(), &st), 0);
  // The directory must be owner-only (0700), and each file in it owner read and write (0600).
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const auto& path : bp::app().temp.files()) {
    EXPECT_EQ(path.rfind(private_dir + "/", 0), 0u) << path;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
  }
  // remove_all deletes the listed files together with the private directory itself.
  bp::app().temp.remove_all();
  EXPECT_FALSE(std::filesystem::exists(private_dir));
}

// String resources 57 and 58 supply the two questions, and 58's "%s" is filled with the signer.
// Exactly one question is expected per download, and the program runs only on IDOK.
TEST_F(Sinks, DownloadedProgramRunsOnlyOnTheUsersYes) {
  bp::app().resources.add(bp::ResourceKind::String, 57, "", "Run it?");
  bp::app().resources.add(bp::ResourceKind::String, 58, "", "Signed by %s. Run it?");
  struct Case {
    bool secure;
    const char* signer;
    bool trusted;
    int answer;
    const char* question;
    bool runs;
  } cases[] = {
      {false, "", false, bp::IDCANCEL, "Run it?", false},
      {false, "", false, bp::IDOK, "Run it?", true},
      // Even a trusted signer's program is not run without asking.
      {true, "Trusted Signer", true, bp::IDCANCEL, "Signed by Trusted Signer. Run it?", false},
      {true, "Someone", false, bp::IDOK, "Signed by Someone. Run it?", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own marker, so a file left by an earlier run cannot satisfy a later case.
    std::string marker = dir / ("ran" + std::to_string(n++));
    brivna::test::TestAnchor anchor{"http://h/setup.sh"};
    anchor.secure = c.secure;
    anchor.signer = c.signer;
    anchor.trusted_signer = c.trusted;
    prompt.questions.clear();
    prompt.answers = {c.answer};
    auto sink = br::exec_converter(br::Conversion{}, &anchor, nullptr);
    ASSERT_NE(sink, nullptr);
    // The downloaded script touches the marker when it runs, which is how the test sees whether it
    // was executed.
    EXPECT_EQ(sink->put_string("#!/bin/sh\ntouch '" + marker + "'\n"), br::LoadStatus::ok);
    sink->abort();
    sink.reset();
    // By the time the stream is aborted and freed, the question has been asked exactly once.
    ASSERT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(prompt.questions[0].text, c.question);
    if (c.runs) {
      EXPECT_TRUE(brivna::test::wait_for_file(marker)) << c.question;
    } else {
      // An absence can only be checked after a fixed wait, here 200 ms, giving a wrongly started
      // program time to write the marker.
      usleep(200000);
      EXPECT_FALSE(std::filesystem::exists(marker)) << c.question;
    }
  }
}

// The first save prompt answers with chosen.bin and the second with nullopt, a cancel; the
// cancelled save gives no stream and ends the load once.
TEST_F(Sinks, SaveAsWritesWhereTheUserSaysOrLoadsNothing) {
  brivna::test::TestAnchor anchor{"http://h/files/data.bin?x=1"};
  prompt.save_paths = {dir / "chosen.bin", std::nullopt};
  {
    auto sink = br::save_as_converter(br::Conversion{}, &anchor, nullptr);
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(bp::app().help_context, 0);
    EXPECT_EQ(sink->write("abc", 3), br::LoadStatus::ok);
    sink->abort();
  }
  EXPECT_EQ(brivna::test::read_file(dir / "chosen.bin"), "abc");
  // The proposed path ends in "/data.bin": the query "?x=1" is not part of the suggested file
  // name.
  EXPECT_EQ(prompt.save_proposals[0].substr(prompt.save_proposals[0].rfind('/')), "/data.bin");
  EXPECT_EQ(br::save_as_converter(br::Conversion{}, &anchor, nullptr), nullptr);
  EXPECT_EQ(loads_ended, 1);
}

TEST_F(Sinks, RunCommandPassesTheFileAsOneArgument) {
  std::string file = dir / "a file with blanks.txt";
  // run_command returns 1 on a launch; the name with blanks must arrive as one argument, so touch
  // creates exactly that file.
  EXPECT_EQ(br::run_command("touch %s", file), 1);
  EXPECT_TRUE(brivna::test::wait_for_file(file));
  // Shell syntax in the command or the name is never interpreted.
  std::string odd = dir / "x; touch injected";
  EXPECT_EQ(br::run_command("touch %s", odd), 1);
  EXPECT_TRUE(brivna::test::wait_for_file(odd));
  usleep(100000);
  // "injected" is checked relative to the working directory, where a shell reading "; touch
  // injected" would have created it.
  EXPECT_FALSE(std::filesystem::exists("injected"));
  EXPECT_TRUE(prompt.questions.empty());
}

// A failed launch returns 0 and shows one OK message with a warning icon. Its caption quotes the
// command with "%s" replaced by the file, and its text comes from resource 61239.
TEST_F(Sinks, RunCommandFailureShowsTheLaunchersReason) {
  bp::app().resources.add(bp::ResourceKind::String, 61239, "", "The program was not found.");
  EXPECT_EQ(br::run_command("no-such-program-brivna %s", "/tmp/x y"), 0);
  ASSERT_EQ(prompt.questions.size(), 1u);
  EXPECT_EQ(prompt.questions[0].caption, "Command \"no-such-program-brivna /tmp/x y\" failed");
  EXPECT_EQ(prompt.questions[0].text, "The program was not found.");
  EXPECT_EQ(prompt.questions[0].style, bp::MB_OK | bp::MB_ICONWARNING);
}

// The hook sees the full command with the file put in first; returning true counts as a launch, so
// run_command returns 1 for a missing program and shows no message.
TEST_F(Sinks, ImageViewerHandOffTakesTheCommandFirst) {
  std::string offered;
  bp::app().offer_to_image_viewer = [&](std::string_view command) {
    offered = command;
    return true;
  };
  EXPECT_EQ(br::run_command("no-such-program %s", "/tmp/pic.gif"), 1);
  EXPECT_EQ(offered, "no-such-program /tmp/pic.gif");
  EXPECT_TRUE(prompt.questions.empty());
}

// Each listed code maps to the next id in order from 61238, so 0 gives 61238, 2 gives 61239 and
// 21, the sixteenth, gives 61253. Codes outside the list, such as 1 and 31, give 0.
TEST(LaunchFailureStrings, EveryLauncherCodeHasItsString) {
  const int codes[] = {0, 2, 3, 5, 6, 8, 10, 11, 12, 13, 14, 15, 16, 19, 20, 21};
  int expected = 61238;
  for (int code : codes) EXPECT_EQ(br::launch_failure_string(code), expected++) << code;
  EXPECT_EQ(br::launch_failure_string(1), 0);
  EXPECT_EQ(br::launch_failure_string(31), 0);
}

}  // namespace

namespace {

// The hooks are reset in TearDown because the test installs lambdas that capture its local
// variables.
class Notices : public brivna::test::RetrievalTest {
 protected:
  void TearDown() override {
    br::retrieval_hooks() = {};
    RetrievalTest::TearDown();
  }
};

// A view-document notice is posted only when both a service name and an active view window exist,
// so only the third write posts. The item lists the quoted path, address, type and window number,
// separated by commas.
TEST_F(Notices, ViewerIsToldWhereTheSavedDocumentIsOnlyWithAView) {
  TempDir dir;
  std::vector<std::string> posted;
  br::retrieval_hooks().post_view_document = [&](const std::string& service, const std::string& topic,
                                            const std::string& item) {
    posted.push_back(service + "|" + topic + "|" + item);
  };
  std::optional<long> window;
  br::retrieval_hooks().active_view_window = [&] { return window; };
  auto write = [&](const std::string& service) {
    // The file is truncated on each open, so only the last write's "MPEG" is left to read back.
    int fd = ::open((dir / "doc.mpg").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    br::WriteAndPostDDE sink(fd, dir / "doc.mpg", "http://h/doc.mpg", "video/mpeg", service);
    EXPECT_EQ(sink.write("MPEG", 4), br::LoadStatus::ok);
    EXPECT_EQ(sink.abort(), br::LoadStatus::ok);
  };
  write("Player");  // no active view: nothing posted
  window = 4242;
  write("");        // no service: nothing posted
  write("Player");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], "Player|WWW_ViewDocFile|\"" + (dir / "doc.mpg") +
                           "\",\"http://h/doc.mpg\",\"video/mpeg\",\"4242\"");
  EXPECT_EQ(brivna::test::read_file(dir / "doc.mpg"), "MPEG");
}

// atom_for ignores case, so every spelling of one type gives the same atom, and the atom's text
// stays "text/html" after the mixed-case lookups.
TEST(Atoms, OneAtomPerTypeWhateverItsCase) {
  br::Atom lower = br::atom_for("text/html");
  EXPECT_EQ(br::atom_for("TEXT/HTML"), lower);
  EXPECT_EQ(br::atom_for("Text/Html"), lower);
  EXPECT_NE(br::atom_for("text/plain"), lower);
  EXPECT_EQ(lower->text, "text/html");
}

}  // namespace
