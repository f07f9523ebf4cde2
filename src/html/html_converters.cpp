#include "html/html_converters.h"

#include <array>

#include "html/builder/html_builder.h"
#include "html/text/html_writer.h"
#include "html/builder/listing_builder.h"
#include "html/lexer/sgml_lexer.h"
#include "retrieval/hooks.h"
#include "retrieval/local_files.h"

namespace brivna::html {

namespace {

using retrieval::Anchor;
using retrieval::Conversion;
using retrieval::StreamPtr;

StreamPtr lexer_over(std::unique_ptr<StructuredStream> target) {
  if (!target) return nullptr;
  return create_sgml_lexer(std::move(target));
}

bool text_plain(retrieval::Atom type) { return type == retrieval::atom_for("text/plain"); }

}  // namespace

std::unique_ptr<StructuredStream> create_html_stream(Anchor* anchor, retrieval::Atom wanted,
                                                     StreamPtr sink) {
  if (text_plain(wanted)) return std::make_unique<HtmlBuilder>(anchor, std::move(sink), TextOptions{});
  if (wanted == retrieval::www_present()) return std::make_unique<HtmlBuilder>(anchor);
  StreamPtr chain = retrieval::build_stream_stack(retrieval::atom_for("text/html"), wanted,
                                                  std::move(sink), anchor, false);
  if (!chain) return nullptr;
  return create_html_writer(std::move(chain));
}

StreamPtr html_present_converter(const Conversion&, Anchor* anchor, StreamPtr) {
  return lexer_over(create_html_stream(anchor, retrieval::www_present(), nullptr));
}

StreamPtr html_to_plain_converter(const Conversion& conversion, Anchor* anchor, StreamPtr sink) {
  return lexer_over(create_html_stream(anchor, conversion.to_type, std::move(sink)));
}

StreamPtr html_to_c_converter(const Conversion&, Anchor* anchor, StreamPtr sink) {
  if (sink) sink->put_string("/* ");
  auto builder = std::make_unique<HtmlBuilder>(anchor, std::move(sink), TextOptions{});
  builder->set_comment_strings("/* ", " */\n");
  return lexer_over(std::move(builder));
}

StreamPtr plain_present_converter(const Conversion&, Anchor* anchor, StreamPtr) {
  // Plain text is a document in the "Example" style, as inside XMP.
  auto builder = std::make_unique<HtmlBuilder>(anchor);
  std::array<bool, MAX_ATTRIBUTES> present{};
  std::array<const char*, MAX_ATTRIBUTES> values{};
  builder->start_element(HTML_XMP, present.data(), values.data());
  return builder;
}

retrieval::Converter text_into_sink_converter(TextOptions options) {
  return [options](const Conversion& conversion, Anchor* anchor, StreamPtr sink) -> StreamPtr {
    if (!text_plain(conversion.to_type)) return sink;
    return lexer_over(std::make_unique<HtmlBuilder>(anchor, std::move(sink), options));
  };
}

void install_html_converters() {
  using retrieval::BuiltinRow;
  retrieval::provide_converter(BuiltinRow::HtmlToC, html_to_c_converter);
  retrieval::provide_converter(BuiltinRow::HtmlToPlain, html_to_plain_converter);
  retrieval::provide_converter(BuiltinRow::HtmlPresent, html_present_converter);
  retrieval::provide_converter(BuiltinRow::PlainPresent, plain_present_converter);
  retrieval::retrieval_hooks().listing_builder = make_listing;
}

}  // namespace brivna::html
