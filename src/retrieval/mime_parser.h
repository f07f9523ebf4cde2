// The MIME header parser: reads the header block of a response (or of a
// ".mime" file), acts on the fields it knows (content type, length,
// location, payment and authentication requests), builds the chain for the
// body by its content type and passes every later byte to it unchanged.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "retrieval/atom.h"
#include "retrieval/conversion.h"
#include "retrieval/stream.h"

namespace brivna::retrieval {

struct Anchor;

struct MimeField {
  std::string name, value;
};

// One "www-authenticate" field: the scheme name and the text after it.
struct Challenge {
  std::string scheme, parameters;
};

// A field keeps at most this many bytes (name and value); the rest of an
// oversized field is dropped while the response goes on.
constexpr std::size_t MAX_FIELD_SIZE = 64 * 1024;
// The whole header block kept (fields, and the text shown after HEAD).
constexpr std::size_t MAX_HEADER_SIZE = 1024 * 1024;

// Installed by the access-authorization module: told what a response's
// challenges ask for (with the "www-protection-template" text, or "").
extern std::function<void(Anchor& anchor, const std::vector<Challenge>& challenges,
                          const std::string& protection_template)>
    note_challenges;

// Installed by the disk cache: returns the chain forked into a cache writer
// for the document (or the chain unchanged). Until then no body is cached.
extern std::function<StreamPtr(StreamPtr chain, Atom type, Anchor& anchor)> disk_cache_fork;

class MimeParser : public Stream {
 public:
  enum class State { AfterCr, LineStart, Name, Colon, Value, Body, Discard };

  // discard_body: read the header only (the response asks for a retry or
  // points elsewhere, so its body is of no use). after_status_line: the
  // input starts at the beginning of a line that follows a status line, so
  // an empty first line ends an empty header block; otherwise the first line
  // is always read as a field name.
  MimeParser(Anchor* anchor, StreamPtr sink, Atom wanted, bool discard_body = false,
             bool after_status_line = false);
  // After a HEAD request, shows the header text in a message box.
  ~MimeParser() override;

  // Ends the body chain; returns 0.
  int abort() override;
  void put_character(char c) override { feed(&c, 1); }
  void put_string(std::string_view text) override;
  void write(const char* data, std::size_t length) override;
  const char* class_name() const override { return "MIMEParser"; }

  State state() const { return state_; }
  // The empty line that ends the header block has arrived.
  bool header_complete() const { return state_ == State::Body || state_ == State::Discard; }
  Atom content_type() const { return content_type_; }
  Atom transfer_encoding() const { return transfer_encoding_; }
  long content_length() const { return content_length_; }
  const std::vector<MimeField>& fields() const { return fields_; }

 private:
  void feed(const char* data, std::size_t length);
  void step(char c);
  void append_to_name(char c);
  void append_to_value(char c);
  void end_of_header();
  void take_field(const MimeField& field, std::vector<Challenge>& challenges,
                  std::string& protection_template);
  void choose_body();
  StreamPtr build_with_cache_fork(Atom type, Atom wanted, StreamPtr sink);

  State state_ = State::Name;
  Anchor* anchor_;
  StreamPtr sink_;
  Atom wanted_;
  bool discard_body_;
  Atom transfer_encoding_ = nullptr;
  Atom content_type_;
  StreamPtr target_;
  long content_length_ = -1;
  std::vector<MimeField> fields_;
  // The field being read, an index into fields_; -1 for none.
  long current_ = -1;
  std::size_t kept_bytes_ = 0;
  bool head_request_;
};

// The converter of the "www/mime" row.
StreamPtr mime_parser_converter(const Conversion& row, Anchor* anchor, StreamPtr sink);

// The type the file-suffix table gives for the path of an address, without
// default and without asking; nullptr when none.
Atom type_from_suffix(std::string_view address);

// Supplies the MIME parser and the plain-text wrapper to the conversion
// table.
void install_mime_streams();

}  // namespace brivna::retrieval
