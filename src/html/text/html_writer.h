// The HTML writer: a structured stream that writes the elements it is given
// back out as HTML text into the stream it owns, for the outputs that want
// HTML rather than a document.
#pragma once

#include <memory>

#include "html/lexer/structured_stream.h"
#include "retrieval/streams/stream.h"

namespace brivna::html {

class HtmlWriter : public StructuredStream {
 public:
  explicit HtmlWriter(retrieval::StreamPtr target) : target_(std::move(target)) {}

  // Writes a newline (unless the target failed), then the target's status.
  retrieval::LoadStatus abort() override;
  // Text passes through as it is: it may be the literal content of XMP.
  // Each call returns the target's status; once the target failed, that
  // failure, and the target is given nothing more.
  retrieval::LoadStatus put_character(char c) override {
    return pass([c](retrieval::Stream& target) { return target.put_character(c); });
  }
  retrieval::LoadStatus put_string(std::string_view text) override {
    return pass([text](retrieval::Stream& target) { return target.put_string(text); });
  }
  retrieval::LoadStatus write(const char* data, std::size_t length) override {
    return pass([data, length](retrieval::Stream& target) { return target.write(data, length); });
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
  // Makes the call on the target unless it failed, and keeps its failure.
  template <typename Call>
  retrieval::LoadStatus pass(Call call) {
    if (!is_failure(failure_)) failure_ = call(*target_);
    return is_failure(failure_) ? failure_ : retrieval::LoadStatus::ok;
  }

  retrieval::StreamPtr target_;
  retrieval::LoadStatus failure_ = retrieval::LoadStatus::ok;
  std::string reference_;
};

std::unique_ptr<HtmlWriter> create_html_writer(retrieval::StreamPtr target);

}  // namespace brivna::html
