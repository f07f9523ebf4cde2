// Waiting for a descriptor through the event pump, so that the window keeps
// working while a blocking call of a protocol client (or a name lookup)
// waits, and Stop can cancel the wait.
#pragma once

namespace brivna::retrieval {

// The steady clock in milliseconds: what the waits, idle limits and
// progress intervals of the network modules measure with.
long long now_ms();

// How long one wait lasts before the socket checks for Stop again.
constexpr int PUMP_SLICE_MS = 200;

// Waits through the pump for platform FdEvents on fd; the ready events, or
// 0 when the blocking call was cancelled (errno EINTR) or nothing happened
// within the idle limit (errno ETIMEDOUT).
int wait_through_pump(int fd, int wanted);
// Marks the blocking call in progress (if any) as cancelled.
void cancel_blocking_call();

// A blocking call in progress; Stop cancels it. Calls may nest.
class BlockingCall {
 public:
  BlockingCall();
  ~BlockingCall();
  BlockingCall(const BlockingCall&) = delete;
  BlockingCall& operator=(const BlockingCall&) = delete;
  static bool cancelled();
};

}  // namespace brivna::retrieval
