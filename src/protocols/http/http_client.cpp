#include "protocols/http/http_client.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "platform/app_context.h"
#include "platform/messages.h"
#include "platform/settings_record.h"
#include "platform/unique_fd.h"
#include "protocols/hooks.h"
#include "protocols/http/access_auth.h"
#include "protocols/http/http_request.h"
#include "protocols/http/proxy_tunnel.h"
#include "protocols/http/tls_session.h"
#include "retrieval/cache/disk_cache.h"
#include "retrieval/load_status.h"
#include "retrieval/local/file_types.h"
#include "retrieval/mime/mime_parser.h"
#include "retrieval/names/anchor.h"
#include "retrieval/names/url_names.h"
#include "retrieval/network/async_socket.h"
#include "retrieval/network/connect_any.h"
#include "retrieval/network/copy_loop.h"
#include "retrieval/network/host_lookup.h"
#include "retrieval/network/proxies.h"
#include "retrieval/status_bar.h"
#include "retrieval/transfer_state.h"

namespace brivna::protocols {

using namespace retrieval;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool disk_cache_enabled() {
  const platform::SettingsRecord* settings = platform::app().settings;
  return !settings || settings->disk_cache_size != 0;
}

// The header block after the status line. A response may have no header
// fields at all: its first line can be the empty one.
StreamPtr header_parser(Anchor* anchor, StreamPtr sink, Atom wanted) {
  return std::make_unique<MimeParser>(anchor, std::move(sink), wanted, false, true);
}

// The response's body is of no use (a retry or another address follows):
// only its header is read.
StreamPtr header_only(Anchor* anchor, Atom wanted) {
  return std::make_unique<MimeParser>(anchor, nullptr, wanted, true, true);
}

// Whether the request asked for the document only if it changed since the
// cached copy was fetched.
bool asked_if_modified(std::string_view request) {
  std::string_view header = request.substr(0, request.find("\r\n\r\n"));
  return header.find("\r\nIf-Modified-Since: ") != std::string_view::npos;
}

// Connects to the first of the addresses that accepts, asks for a tunnel
// to `tunnel` when one is given (the addresses are then the proxy's), sets
// up TLS when tls is given, and sends the request; fd holds the connection.
LoadStatus connect_and_send(const std::vector<SocketAddress>& addresses, platform::UniqueFd& fd,
                            const std::string& tunnel, TlsSession* tls,
                            const std::string& request) {
  LoadStatus status = connect_to_any(addresses, fd);
  if (is_failure(status)) {
    if (status != LoadStatus::already_reported) show_status_id(STRING_CONNECT_FAILED);
    return status;
  }
  if (!tunnel.empty()) {
    status = open_tunnel(fd.get(), tunnel);
    if (is_failure(status)) {
      if (status != LoadStatus::cancelled) show_status_id(STRING_CONNECT_FAILED);
      return status;
    }
  }
  if (tls) {
    tls->set_socket(fd.get());
    status = tls->handshake();
    if (is_failure(status)) {
      if (status != LoadStatus::cancelled) show_status_id(STRING_CONNECT_FAILED);
      return status;
    }
  }
  show_status_id(STRING_SENDING);
  AsyncSocket socket(fd.get());
  socket.set_transport(tls);
  status = socket.send_text(request);
  if (is_failure(status)) {
    show_status_id(STRING_SEND_FAILED);
    return status;
  }
  return LoadStatus::ok;
}

}  // namespace


LoadStatus status_for_code(int code) {
  if (code == 304) return LoadStatus::not_modified;
  if (code >= 300 && code < 400) return LoadStatus::redirect;
  if (code == 401) return LoadStatus::retry_auth;
  if (code == 402 || code == 499) return LoadStatus::retry_payment;
  if (code == 403 || code == 404) return LoadStatus::http_not_found;
  if (code >= 400 && code < 600) return LoadStatus::http_error;
  return LoadStatus::done;
}

// ---- HTTPStreamer -------------------------------------------------------------

