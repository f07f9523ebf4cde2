/*
 * Runs connect, send and receive operations on one socket or file descriptor, either blocking,
 * where each call waits through the application's message pump, or polling, where the caller loops
 * on poll() until finished() says so. poll chooses an event (a deferred one, a synthetic one in
 * file or blocking mode, a further read of a burst, or a pump wait on the descriptor), and notify
 * hands it to read_once, send_some or connect completion, which record the result in status_.
 * Every live socket is listed in a static registry so cancel_all_transfers can reach each one, and
 * delivery_depth_ defers events while received data is being written to the target stream.
 */
#include "retrieval/network/async_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/app_context.h"
#include "platform/socket_errors.h"
#include "retrieval/hooks.h"
#include "retrieval/network/pump_wait.h"
#include "retrieval/protocol.h"
#include "retrieval/transfer_state.h"

namespace brivna::retrieval {

namespace {

constexpr int CLASSIC_INTERRUPTED = 10004;

struct SocketRegistry {
  std::vector<AsyncSocket*> live;
  // Set while cancel_all_transfers runs.
  bool cancel_flag = false;
};

SocketRegistry& registry() {
  static SocketRegistry r;
  return r;
}

// Read once per socket, at construction, so a change of the setting affects only sockets made
// afterwards.
bool blocking_mode() { return async_mode_setting() == 0; }

void set_non_blocking(int fd, bool on) {
  // When F_GETFL fails, the descriptor keeps its current mode.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return;
  ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

// Reading SO_ERROR also clears it; when getsockopt itself fails, its errno is returned in its
// place.
int pending_socket_error(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  return error;
}

bool would_block(int e) { return e == EAGAIN || e == EWOULDBLOCK; }

}  // namespace

// Each recv uses MSG_DONTWAIT so the thread never sleeps in the kernel: EINTR retries at once,
// EAGAIN waits for readability through the pump and retries. Returns the byte count, 0 at end of
// stream, or -1 with errno set or after the pump wait fails.
long blocking_recv(int fd, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::recv(fd, buffer, size, MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (!would_block(errno)) return -1;
    if (!wait_through_pump(fd, platform::FD_READABLE)) return -1;
  }
}

// MSG_NOSIGNAL turns a write to a closed peer into an EPIPE failure instead of SIGPIPE. A send
// returning 0 is treated like EAGAIN and waits for writability. Returns 0 once all is sent, -1 on
// failure.
int blocking_send_all(int fd, std::string_view data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && !would_block(errno)) return -1;
    if (!wait_through_pump(fd, platform::FD_WRITABLE)) return -1;
  }
  return 0;
}

// blocking_send_all through a transport, whose socket stays non-blocking.
static int send_all_through(SocketTransport& transport, int fd, std::string_view data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    long n = transport.send(data.data() + sent, data.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && !would_block(errno)) return -1;
    // A TLS transport may need to read before it can write; 0 from wait_for means plain
    // writability.
    const int wanted = transport.wait_for();
    if (!wait_through_pump(fd, wanted ? wanted : platform::FD_WRITABLE)) return -1;
  }
  return 0;
}

int blocking_connect(int fd, const SocketAddress& address) {
  // Non-blocking only for the connect itself, so EINPROGRESS can be waited out through the pump;
  // the socket is put back to blocking afterwards.
  set_non_blocking(fd, true);
  int result = ::connect(fd, address.get(), address.length);
  if (result != 0 && errno == EINPROGRESS) {
    if (!wait_through_pump(fd, platform::FD_WRITABLE)) {
      result = -1;
    } else if (int error = pending_socket_error(fd)) {
      errno = error;
      result = -1;
    } else {
      result = 0;
    }
  }
  // errno is saved across the fcntl calls so the caller's socket_error still sees the connect's
  // own error.
  int saved = errno;
  set_non_blocking(fd, false);
  errno = saved;
  return result;
}

LoadStatus socket_error(SocketStep step) {
  // Records the failing step in the shared transfer state before errno is mapped to a status.
  transfer_state().failed_step = step;
  return socket_failure(platform::socket_error_number(errno));
}

// ---- AsyncSocket ----------------------------------------------------------------

AsyncSocket::AsyncSocket(int handle)
    : handle_(handle), blocking_(blocking_mode()), last_activity_ms_(now_ms()) {
  registry().live.push_back(this);
}

