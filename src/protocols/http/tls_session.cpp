#include "protocols/http/tls_session.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "platform/event_pump.h"
#include "platform/messages.h"
#include "platform/settings_store.h"
#include "retrieval/transfer_state.h"

namespace brivna::protocols {

using retrieval::LoadStatus;

namespace {

// ---- the socket under the session ----------------------------------------------
// OpenSSL's own socket BIO writes with write(), which raises SIGPIPE when the
// server has gone; ours sends with MSG_NOSIGNAL, and never blocks.

int bio_fd(BIO* bio) { return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio))); }

bool would_block(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINTR; }

int bio_write(BIO* bio, const char* data, int length) {
  BIO_clear_retry_flags(bio);
  ssize_t n = ::send(bio_fd(bio), data, static_cast<std::size_t>(length),
                     MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n < 0 && would_block(errno)) BIO_set_retry_write(bio);
  return static_cast<int>(n);
}

int bio_read(BIO* bio, char* out, int length) {
  BIO_clear_retry_flags(bio);
  ssize_t n = ::recv(bio_fd(bio), out, static_cast<std::size_t>(length), MSG_DONTWAIT);
  if (n < 0 && would_block(errno)) BIO_set_retry_read(bio);
  return static_cast<int>(n);
}

long bio_ctrl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int bio_create(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

BIO_METHOD* socket_method() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "brivna socket");
    BIO_meth_set_write(m, bio_write);
    BIO_meth_set_read(m, bio_read);
    BIO_meth_set_ctrl(m, bio_ctrl);
    BIO_meth_set_create(m, bio_create);
    return m;
  }();
  return method;
}

// ---- the client context --------------------------------------------------------------

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

struct SessionFree {
  void operator()(SSL_SESSION* s) const { SSL_SESSION_free(s); }
};

struct ClientContext {
  SSL_CTX* ctx = nullptr;
  // What the trust store was built from: a change builds it again.
  std::string trust_file, cert_file, cert_dir;
  // The last session of each server, to resume with.
  std::map<std::string, std::unique_ptr<SSL_SESSION, SessionFree>> sessions;
  ~ClientContext() {
    sessions.clear();
    if (ctx) SSL_CTX_free(ctx);
  }
};

std::unique_ptr<ClientContext>& context_slot() {
  static std::unique_ptr<ClientContext> context;
  return context;
}

// A session the server handed us (TLS 1.3 sends them after the handshake):
// kept for the server named by the session's app data.
int keep_new_session(SSL* ssl, SSL_SESSION* session) {
  auto* server = static_cast<const std::string*>(SSL_get_app_data(ssl));
  if (!server || !context_slot()) return 0;
  context_slot()->sessions[*server].reset(session);
  return 1;  // ours now
}

// The context for the current settings, or the failure to build it.
LoadStatus client_context(ClientContext*& out) {
  std::string trust_file = platform::get_string(TRUST_SECTION, TRUST_FILE_KEY, "");
  std::string cert_file = environment("SSL_CERT_FILE"), cert_dir = environment("SSL_CERT_DIR");
  auto& slot = context_slot();
  if (slot && slot->trust_file == trust_file && slot->cert_file == cert_file &&
      slot->cert_dir == cert_dir) {
    out = slot.get();
    return LoadStatus::ok;
  }
  slot.reset();
  auto fresh = std::make_unique<ClientContext>();
  fresh->trust_file = trust_file;
  fresh->cert_file = cert_file;
  fresh->cert_dir = cert_dir;
  fresh->ctx = SSL_CTX_new(TLS_client_method());
  if (!fresh->ctx) return LoadStatus::no_memory;
  SSL_CTX_set_min_proto_version(fresh->ctx, TLS1_2_VERSION);
  SSL_CTX_set_verify(fresh->ctx, SSL_VERIFY_PEER, nullptr);
  // The system's trust store, or what SSL_CERT_FILE and SSL_CERT_DIR name.
  SSL_CTX_set_default_verify_paths(fresh->ctx);
  if (!trust_file.empty() &&
      SSL_CTX_load_verify_locations(fresh->ctx, trust_file.c_str(), nullptr) != 1) {
    ERR_clear_error();
    retrieval::transfer_state().failure_detail = "(" + trust_file + ")";
    return LoadStatus::tls_trust_file_unreadable;
  }
  SSL_CTX_set_mode(fresh->ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_set_session_cache_mode(fresh->ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL);
  SSL_CTX_sess_set_new_cb(fresh->ctx, keep_new_session);
  slot = std::move(fresh);
  out = slot.get();
  return LoadStatus::ok;
}

bool is_address_literal(const std::string& host) {
  unsigned char bytes[16];
  return ::inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

// The failure a verification error stands for.
LoadStatus verify_failure(long result) {
  switch (result) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CRL_HAS_EXPIRED:
      return LoadStatus::tls_expired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CRL_NOT_YET_VALID:
      return LoadStatus::tls_not_yet_valid;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return LoadStatus::tls_name_mismatch;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      return LoadStatus::tls_untrusted;
    default:
      return LoadStatus::tls_certificate_invalid;
  }
}

void set_detail(const std::string& text) {
  if (!text.empty()) retrieval::transfer_state().failure_detail = "(" + text + ")";
}

// OpenSSL's reason for the last failure ("sslv3 alert handshake failure",
// "wrong version number"), "" when none.
std::string last_reason() {
  unsigned long error = ERR_peek_last_error();
  const char* reason = error ? ERR_reason_error_string(error) : nullptr;
  return reason ? reason : "";
}

}  // namespace