HttpStreamer::HttpStreamer(Anchor* anchor, StreamPtr sink, Atom wanted)
    : anchor_(anchor), sink_(std::move(sink)), wanted_(wanted), depth_(NestedBuild::current()),
      status_(LoadStatus::done) {
  if (depth_ > MAX_NESTING) fail(LoadStatus::nested_too_deep);
}

HttpStreamer::~HttpStreamer() {
  end_target();
  target_.reset();
  // An error answer whose page the view kept counts as done, but the
  // address has no document any more.
  const bool failed = error_answer_ ||
                      (status_ != LoadStatus::done && status_ != LoadStatus::not_modified);
  if (failed && anchor_ && protocol_hooks().remove_from_cache)
    protocol_hooks().remove_from_cache(anchor_->request_address());
}

void HttpStreamer::fail(LoadStatus status) {
  failed_ = true;
  status_ = status;
  state_ = DROPPING;
}

void HttpStreamer::pass(std::string_view data) {
  if (state_ != PASSING || is_failure(target_failure_)) return;
  if (LoadStatus status = target_->write(data.data(), data.size()); is_failure(status))
    target_failure_ = status;
}

void HttpStreamer::pass_character(char c) {
  if (state_ != PASSING || is_failure(target_failure_)) return;
  if (LoadStatus status = target_->put_character(c); is_failure(status)) target_failure_ = status;
}

LoadStatus HttpStreamer::write_status() const {
  if (failed_) return status_;
  return target_failure_;
}

void HttpStreamer::end_target() {
  if (!target_ || target_ended_) return;
  target_ended_ = true;
  LoadStatus body = target_->abort();
  if (is_failure(body)) body_failure_ = body;
  // A failure of what the response carried (cut short, wrapped too deeply,
  // a header without end) fails a response that was no failure yet; an
  // error page's own status stays.
  if (is_failure(body) && is_success(status_)) status_ = body;
}

LoadStatus HttpStreamer::abort() {
  if (failed_) {
    end_target();
    return status_;
  }
  if (state_ == READING_STATUS_LINE) {
    // The response ended inside its first line, or before it.
    if (line_.empty()) {
      status_ = LoadStatus::no_response;
      state_ = DROPPING;
    } else {
      examine_status_line();
    }
  }
  // A response cut off inside its header block delivered nothing, and its
  // challenge or payment request was never read.
  auto* mime = simple_response_ ? nullptr : dynamic_cast<MimeParser*>(target_.get());
  if ((status_ == LoadStatus::done || status_ == LoadStatus::retry_auth ||
       status_ == LoadStatus::retry_payment) &&
      mime && !mime->header_complete() && !is_failure(mime->failure()))
    status_ = LoadStatus::no_response;
  end_target();
  if ((status_ == LoadStatus::http_not_found || status_ == LoadStatus::http_error) && anchor_ &&
      protocol_hooks().claim_error_page && protocol_hooks().claim_error_page(*anchor_)) {
    status_ = LoadStatus::done;
    // The page the view keeps may still have failed: as a response (cut
    // short before its length), or in the chain that took its text (a file
    // that could not be written). The load reports that.
    if (is_failure(target_failure_))
      status_ = target_failure_;
    else if (is_failure(body_failure_))
      status_ = body_failure_;
    else if (mime && is_failure(mime->failure()))
      status_ = mime->failure();
  }
  return status_;
}

LoadStatus HttpStreamer::put_character(char c) {
  if (state_ == READING_STATUS_LINE)
    step(c);
  else
    pass_character(c);
  return write_status();
}

LoadStatus HttpStreamer::put_string(std::string_view text) {
  if (state_ != PASSING) return write(text.data(), text.size());
  if (!is_failure(target_failure_))
    if (LoadStatus status = target_->put_string(text); is_failure(status)) target_failure_ = status;
  return write_status();
}

LoadStatus HttpStreamer::write(const char* data, std::size_t length) {
  std::size_t i = 0;
  while (i < length && state_ == READING_STATUS_LINE) step(data[i++]);
  if (i < length) pass(std::string_view(data + i, length - i));
  return write_status();
}

