// The asynchronous socket against small in-process servers: complete
// transfers in both modes, refused connections, Stop during a receive,
// the delivery-depth guard, and cancelling one socket or all.
#include "retrieval/network/async_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "peers/peer_servers.h"
#include "retrieval/network/copy_loop.h"
#include "retrieval/protocol.h"
#include "retrieval_fixture.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;
using brivna::test::RecordingStream;
using brivna::test::Watchdog;

namespace {

// Byte i is 'a' + (i * 7) % 26. For example, i = 4 gives 28 % 26 = 2, so 'c'. A lost, doubled or
// reordered block therefore fails the comparison.
std::string pattern(std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + (i * 7) % 26);
  return out;
}

// Accepts one connection on 127.0.0.1 and runs a script on it.
class LocalServer {
 public:
  // The zeroed port makes bind take any free port, which getsockname then reads back. The thread
  // accepts one connection, runs the script on it, and closes it.
  explicit LocalServer(std::function<void(int fd)> script) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_fd_, 4);
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, script] {
      int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) return;
      script(fd);
      ::close(fd);
    });
  }
  // Shutting down the listener wakes an accept that is still waiting, so join returns even if no
  // client ever connected.
  ~LocalServer() {
    ::shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    ::close(listen_fd_);
  }
  // Builds the loopback address of this server in the form AsyncSocket::connect takes.
  br::SocketAddress address() const {
    br::SocketAddress out;
    auto* a = reinterpret_cast<sockaddr_in*>(&out.storage);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a->sin_port = htons(static_cast<uint16_t>(port_));
    out.length = sizeof(sockaddr_in);
    out.port = port_;
    return out;
  }

 private:
  int listen_fd_;
  int port_ = 0;
  std::thread thread_;
};

// Reads one byte at a time so nothing past the end marker is consumed. It also stops on end of
// file or error and returns what it has.
std::string read_until(int fd, std::string_view end) {
  std::string got;
  char c;
  while (got.find(end) == std::string::npos && ::recv(fd, &c, 1, 0) == 1) got.push_back(c);
  return got;
}

// Loops over partial sends. MSG_NOSIGNAL turns a send to a closed client into an error instead of
// a SIGPIPE.
void send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Holds the connection until the client goes (at most 20 s).
void wait_for_client_close(int fd) {
  // The receive timeout bounds the wait when the client never closes.
  timeval limit{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char c;
  while (::recv(fd, &c, 1, 0) > 0) {
  }
}

int new_socket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

// Runs each test twice: parameter 1 selects async mode and 0 selects blocking mode, with the
// headless pump as the application's pump.
class AsyncSocketTest : public brivna::test::RetrievalTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    RetrievalTest::SetUp();
    bp::app().pump = &pump;
    br::transfer_state().async_mode = GetParam();
  }
  void TearDown() override {
    // Resets the load context so a Stop or quiet flag from one test does not carry into the next.
    br::reset_load_context();
    RetrievalTest::TearDown();
  }
  bp::HeadlessPump pump;
  Watchdog watchdog{60, "socket test"};
};

TEST_P(AsyncSocketTest, TransferDeliversEveryByteBeforeDone) {
  // A 1 MiB reply, many times the socket buffer.
  const std::string reply = pattern(1 << 20);
  std::string request_seen;
  LocalServer server([&](int fd) {
    request_seen = read_until(fd, "\n\n");
    send_all(fd, reply);
    // Closed right after the last byte: the close must not lose data.
  });
  int fd = new_socket();
  std::string got;
  RecordingStream sink(&got);
  std::vector<std::pair<long, br::LoadStatus>> progress;
  {
    br::AsyncSocket socket(fd);
    EXPECT_EQ(br::live_socket_count(), 1u);
    // The socket blocks only when async mode is 0.
    EXPECT_EQ(socket.blocking(), GetParam() == 0);
    EXPECT_EQ(socket.connect(server.address()), br::LoadStatus::done);
    EXPECT_EQ(socket.send_text("GET / HTTP/1.0\n\n"), br::LoadStatus::done);
    socket.start_receive(
        &sink,
        [&](long bytes, br::LoadStatus status) {
          progress.push_back({bytes, status});
        },
        false);
    EXPECT_EQ(socket.event_mask(), br::FD_READ | br::FD_CLOSE);
    int polls = 0;
    while (!socket.poll()) ++polls;
    EXPECT_EQ(socket.status(), br::LoadStatus::done);
    EXPECT_EQ(socket.bytes_so_far(), static_cast<long>(reply.size()));
    // At most one receive per poll, of at most 64 KiB.
    EXPECT_GE(polls + 1, static_cast<int>(reply.size() / br::SOCKET_BUFFER_SIZE));
  }
  ::close(fd);
  EXPECT_EQ(br::live_socket_count(), 0u);
  EXPECT_EQ(request_seen, "GET / HTTP/1.0\n\n");
  EXPECT_TRUE(got == reply) << got.size();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), (std::pair<long, br::LoadStatus>{static_cast<long>(reply.size()),
                                                              br::LoadStatus::done}));
  // No progress report may advance by more than one socket buffer.
  for (std::size_t i = 1; i < progress.size(); ++i)
    EXPECT_LE(progress[i].first - progress[i - 1].first, static_cast<long>(br::SOCKET_BUFFER_SIZE));
}