void free_tls_context() { context_slot().reset(); }

TlsSession::TlsSession(int fd, std::string host, int port)
    : fd_(fd), host_(std::move(host)), server_(host_ + ":" + std::to_string(port)) {}

TlsSession::~TlsSession() {
  if (ssl_) SSL_free(ssl_);
}

LoadStatus TlsSession::handshake() {
  ClientContext* context = nullptr;
  if (LoadStatus status = client_context(context); status != LoadStatus::ok) return status;
  ERR_clear_error();
  ssl_ = SSL_new(context->ctx);
  BIO* bio = ssl_ ? BIO_new(socket_method()) : nullptr;
  if (!bio) return LoadStatus::no_memory;
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(fd_)));
  SSL_set_bio(ssl_, bio, bio);
  SSL_set_app_data(ssl_, &server_);
  // The certificate must name the host of the address: a name (sent to the
  // server too, so that it can choose the certificate), or an address.
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (is_address_literal(host_)) {
    X509_VERIFY_PARAM_set1_ip_asc(param, host_.c_str());
  } else {
    X509_VERIFY_PARAM_set1_host(param, host_.c_str(), 0);
    SSL_set_tlsext_host_name(ssl_, host_.c_str());
  }
  if (auto kept = context->sessions.find(server_); kept != context->sessions.end())
    SSL_set_session(ssl_, kept->second.get());
  for (;;) {
    ERR_clear_error();
    int rc = SSL_connect(ssl_);
    if (rc == 1) break;
    int error = SSL_get_error(ssl_, rc);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
      return handshake_failure(error);
    int wanted = error == SSL_ERROR_WANT_READ ? platform::FD_READABLE : platform::FD_WRITABLE;
    // Stop, or the idle limit of a headless run, ends the wait.
    if (!retrieval::wait_through_pump(fd_, wanted))
      return errno == ETIMEDOUT ? LoadStatus::timed_out : LoadStatus::cancelled;
  }
  // SSL_VERIFY_PEER fails the handshake on a bad certificate; this is the
  // belt to its braces.
  if (SSL_get_verify_result(ssl_) != X509_V_OK || !SSL_get0_peer_certificate(ssl_))
    return handshake_failure(SSL_ERROR_SSL);
  verified_ = true;
  // What the handshake last waited for says nothing about the first write: a
  // TLS 1.2 server sends nothing more until it has the request.
  wait_for_ = 0;
  return LoadStatus::done;
}

