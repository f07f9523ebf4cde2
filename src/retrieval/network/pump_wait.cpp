/*
 * Lets blocking network calls wait on a descriptor in short slices of the event pump, checking for
 * Stop between slices. A process-wide depth counter tracks nested BlockingCall scopes. The cancel
 * flag is cleared when the outermost scope starts and when it ends, so a Stop reaches only the
 * calls running at that moment.
 */
#include "retrieval/network/pump_wait.h"

#include <cerrno>
#include <chrono>

#include "platform/app_context.h"
#include "platform/event_pump.h"
#include "retrieval/transfer_state.h"

namespace brivna::retrieval {

namespace {

// Blocking calls in progress, and whether Stop cancelled them.
struct BlockingState {
  int depth = 0;
  bool cancelled = false;
};

BlockingState& blocking_state() {
  static BlockingState state;
  return state;
}

}  // namespace

long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

BlockingCall::BlockingCall() {
  BlockingState& r = blocking_state();
  if (r.depth++ == 0) r.cancelled = false;
}

BlockingCall::~BlockingCall() {
  BlockingState& r = blocking_state();
  if (--r.depth == 0) r.cancelled = false;
}

bool BlockingCall::cancelled() { return blocking_state().cancelled; }

void cancel_blocking_call() {
  BlockingState& r = blocking_state();
  // Outside any blocking call a Stop is ignored, so it cannot cancel a later call.
  if (r.depth > 0) r.cancelled = true;
}

int wait_through_pump(int fd, int wanted) {
  BlockingCall call;
  const int limit = transfer_state().idle_timeout_ms;
  const long long start = now_ms();
  for (;;) {
    if (BlockingCall::cancelled()) break;
    int ready = platform::app().pump->wait_fd(fd, wanted, PUMP_SLICE_MS);
    // Checked again after the slice, so a cancel set while the pump ran wins over ready events.
    if (BlockingCall::cancelled()) break;
    if (ready) return ready;
    // A negative limit waits without end. With a limit of 30000, the wait gives up once 30 s have
    // passed since it began, whatever the number of slices.
    if (limit >= 0 && now_ms() - start >= limit) {
      errno = ETIMEDOUT;
      return 0;
    }
  }
  errno = EINTR;
  return 0;
}

}  // namespace brivna::retrieval
