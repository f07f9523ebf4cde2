#include "html/html_converters.h"

#include <array>

#include "html/builder/html_builder.h"
#include "html/builder/listing_builder.h"
#include "html/encoding/decoding_stream.h"
#include "html/lexer/sgml_lexer.h"
#include "html/text/html_writer.h"
#include "platform/app_context.h"
#include "platform/settings_record.h"
#include "retrieval/hooks.h"
#include "retrieval/transfer_state.h"

namespace brivna::html {

namespace {

using retrieval::Anchor;
using retrieval::Conversion;
using retrieval::StreamPtr;

// The bytes of a document decoded to UTF-8 in front of its reader: the
// character set comes from a byte-order mark, the server's Content-Type,
// a META declaration (HTML only) or the text itself. The builder, when
// there is one, records it for the document's forms.
StreamPtr decoded(StreamPtr reader, bool html, HtmlBuilder* builder) {
  if (!reader) return nullptr;
  DecodingOptions options;
  options.header_label = retrieval::received_charset();
  options.prescan_meta = html;
  if (builder)
    options.on_decided = [builder](std::string_view charset) { builder->set_charset(charset); };
  return std::make_unique<DecodingStream>(std::move(reader), std::move(options));
}

// HTML into a structured stream (a builder, or the writer of a conversion).
StreamPtr lexer_over(std::unique_ptr<StructuredStream> target) {
  if (!target) return nullptr;
  auto* builder = dynamic_cast<HtmlBuilder*>(target.get());
  return decoded(create_sgml_lexer(std::move(target)), true, builder);
}

bool text_plain(retrieval::Atom type) { return type == retrieval::atom_for("text/plain"); }

// Text as the user's settings ask for it (tables as grids or flattened).
TextOptions saved_text_options() {
  TextOptions options;
  if (const platform::SettingsRecord* settings = platform::app().settings)
    options.table_layout = settings->table_layout;
  return options;
}

}  // namespace

std::unique_ptr<StructuredStream> create_html_stream(Anchor* anchor, retrieval::Atom wanted,
                                                     StreamPtr sink) {
  if (text_plain(wanted)) return std::make_unique<HtmlBuilder>(anchor, std::move(sink), saved_text_options());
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
  // A sink that cannot take it fails again when the text is written at the
  // end, and the builder's abort() reports that.
  if (sink) (void)sink->put_string("/* ");
  auto builder = std::make_unique<HtmlBuilder>(anchor, std::move(sink), saved_text_options());
  builder->set_comment_strings("/* ", " */\n");
  return lexer_over(std::move(builder));
}

StreamPtr plain_present_converter(const Conversion&, Anchor* anchor, StreamPtr) {
  // Plain text is a document in the "Example" style, as inside XMP.
  auto builder = std::make_unique<HtmlBuilder>(anchor);
  std::array<bool, MAX_ATTRIBUTES> present{};
  std::array<const char*, MAX_ATTRIBUTES> values{};
  // The builder takes every element.
  (void)builder->start_element(HTML_XMP, present.data(), values.data());
  HtmlBuilder* reader = builder.get();
  return decoded(std::move(builder), false, reader);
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
