// TLS for the "https" module: an OpenSSL 3 client session over a connected
// socket, used as the AsyncSocket's transport. The handshake waits through
// the event pump (the window stays alive, Stop ends it); the certificate is
// verified against the system's trust store (SSL_CERT_FILE and SSL_CERT_DIR
// as OpenSSL defines them) and an extra trust file the settings may name,
// and must be for the host of the address. A failure of any kind ends the
// connection: nothing is ever read from an unverified server.
#pragma once

#include <string>

#include "retrieval/load_status.h"
#include "retrieval/network/async_socket.h"

typedef struct ssl_st SSL;

namespace brivna::protocols {

// [Security] "Trust File": a PEM file of further certificate authorities
// to trust (a company's or a test's own).
constexpr const char* TRUST_SECTION = "Security";
constexpr const char* TRUST_FILE_KEY = "Trust File";
// "(the server said: %s)": the detail of a handshake the server ended with
// an alert.
constexpr int STRING_SERVER_ALERT = 61424;

class TlsSession : public retrieval::SocketTransport {
 public:
  // fd: a connected socket (borrowed). host: the name or address (an IPv6
  // one without its brackets) the certificate must be for; with the port it
  // names the server whose earlier session may be resumed.
  TlsSession(int fd, std::string host, int port);
  ~TlsSession() override;
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  // The connected socket, when it was not known at construction.
  void set_socket(int fd) { fd_ = fd; }
  // Sets up the session and verifies the server. LoadStatus::done, or the
  // failure (LoadStatus::tls_*, cancelled after Stop, timed_out past the
  // idle limit); the reason, where OpenSSL gives one, goes into the
  // transfer state's failure detail.
  [[nodiscard]] retrieval::LoadStatus handshake();

  long receive(char* buffer, std::size_t size) override;
  long send(const char* data, std::size_t size) override;
  // 0 unless the last call stopped for the other direction or for more of a
  // record: a session idle after its handshake waits for nothing of its own.
  int wait_for() const override { return wait_for_; }
  bool has_pending() const override;

  // The connection ended without the server's closing message: what came
  // before the end may be cut short.
  bool ended_without_close() const { return ended_without_close_; }
  // Says goodbye to the server, without waiting for its answer.
  void close();
  // "TLSv1.3" and the like, once the handshake is done.
  std::string protocol() const;
  // The handshake resumed an earlier session with this server.
  bool resumed() const;

 private:
  retrieval::LoadStatus handshake_failure(int ssl_error);
  // Sets errno for a failed read or write and returns -1.
  long failed(int ssl_error, bool reading);

  SSL* ssl_ = nullptr;
  int fd_;
  std::string host_;
  std::string server_;  // "host:port"
  int wait_for_ = 0;
  bool ended_without_close_ = false;
  // What ended the reading after the last data handed out, for the next call.
  bool ended_ = false;
  long ended_result_ = 0;
  int ended_errno_ = 0;
  bool verified_ = false;
};

// Forgets the client context and the sessions kept for resumption; the
// next session builds a fresh one (tests; a changed trust setting is seen
// anyway).
void free_tls_context();

}  // namespace brivna::protocols