AsyncSocket::~AsyncSocket() {
  auto& live = registry().live;
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  // The registry's storage is released once the last socket goes.
  if (live.empty()) live.shrink_to_fit();
}

bool AsyncSocket::cancelling() const { return cancelled_ || registry().cancel_flag; }

bool AsyncSocket::idle_too_long() const {
  const int limit = transfer_state().idle_timeout_ms;
  // A negative limit disables the idle timeout.
  return limit >= 0 && now_ms() - last_activity_ms_ >= limit;
}

void AsyncSocket::fail(LoadStatus status) {
  status_ = status;
  // Only socket failures record the step; a timeout or a cancel leaves failed_step alone.
  if (is_socket_failure(status)) transfer_state().failed_step = step_;
}

void AsyncSocket::time_out() {
  fail(LoadStatus::timed_out);
  stop_notifications();
  // A file descriptor is no socket, so shutdown is skipped in file mode.
  if (!file_mode_) ::shutdown(handle_, SHUT_RDWR);
  report_progress();
}

// An operation that ended without a failure is done (an immediate connect
// leaves the status untouched).
LoadStatus AsyncSocket::outcome() const {
  // A connect that succeeds immediately leaves status_ ok, which is reported as done.
  return status_ == LoadStatus::ok ? LoadStatus::done : status_;
}

bool AsyncSocket::begin_operation(int event_mask, SocketStep step) {
  event_mask_ = event_mask;
  step_ = step;
  status_ = LoadStatus::ok;
  // In file mode nothing is started, and the caller's outcome() reports done.
  return !file_mode_;
}

LoadStatus AsyncSocket::run_blocking(const std::function<int()>& call) {
  BlockingCall in_call;
  if (cancelling()) status_ = LoadStatus::cancelled;
  // Stop during the call has already set the status.
  if (status_ == LoadStatus::ok && call() != 0 && status_ == LoadStatus::ok)
    fail(socket_error(step_));
  event_mask_ = 0;
  return outcome();
}

LoadStatus AsyncSocket::connect(const SocketAddress& address) {
  if (!begin_operation(FD_CONNECT, SocketStep::connect)) return outcome();
  if (blocking_) return run_blocking([&] { return blocking_connect(handle_, address); });
  set_non_blocking(handle_, true);
  if (::connect(handle_, address.get(), address.length) == 0) {
    stop_notifications();
    return outcome();
  }
  if (errno != EINPROGRESS) {
    fail(socket_error(step_));
    stop_notifications();
    return outcome();
  }
  // Each poll may pump messages or time out; the loop ends when finished() reports a result.
  while (!poll()) {
  }
  return outcome();
}

LoadStatus AsyncSocket::send_text(std::string_view text) {
  if (!begin_operation(FD_WRITE, SocketStep::send)) return outcome();
  if (blocking_)
    return run_blocking([&] {
      return transport_ ? send_all_through(*transport_, handle_, text)
                        : blocking_send_all(handle_, text);
    });
  // The text is copied into members so send_some, called from notify, can resume at send_offset_
  // after a partial send.
  send_data_.assign(text);
  send_offset_ = 0;
  set_non_blocking(handle_, true);
  while (!poll()) {
  }
  return outcome();
}

void AsyncSocket::start_receive(Stream* target, ProgressCallback progress, bool file_mode,
                                bool alt_read) {
  target_ = target;
  progress_ = std::move(progress);
  file_mode_ = file_mode;
  alt_read_ = alt_read;
  event_mask_ = FD_READ | FD_CLOSE;
  step_ = SocketStep::receive;
  status_ = LoadStatus::ok;
  chain_failure_ = LoadStatus::ok;
  buffer_.assign(file_mode ? FILE_BUFFER_SIZE : SOCKET_BUFFER_SIZE, '\0');
  // Polling sockets and TLS transports need non-blocking reads; a plain blocking socket stays
  // blocking, and blocking_recv adds MSG_DONTWAIT itself.
  if (!file_mode && (!blocking_ || transport_)) set_non_blocking(handle_, true);
}

void AsyncSocket::pump_pass() {
  // No pumping during a cancel, after a result, or while data is being delivered, so no other
  // handler runs inside this one.
  if (cancelling() || status_ != LoadStatus::ok || delivery_depth_ > 0) return;
  last_pump_ms_ = now_ms();
  platform::app().pump->pump_once();
}

