// The MIME header parser: reads the header block of a response (or of a
// ".mime" file), acts on the fields it knows (content type, length,
// location, payment and authentication requests), builds the chain for the
// body by its content type and passes every later byte to it unchanged.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "retrieval/mime/content_coding.h"
#include "retrieval/mime/mime_field.h"
#include "retrieval/mime/mime_limits.h"
#include "retrieval/names/atom.h"
#include "retrieval/streams/conversion.h"
#include "retrieval/streams/stream.h"

namespace brivna::retrieval {

struct Anchor;



class MimeParser : public Stream {
 public:
  enum class State { AfterCr, LineStart, Name, Colon, Value, Body, Discard };

  // discard_body: read the header only (the response asks for a retry or
  // points elsewhere, so its body is of no use). after_status_line: the
  // input starts at the beginning of a line that follows a status line, so
  // an empty first line ends an empty header block, and a line that cannot
  // be a header field (no colon after a name) ends it too and is the body's
  // first line, for servers that send no empty line; otherwise the first
  // line is always read as a field name, and a line without a colon runs on
  // into the next one.
  MimeParser(Anchor* anchor, StreamPtr sink, Atom wanted, bool discard_body = false,
             bool after_status_line = false);
  // After a HEAD request, shows the header text in a message box.
  ~MimeParser() override;

  // Asked once the header block has been read and its challenges handed on,
  // before the body chain is built; false drops the body. The HTTP streamer
  // decides here whether a 401 can be answered.
  void set_body_check(std::function<bool()> check) { body_check_ = std::move(check); }
  // An answer that is no document of the address (an error's page) is
  // shown but never goes into the disk cache.
  void set_cacheable(bool cacheable) { cacheable_ = cacheable; }
  // The type the body has when the header names none (text/plain unless
  // told otherwise); called before the header arrives.
  void assume_type(Atom type) { content_type_ = type; }

  // Ends the body chain. Returns 0 when all is well, else the failure: the
  // parser's own (LoadStatus::nested_too_deep, LoadStatus::header_too_long, LoadStatus::incomplete
  // for a body shorter than its content length, whose part is still ended
  // normally) or a negative status of the body chain.
  LoadStatus abort() override;
  // Each returns the parser's own failure once it has one (the rest of the
  // data is dropped), or the failure the body chain returned (nothing more
  // goes to it); ok while all is well, and for a body that is dropped.
  LoadStatus put_character(char c) override { return feed(&c, 1); }
  LoadStatus put_string(std::string_view text) override;
  LoadStatus write(const char* data, std::size_t length) override;
  const char* class_name() const override { return "MIMEParser"; }

  State state() const { return state_; }
  // The empty line that ends the header block has arrived.
  bool header_complete() const { return state_ == State::Body || state_ == State::Discard; }
  // The parser's own failure, 0 for none.
  LoadStatus failure() const { return failure_; }
  Atom content_type() const { return content_type_; }
  Atom transfer_encoding() const { return transfer_encoding_; }
  long content_length() const { return content_length_; }
  // The body's codings after a status line (Content-Encoding, then
  // Transfer-Encoding), in the order the server applied them.
  const std::vector<Coding>& body_codings() const { return body_codings_; }
  const std::vector<MimeField>& fields() const { return fields_; }

 private:
  LoadStatus feed(const char* data, std::size_t length);
  // What a write returns after the parser took its data.
  LoadStatus write_status() const { return is_failure(failure_) ? failure_ : body_failure_; }
  void step(char c);
  // The name state after a status line, where a line must look like a field.
  void step_in_field_name(char c);
  // The line read so far, and c, are the body's start.
  void not_a_field(char c);
  void pass_to_body(const char* data, std::size_t length);
  void fail(LoadStatus status);
  void append_to_name(char c);
  void append_to_value(char c);
  void keep(std::string& part, char c);
  void end_of_header();
  void take_field(const MimeField& field, std::vector<Challenge>& challenges,
                  std::string& protection_template);
  void choose_body();
  StreamPtr build_with_cache_fork(Atom type, Atom wanted, StreamPtr sink);
  // The codings to undo in front of the body chain: the transfer codings
  // always, the content codings unless the document is itself a compressed
  // file; false when one of them is beyond us.
  bool codings_to_undo(std::vector<Coding>& out) const;

  State state_ = State::Name;
  Anchor* anchor_;
  StreamPtr sink_;
  Atom wanted_;
  bool discard_body_;
  bool after_status_line_;
  // How many unwrapping streams this one sits inside.
  int depth_;
  LoadStatus failure_ = LoadStatus::ok;
  // The failure a write into the body chain returned.
  LoadStatus body_failure_ = LoadStatus::ok;
  std::function<bool()> body_check_;
  // Bytes of the header block read, and of the body passed on.
  std::size_t header_bytes_ = 0;
  long long body_bytes_ = 0;
  // After a status line: the bytes of the line being read as a field name,
  // whether a blank followed the name, and where the line starts in the
  // header text.
  std::string name_line_;
  bool blank_after_name_ = false;
  std::size_t line_start_ = 0;
  Atom transfer_encoding_ = nullptr;
  Atom content_type_;
  StreamPtr target_;
  long content_length_ = -1;
  std::vector<Coding> content_codings_, transfer_codings_, body_codings_;
  std::vector<MimeField> fields_;
  // The field being read, an index into fields_; -1 for none.
  long current_ = -1;
  std::size_t kept_bytes_ = 0;
  bool head_request_;
  bool cacheable_ = true;
  // The server said "Cache-Control: no-store": the answer is kept on no disk.
  bool no_store_ = false;
};

// The converter of the "www/mime" row.
StreamPtr mime_parser_converter(const Conversion& row, Anchor* anchor, StreamPtr sink);

// The type the file-suffix table gives for the path of an address, without
// default and without asking; nullptr when none.
Atom type_from_suffix(std::string_view address);

// Supplies the MIME parser and the plain-text wrapper to the conversion
// table.
void install_mime_streams();

// A parameter of a Content-Type value, its quotes removed ("text/html;
// charset=\"UTF-8\"" and "charset" give "UTF-8"); "" when absent. Parameter
// names are matched without regard to case.
std::string content_type_parameter(std::string_view content_type, std::string_view name);

}  // namespace brivna::retrieval