bool HttpStreamer::cannot_be_status_line() const {
  static constexpr std::string_view PREFIX = "HTTP/";
  std::string_view seen = std::string_view(line_).substr(leading_blanks_, PREFIX.size());
  return seen != PREFIX.substr(0, seen.size());
}

void HttpStreamer::step(char c) {
  if (c == '\n') {
    examine_status_line();
    if (simple_response_) pass_character(c);
    return;
  }
  // A NUL marks an old server's binary document, unless the line was
  // already known for a status line (its cap passed, bytes dropped).
  if (c == '\0' && !line_overflow_) {
    start_simple_response(line_);
    pass_character(c);
    return;
  }
  if (++line_bytes_ > MAX_HEADER_SIZE) {
    // Only a status line gets this far (anything else went on as a
    // document at MAX_STATUS_LINE): it never ends.
    fail(LoadStatus::header_too_long);
    return;
  }
  if (line_overflow_) return;
  if (line_.size() >= MAX_STATUS_LINE) {
    // A status line this long keeps its start; anything else is a document
    // whose first line is long, and none of it may be lost.
    if (line_.find_first_of(" \t", line_.find("HTTP/")) != std::string::npos) {
      line_overflow_ = true;
      return;
    }
    start_simple_response(line_);
    pass_character(c);
    return;
  }
  if (line_.size() == leading_blanks_ && is_blank(c)) ++leading_blanks_;
  line_.push_back(c);
  // A first line that does not start like a status line is the document's
  // own: it goes on at once, so nothing is held back.
  if (cannot_be_status_line()) start_simple_response(line_);
}

void HttpStreamer::examine_status_line() {
  std::size_t start = 0;
  while (start < line_.size() && is_blank(line_[start])) ++start;
  std::string_view line = std::string_view(line_).substr(start);
  std::size_t blank = line.find_first_of(" \t");
  if (!line.starts_with("HTTP/") || blank == std::string_view::npos) {
    start_simple_response(line_);
    return;
  }
  while (blank < line.size() && is_blank(line[blank])) ++blank;
  int code = std::atoi(std::string(line.substr(blank, 8)).c_str());
  status_ = status_for_code(code);
  error_answer_ = status_ == LoadStatus::http_not_found || status_ == LoadStatus::http_error;
  if (status_ == LoadStatus::redirect) load_context().redirection_code = code;
  // What the response carries is one level deeper.
  NestedBuild nested(depth_ + 1);
  switch (status_) {
    case LoadStatus::retry_auth:
      if (anchor_) mark_refused(place_of(anchor_->physical_address));
      start_body(unauthorized());
      break;
    case LoadStatus::retry_payment:
      transfer_state().pending_payment_method.clear();
      transfer_state().pending_payment_cost.clear();
      start_body(header_only(anchor_, wanted_));
      break;
    case LoadStatus::not_modified:
    case LoadStatus::redirect:
      start_body(header_only(anchor_, wanted_));
      break;
    case LoadStatus::http_not_found:
    case LoadStatus::http_error: {
      // The server's page is its body alone: the header lines are the
      // protocol's, not the page's (a 403 or 404 too).
      StreamPtr page = error_page();
      if (auto* mime = dynamic_cast<MimeParser*>(page.get())) {
        // The server's page for an error is no copy of the document.
        mime->set_cacheable(false);
        // A 403's or 404's page is HTML unless its header says otherwise.
        if (status_ == LoadStatus::http_not_found) mime->assume_type(atom_for("text/html"));
      }
      start_body(std::move(page));
      break;
    }
    default:
      start_body(header_parser(anchor_, std::move(sink_), wanted_));
  }
}

StreamPtr HttpStreamer::error_page() {
  // A sink asked for the document as it is (a file being saved) takes no
  // error page; one that asked for a conversion shows what it gets.
  if (sink_ && wanted_ == www_present()) return header_only(anchor_, wanted_);
  return header_parser(anchor_, std::move(sink_), wanted_);
}

