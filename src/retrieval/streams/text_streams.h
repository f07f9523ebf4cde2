// Small text converters: plain text wrapped as preformatted HTML.
#pragma once

#include "retrieval/streams/conversion.h"
#include "retrieval/streams/stream.h"

namespace brivna::retrieval {

// Writes "<BODY>\n<PRE>\n" into the sink at once, then passes every byte
// through unchanged (nothing is escaped: a "<" in the text stays markup);
// abort() writes "</PRE></BODY>\n" and returns the sink's status (which
// reports a sink that could not write it). Once the sink failed (the
// opening included), every write returns that failure and the sink is
// given nothing more.
class PlainTextToHtml : public Stream {
 public:
  explicit PlainTextToHtml(StreamPtr sink);
  LoadStatus abort() override;
  LoadStatus put_character(char c) override {
    return kept(sink_failed() ? failure_ : sink_->put_character(c));
  }
  LoadStatus put_string(std::string_view text) override {
    return kept(sink_failed() ? failure_ : sink_->put_string(text));
  }
  LoadStatus write(const char* data, std::size_t length) override {
    return kept(sink_failed() ? failure_ : sink_->write(data, length));
  }
  const char* class_name() const override { return "plaintexttoHTML"; }

 private:
  bool sink_failed() const { return is_failure(failure_); }
  LoadStatus kept(LoadStatus status) {
    if (is_failure(status)) failure_ = status;
    return status;
  }

  StreamPtr sink_;
  LoadStatus failure_ = LoadStatus::ok;
};

// The converter of the "text/plain" to "text/html" row: none without a sink
// to write into.
StreamPtr plaintext_to_html(const Conversion& row, Anchor* anchor, StreamPtr sink);

}  // namespace brivna::retrieval
