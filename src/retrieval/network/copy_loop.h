// Draining a file or socket into a chain, with the progress text in the
// status bar.
#pragma once

#include <string>

#include "retrieval/names/atom.h"
#include "retrieval/streams/stream.h"

namespace brivna::retrieval {

struct Anchor;

// Reads handle to its end, passing every block to stream.write. Returns
// LoadStatus::done, or a negative status (-errno-style socket numbers for read
// errors, LoadStatus::cancelled when Stop was pressed, or the failure a write
// returned: LoadStatus::too_large when the document outgrew its limit, the
// failure of a sink that could not write ...), reading nothing more after
// a failed write. Both modes read through an AsyncSocket while
// the event pump runs: in file mode the handle is a file descriptor read in
// 4 KiB blocks (alt_read picks the other read call of the classic design and
// reads the same way here); in socket mode up to 64 KiB per receive, and
// without a socket_copier a socket copy fails with LoadStatus::no_stream.
[[nodiscard]] LoadStatus copy_to_stream(int handle, Stream& stream, bool file_mode,
                                      bool alt_read = false);

class AsyncSocket;
class SocketTransport;
// Copies a socket into a stream (the copy loop's socket mode); through
// transport when one is given.
[[nodiscard]] LoadStatus copy_socket_to_stream(int handle, Stream& stream);
[[nodiscard]] LoadStatus copy_socket_to_stream(int handle, Stream& stream,
                                               SocketTransport* transport);

// Polls a receiving socket until it finishes, honouring Stop and ending at
// once when a write into the chain failed; the copy's status.
[[nodiscard]] LoadStatus finish_copy(AsyncSocket& socket);

// A copy that ended with this status still delivered a usable part of the
// document (cut short by its size limit, by the connection, or by a body
// coding that turned out damaged): the chain is
// ended so that the part can be shown, and the load reports the status.
bool keeps_partial_document(LoadStatus status);

// Builds the chain from `from` to `to` and copies handle into it; on success
// ends the chain (abort, then release) and returns LoadStatus::done, or the
// failure the chain's abort() reported (a sink that could not write, a body
// shorter than its length).
// A chain that cannot be built gives LoadStatus::no_stream; a failed copy's status
// is returned unchanged (the chain is released without being ended, except
// for a document cut short, whose part is ended so that it can be shown).
[[nodiscard]] LoadStatus parse_socket(Atom from, Atom to, Anchor* anchor, int handle,
                                    StreamPtr sink, bool file_mode);

// The progress text after `bytes` arrived (status: the copy's status so far,
// LoadStatus::done while all is well).
std::string progress_text(long bytes, bool file_mode);
void show_progress(long bytes, LoadStatus status, bool file_mode);

// Copies a socket into a stream: copy_socket_to_stream (above)
// unless a test installs another.
using SocketCopier = LoadStatus (*)(int handle, Stream& stream);
extern SocketCopier socket_copier;

constexpr int FILE_BLOCK_SIZE = 4096;

}  // namespace brivna::retrieval
