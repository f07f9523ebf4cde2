// The shared input reader of the line-based protocol clients (FTP, Gopher,
// news, mail): bytes of one socket, one at a time, carriage returns dropped.
// Reads are blocking calls that keep the window working and that Stop
// cancels.
#pragma once

namespace brivna::retrieval {

// What next_char returns at the end of the input, after a failed read or a
// cancel. Its low byte is 255, the classic end marker; no data byte equals it.
constexpr int CHAR_READER_END = -1;
constexpr int CHAR_READER_BLOCK = 2048;

// Binds the reader to a socket and forgets what was buffered.
void init_char_reader(int socket);
// The next byte (0..255), or CHAR_READER_END. Every byte counts in the
// transfer's byte counter; with show_progress, every 256th byte shows
// "Transfering <inline image >name: N bytes" in the status bar.
int next_char(bool show_progress);
// Releases the buffer (shut-down).
void free_char_reader();

}  // namespace brivna::retrieval
