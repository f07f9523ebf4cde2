// A TLS server of the test's own, on 127.0.0.1, for the steps nginx never
// takes: after reading the request it asks the client for a renegotiation
// (TLS 1.2) or sends a key update that needs the client's own update and a
// further session ticket (TLS 1.3), and only then answers. The client's read
// has to write in the middle of it. After its answer it says goodbye but
// keeps the connection open until the client closes it.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/unique_fd.h"

namespace brivna::test {

class TlsPeer {
 public:
  enum class After { renegotiate, key_update };

  TlsPeer(const std::string& certificate, const std::string& key, int version, After after,
          std::string reply)
      : after_(after), reply_(std::move(reply)) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(ctx_, version);
    SSL_CTX_set_max_proto_version(ctx_, version);
    if (SSL_CTX_use_certificate_chain_file(ctx_, certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(), SSL_FILETYPE_PEM) != 1)
      return;
    listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_.get(), 4) != 0)
      return;
    socklen_t length = sizeof a;
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve_one(); });
  }
  ~TlsPeer() {
    if (listener_.get() >= 0) ::shutdown(listener_.get(), SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    SSL_CTX_free(ctx_);
  }
  TlsPeer(const TlsPeer&) = delete;
  TlsPeer& operator=(const TlsPeer&) = delete;

  int port() const { return port_; }
  // The steps the server took after the request: "renegotiated",
  // "key updated", or where it failed.
  std::string outcome() const {
    if (thread_.joinable()) const_cast<std::thread&>(thread_).join();
    return outcome_;
  }
  // The request as the server read it.
  std::string request() const {
    outcome();
    return request_;
  }

 private:
  void serve_one() {
    platform::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (connection.get() < 0) return;
    timeval limit{20, 0};
    ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, connection.get());
    outcome_ = talk(ssl);
    SSL_free(ssl);
  }
  std::string talk(SSL* ssl) {
    if (SSL_accept(ssl) != 1) return "handshake failed";
    char buffer[4096];
    while (request_.find("\r\n\r\n") == std::string::npos) {
      int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) return "request cut short";
      request_.append(buffer, static_cast<std::size_t>(n));
    }
    std::string done;
    if (after_ == After::renegotiate) {
      if (SSL_renegotiate(ssl) != 1) return "renegotiation refused";
      // The hello request goes out; the second handshake runs when the
      // client answers it from inside its read, and is taken in by reading
      // (in short waits: the client sends no data of its own).
      if (SSL_do_handshake(ssl) != 1) return "hello request failed";
      timeval slice{0, 100000};
      ::setsockopt(SSL_get_fd(ssl), SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice);
      for (int round = 0; round < 100 && SSL_renegotiate_pending(ssl); ++round) {
        int n = SSL_peek(ssl, buffer, 1);
        if (n <= 0 && SSL_get_error(ssl, n) != SSL_ERROR_WANT_READ) return "renegotiation failed";
      }
      if (SSL_renegotiate_pending(ssl)) return "renegotiation never finished";
      done = "renegotiated";
    } else {
      if (SSL_key_update(ssl, SSL_KEY_UPDATE_REQUESTED) != 1 || SSL_do_handshake(ssl) != 1)
        return "key update failed";
      if (SSL_new_session_ticket(ssl) != 1 || SSL_do_handshake(ssl) != 1)
        return "ticket failed";
      done = "key updated";
    }
    // The answer and the closing message go out in one piece, and the
    // connection stays open until the client has read to the end and closes
    // it (as `openssl s_server -WWW` does): the client must not wait for the
    // socket to say more.
    int on = 1, off = 0;
    ::setsockopt(SSL_get_fd(ssl), IPPROTO_TCP, TCP_CORK, &on, sizeof on);
    if (SSL_write(ssl, reply_.data(), static_cast<int>(reply_.size())) <= 0) return "reply failed";
    SSL_shutdown(ssl);
    ::setsockopt(SSL_get_fd(ssl), IPPROTO_TCP, TCP_CORK, &off, sizeof off);
    timeval limit{5, 0};
    ::setsockopt(SSL_get_fd(ssl), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    long n;
    while ((n = ::recv(SSL_get_fd(ssl), buffer, sizeof buffer, 0)) > 0) {
    }
    if (n < 0) return done + ", but the client never closed";
    return done;
  }

  After after_;
  std::string reply_;
  SSL_CTX* ctx_ = nullptr;
  platform::UniqueFd listener_;
  int port_ = 0;
  std::string request_;
  std::string outcome_;
  std::thread thread_;
};

}  // namespace brivna::test