StreamPtr HttpStreamer::unauthorized() {
  const bool saving = sink_ && wanted_ == www_present();
  auto parser = std::make_unique<MimeParser>(anchor_, saving ? nullptr : std::move(sink_), wanted_,
                                             saving, true);
  parser->set_cacheable(false);
  // Asking again only helps when the next request can carry credentials;
  // otherwise the 401 is final and its page is shown like other errors.
  parser->set_body_check([this] {
    if (anchor_ && can_answer(place_of(anchor_->physical_address))) return false;
    status_ = LoadStatus::auth_unusable;
    return true;
  });
  return parser;
}

void HttpStreamer::start_simple_response(std::string_view replay) {
  simple_response_ = true;
  if (sink_ && wanted_ == www_present()) {
    // Into a sink the data goes as it comes.
    start_body(std::move(sink_));
  } else {
    std::string path =
        anchor_ ? url_part(anchor_->physical_address, "", PART_PATH | PART_PUNCTUATION) : "";
    Atom type = type_for_name(path, atom_for("text/html"), false);
    // A ".mime" address makes the document itself a wrapped one.
    NestedBuild nested(depth_ + 1);
    start_body(type ? build_stream_stack(type, wanted_, std::move(sink_), anchor_, false) : nullptr);
  }
  if (state_ == PASSING && !replay.empty())
    if (LoadStatus status = target_->put_string(replay); is_failure(status))
      target_failure_ = status;
}

void HttpStreamer::start_body(StreamPtr target) {
  target_ = std::move(target);
  state_ = target_ ? PASSING : DROPPING;
}

StreamPtr http_streamer_converter(const Conversion& row, Anchor* anchor, StreamPtr sink) {
  return std::make_unique<HttpStreamer>(anchor, std::move(sink), row.to_type);
}

// ---- the module's load -------------------------------------------------------------

