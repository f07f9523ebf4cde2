// The reader of an http proxy's answer to CONNECT, over arbitrary bytes as
// they might arrive. A complete answer depends only on the bytes up to the
// end of its header block (what follows is never looked at), has a
// three-digit code and an HTTP status line; an answer read as it grows
// never goes from malformed back to incomplete or complete.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "protocols/http/proxy_tunnel.h"

using namespace brivna;
using protocols::ConnectAnswer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ConnectAnswer whole = protocols::parse_connect_answer(bytes);
  if (whole.state == ConnectAnswer::State::complete) {
    fuzz::check(whole.header_end > 0 && whole.header_end <= size);
    fuzz::check(whole.code >= 0 && whole.code <= 999);
    fuzz::check(whole.status_line.rfind("HTTP/", 0) == 0);
    const ConnectAnswer head = protocols::parse_connect_answer(bytes.substr(0, whole.header_end));
    fuzz::check(head.state == ConnectAnswer::State::complete);
    fuzz::check(head.code == whole.code && head.header_end == whole.header_end);
    fuzz::check(head.status_line == whole.status_line);
  }
  // The answer as it arrives, a few bytes at a time.
  bool malformed = false;
  for (std::size_t length = 0; length <= size; length += 1 + length / 8) {
    const ConnectAnswer part = protocols::parse_connect_answer(bytes.substr(0, length));
    if (malformed) fuzz::check(part.state == ConnectAnswer::State::malformed);
    malformed = part.state == ConnectAnswer::State::malformed;
    if (part.state == ConnectAnswer::State::complete) {
      fuzz::check(whole.state == ConnectAnswer::State::complete);
      fuzz::check(part.header_end == whole.header_end);
      break;
    }
  }
  return 0;
}
