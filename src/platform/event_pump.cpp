/*
 * Implements the poll-only pump: each wait first counts a pass and runs the test hook, then does
 * one poll_fd, which turns poll's results into FdEvents bits.
 */
#include "platform/event_pump.h"

#include <poll.h>

#include <cerrno>

namespace brivna::platform {

void HeadlessPump::pump_once() {
  ++passes;
  if (on_pump) on_pump();
}

int HeadlessPump::wait_fd(int fd, int wanted, int timeout_ms) {
  pump_once();
  return poll_fd(fd, wanted, timeout_ms);
}

int poll_fd(int fd, int wanted, int timeout_ms) {
  pollfd p{fd, 0, 0};
  if (wanted & FD_READABLE) p.events |= POLLIN;
  if (wanted & FD_WRITABLE) p.events |= POLLOUT;
  int n;
  do {
    n = ::poll(&p, 1, timeout_ms);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return 0;
  int ready = 0;
  // A hang-up counts as readable, so a reader goes on to read and sees end of stream rather than
  // waiting again.
  if (p.revents & (POLLIN | POLLHUP)) ready |= FD_READABLE;
  if (p.revents & POLLOUT) ready |= FD_WRITABLE;
  if (p.revents & (POLLERR | POLLNVAL)) ready |= FD_ERROR;
  return ready;
}

}  // namespace brivna::platform
