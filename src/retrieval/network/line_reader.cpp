/*
 * Reads one socket a byte at a time through a single process-wide buffer. init_char_reader binds
 * the socket and empties the buffer, next_char serves bytes and refills the buffer with a blocking
 * receive when it runs dry, and free_char_reader drops everything. Carriage returns are skipped
 * and not counted; every other byte adds one to the transfer's byte counter.
 */
#include "retrieval/network/line_reader.h"

#include <cstdio>
#include <memory>

#include "retrieval/network/async_socket.h"
#include "retrieval/status_bar.h"
#include "retrieval/transfer_state.h"

namespace brivna::retrieval {

namespace {

struct CharReader {
  std::unique_ptr<char[]> buffer;
  int socket = -1;
  long position = 0, end = 0;
};

CharReader& reader() {
  static CharReader r;
  return r;
}

bool refill(CharReader& r) {
  r.position = r.end = 0;
  long n = blocking_recv(r.socket, r.buffer.get(), CHAR_READER_BLOCK);
  if (n <= 0) return false;
  r.end = n;
  return true;
}

void show_byte_count(long count) {
  const TransferState& state = transfer_state();
  char text[400];
  std::snprintf(text, sizeof text, "Transfering %s %s: %ld bytes",
                state.inline_image ? "inline image " : "", state.document_name.c_str(), count);
  show_status(text);
}

}  // namespace

void init_char_reader(int socket) {
  CharReader& r = reader();
  if (!r.buffer) r.buffer = std::make_unique<char[]>(CHAR_READER_BLOCK + 1);
  r.socket = socket;
  r.position = r.end = 0;
}

int next_char(bool show_progress) {
  CharReader& r = reader();
  if (!r.buffer || r.socket < 0) return CHAR_READER_END;
  for (;;) {
    // An exhausted buffer triggers a refill; a receive of zero or fewer bytes (closed, failed or
    // cancelled) ends the input.
    if (r.position >= r.end && !refill(r)) return CHAR_READER_END;
    unsigned char c = static_cast<unsigned char>(r.buffer[r.position++]);
    if (c == '\r') continue;
    long& count = transfer_state().bytes_transferred;
    ++count;
    if (show_progress && count % 256 == 0) show_byte_count(count);
    return c;
  }
}

// Also resets the socket to -1, so next_char returns CHAR_READER_END until init_char_reader runs
// again.
void free_char_reader() { reader() = CharReader{}; }

}  // namespace brivna::retrieval
