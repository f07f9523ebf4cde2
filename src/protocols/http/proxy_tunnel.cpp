/*
 * Opens a tunnel through an HTTP proxy. open_tunnel refuses a target with control bytes, sends
 * CONNECT with Host and User-Agent lines, then reads the answer from fd in chunks. After each
 * chunk it reparses the whole buffer with parse_connect_answer, until the answer is complete or
 * malformed. status_code pulls the code out of the first line. Only a 2xx answer whose header
 * block ends exactly at the last byte received counts as done.
 */
#include "protocols/http/proxy_tunnel.h"

#include <cctype>
#include <cerrno>

#include "protocols/http/http_request.h"
#include "retrieval/network/async_socket.h"
#include "retrieval/transfer_state.h"

namespace brivna::protocols {

using retrieval::LoadStatus;

namespace {

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// "HTTP/1.x NNN ...": the code, or -1.
int status_code(std::string_view line) {
  if (!line.starts_with("HTTP/")) return -1;
  std::size_t at = 5;
  while (at < line.size() && (is_digit(line[at]) || line[at] == '.')) ++at;
  if (at == 5 || at >= line.size() || line[at] != ' ') return -1;
  while (at < line.size() && line[at] == ' ') ++at;
  // Example: "HTTP/1.1 200 Connection established" gives 200. "1.1" is passed, one blank is
  // skipped, "200" is read, and a blank follows it. "HTTP/1.1 2000" is refused by the check after
  // this one.
  if (at + 3 > line.size() || !is_digit(line[at]) || !is_digit(line[at + 1]) ||
      !is_digit(line[at + 2]))
    return -1;
  if (at + 3 < line.size() && line[at + 3] != ' ') return -1;
  return (line[at] - '0') * 100 + (line[at + 1] - '0') * 10 + (line[at + 2] - '0');
}

}  // namespace

ConnectAnswer parse_connect_answer(std::string_view bytes) {
  ConnectAnswer answer;
  std::size_t first_end = bytes.find('\n');
  if (first_end == std::string_view::npos) {
    // No line end yet. Only more than MAX_CONNECT_ANSWER bytes, or a start that cannot grow into
    // "HTTP/", makes this malformed. "HT" stays incomplete; "HX" is malformed.
    if (bytes.size() > MAX_CONNECT_ANSWER) answer.state = ConnectAnswer::State::malformed;
    // A first line that cannot become a status line is known bad at once.
    std::string_view start = bytes.substr(0, 5);
    if (std::string_view("HTTP/").substr(0, start.size()) != start)
      answer.state = ConnectAnswer::State::malformed;
    return answer;
  }
  std::string_view line = bytes.substr(0, first_end);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  int code = status_code(line);
  if (code < 0) {
    answer.state = ConnectAnswer::State::malformed;
    return answer;
  }
  // The header block ends with an empty line (CR LF or a bare LF).
  std::size_t at = first_end + 1;
  // When at reaches the end, find gives npos and the loop stops, with the answer still incomplete.
  while (at <= bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) break;
    std::string_view header_line = bytes.substr(at, end - at);
    if (header_line.empty() || header_line == "\r") {
      answer.state = ConnectAnswer::State::complete;
      answer.code = code;
      answer.status_line = std::string(line);
      answer.header_end = end + 1;
      return answer;
    }
    at = end + 1;
  }
  // Here no empty line has been seen yet, so the answer stays incomplete unless the buffer has
  // passed the limit.
  if (bytes.size() > MAX_CONNECT_ANSWER) answer.state = ConnectAnswer::State::malformed;
  return answer;
}

std::string tunnel_target(const std::string& host, int port) {
  const bool ipv6 = host.find(':') != std::string::npos;
  // A colon marks an IPv6 address: ("::1", 443) gives "[::1]:443", and ("example.org", 443) gives
  // "example.org:443".
  return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

LoadStatus open_tunnel(int fd, const std::string& target) {
  if (has_control_bytes(target)) return LoadStatus::bad_address;
  const std::string request = "CONNECT " + target + " HTTP/1.0\r\nHost: " + target +
                              "\r\nUser-Agent: " + user_agent() + "\r\n\r\n";
  {
    // The AsyncSocket lives only for the send; the answer is then read straight from fd.
    retrieval::AsyncSocket socket(fd);
    if (LoadStatus sent = socket.send_text(request); retrieval::is_failure(sent)) return sent;
  }
  std::string bytes;
  char buffer[1024];
  for (;;) {
    long n = retrieval::blocking_recv(fd, buffer, sizeof buffer);
    if (n < 0) {
      // EINTR is taken as Stop, so it ends the load as cancelled.
      if (errno == EINTR) return LoadStatus::cancelled;
      if (errno == ETIMEDOUT) return LoadStatus::timed_out;
      return retrieval::socket_error(retrieval::SocketStep::receive);
    }
    // A close before any byte means no response. A close after some bytes means the answer was cut
    // short.
    if (n == 0) return bytes.empty() ? LoadStatus::no_response : LoadStatus::bad_answer;
    bytes.append(buffer, static_cast<std::size_t>(n));
    ConnectAnswer answer = parse_connect_answer(bytes);
    if (answer.state == ConnectAnswer::State::incomplete) continue;
    if (answer.state == ConnectAnswer::State::malformed) return LoadStatus::bad_answer;
    if (answer.code < 200 || answer.code > 299) {
      retrieval::transfer_state().failure_detail = "(" + answer.status_line + ")";
      return LoadStatus::proxy_refused_tunnel;
    }
    // The server speaks only after our TLS greeting: bytes already here
    // came from the proxy, and have no place in the tunnel.
    if (answer.header_end != bytes.size()) return LoadStatus::bad_answer;
    return LoadStatus::done;
  }
}

}  // namespace brivna::protocols