TEST_P(AsyncSocketTest, RefusedConnectionGivesTheClassicError) {
  int port = brivna::test::free_port();  // nothing listens there now
  br::SocketAddress address;
  auto* a = reinterpret_cast<sockaddr_in*>(&address.storage);
  a->sin_family = AF_INET;
  a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a->sin_port = htons(static_cast<uint16_t>(port));
  address.length = sizeof(sockaddr_in);
  int fd = new_socket();
  br::AsyncSocket socket(fd);
  // A connection to a port nobody listens on reports connection_refused.
  EXPECT_EQ(socket.connect(address), br::LoadStatus::connection_refused);
  ::close(fd);
}

TEST_P(AsyncSocketTest, StopDuringAStalledReceiveCancelsQuietly) {
  LocalServer server([](int fd) {
    read_until(fd, "\n");
    send_all(fd, "partial answer");
    wait_for_client_close(fd);
  });
  // Stop comes on the fifth pump pass. The server has sent its partial answer by then and holds
  // the connection open.
  pump.on_pump = [this] {
    if (pump.passes == 5) br::stop_loading();
  };
  int fd = new_socket();
  std::string got;
  RecordingStream sink(&got);
  auto start = std::chrono::steady_clock::now();
  {
    br::AsyncSocket socket(fd);
    ASSERT_EQ(socket.connect(server.address()), br::LoadStatus::done);
    ASSERT_EQ(socket.send_text("x\n"), br::LoadStatus::done);
    socket.start_receive(&sink, nullptr, false);
    while (!socket.poll()) {
    }
    // A stopped receive may end either cancelled or already_reported. Both are silent.
    EXPECT_TRUE(socket.status() == br::LoadStatus::cancelled ||
                socket.status() == br::LoadStatus::already_reported)
        << socket.status();
  }
  ::close(fd);
  // Finishing well inside the server's 20 s hold shows the Stop ended the receive rather than the
  // server closing.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // Bytes received before the Stop are still delivered, no question is raised, and exactly one
  // stop is recorded.
  EXPECT_EQ(got, "partial answer");
  EXPECT_TRUE(br::load_context().quiet);
  EXPECT_TRUE(prompt.questions.empty());
  EXPECT_EQ(status.stops, 1);
}

// Names the instances Async for parameter 1 and Blocking for parameter 0.
INSTANTIATE_TEST_SUITE_P(AsyncAndBlocking, AsyncSocketTest, ::testing::Values(1, 0),
                         [](const auto& info) { return info.param ? "Async" : "Blocking"; });

// Same setup as AsyncSocketTest, but always in async mode.
class SocketGuards : public brivna::test::RetrievalTest {
 protected:
  void SetUp() override {
    RetrievalTest::SetUp();
    bp::app().pump = &pump;
    br::transfer_state().async_mode = 1;
  }
  void TearDown() override {
    br::reset_load_context();
    RetrievalTest::TearDown();
  }
  bp::HeadlessPump pump;
  Watchdog watchdog{60, "socket test"};
};

// A stream that re-enters the socket from inside its write, as a stream
// that pumps events could.
class ReenteringStream : public br::Stream {
 public:
  br::AsyncSocket* socket = nullptr;
  std::string got;
  int depth = 0, max_depth = 0, writes = 0;
  br::LoadStatus abort() override { return br::LoadStatus::done; }
  // Counts nesting depth around the call to notify. If the socket ran the new notification inside
  // this write, depth would reach 2.
  br::LoadStatus write(const char* data, std::size_t length) override {
    max_depth = std::max(max_depth, ++depth);
    ++writes;
    got.append(data, length);
    if (socket) socket->notify(br::FD_READ, 0);  // must be deferred, not run inside
    --depth;
    return br::LoadStatus::ok;
  }
  const char* class_name() const override { return "ReenteringStream"; }
};

