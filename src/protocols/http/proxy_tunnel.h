// A tunnel through an http proxy for a TLS connection: "CONNECT host:port"
// on the proxy's connection, and its answer read up to the end of the
// header block. After a 2xx the connection is a plain byte pipe to the
// server, and TLS runs end to end over it; the proxy sees nothing of it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "retrieval/load_status.h"

namespace brivna::protocols {

// The longest answer a proxy may give to CONNECT.
constexpr std::size_t MAX_CONNECT_ANSWER = 64 * 1024;

struct ConnectAnswer {
  enum class State { incomplete, complete, malformed };
  State state = State::incomplete;
  // The status code (complete answers), and the status line without its
  // line end.
  int code = 0;
  std::string status_line;
  // Where the bytes after the header block start.
  std::size_t header_end = 0;
};

// What the bytes received so far make of the answer: incomplete until the
// empty line that ends the header block, malformed when the first line is
// no HTTP status line or the block runs on past MAX_CONNECT_ANSWER.
ConnectAnswer parse_connect_answer(std::string_view bytes);

// "host:port" for CONNECT and its Host line: an IPv6 address in brackets.
std::string tunnel_target(const std::string& host, int port);

// Asks the proxy on fd (connected) to open a tunnel to target, waiting
// through the event pump. LoadStatus::done when it did; cancelled after
// Stop; LoadStatus::proxy_refused_tunnel when the proxy answered otherwise
// (its status line becomes the failure's detail); bad_answer for an answer
// that is no HTTP answer; a socket failure.
[[nodiscard]] retrieval::LoadStatus open_tunnel(int fd, const std::string& target);

}  // namespace brivna::protocols
