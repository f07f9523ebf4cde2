#include "retrieval/mime/mime_parser.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/app_context.h"
#include "platform/user_prompt.h"
#include "retrieval/hooks.h"
#include "retrieval/load_status.h"
#include "retrieval/local/file_types.h"
#include "retrieval/names/anchor.h"
#include "retrieval/names/url_names.h"
#include "retrieval/network/host_lookup.h"
#include "retrieval/protocol.h"
#include "retrieval/streams/text_streams.h"
#include "retrieval/transfer_state.h"

namespace brivna::retrieval {


namespace {

bool named(const std::string& name, const char* known) {
  return ::strcasecmp(name.c_str(), known) == 0;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// The decimal value of a content length; -1 when it is not one.
long parse_length(std::string_view text) {
  text = trimmed(text);
  if (text.empty() || text.size() > 18) return -1;
  long value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

void append_header_text(char c) {
  std::string& text = transfer_state().header_text;
  if (text.size() < MAX_HEADER_SIZE) text.push_back(c);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The characters of a field name (a token, in HTTP's words).
bool is_name_character(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  for (char allowed : std::string_view("!#$%&'*+-.^_`|~"))
    if (c == allowed) return true;
  return false;
}

}  // namespace

Atom type_from_suffix(std::string_view address) {
  std::string path = url_part(address, "", PART_PATH | PART_PUNCTUATION);
  std::string_view name = path;
  if (auto query = name.find('?'); query != std::string_view::npos) name = name.substr(0, query);
  for (bool ignore_case : {false, true}) {
    for (const SuffixRow& row : suffix_table()) {
      if (row.suffix.size() > name.size()) continue;
      std::string_view end = name.substr(name.size() - row.suffix.size());
      bool same = ignore_case ? ::strncasecmp(end.data(), row.suffix.data(), end.size()) == 0
                              : end == row.suffix;
      if (same) return row.type;
    }
  }
  return nullptr;
}

MimeParser::MimeParser(Anchor* anchor, StreamPtr sink, Atom wanted, bool discard_body,
                       bool after_status_line)
    : state_(after_status_line ? State::LineStart : State::Name),
      anchor_(anchor), sink_(std::move(sink)), wanted_(wanted), discard_body_(discard_body),
      after_status_line_(after_status_line), depth_(NestedBuild::current()),
      content_type_(atom_for("text/plain")),
      head_request_(transfer_state().request.method == RequestMethod::head) {
  transfer_state().header_text.clear();
  if (depth_ > MAX_NESTING) fail(LoadStatus::nested_too_deep);
}

MimeParser::~MimeParser() {
  target_.reset();
  if (!head_request_) return;
  std::string caption = anchor_ ? strip_user_info(anchor_->physical_address) : std::string();
  platform::app().prompt->message_box(transfer_state().header_text, caption, platform::MB_OK);
}

LoadStatus MimeParser::abort() {
  LoadStatus body = target_ ? target_->abort() : LoadStatus::ok;
  if (is_failure(failure_)) return failure_;
  if (is_failure(body)) return body;
  // The connection ended before the length the server announced: what
  // arrived has been ended and can be shown, but the load failed.
  // (A chunked body has its own end, and any length beside it is ignored.)
  if (state_ == State::Body && content_length_ >= 0 && body_bytes_ < content_length_ &&
      std::find(transfer_codings_.begin(), transfer_codings_.end(), Coding::chunked) ==
          transfer_codings_.end()) {
    fail(LoadStatus::incomplete);
    return failure_;
  }
  return LoadStatus::ok;
}

void MimeParser::fail(LoadStatus status) {
  failure_ = status;
  state_ = State::Discard;
}

LoadStatus MimeParser::put_string(std::string_view text) {
  if (state_ != State::Body) return feed(text.data(), text.size());
  pass_to_body(text.data(), text.size());
  return write_status();
}

LoadStatus MimeParser::write(const char* data, std::size_t length) { return feed(data, length); }

LoadStatus MimeParser::feed(const char* data, std::size_t length) {
  std::size_t i = 0;
  while (i < length && state_ != State::Body && state_ != State::Discard) step(data[i++]);
  if (i < length && state_ == State::Body) pass_to_body(data + i, length - i);
  return write_status();
}

void MimeParser::pass_to_body(const char* data, std::size_t length) {
  if (is_failure(body_failure_)) return;
  body_bytes_ += static_cast<long long>(length);
  LoadStatus status =
      length == 1 ? target_->put_character(*data) : target_->write(data, length);
  if (is_failure(status)) body_failure_ = status;
}

void MimeParser::append_to_name(char c) {
  if (current_ < 0) {
    if (kept_bytes_ >= MAX_HEADER_SIZE) return;
    fields_.emplace_back();
    current_ = static_cast<long>(fields_.size()) - 1;
  }
  keep(fields_[current_].name, c);
}

void MimeParser::append_to_value(char c) {
  if (current_ < 0) return;
  keep(fields_[current_].value, c);
}

// One more byte of the current field's name or value, unless the field or
// the header block is full.
void MimeParser::keep(std::string& part, char c) {
  const MimeField& field = fields_[current_];
  if (field.name.size() + field.value.size() >= MAX_FIELD_SIZE || kept_bytes_ >= MAX_HEADER_SIZE)
    return;
  part.push_back(c);
  ++kept_bytes_;
}

void MimeParser::step(char c) {
  // A header block that runs on this long never ends (a server that sends
  // filler for ever): the load fails rather than reading on.
  if (++header_bytes_ > MAX_HEADER_SIZE) {
    fail(LoadStatus::header_too_long);
    return;
  }
  const std::size_t text_before = transfer_state().header_text.size();
  append_header_text(c);
  switch (state_) {
    case State::AfterCr:
      if (c == '\n') {
        state_ = State::LineStart;
        return;
      }
      [[fallthrough]];
    case State::LineStart:
      if (c == '\r') return;
      if (c == '\n') {
        end_of_header();
        return;
      }
      if ((c == ' ' || c == '\t') && current_ >= 0) {
        // A folded line continues the value after one blank.
        append_to_value(' ');
        state_ = State::Colon;
        return;
      }
      current_ = -1;
      state_ = State::Name;
      name_line_.clear();
      blank_after_name_ = false;
      line_start_ = text_before;
      [[fallthrough]];
    case State::Name:
      if (after_status_line_) {
        step_in_field_name(c);
      } else if (c == ':') {
        state_ = State::Colon;
      } else {
        append_to_name(c);
      }
      return;
    case State::Colon:
      if (c == ' ' || c == '\t') return;
      state_ = State::Value;
      [[fallthrough]];
    case State::Value:
      if (c == '\n') {
        state_ = State::LineStart;
      } else if (c == '\r') {
        state_ = State::AfterCr;
      } else {
        append_to_value(c);
      }
      return;
    case State::Body:
    case State::Discard:
      return;
  }
}

void MimeParser::step_in_field_name(char c) {
  if (c == ':' && !name_line_.empty()) {
    state_ = State::Colon;
    return;
  }
  // A name, then perhaps blanks before the colon; a name longer than a
  // field may be is no name either.
  bool fits = name_line_.size() < MAX_FIELD_SIZE &&
              (is_blank(c) ? !name_line_.empty() : is_name_character(c) && !blank_after_name_);
  if (!fits) {
    not_a_field(c);
    return;
  }
  name_line_.push_back(c);
  if (is_blank(c))
    blank_after_name_ = true;
  else
    append_to_name(c);
}

void MimeParser::not_a_field(char c) {
  // The line that began as a field name is the body's first line.
  std::string line = std::move(name_line_);
  line.push_back(c);
  if (current_ >= 0) {
    kept_bytes_ -= fields_.back().name.size() + fields_.back().value.size();
    fields_.pop_back();
    current_ = -1;
  }
  std::string& header_text = transfer_state().header_text;
  if (header_text.size() > line_start_) header_text.resize(line_start_);
  end_of_header();
  if (state_ == State::Body) pass_to_body(line.data(), line.size());
}

void MimeParser::take_field(const MimeField& field, std::vector<Challenge>& challenges,
                            std::string& protection_template) {
  TransferState& transfer = transfer_state();
  std::string_view value = trimmed(field.value);
  if (named(field.name, "content-type")) {
    std::string_view type = trimmed(value.substr(0, value.find(';')));
    if (!type.empty()) content_type_ = atom_for(type);
    transfer.content_type = std::string(type);
    transfer.content_charset = content_type_parameter(value, "charset");
  } else if (named(field.name, "content-transfer-encoding")) {
    transfer_encoding_ = atom_for(value);
  } else if (named(field.name, "content-encoding") && after_status_line_) {
    for (Coding coding : codings_in(value)) content_codings_.push_back(coding);
  } else if (named(field.name, "transfer-encoding") && after_status_line_) {
    for (Coding coding : codings_in(value)) transfer_codings_.push_back(coding);
  } else if (named(field.name, "content-length")) {
    content_length_ = parse_length(value);
    transfer.expected_length = content_length_;
  } else if (named(field.name, "location") || named(field.name, "uri")) {
    load_context().redirection = std::string(value);
  } else if (named(field.name, "payment-method")) {
    transfer.pending_payment_method = std::string(value);
  } else if (named(field.name, "payment-cost")) {
    transfer.pending_payment_cost = std::string(value);
  } else if (named(field.name, "www-authenticate")) {
    std::size_t blank = value.find_first_of(" \t");
    std::string_view scheme = value.substr(0, blank);
    std::string_view parameters =
        blank == std::string_view::npos ? std::string_view() : trimmed(value.substr(blank));
    if (!scheme.empty()) challenges.push_back({std::string(scheme), std::string(parameters)});
  } else if (named(field.name, "www-protection-template")) {
    protection_template = std::string(value);
  } else if (named(field.name, "cache-control")) {
    // Directives are separated by commas; no-store takes no value.
    std::size_t at = 0;
    while (at <= value.size()) {
      std::size_t comma = std::min(value.find(',', at), value.size());
      std::string directive(trimmed(value.substr(at, comma - at)));
      if (named(directive, "no-store")) no_store_ = true;
      at = comma + 1;
    }
  }
}

void MimeParser::end_of_header() {
  std::vector<Challenge> challenges;
  std::string protection_template;
  for (const MimeField& field : fields_) take_field(field, challenges, protection_template);
  const auto& note_challenges = retrieval_hooks().note_challenges;
  if (!challenges.empty() && note_challenges && anchor_)
    note_challenges(*anchor_, challenges, protection_template);
  choose_body();
}

StreamPtr MimeParser::build_with_cache_fork(Atom type, Atom wanted, StreamPtr sink) {
  StreamPtr chain = build_stream_stack(type, wanted, std::move(sink), anchor_, false);
  // The answer to a POST belongs to that one request: it is never cached.
  // Nor is an answer its server said must not be stored (a private page),
  // and an older copy of it goes.
  if (no_store_ && anchor_) {
    const auto& forget = retrieval_hooks().disk_cache_forget;
    if (forget) forget(anchor_->request_address());
    return chain;
  }
  const auto& disk_cache_fork = retrieval_hooks().disk_cache_fork;
  if (chain && disk_cache_fork && anchor_ && cacheable_ &&
      transfer_state().request.method != RequestMethod::post)
    chain = disk_cache_fork(std::move(chain), type, *anchor_);
  return chain;
}

void MimeParser::choose_body() {
  state_ = State::Discard;
  bool wanted = !body_check_ || body_check_();
  if (head_request_ || discard_body_ || !wanted) return;
  if (!codings_to_undo(body_codings_)) {
    fail(LoadStatus::unsupported_coding);
    return;
  }
  // A body kept compressed (saved as it came) is not what its type says:
  // the disk cache would later serve it as that type.
  const bool content_undone =
      body_codings_.size() >= content_codings_.size() &&
      std::equal(content_codings_.begin(), content_codings_.end(), body_codings_.begin());
  if (!content_undone) cacheable_ = false;
  // Whatever is built for the body sits one level deeper.
  NestedBuild nested(depth_ + 1);
  if (sink_) {
    // Into a sink the document goes as it is, unless the caller asked for a
    // conversion of its own (a text dump asks for plain text).
    Atom into_sink = wanted_ == www_present() ? atom_for("application/binary") : wanted_;
    target_ = build_with_cache_fork(content_type_, into_sink, std::move(sink_));
  } else {
    target_ = build_with_cache_fork(content_type_, wanted_, nullptr);
    if (!target_ && wanted_ == www_inline_img() && anchor_) {
      if (Atom guessed = type_from_suffix(anchor_->physical_address))
        target_ = build_with_cache_fork(guessed, wanted_, nullptr);
    }
  }
  if (!target_) return;
  target_ = decoding_chain(body_codings_, std::move(target_));
  transfer_state().body_has_own_end =
      content_length_ >= 0 ||
      std::find(transfer_codings_.begin(), transfer_codings_.end(), Coding::chunked) !=
          transfer_codings_.end();
  transfer_state().bytes_transferred = 0;
  state_ = State::Body;
}

bool MimeParser::codings_to_undo(std::vector<Coding>& out) const {
  out.clear();
  // A .gz file served with "Content-Encoding: gzip" beside its own type is
  // the file itself (a user saving it wants it as it is on the server).
  static constexpr const char* COMPRESSED_TYPES[] = {
      "application/gzip", "application/x-gzip", "application/x-gunzip",
      "application/x-compress", "application/x-compressed", "application/zlib"};
  bool compressed_file = false;
  for (const char* type : COMPRESSED_TYPES)
    if (content_type_ == atom_for(type)) compressed_file = true;
  const bool saving_as_is = sink_ && wanted_ == www_present();
  if (saving_as_is && anchor_) {
    std::string path = url_part(anchor_->physical_address, "", PART_PATH | PART_PUNCTUATION);
    path = path.substr(0, path.find('?'));
    for (const char* suffix : {".gz", ".tgz"}) {
      std::string_view end(suffix);
      if (path.size() >= end.size() &&
          ::strcasecmp(path.c_str() + path.size() - end.size(), suffix) == 0)
        compressed_file = true;
    }
  }
  if (!compressed_file) {
    if (!can_decode(content_codings_)) {
      // Saved as it came when it goes into a file; nothing to show otherwise.
      if (!saving_as_is) return false;
    } else {
      out = content_codings_;
    }
  }
  if (!can_decode(transfer_codings_)) return false;
  out.insert(out.end(), transfer_codings_.begin(), transfer_codings_.end());
  return true;
}

StreamPtr mime_parser_converter(const Conversion& row, Anchor* anchor, StreamPtr sink) {
  return std::make_unique<MimeParser>(anchor, std::move(sink), row.to_type);
}

void install_mime_streams() {
  provide_converter(BuiltinRow::MimeParser, mime_parser_converter);
  provide_converter(BuiltinRow::PlainToHtml, plaintext_to_html);
}

std::string content_type_parameter(std::string_view content_type, std::string_view name) {
  const std::size_t n = content_type.size();
  std::size_t i = content_type.find(';');
  if (i == std::string_view::npos) return {};
  ++i;
  while (i < n) {
    while (i < n && is_blank(content_type[i])) ++i;
    const std::size_t name_start = i;
    while (i < n && content_type[i] != ';' && content_type[i] != '=') ++i;
    const std::string_view key = trimmed(content_type.substr(name_start, i - name_start));
    if (i >= n) break;
    if (content_type[i] == ';') {
      ++i;
      continue;
    }
    ++i;  // past '='
    while (i < n && is_blank(content_type[i])) ++i;
    std::string value;
    if (i < n && content_type[i] == '"') {
      // A quoted string: a backslash takes the next character as it is.
      for (++i; i < n && content_type[i] != '"'; ++i) {
        if (content_type[i] == '\\' && i + 1 < n) ++i;
        value += content_type[i];
      }
      while (i < n && content_type[i] != ';') ++i;
    } else {
      const std::size_t value_start = i;
      while (i < n && content_type[i] != ';') ++i;
      value = trimmed(content_type.substr(value_start, i - value_start));
    }
    ++i;  // past ';'
    if (key.size() == name.size() &&
        ::strncasecmp(key.data(), name.data(), name.size()) == 0)
      return value;
  }
  return {};
}

}  // namespace brivna::retrieval