TEST_F(SocketGuards, NotificationDuringADeliveryIsDeferred) {
  const std::string reply = pattern(200000);
  LocalServer server([&](int fd) {
    read_until(fd, "\n");
    // Four 50000-byte chunks with 20 ms pauses, so the reply arrives over several reads and
    // several writes.
    for (std::size_t at = 0; at < reply.size(); at += 50000) {
      send_all(fd, std::string_view(reply).substr(at, 50000));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  int fd = new_socket();
  ReenteringStream sink;
  {
    br::AsyncSocket socket(fd);
    sink.socket = &socket;
    ASSERT_EQ(socket.connect(server.address()), br::LoadStatus::done);
    ASSERT_EQ(socket.send_text("x\n"), br::LoadStatus::done);
    socket.start_receive(&sink, nullptr, false);
    while (!socket.poll()) {
    }
    EXPECT_EQ(socket.status(), br::LoadStatus::done);
  }
  ::close(fd);
  // A depth of 1 shows each re-entering notification was deferred, never delivered inside a write.
  EXPECT_EQ(sink.max_depth, 1);
  EXPECT_GE(sink.writes, 4);
  EXPECT_TRUE(sink.got == reply);
}

TEST_F(SocketGuards, CancellingOneSocketLeavesTheNextTransferAlone) {
  const std::string reply = pattern(5000);
  auto script = [&](int fd) {
    read_until(fd, "\n");
    send_all(fd, reply);
  };
  LocalServer first(script), second(script);
  int fd1 = new_socket(), fd2 = new_socket();
  std::string got;
  RecordingStream sink(&got);
  {
    br::AsyncSocket a(fd1);
    ASSERT_EQ(a.connect(first.address()), br::LoadStatus::done);
    // After cancel, further sends on that socket return cancelled.
    a.cancel();
    EXPECT_EQ(a.send_text("x\n"), br::LoadStatus::cancelled);

    // A second socket made after the cancel transfers normally, so a cancel stays with its own
    // socket.
    br::AsyncSocket b(fd2);
    ASSERT_EQ(b.connect(second.address()), br::LoadStatus::done);
    ASSERT_EQ(b.send_text("x\n"), br::LoadStatus::done);
    b.start_receive(&sink, nullptr, false);
    while (!b.poll()) {
    }
    EXPECT_EQ(b.status(), br::LoadStatus::done);
  }
  ::close(fd1);
  ::close(fd2);
  EXPECT_EQ(got, reply);
}

TEST_F(SocketGuards, CancelAllReachesEveryLiveSocket) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  int others[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, others), 0);
  RecordingStream sink;
  {
    br::AsyncSocket a(fds[0]), b(others[0]);
    a.start_receive(&sink, nullptr, false);
    b.start_receive(&sink, nullptr, false);
    // Cancelling all transfers marks every socket alive at that moment.
    br::cancel_all_transfers();
    EXPECT_EQ(a.status(), br::LoadStatus::cancelled);
    EXPECT_EQ(b.status(), br::LoadStatus::cancelled);
    // A cancelled socket's poll reports it finished at once.
    EXPECT_TRUE(a.poll());
    // A socket made afterwards is not cancelled.
    br::AsyncSocket c(fds[1]);
    c.start_receive(&sink, nullptr, false);
    ::shutdown(fds[0], SHUT_WR);
    while (!c.poll()) {
    }
    EXPECT_EQ(c.status(), br::LoadStatus::done);
  }
  for (int fd : {fds[0], fds[1], others[0], others[1]}) ::close(fd);
}

// The final true selects file mode. 10000 bytes in 4096-byte blocks report 4096, 8192 and 10000,
// then 10000 again at end of file.
TEST_F(SocketGuards, FileModeReadsFourKilobyteBlocks) {
  brivna::test::TempDir dir;
  std::string content = pattern(10000);
  brivna::test::write_file(dir / "f", content);
  int fd = ::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC);
  std::string got;
  RecordingStream sink(&got);
  std::vector<long> progress;
  {
    br::AsyncSocket socket(fd);
    socket.start_receive(
        &sink, [&](long bytes, br::LoadStatus) { progress.push_back(bytes); }, true);
    while (!socket.poll()) {
    }
    EXPECT_EQ(socket.status(), br::LoadStatus::done);
  }
  ::close(fd);
  EXPECT_EQ(got, content);
  EXPECT_EQ(progress, (std::vector<long>{4096, 8192, 10000, 10000}));
}