int AsyncSocket::wait_for_notification(int& error) {
  error = 0;
  int wanted = 0;
  if (event_mask_ & (FD_READ | FD_CLOSE)) wanted = platform::FD_READABLE;
  // Checked second, so write or connect wins when both kinds of bit are set.
  if (event_mask_ & (FD_WRITE | FD_CONNECT)) wanted = platform::FD_WRITABLE;
  // A TLS session may need the other direction first.
  if (transport_ && wanted && !(event_mask_ & FD_CONNECT))
    if (int transport_wants = transport_->wait_for()) wanted = transport_wants;
  if (!wanted) {
    pump_pass();
    return 0;
  }
  // While a block is delivered or a cancel runs, nothing else is dispatched.
  bool may_pump = !cancelling() && status_ == LoadStatus::ok && delivery_depth_ == 0;
  if (may_pump) last_pump_ms_ = now_ms();
  // Outside the pump, a zero-timeout poll only checks readiness without dispatching anything.
  int ready = may_pump ? platform::app().pump->wait_fd(handle_, wanted, PUMP_SLICE_MS)
                       : platform::poll_fd(handle_, wanted, 0);
  if (!ready) return 0;
  last_activity_ms_ = now_ms();
  // A connect is ready once the socket is writable; the pending SO_ERROR decides success or
  // failure.
  if (event_mask_ & FD_CONNECT) {
    if (int e = pending_socket_error(handle_)) error = platform::socket_error_number(e);
    return FD_CONNECT;
  }
  return (event_mask_ & FD_WRITE) ? FD_WRITE : FD_READ;
}

