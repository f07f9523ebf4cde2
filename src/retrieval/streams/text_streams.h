// Small text converters: plain text wrapped as preformatted HTML.
#pragma once

#include "retrieval/streams/conversion.h"
#include "retrieval/streams/stream.h"

namespace brivna::retrieval {

// Writes "<BODY>\n<PRE>\n" into the sink at once, then passes every byte
// through unchanged (nothing is escaped: a "<" in the text stays markup);
// abort() writes "</PRE></BODY>\n" and returns the sink's status.
class PlainTextToHtml : public Stream {
 public:
  explicit PlainTextToHtml(StreamPtr sink);
  LoadStatus abort() override;
  void put_character(char c) override { sink_->put_character(c); }
  void put_string(std::string_view text) override { sink_->put_string(text); }
  void write(const char* data, std::size_t length) override { sink_->write(data, length); }
  const char* class_name() const override { return "plaintexttoHTML"; }

 private:
  StreamPtr sink_;
};

// The converter of the "text/plain" to "text/html" row: none without a sink
// to write into.
StreamPtr plaintext_to_html(const Conversion& row, Anchor* anchor, StreamPtr sink);

}  // namespace brivna::retrieval
