#include "shell/termination_signals.h"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <vector>

namespace brivna::shell {

namespace {

constexpr int SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

struct Installed {
  std::vector<guint> sources;
  std::function<void(int)> on_signal;
};

Installed& installed() {
  static Installed state;
  return state;
}

gboolean on_termination(gpointer data) {
  const int signal_number = GPOINTER_TO_INT(data);
  // The callback runs once: the next signal finds the default action and
  // ends the program at once, whatever the shut-down is doing.
  std::function<void(int)> callback = std::move(installed().on_signal);
  remove_termination_signals();
  if (callback) callback(signal_number);
  return G_SOURCE_REMOVE;
}

}  // namespace

void install_termination_signals(std::function<void(int)> on_signal) {
  remove_termination_signals();
  installed().on_signal = std::move(on_signal);
  for (int signal_number : SIGNALS)
    installed().sources.push_back(
        g_unix_signal_add(signal_number, on_termination, GINT_TO_POINTER(signal_number)));
}

void remove_termination_signals() {
  Installed& state = installed();
  for (guint source : state.sources) g_source_remove(source);
  // GLib leaves its own handler in place when the last source goes.
  if (!state.sources.empty())
    for (int signal_number : SIGNALS) std::signal(signal_number, SIG_DFL);
  state.sources.clear();
}

}  // namespace brivna::shell
