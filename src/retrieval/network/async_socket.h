// Connecting, sending and receiving without freezing the window. A transfer
// waits by running the event pump, so menus, repainting and Stop keep
// working; a transfer ends when the peer closes, an error occurs or the user
// cancels. The window has no time-outs (it has Stop); a headless run sets an
// idle limit (TransferState's idle_timeout_ms), after which a socket that
// saw nothing happen fails with LoadStatus::timed_out.
//
// Socket errors are reported in the classic socket numbering (see
// platform/socket_errors.h): a failure N is the status -N.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "retrieval/load_status.h"
#include "retrieval/network/host_lookup.h"
#include "retrieval/network/pump_wait.h"
#include "retrieval/streams/stream.h"

namespace brivna::retrieval {

// The notifications a socket waits for, numbered as the classic socket
// library numbers them.
enum SocketEvent : int { FD_READ = 0x01, FD_WRITE = 0x02, FD_CONNECT = 0x10, FD_CLOSE = 0x20 };

// Called after every block received and at the end: bytes so far, status.
using ProgressCallback = std::function<void(long bytes, LoadStatus status)>;

// While data keeps arriving, the event pump runs at least this often.
constexpr int STREAMING_PUMP_MS = 5;
// Receive buffers: a socket reads up to 64 KiB at once while data is
// waiting; a file is read in 4 KiB blocks.
constexpr std::size_t SOCKET_BUFFER_SIZE = 65536;
constexpr std::size_t FILE_BUFFER_SIZE = 4096;

// What carries the bytes of a connected socket when it is not the socket
// itself: a TLS session over it. Both calls work as recv and send with
// MSG_DONTWAIT do: the bytes moved, 0 at the end of the data (receive), or -1
// with errno set (EAGAIN when the call must wait for wait_for()).
class SocketTransport {
 public:
  virtual ~SocketTransport() = default;
  virtual long receive(char* buffer, std::size_t size) = 0;
  virtual long send(const char* data, std::size_t size) = 0;
  // The readiness (platform FdEvents) the last call that would block waits
  // for: a TLS read may have to write first, and a write to read. 0 when the
  // transport has no wait of its own: the operation's own direction holds.
  virtual int wait_for() const = 0;
  // Bytes already received and decoded that no readiness will announce.
  virtual bool has_pending() const = 0;
};

class AsyncSocket {
 public:
  // handle: a socket, or in file mode a file; the owner closes it. Blocking
  // mode comes from [Main] "Async" (0: blocking calls, one read per poll).
  explicit AsyncSocket(int handle);
  ~AsyncSocket();
  AsyncSocket(const AsyncSocket&) = delete;
  AsyncSocket& operator=(const AsyncSocket&) = delete;

  // Each returns LoadStatus::done, or the failure (LoadStatus::cancelled
  // after Stop).
  [[nodiscard]] LoadStatus connect(const SocketAddress& address);
  [[nodiscard]] LoadStatus send_text(std::string_view text);
  // Sends and receives through transport (borrowed; it wraps this socket)
  // from now on.
  void set_transport(SocketTransport* transport) { transport_ = transport; }
  // Received blocks go to target.write (target is borrowed). A write that
  // fails stops the reading: chain_failure() tells it, and the owner ends
  // the transfer with it.
  void start_receive(Stream* target, ProgressCallback progress, bool file_mode,
                     bool alt_read = false);
  // Waits for and handles one notification; true when the operation has
  // finished (LoadStatus::done or a failure).
  bool poll();
  void cancel();
  // The notification handler: event is a SocketEvent, error a classic
  // socket error number or 0. A notification that arrives while a block is
  // being delivered is kept and handled after the delivery.
  void notify(int event, int error);

  int handle() const { return handle_; }
  LoadStatus status() const { return status_; }
  // The failure target.write returned, or ok.
  LoadStatus chain_failure() const { return chain_failure_; }
  int event_mask() const { return event_mask_; }
  long bytes_so_far() const { return bytes_so_far_; }
  bool blocking() const { return blocking_; }
  bool file_mode() const { return file_mode_; }
  bool finished() const { return status_ == LoadStatus::done || is_failure(status_); }

 private:
  bool cancelling() const;
  LoadStatus outcome() const;
  // Nothing happened on the socket for longer than the idle limit.
  bool idle_too_long() const;
  void time_out();
  // One pass of the event pump (nothing while a delivery runs, the socket
  // has finished or a cancel is under way).
  void pump_pass();
  // Waits for readiness through the pump; the notification it stands for,
  // or 0 when nothing happened.
  int wait_for_notification(int& error);
  void read_once();
  // One receive into the buffer: from the socket, or through the transport.
  long receive_some();
  void drain();
  void send_some();
  void stop_notifications();
  void deliver(const char* data, std::size_t length);
  void report_progress();
  // Ends the operation under way with a failure, noting its step.
  void fail(LoadStatus status);
  // Starts an operation; false in file mode, where there is nothing to
  // connect or send.
  bool begin_operation(int event_mask, SocketStep step);
  // A blocking connect or send (call returns 0 when it succeeded).
  LoadStatus run_blocking(const std::function<int()>& call);

  int handle_;
  bool file_mode_ = false;
  bool blocking_ = false;
  bool alt_read_ = false;
  bool cancelled_ = false;
  // ok while an operation is under way.
  LoadStatus status_ = LoadStatus::ok;
  int event_mask_ = 0;
  // The operation under way (or the last one).
  SocketStep step_ = SocketStep::none;
  std::string send_data_;
  std::size_t send_offset_ = 0;
  std::vector<char> buffer_;
  long bytes_so_far_ = 0;
  // The last read filled the buffer: more is probably waiting, so the next
  // poll reads at once instead of asking whether it may.
  bool more_may_wait_ = false;
  // When the event pump last ran (steady clock, ms): while data streams in,
  // the window is served every few milliseconds, not after every block.
  long long last_pump_ms_ = 0;
  // When the socket last became ready (steady clock, ms), for the idle limit.
  long long last_activity_ms_ = 0;
  Stream* target_ = nullptr;
  LoadStatus chain_failure_ = LoadStatus::ok;
  SocketTransport* transport_ = nullptr;
  ProgressCallback progress_;
  int delivery_depth_ = 0;
  bool deferred_ = false;
  int deferred_event_ = 0, deferred_error_ = 0;
};

// Cancels every live socket (Stop).
void cancel_all_transfers();
// The Stop command's work: stops the activity animation, makes the
// cancelled load quiet, cancels every transfer and any blocking call, and
// tells the view (the on_stop_loading hook) to stop its timer.
void stop_loading();
// How many sockets are alive (tests).
std::size_t live_socket_count();

// Minus the classic number of errno, as a load status; the step is kept in
// the transfer state for the failure's message.
LoadStatus socket_error(SocketStep step);

// Blocking calls of the line-based protocol clients: each waits through the
// event pump until the descriptor is ready, so the window keeps working,
// and ends with errno EINTR (the classic 10004) when Stop cancels it.
// Returns what recv, send and connect would (send_all: 0 once all is sent).
long blocking_recv(int fd, char* buffer, std::size_t size);
int blocking_send_all(int fd, std::string_view data);
int blocking_connect(int fd, const SocketAddress& address);

}  // namespace brivna::retrieval
