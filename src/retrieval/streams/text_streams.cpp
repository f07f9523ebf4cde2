#include "retrieval/streams/text_streams.h"

namespace brivna::retrieval {

PlainTextToHtml::PlainTextToHtml(StreamPtr sink) : sink_(std::move(sink)) {
  kept(sink_->put_string("<BODY>\n<PRE>\n"));
}

// A sink that cannot take the closing text says so in its own abort().
LoadStatus PlainTextToHtml::abort() {
  if (!sink_failed()) (void)sink_->put_string("</PRE></BODY>\n");
  return sink_->abort();
}

StreamPtr plaintext_to_html(const Conversion&, Anchor*, StreamPtr sink) {
  if (!sink) return nullptr;
  return std::make_unique<PlainTextToHtml>(std::move(sink));
}

}  // namespace brivna::retrieval