long AsyncSocket::receive_some() {
  if (!transport_) {
    if (blocking_) return blocking_recv(handle_, buffer_.data(), buffer_.size());
    return ::recv(handle_, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
  }
  for (;;) {
    long n = transport_->receive(buffer_.data(), buffer_.size());
    // In polling mode the transport's result returns at once; a blocking socket waits through the
    // pump for whichever direction the transport asks.
    if (!blocking_ || n >= 0 || !would_block(errno)) return n;
    const int wanted = transport_->wait_for();
    if (!wait_through_pump(handle_, wanted ? wanted : platform::FD_READABLE)) return -1;
  }
}

bool AsyncSocket::poll() {
  // Branch order matters: a deferred event goes first, then file or blocking mode, then an
  // unfinished burst, then a real wait.
  if (deferred_ && delivery_depth_ == 0) {
    deferred_ = false;
    notify(deferred_event_, deferred_error_);
  } else if (file_mode_ || blocking_) {
    pump_pass();
    notify(event_mask_ & ~FD_CLOSE, 0);
  } else if (more_may_wait_ && (event_mask_ & FD_READ) && delivery_depth_ == 0) {
    if (now_ms() - last_pump_ms_ >= STREAMING_PUMP_MS) pump_pass();
    notify(FD_READ, 0);
  } else {
    int error = 0;
    if (int event = wait_for_notification(error)) notify(event, error);
    // Stop pressed while the pump ran: the socket learns of it here.
    else if (cancelling() && status_ == LoadStatus::ok) notify(event_mask_ & ~FD_CLOSE, 0);
    else if (status_ == LoadStatus::ok && idle_too_long()) time_out();
  }
  return finished();
}

void AsyncSocket::notify(int event, int error) {
  if (delivery_depth_ > 0) {
    // Only one deferred event is kept; a later one replaces the earlier.
    deferred_ = true;
    deferred_event_ = event;
    deferred_error_ = error;
    return;
  }
  if (status_ != LoadStatus::ok) return;
  if (cancelling()) {
    status_ = LoadStatus::cancelled;
    stop_notifications();
    // Only the read side is shut, which ends any further receive on this socket.
    if (!file_mode_) ::shutdown(handle_, SHUT_RD);
    return;
  }
  if (event & FD_READ) {
    read_once();
  } else if (event & FD_WRITE) {
    send_some();
  } else if (event & FD_CONNECT) {
    if (error)
      fail(socket_failure(error));
    else
      status_ = LoadStatus::done;
    stop_notifications();
  } else if (event & FD_CLOSE) {
    // On close, whatever is still buffered is read and delivered before the status becomes done.
    drain();
    if (status_ == LoadStatus::ok) {
      if (error)
        fail(socket_failure(error));
      else
        status_ = LoadStatus::done;
    }
  }
}

void AsyncSocket::deliver(const char* data, std::size_t length) {
  ++delivery_depth_;
  // The stream's failure is kept apart from status_, so the socket itself still finishes normally
  // while read_once stops reading.
  if (target_)
    if (LoadStatus status = target_->write(data, length); is_failure(status)) chain_failure_ = status;
  // cancel() clears the depth while a delivery runs.
  if (delivery_depth_ > 0) --delivery_depth_;
}

void AsyncSocket::report_progress() {
  if (progress_ && !cancelling()) progress_(bytes_so_far_, status_);
}

void AsyncSocket::read_once() {
  // The chain failed: nothing more is read for it.
  if (is_failure(chain_failure_)) return;
  ssize_t n;
  do {
    if (file_mode_)
      n = ::read(handle_, buffer_.data(), buffer_.size());
    else
      n = receive_some();
  } while (n < 0 && errno == EINTR && !file_mode_ && !blocking_);
  // A read that fills the buffer completely suggests more is waiting, so poll reads again at once.
  more_may_wait_ = n == static_cast<ssize_t>(buffer_.size()) ||
                   (n > 0 && transport_ && transport_->has_pending());
  // A cancel or timeout during a blocking call wins over any data just read, which is dropped.
  if (status_ != LoadStatus::ok) return;  // cancelled while a blocking call waited
  if (n > 0) {
    bytes_so_far_ += n;
    report_progress();
    deliver(buffer_.data(), static_cast<std::size_t>(n));
    return;
  }
  // A zero-length read is end of stream.
  if (n == 0) {
    status_ = LoadStatus::done;
  } else if (would_block(errno)) {
    return;  // not an error: the next notification reads again
  } else {
    fail(errno == EINTR ? socket_failure(CLASSIC_INTERRUPTED) : socket_error(step_));
  }
  stop_notifications();
  report_progress();
}

void AsyncSocket::drain() {
  while (status_ == LoadStatus::ok && !is_failure(chain_failure_)) {
    long before = bytes_so_far_;
    read_once();
    // Draining stops at the first read that adds no bytes.
    if (bytes_so_far_ == before) break;
    pump_pass();
  }
}

void AsyncSocket::send_some() {
  while (send_offset_ < send_data_.size()) {
    const char* data = send_data_.data() + send_offset_;
    const std::size_t size = send_data_.size() - send_offset_;
    ssize_t n = transport_ ? transport_->send(data, size)
                           : ::send(handle_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      send_offset_ += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A short send keeps send_offset_, and the next writability notification resumes there.
    if (n < 0 && would_block(errno)) return;  // wait for the next notification
    fail(socket_error(step_));
    stop_notifications();
    return;
  }
  send_data_.clear();
  status_ = LoadStatus::done;
  stop_notifications();
}

void AsyncSocket::stop_notifications() {
  event_mask_ = 0;
  // A TLS session reads the socket itself: it must never block the window.
  if (!file_mode_ && !transport_) set_non_blocking(handle_, false);
}

void AsyncSocket::cancel() {
  cancelled_ = true;
  // Clearing the depth and any deferred event lets the notify below run immediately instead of
  // being deferred.
  delivery_depth_ = 0;
  deferred_ = false;
  if (file_mode_ || blocking_) {
    if (status_ == LoadStatus::ok) status_ = LoadStatus::cancelled;
    return;
  }
  // With cancelled_ set, notify marks the status cancelled, stops notifications and shuts the read
  // side.
  notify(event_mask_ & ~FD_CLOSE, 0);
}

void cancel_all_transfers() {
  SocketRegistry& r = registry();
  r.cancel_flag = true;
  // cancel() may not add or remove sockets, but be safe against it.
  std::vector<AsyncSocket*> live = r.live;
  for (AsyncSocket* socket : live) socket->cancel();
  // The flag is cleared once every socket has been told, so sockets made later are not cancelled
  // by it.
  r.cancel_flag = false;
}

std::size_t live_socket_count() { return registry().live.size(); }

void stop_loading() {
  platform::app().status->stop_animation();
  load_context().quiet = true;
  // A file being copied stops at its next block too.
  transfer_state().stop = true;
  cancel_all_transfers();
  cancel_blocking_call();
  if (retrieval_hooks().on_stop_loading) retrieval_hooks().on_stop_loading();
}

}  // namespace brivna::retrieval
