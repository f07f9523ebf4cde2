/*
 * Tests copy_to_stream and parse_socket, which read a file descriptor block by block into a
 * stream. Each test checks what reached the sink and the progress texts the status fixture
 * recorded in the message pane. The cases cover stop before and during the copy, a document over
 * its size limit, a sink that cannot write, and the async setting, read once. The fixture writes a
 * file of a repeating a-to-z pattern into a temporary directory and keeps its content for
 * comparison.
 */
#include "retrieval/network/copy_loop.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/settings_store.h"
#include "retrieval/local/file_sinks.h"
#include "retrieval/network/async_socket.h"
#include "retrieval_fixture.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;
using brivna::test::RecordingStream;
using brivna::test::TempDir;

namespace {

class CopyLoop : public brivna::test::RetrievalTest {
 protected:
  // 'a' + i % 26 makes a misplaced block show as a mismatch; the caller must close the descriptor
  // returned.
  int open_fixture(size_t size) {
    std::string content;
    for (size_t i = 0; i < size; ++i) content.push_back(static_cast<char>('a' + i % 26));
    brivna::test::write_file(dir / "page.html", content);
    expected_content = content;
    return ::open((dir / "page.html").c_str(), O_RDONLY | O_CLOEXEC);
  }
  // Every text must also have gone to the message pane.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& t : status.texts) {
      EXPECT_EQ(t.pane, bp::PANE_MESSAGE);
      out.push_back(t.text);
    }
    return out;
  }
  TempDir dir;
  std::string expected_content;
  // Filled by the streams that converters provided in the tests below make.
  std::string chain_got, chain_log;
};

TEST_F(CopyLoop, EveryByteArrivesWithProgressAfterEachBlock) {
  br::begin_transfer("file:///docs/page.html");
  int fd = open_fixture(10000);
  std::string got;
  RecordingStream sink(&got);
  EXPECT_EQ(br::copy_to_stream(fd, sink, true), br::LoadStatus::done);
  ::close(fd);
  EXPECT_EQ(got, expected_content);
  // After each block, and once more at the end of the file.
  EXPECT_EQ(texts(), (std::vector<std::string>{"Read 4096 bytes of page.html",
                                               "Read 8192 bytes of page.html",
                                               "Read 10000 bytes of page.html",
                                               "Read 10000 bytes of page.html"}));
  EXPECT_GE(status.starts, 1);
  EXPECT_EQ(status.advances, 4);
  EXPECT_EQ(status.stops, 0);
}

TEST_F(CopyLoop, KnownLengthShowsPercentCappedAtTheExpectedLength) {
  br::begin_transfer("http://h/img/");
  // 9000 bytes arrive against 5000 announced: the first block shows 4096/5000 = 81%, and later
  // counts are capped at 5000/5000 (100%), once for each of the next two blocks and once at the
  // end.
  br::transfer_state().expected_length = 5000;
  // An inline image is named by its full address, not by its file name.
  br::transfer_state().inline_image = true;
  int fd = open_fixture(9000);  // the server sent more than it announced
  RecordingStream sink;
  EXPECT_EQ(br::copy_to_stream(fd, sink, true), br::LoadStatus::done);
  ::close(fd);
  EXPECT_EQ(texts(),
            (std::vector<std::string>{"Read 4096/5000 bytes (81%) of inline image http://h/img/",
                                      "Read 5000/5000 bytes (100%) of inline image http://h/img/",
                                      "Read 5000/5000 bytes (100%) of inline image http://h/img/",
                                      "Read 5000/5000 bytes (100%) of inline image http://h/img/"}));
}

TEST_F(CopyLoop, ProgressTextIsAtMost255Characters) {
  // The 400-character name is cut to 240 in document_name, and the progress text stops at 255
  // characters.
  br::begin_transfer("http://h/" + std::string(400, 'n'));
  EXPECT_EQ(br::transfer_state().document_name.size(), 240u);
  EXPECT_EQ(br::progress_text(123456789, false).size(), 255u);
  EXPECT_EQ(br::progress_text(1, false).rfind("Transferred 1 bytes of nnn", 0), 0u);
}

TEST_F(CopyLoop, NoFrameShowsNothing) {
  status.frame = false;
  int fd = open_fixture(100);
  RecordingStream sink;
  EXPECT_EQ(br::copy_to_stream(fd, sink, true), br::LoadStatus::done);
  ::close(fd);
  EXPECT_TRUE(status.texts.empty());
  EXPECT_EQ(status.starts, 0);
}

