// The HTML writer: a structured stream that writes the elements it is given
// back out as HTML text into the stream it owns, for the outputs that want
// HTML rather than a document.
#pragma once

#include <memory>

#include "html/lexer/structured_stream.h"
#include "retrieval/stream.h"

namespace brivna::html {

class HtmlWriter : public StructuredStream {
 public:
  explicit HtmlWriter(retrieval::StreamPtr target) : target_(std::move(target)) {}

  // Writes a newline, then the target's status.
  retrieval::LoadStatus abort() override;
  // Text passes through as it is: it may be the literal content of XMP.
  // Each call returns the target's status.
  retrieval::LoadStatus put_character(char c) override { return target_->put_character(c); }
  retrieval::LoadStatus put_string(std::string_view text) override {
    return target_->put_string(text);
  }
  retrieval::LoadStatus write(const char* data, std::size_t length) override {
    return target_->write(data, length);
  }
  const char* class_name() const override { return "text/html"; }

  // "<NAME ATTR="value" FLAG>", with the names of the element table.
  retrieval::LoadStatus start_element(int element, const bool* present,
                                      const char* const* values) override;
  // "</NAME>".
  retrieval::LoadStatus end_element(int element) override;
  // The entity written as a reference ("&amp;"), so that a lexer in front of
  // the writer passes entities through unchanged.
  std::string_view entity_text(int entity) override;

 private:
  retrieval::StreamPtr target_;
  std::string reference_;
};

std::unique_ptr<HtmlWriter> create_html_writer(retrieval::StreamPtr target);

}  // namespace brivna::html
