// The decoder, the lexer and the document builder over arbitrary bytes, fed
// in chunks the input chooses, then the document's text rendering (both
// must be well-formed UTF-8); and the C-comment text conversion over the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "html/builder/html_builder.h"
#include "html/encoding/decoding_stream.h"
#include "html/html_converters.h"
#include "html/lexer/sgml_lexer.h"
#include "html/model/document_list.h"
#include "html/text/text_render.h"
#include "platform/utf8.h"
#include "retrieval/load_status.h"
#include "retrieval/names/anchor.h"

using namespace brivna;

namespace {

class NullOutput : public retrieval::Stream {
 public:
  retrieval::LoadStatus abort() override { return retrieval::LoadStatus::done; }
  retrieval::LoadStatus write(const char*, std::size_t length) override {
    bytes += length;
    return retrieval::LoadStatus::ok;
  }
  const char* class_name() const override { return "NullOutput"; }
  std::size_t bytes = 0;
};

// An anchor of the fuzz run's own, so that links resolve against a base.
struct PageAnchor : retrieval::Anchor {
  PageAnchor() {
    address = "http://example.org/dir/page.html";
    physical_address = address;
  }
};

void feed(retrieval::Stream& stream, const std::uint8_t* data, std::size_t size, std::size_t chunk) {
  // Nothing here can fail: the document has no size limit and the output
  // takes everything.
  for (std::size_t at = 0; at < size; at += chunk)
    if (stream.write(reinterpret_cast<const char*>(data) + at, std::min(chunk, size - at)) !=
        retrieval::LoadStatus::ok)
      std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t chunk = 1 + data[0] % 64;
  const int width = 10 + data[1];
  data += 2;
  size -= 2;
  PageAnchor anchor;
  html::clear_kept_documents();
  {
    // As pages are read: decoded to UTF-8 in front of the lexer.
    html::DecodingStream decoder(
        html::create_sgml_lexer(std::make_unique<html::HtmlBuilder>(&anchor)), {});
    feed(decoder, data, size, chunk);
    decoder.abort();
  }
  // Whatever the bytes, entities and character references included, the
  // document's text and its rendering are well-formed UTF-8: nothing splits
  // a character.
  if (auto document = html::take_last_document()) {
    for (const html::CDocElement* e = document->first_element(); e; e = e->next)
      if (platform::valid_utf8_prefix(e->text) != e->text.size()) std::abort();
    const std::string text = html::render_text(*document, {width});
    if (platform::valid_utf8_prefix(text) != text.size()) std::abort();
  }
  retrieval::Conversion conversion;
  auto chain = html::html_to_c_converter(conversion, &anchor, std::make_unique<NullOutput>());
  feed(*chain, data, size, chunk);
  chain->abort();
  chain.reset();
  // The first link of each page creates anchors in the table.
  retrieval::free_anchor_table();
  return 0;
}
