// The shared input reader of the line-based clients.
#include "retrieval/network/line_reader.h"

#include <sys/socket.h>
#include <unistd.h>

#include "peers/peer_servers.h"
#include "retrieval/network/async_socket.h"
#include "retrieval/protocol.h"
#include "retrieval_fixture.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;

namespace {

class LineReader : public brivna::test::RetrievalTest {
 protected:
  void SetUp() override {
    RetrievalTest::SetUp();
    bp::app().pump = &pump;
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    br::init_char_reader(fds[0]);
  }
  void TearDown() override {
    ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
    br::free_char_reader();
    br::reset_load_context();
    RetrievalTest::TearDown();
  }
  void send(const std::string& data) {
    ASSERT_EQ(::send(fds[1], data.data(), data.size(), 0), static_cast<ssize_t>(data.size()));
  }
  void close_peer() {
    ::close(fds[1]);
    fds[1] = -1;
  }
  std::string read_all(bool progress) {
    std::string out;
    for (int c; (c = br::next_char(progress)) != br::CHAR_READER_END;)
      out.push_back(static_cast<char>(c));
    return out;
  }
  int fds[2] = {-1, -1};
  bp::HeadlessPump pump;
  brivna::test::Watchdog watchdog{30, "line reader test"};
};

TEST_F(LineReader, CarriageReturnsAreDroppedAndByte255IsData) {
  send("220 ready\r\n\xff\x01\r\r\n");
  close_peer();
  EXPECT_EQ(read_all(false), "220 ready\n\xff\x01\n");
  EXPECT_EQ(br::next_char(false), br::CHAR_READER_END);
  EXPECT_EQ(br::CHAR_READER_END & 0xff, 255);  // the classic end marker's low byte
  EXPECT_EQ(br::transfer_state().bytes_transferred, 13);
  EXPECT_TRUE(status.texts.empty());
}

TEST_F(LineReader, EveryTwoHundredFiftySixthByteShowsTheCount) {
  br::transfer_state().document_name = "listing";
  br::transfer_state().inline_image = true;
  send(std::string(600, 'x'));
  close_peer();
  EXPECT_EQ(read_all(true).size(), 600u);
  std::vector<std::string> texts;
  for (const auto& t : status.texts) texts.push_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Transfering inline image  listing: 256 bytes",
                                             "Transfering inline image  listing: 512 bytes"}));
}

TEST_F(LineReader, DataInSeveralReadsAndStopEndsTheWait) {
  send("first ");
  EXPECT_EQ(br::next_char(false), 'f');
  pump.on_pump = [this] {
    if (pump.passes == 1) send("second");
    if (pump.passes == 4) br::stop_loading();
  };
  std::string rest = read_all(false);
  EXPECT_EQ(rest, "irst second");
  EXPECT_TRUE(prompt.questions.empty());
}

TEST_F(LineReader, WithoutASocketTheInputHasEnded) {
  br::free_char_reader();
  EXPECT_EQ(br::next_char(false), br::CHAR_READER_END);
}

}  // namespace