namespace {

// One request over a connection of its own: plain, or over TLS.
LoadStatus load_over(bool secure, const std::string& address, Anchor& anchor, Atom wanted,
                     StreamPtr sink) {
  if (address.empty()) return LoadStatus::bad_address;
  ProtocolHooks& hooks = protocol_hooks();
  const bool cache = disk_cache_enabled() && hooks.deliver_from_cache;
  const Request& asked = transfer_state().request;
  if (cache && asked.method == RequestMethod::get && !asked.revalidate && hooks.cache_is_fresh &&
      hooks.cache_is_fresh(anchor.request_address())) {
    LoadStatus status = hooks.deliver_from_cache(
        anchor, sink ? std::make_unique<BorrowedStream>(*sink) : nullptr, wanted);
    show_status("");
    // A copy whose file went in the meantime delivered nothing: fetch.
    if (status != LoadStatus::ok) return status;
  }
  std::string request;
  if (LoadStatus status = compose_request(anchor, request, address, asked, "", sink != nullptr);
      is_failure(status))
    return status;

  std::string host = url_part(address, "", PART_HOST);
  const int port = port_of(host, secure ? HTTPS_PORT : HTTP_PORT);
  if (port < 0) return LoadStatus::bad_port;
  // TLS goes through the http proxy, when there is one for the host, in a
  // tunnel: the proxy sees where, never what.
  std::optional<std::string> proxy = secure ? proxy_for("http", host) : std::nullopt;
  const std::string connect_host = proxy ? url_part(*proxy, "", PART_HOST) : host;
  std::vector<SocketAddress> addresses;
  if (LoadStatus status = lookup_host_addresses(addresses, connect_host, proxy ? HTTP_PORT : port);
      status != LoadStatus::ok)
    return status;
  show_status(platform::load_string(STRING_CONNECTING) + "\"" + host_name_of(connect_host) +
              "\"...");
  platform::UniqueFd fd;
  std::unique_ptr<TlsSession> tls;
  if (secure) tls = std::make_unique<TlsSession>(-1, host_name_of(host), port);
  const std::string tunnel = proxy ? tunnel_target(host_name_of(host), port) : std::string();
  anchor.tls_protocol.clear();
  if (LoadStatus status = connect_and_send(addresses, fd, tunnel, tls.get(), request);
      is_failure(status))
    return status;
  if (tls) anchor.tls_protocol = tls->protocol();

  show_status_id(STRING_WAITING);
  // The sink serves the delivery of a cached copy after a 304 too.
  StreamPtr chain = build_stream_stack(atom_for("application/http"), wanted,
                                       sink ? std::make_unique<BorrowedStream>(*sink) : nullptr,
                                       &anchor, false);
  if (!chain) return LoadStatus::no_stream;
  transfer_state().body_has_own_end = false;
  LoadStatus copied = tls ? copy_socket_to_stream(fd.get(), *chain, tls.get())
                          : copy_to_stream(fd.get(), *chain, false);
  // A TLS connection that ended without the server's closing message may
  // have been cut by someone else: a body with no end of its own (a length,
  // a last chunk) to check it by is not taken as whole.
  if (tls && copied == LoadStatus::done && tls->ended_without_close() &&
      !transfer_state().body_has_own_end)
    copied = LoadStatus::incomplete;
  if (tls) tls->close();
  // What arrived of a document cut short (or broken off by Stop) is no copy
  // of it: it leaves the disk cache it went into.
  auto forget_partial_copy = [&] {
    chain.reset();
    if (hooks.remove_from_cache) hooks.remove_from_cache(anchor.request_address());
  };
  // What arrived of a document cut short is still ended, so it can be shown.
  if (is_failure(copied) && !keeps_partial_document(copied)) {
    forget_partial_copy();
    return copied;
  }
  LoadStatus status = chain->abort();
  chain.reset();
  if (is_failure(copied)) {
    forget_partial_copy();
    return copied;
  }
  if (status == LoadStatus::not_modified) {
    // "Not modified" answers the question the request asked; asked or not,
    // without the cached copy there is nothing to show.
    status = cache && asked_if_modified(request)
                 ? hooks.deliver_from_cache(anchor, std::move(sink), wanted)
                 : LoadStatus::ok;
    if (status == LoadStatus::ok || status == LoadStatus::not_modified)
      status = LoadStatus::unexpected_not_modified;
  }
  return status;
}

}  // namespace

LoadStatus http_load(const std::string& address, Anchor& anchor, Atom wanted, StreamPtr sink, int,
                     const std::string&) {
  return load_over(false, address, anchor, wanted, std::move(sink));
}

LoadStatus https_load(const std::string& address, Anchor& anchor, Atom wanted, StreamPtr sink,
                      int, const std::string&) {
  return load_over(true, address, anchor, wanted, std::move(sink));
}

void install_disk_cache_hooks() {
  install_disk_cache_fork();
  ProtocolHooks& hooks = protocol_hooks();
  hooks.cache_is_fresh = [](const std::string& address) {
    DiskCache* cache = disk_cache();
    return cache && cache->is_fresh(address);
  };
  hooks.deliver_from_cache = [](Anchor& anchor, StreamPtr sink, Atom wanted) {
    DiskCache* cache = disk_cache();
    return cache ? cache->deliver_from_cache(anchor, std::move(sink), wanted) : LoadStatus::ok;
  };
  hooks.remove_from_cache = [](const std::string& address) {
    if (DiskCache* cache = disk_cache()) cache->remove(address);
  };
  hooks.cached_copy_time = [](const std::string& address) -> std::optional<std::time_t> {
    DiskCache* cache = disk_cache();
    if (!cache) return std::nullopt;
    if (auto fetched = cache->validation_time(address)) return static_cast<std::time_t>(*fetched);
    return std::nullopt;
  };
}

ProtocolModule http_module() { return ProtocolModule{"http", http_load, nullptr}; }
ProtocolModule https_module() { return ProtocolModule{"https", https_load, nullptr}; }

}  // namespace brivna::protocols
