// SIGTERM, SIGINT and SIGHUP (a session's logout, `kill`, Ctrl+C in the
// terminal) end the window program through its normal shut-down, from the
// event loop, so that the settings and the disk cache's description are
// written as after Ctrl+Q. A second signal ends the program at once.
#pragma once

#include <functional>

namespace brivna::shell {

// on_signal runs from the event loop (never inside the signal handler),
// once, with the signal's number. Replaces what an earlier call installed.
void install_termination_signals(std::function<void(int)> on_signal);
// Takes the handlers away again: the signals have their default effect.
void remove_termination_signals();

}  // namespace brivna::shell
