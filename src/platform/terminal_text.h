// Text bound for a terminal. A document or a server's words (a page's bytes,
// the realm of a password request) may hold escape sequences that would
// retitle the terminal window, move its cursor or worse; only line feeds,
// tabs and printable text reach it.
#pragma once

#include <string>
#include <string_view>

namespace brivna::platform {

// Drops control characters from text fed to it in any number of pieces:
// C0 controls other than line feed and tab, DEL, and the C1 controls, both
// UTF-8 encoded (U+0080 to U+009F) and as lone bytes, which 8-bit terminals
// read as controls. Everything else passes unchanged.
class TerminalFilter {
 public:
  // Appends the safe part of data to out.
  void filter(std::string_view data, std::string& out);
  // The end of the text: a byte still held back is given out.
  void finish(std::string& out);

 private:
  // A lead byte 0xC2 waits for the next byte to tell whether it starts a C1
  // control.
  bool pending_c2_ = false;
  // Continuation bytes still expected after a lead byte.
  int continuation_ = 0;
};

// The whole text, filtered.
std::string terminal_safe(std::string_view text);

}  // namespace brivna::platform