TEST_F(CopyLoop, ReadFailureAndStopEndTheCopy) {
  // Reading a directory descriptor fails (EISDIR), and that failure stops the animation.
  int dir_fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  RecordingStream sink;
  br::LoadStatus status_code = br::copy_to_stream(dir_fd, sink, true);  // EISDIR
  ::close(dir_fd);
  EXPECT_TRUE(br::is_failure(status_code)) << status_code;
  EXPECT_EQ(status.stops, 1);  // a failure stops the animation

  // With stop already set, the copy returns cancelled.
  br::transfer_state().stop = true;
  int fd = open_fixture(100);
  EXPECT_EQ(br::copy_to_stream(fd, sink, true), br::LoadStatus::cancelled);
  ::close(fd);
}

TEST_F(CopyLoop, StopPressedWhileTheCopyRunsEndsIt) {
  // The event pump runs before every block; Stop is pressed during its third
  // pass, as a user would press it while a large file is read.
  bp::HeadlessPump pump;
  // The pump runs before every block, so a Stop on the third pass leaves exactly two blocks read.
  pump.on_pump = [&pump] {
    if (pump.passes == 3) br::stop_loading();
  };
  bp::app().pump = &pump;
  int fd = open_fixture(100 * 1024);
  std::string got;
  RecordingStream sink(&got);
  EXPECT_EQ(br::copy_to_stream(fd, sink, true), br::LoadStatus::cancelled);
  ::close(fd);
  EXPECT_EQ(got.size(), 2u * br::FILE_BLOCK_SIZE) << "two blocks were read before Stop";
  EXPECT_GE(status.stops, 1);
}

// The text is shown about ten times a second at most, but the last one is
// never dropped: when the copy ends the pane says how much was really read.
TEST_F(CopyLoop, TheRateLimitNeverDropsTheFinalCount) {
  // An interval of an hour lets through only the first text and the final one. 3 * 4096 gives
  // 12288 for the whole-block case, and 38832/50000 shows as 77%, so the percentage is rounded
  // down.
  struct Case {
    const char* name;
    std::size_t size;
    long expected_length;  // -1: not announced
    std::string last;
  } cases[] = {
      {"length unknown", 38832, -1, "Read 38832 bytes of MANUAL.html"},
      {"a whole number of blocks", 3 * br::FILE_BLOCK_SIZE, -1, "Read 12288 bytes of MANUAL.html"},
      {"shorter than announced", 38832, 50000, "Read 38832/50000 bytes (77%) of MANUAL.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    status.texts.clear();
    br::begin_transfer("file:///docs/MANUAL.html");
    br::transfer_state().expected_length = c.expected_length;
    br::transfer_state().progress_interval_ms = 3600 * 1000;
    int fd = open_fixture(c.size);
    RecordingStream sink;
    EXPECT_EQ(br::copy_to_stream(fd, sink, true), br::LoadStatus::done);
    ::close(fd);
    const std::vector<std::string> shown = texts();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), c.last);
    EXPECT_LE(shown.size(), 2u) << "the first text and the last one only";
  }
}

// Stop leaves no percentage behind: the load it ended is not going on.
TEST_F(CopyLoop, StopLeavesNoProgressText) {
  bp::HeadlessPump pump;
  pump.on_pump = [&pump] {
    if (pump.passes == 3) br::stop_loading();
  };
  bp::app().pump = &pump;
  br::begin_transfer("file:///docs/page.html");
  // An announced length makes the texts carry a percentage while the copy runs.
  br::transfer_state().expected_length = 100 * 1024;
  int fd = open_fixture(100 * 1024);
  RecordingStream sink;
  EXPECT_EQ(br::copy_to_stream(fd, sink, true), br::LoadStatus::cancelled);
  ::close(fd);
  const std::vector<std::string> shown = texts();
  ASSERT_GE(shown.size(), 2u);
  EXPECT_NE(shown.front().find("%)"), std::string::npos) << "a percentage while it ran";
  // The final text is empty: the pane is cleared when the copy is cancelled.
  EXPECT_EQ(shown.back(), "");
}

// Stands for a document kept in memory: it counts what it takes in, and
// answers with too_large once that is over the limit, as the HTML parser does.
class CountingDocument : public RecordingStream {
 public:
  using RecordingStream::RecordingStream;
  // The block that crosses the limit is still recorded before too_large is returned.
  br::LoadStatus write(const char* data, std::size_t length) override {
    const bool within_limit = br::note_document_bytes(length);
    (void)RecordingStream::write(data, length);
    return within_limit ? br::LoadStatus::ok : br::LoadStatus::too_large;
  }
};