LoadStatus TlsSession::handshake_failure(int ssl_error) {
  // A session that failed must not be offered again.
  if (context_slot()) context_slot()->sessions.erase(server_);
  long verified = ssl_ ? SSL_get_verify_result(ssl_) : X509_V_OK;
  if (verified != X509_V_OK) {
    set_detail(X509_verify_cert_error_string(verified));
    ERR_clear_error();
    return verify_failure(verified);
  }
  // An alert the server sent is told in its own words ("handshake
  // failure", "protocol version").
  const int code = ERR_GET_REASON(ERR_peek_last_error());
  if (code > SSL_AD_REASON_OFFSET && code < SSL_AD_REASON_OFFSET + 256) {
    const char* alert = SSL_alert_desc_string_long(code - SSL_AD_REASON_OFFSET);
    retrieval::transfer_state().failure_detail =
        platform::format_one(platform::load_string(STRING_SERVER_ALERT), alert);
    ERR_clear_error();
    return LoadStatus::tls_handshake_failed;
  }
  std::string reason = last_reason();
  if (reason.empty() && ssl_error == SSL_ERROR_SYSCALL)
    reason = errno ? std::string(std::strerror(errno)) : "the server closed the connection";
  set_detail(reason);
  ERR_clear_error();
  return LoadStatus::tls_handshake_failed;
}

long TlsSession::failed(int ssl_error, bool reading) {
  switch (ssl_error) {
    case SSL_ERROR_WANT_READ:
      wait_for_ = platform::FD_READABLE;
      errno = EAGAIN;
      return -1;
    case SSL_ERROR_WANT_WRITE:
      wait_for_ = platform::FD_WRITABLE;
      errno = EAGAIN;
      return -1;
    default:
      break;
  }
  int reason = ERR_GET_REASON(ERR_peek_last_error());
  bool eof = (ssl_error == SSL_ERROR_SYSCALL && errno == 0) ||
             (ssl_error == SSL_ERROR_SSL && reason == SSL_R_UNEXPECTED_EOF_WHILE_READING);
  ERR_clear_error();
  if (reading && eof) {
    // The end of the data, but without the server's word for it: the
    // caller decides whether what came is whole.
    ended_without_close_ = true;
    return 0;
  }
  if (ssl_error != SSL_ERROR_SYSCALL || errno == 0) errno = ECONNABORTED;
  return -1;
}

long TlsSession::receive(char* buffer, std::size_t size) {
  if (!ssl_ || !verified_) {
    errno = ENOTCONN;
    return -1;
  }
  // The end (or failure) met after the data the last call returned.
  if (ended_) {
    errno = ended_errno_;
    return ended_result_;
  }
  // One SSL_read gives at most one record (16 KiB): the buffer is filled
  // with as many as are already here, so that the chain gets big blocks.
  const std::size_t wanted = std::min<std::size_t>(size, 1 << 30);
  std::size_t total = 0;
  while (total < wanted) {
    ERR_clear_error();
    errno = 0;
    int n = SSL_read(ssl_, buffer + total, static_cast<int>(wanted - total));
    if (n > 0) {
      wait_for_ = 0;
      total += static_cast<std::size_t>(n);
      continue;
    }
    int error = SSL_get_error(ssl_, n);
    long result = error == SSL_ERROR_ZERO_RETURN ? 0  // the server closed properly
                                                 : failed(error, true);
    if (total == 0) return result;
    // The data first; what ended the reading is told on the next call.
    if (result == 0 || !would_block(errno)) {
      ended_ = true;
      ended_result_ = result;
      ended_errno_ = errno;
    }
    break;
  }
  return static_cast<long>(total);
}

long TlsSession::send(const char* data, std::size_t size) {
  if (!ssl_ || !verified_) {
    errno = ENOTCONN;
    return -1;
  }
  ERR_clear_error();
  errno = 0;
  int n = SSL_write(ssl_, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
  if (n > 0) {
    wait_for_ = 0;
    return n;
  }
  return failed(SSL_get_error(ssl_, n), false);
}

// The end of the data, met after the last block handed out, is pending too:
// a server that said goodbye but keeps the connection open makes the socket
// say nothing more.
bool TlsSession::has_pending() const { return ended_ || (ssl_ && SSL_pending(ssl_) > 0); }

void TlsSession::close() {
  if (ssl_ && verified_) {
    ERR_clear_error();
    SSL_shutdown(ssl_);
    ERR_clear_error();
  }
}

std::string TlsSession::protocol() const { return ssl_ ? SSL_get_version(ssl_) : ""; }

bool TlsSession::resumed() const { return ssl_ && SSL_session_reused(ssl_); }

}  // namespace brivna::protocols