TEST_F(SocketGuards, CopyLoopReadsSocketsWithProgressText) {
  const std::string reply = pattern(300000);
  LocalServer server([&](int fd) { send_all(fd, reply); });
  // The transfer's address supplies the file name, data.bin, in the progress text.
  br::begin_transfer("http://host/files/data.bin");
  int fd = new_socket();
  // This socket is used only to connect. copy_to_stream then reads the same descriptor.
  br::AsyncSocket connector(fd);
  ASSERT_EQ(connector.connect(server.address()), br::LoadStatus::done);
  std::string got;
  RecordingStream sink(&got);
  EXPECT_EQ(br::copy_to_stream(fd, sink, false), br::LoadStatus::done);
  ::close(fd);
  EXPECT_TRUE(got == reply);
  ASSERT_FALSE(status.texts.empty());
  EXPECT_EQ(status.texts.back().text, "Transferred 300000 bytes of data.bin");
}

TEST_F(SocketGuards, StopCancelsABlockingCall) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  pump.on_pump = [this] {
    // Stop on the second pump pass ends the blocking receive with -1 and errno EINTR.
    if (pump.passes == 2) br::stop_loading();
  };
  char buffer[16];
  errno = 0;
  EXPECT_EQ(br::blocking_recv(fds[0], buffer, sizeof buffer), -1);
  EXPECT_EQ(errno, EINTR);
  // The next blocking call is not cancelled by the old Stop.
  pump.on_pump = nullptr;
  ASSERT_EQ(::send(fds[1], "ok", 2, 0), 2);
  EXPECT_EQ(br::blocking_recv(fds[0], buffer, sizeof buffer), 2);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(SocketGuards, ASilentPeerTimesOutWhenALimitIsSet) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  // With a 300 ms idle limit and a silent peer, the blocking receive fails with ETIMEDOUT.
  br::transfer_state().idle_timeout_ms = 300;
  // The blocking calls of the line-based clients.
  char buffer[16];
  errno = 0;
  EXPECT_EQ(br::blocking_recv(fds[0], buffer, sizeof buffer), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  // A receive of the copy loop, which got some bytes and then nothing.
  ASSERT_EQ(::send(fds[1], "some", 4, 0), 4);
  std::string got;
  brivna::test::RecordingStream sink(&got);
  EXPECT_EQ(br::copy_socket_to_stream(fds[0], sink), br::LoadStatus::timed_out);
  EXPECT_EQ(got, "some");
  ::close(fds[0]);
  ::close(fds[1]);
  // Bytes that keep coming keep the transfer alive past the limit: eight,
  // one per pass of the pump (at most every 200 ms), well over a second in
  // all, against a limit of one second.
  br::transfer_state().idle_timeout_ms = 1000;
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  auto last = std::chrono::steady_clock::now();
  int sent = 0;
  // Sends one byte at most every 150 ms for eight sends, then shuts the write side. The transfer
  // outlasts the one-second limit, but no gap reaches it.
  pump.on_pump = [&] {
    if (std::chrono::steady_clock::now() - last < std::chrono::milliseconds(150)) return;
    last = std::chrono::steady_clock::now();
    if (sent++ < 8)
      ::send(fds[1], "x", 1, MSG_NOSIGNAL);
    else
      ::shutdown(fds[1], SHUT_WR);
  };
  got.clear();
  EXPECT_EQ(br::copy_socket_to_stream(fds[0], sink), br::LoadStatus::done);
  EXPECT_EQ(got, "xxxxxxxx");
  ::close(fds[0]);
  ::close(fds[1]);
}

// Each errno maps to a fixed negative status. ECONNRESET and EPIPE share one value.
TEST(SocketError, ErrnoBecomesMinusTheClassicNumber) {
  struct Case {
    int posix;
    int status;
  } cases[] = {{ECONNREFUSED, -10061}, {ECONNRESET, -10054}, {EPIPE, -10054},
               {ETIMEDOUT, -10060},    {EHOSTUNREACH, -10065}};
  for (const auto& c : cases) {
    errno = c.posix;
    EXPECT_EQ(br::value_of(br::socket_error(br::SocketStep::connect)), c.status) << c.posix;
  }
}

}  // namespace
