// Waiting without freezing the window. A load pumps the event queue while it
// waits for a socket; the GUI implementation runs the wx event loop, the
// headless one uses poll() only. Never pump from inside a paint handler.
#pragma once

#include <functional>

namespace brivna::platform {

enum FdEvents : int { FD_READABLE = 1, FD_WRITABLE = 2, FD_ERROR = 4 };

class EventPump {
 public:
  virtual ~EventPump() = default;
  // Dispatches the events that are waiting (none in headless mode) and
  // returns without blocking.
  virtual void pump_once() = 0;
  // Waits until fd has one of the wanted FdEvents, up to timeout_ms (-1:
  // without limit), dispatching events meanwhile. Returns the FdEvents that
  // are ready, 0 on time-out.
  virtual int wait_fd(int fd, int wanted, int timeout_ms) = 0;
};

// One poll() of fd for the wanted FdEvents (EINTR retried); the ready ones,
// 0 on time-out.
int poll_fd(int fd, int wanted, int timeout_ms);

// poll()-based. A test may set `on_pump` to act at the Nth pass (press Stop,
// start a second load).
class HeadlessPump : public EventPump {
 public:
  std::function<void()> on_pump;
  int passes = 0;
  void pump_once() override;
  int wait_fd(int fd, int wanted, int timeout_ms) override;
};

}  // namespace brivna::platform
