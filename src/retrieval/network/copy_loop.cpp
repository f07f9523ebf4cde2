#include "retrieval/network/copy_loop.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/app_context.h"
#include "platform/socket_errors.h"
#include "retrieval/load_status.h"
#include "retrieval/network/async_socket.h"
#include "retrieval/network/pump_wait.h"
#include "retrieval/streams/conversion.h"
#include "retrieval/transfer_state.h"

namespace brivna::retrieval {

SocketCopier socket_copier = copy_socket_to_stream;

std::string progress_text(long bytes, bool file_mode) {
  const TransferState& state = transfer_state();
  const char* verb = file_mode ? "Read" : "Transferred";
  const char* prefix = state.inline_image ? "inline image " : "";
  char text[512];
  if (state.expected_length > 0) {
    long shown = bytes < state.expected_length ? bytes : state.expected_length;
    int percent = static_cast<int>(shown * 100LL / state.expected_length);
    std::snprintf(text, sizeof text, "%s %ld/%ld bytes (%d%%) of %s%s", verb, shown,
                  state.expected_length, percent, prefix, state.document_name.c_str());
  } else {
    std::snprintf(text, sizeof text, "%s %ld bytes of %s%s", verb, bytes, prefix,
                  state.document_name.c_str());
  }
  std::string out(text);
  if (out.size() > 255) out.resize(255);
  return out;
}

void show_progress(long bytes, LoadStatus status, bool file_mode) {
  auto& status_sink = *platform::app().status;
  if (!status_sink.has_main_frame()) return;
  if (is_failure(status) && status != LoadStatus::would_block) {
    status_sink.stop_animation();
    // A load stopped is not going on: no percentage of it stays behind.
    if (status == LoadStatus::cancelled) status_sink.set_status_text(platform::PANE_MESSAGE, "");
    return;
  }
  status_sink.start_animation();
  status_sink.advance_animation();
  // The text changes many times a second on a fast transfer; showing it
  // about ten times a second keeps the window responsive. The call at the
  // end of the data (status done) is always shown: the pane must end on
  // the whole count, not on the last one that happened to be shown.
  TransferState& state = transfer_state();
  long long now = now_ms();
  const bool ended = status == LoadStatus::done;
  const bool complete = state.expected_length > 0 && bytes >= state.expected_length;
  if (!ended && !complete && state.last_progress_ms >= 0 &&
      now - state.last_progress_ms < state.progress_interval_ms)
    return;
  state.last_progress_ms = now;
  status_sink.set_status_text(platform::PANE_MESSAGE, progress_text(bytes, file_mode));
}

LoadStatus copy_to_stream(int handle, Stream& stream, bool file_mode, bool alt_read) {
  if (!file_mode) return socket_copier ? socket_copier(handle, stream) : LoadStatus::no_stream;
  // A file is read block by block through the socket layer, which runs the
  // event pump before each block: the window stays alive and Stop can act.
  AsyncSocket file(handle);
  file.start_receive(
      &stream, [](long bytes, LoadStatus status) { show_progress(bytes, status, true); }, true,
      alt_read);
  return finish_copy(file);
}

LoadStatus finish_copy(AsyncSocket& socket) {
  const TransferState& state = transfer_state();
  for (;;) {
    // Stop pressed before the copy or during a pass of the pump.
    if (state.stop && !socket.finished()) socket.cancel();
    if (socket.poll()) break;
    // A failure of the chain itself (the document too large, a sink that
    // cannot write) ends the transfer at once: reading on would be wasted.
    if (LoadStatus failure = socket.chain_failure(); is_failure(failure)) {
      socket.cancel();
      show_progress(socket.bytes_so_far(), failure, socket.file_mode());
      return failure;
    }
  }
  if (socket.status() == LoadStatus::cancelled)
    show_progress(socket.bytes_so_far(), LoadStatus::cancelled, socket.file_mode());
  if (LoadStatus failure = socket.chain_failure(); is_failure(failure)) return failure;
  return socket.status();
}

bool keeps_partial_document(LoadStatus status) {
  return status == LoadStatus::too_large || status == LoadStatus::incomplete ||
         status == LoadStatus::bad_chunking || status == LoadStatus::bad_compression;
}

LoadStatus parse_socket(Atom from, Atom to, Anchor* anchor, int handle, StreamPtr sink,
                        bool file_mode) {
  StreamPtr chain = build_stream_stack(from, to, std::move(sink), anchor, false);
  if (!chain) return LoadStatus::no_stream;
  LoadStatus status = copy_to_stream(handle, *chain, file_mode);
  // What arrived of a document cut short is still ended, so it can be shown.
  if (is_failure(status) && !keeps_partial_document(status)) return status;
  LoadStatus ended = chain->abort();
  if (is_failure(status)) return status;
  // A failure the chain found at the end (a body shorter than its length, a
  // sink that could not write what it was given) fails the load.
  return is_failure(ended) ? ended : LoadStatus::done;
}

LoadStatus copy_socket_to_stream(int handle, Stream& stream) {
  return copy_socket_to_stream(handle, stream, nullptr);
}

LoadStatus copy_socket_to_stream(int handle, Stream& stream, SocketTransport* transport) {
  AsyncSocket socket(handle);
  socket.set_transport(transport);
  socket.start_receive(
      &stream, [](long bytes, LoadStatus status) { show_progress(bytes, status, false); }, false);
  return finish_copy(socket);
}

}  // namespace brivna::retrieval