// With a 10000-byte limit and 4096-byte blocks, 8192 bytes are within it, and the third block
// reaches 12288, so exactly three blocks are kept.
TEST_F(CopyLoop, ADocumentOverItsLimitEndsTheCopyAndKeepsWhatArrived) {
  br::begin_document_count();
  br::transfer_state().document_limit = 10000;
  br::provide_converter(br::BuiltinRow::PlainPresent,
                        [this](const br::Conversion&, br::Anchor*, br::StreamPtr) -> br::StreamPtr {
                          return std::make_unique<CountingDocument>(
                              &chain_got, br::LoadStatus::done, &chain_log, "doc");
                        });
  int fd = open_fixture(1024 * 1024);
  EXPECT_EQ(br::parse_socket(br::atom_for("text/plain"), br::www_present(), nullptr, fd, nullptr,
                             true),
            br::LoadStatus::too_large);
  ::close(fd);
  // The copy stopped at the first block past the limit; that part is ended
  // so that it can be shown.
  EXPECT_EQ(chain_got, expected_content.substr(0, 3 * br::FILE_BLOCK_SIZE));
  // The chain was ended with abort, then freed.
  EXPECT_EQ(chain_log, "abort doc;free doc;");
  EXPECT_EQ(status.stops, 1);
  // The next document starts its own count.
  br::begin_document_count();
  // begin_document_count resets document_too_large.
  EXPECT_FALSE(br::transfer_state().document_too_large);
  // This fixture has no TearDown, so the test removes its converter and frees the table itself.
  br::provide_converter(br::BuiltinRow::PlainPresent, nullptr);
  br::free_conversion_table();
}

TEST_F(CopyLoop, ASinkThatCannotWriteEndsTheCopy) {
  // Writes to /dev/full fail, so the copy ends with write_failed; the sink keeps the failure and
  // reports it again from abort.
  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  br::FileWriter sink(full, "/dev/full");
  int fd = open_fixture(100 * 1024);
  EXPECT_EQ(br::copy_to_stream(fd, sink, true), br::LoadStatus::write_failed);
  ::close(fd);
  EXPECT_TRUE(sink.failed());
  EXPECT_EQ(sink.abort(), br::LoadStatus::write_failed);
}

TEST_F(CopyLoop, ParseSocketEndsTheChainOnlyAfterSuccess) {
  br::provide_converter(br::BuiltinRow::PlainPresent,
                        [this](const br::Conversion&, br::Anchor*, br::StreamPtr) -> br::StreamPtr {
                          return std::make_unique<RecordingStream>(&chain_got, br::LoadStatus::done,
                                                                   &chain_log, "doc");
                        });
  int fd = open_fixture(50);
  EXPECT_EQ(br::parse_socket(br::atom_for("text/plain"), br::www_present(), nullptr, fd, nullptr,
                             true),
            br::LoadStatus::done);
  ::close(fd);
  EXPECT_EQ(chain_got, expected_content);
  // After a successful copy, the chain is ended with abort, then freed.
  EXPECT_EQ(chain_log, "abort doc;free doc;");
  // No row and nothing to ask about: inline data of an unknown type.
  fd = open_fixture(10);
  EXPECT_EQ(br::parse_socket(br::atom_for("image/tiff"), br::www_inline_img(), nullptr, fd, nullptr,
                             true),
            br::LoadStatus::no_stream);
  ::close(fd);
  br::provide_converter(br::BuiltinRow::PlainPresent, nullptr);
  br::free_conversion_table();
}

TEST_F(CopyLoop, AsyncSettingIsReadOnce) {
  std::string saved = bp::settings_path();
  // The settings path points at a file that does not exist, so the setting is absent; the old path
  // is restored at the end.
  bp::set_settings_path(dir / "kelbri.ini");
  // -1 means the setting has not been read yet; after one copy it holds 1, the default.
  EXPECT_EQ(br::transfer_state().async_mode, -1);
  int fd = open_fixture(10);
  RecordingStream sink;
  EXPECT_EQ(br::copy_to_stream(fd, sink, true), br::LoadStatus::done);
  ::close(fd);
  EXPECT_EQ(br::transfer_state().async_mode, 1);  // absent: the default
  bp::set_settings_path(saved);
}

}  // namespace
