// The converters of the html subsystem: HTML shown as a document, HTML as
// plain text and as C-comment text, plain text shown as a document; and the
// directory listings of the file module.
#pragma once

#include <memory>

#include "html/lexer/structured_stream.h"
#include "html/text/text_render.h"
#include "retrieval/streams/conversion.h"

namespace brivna::html {

// Registers the four conversion rows and installs the listing builder.
void install_html_converters();

// The structured stream for an anchor and a wanted output: a builder for
// "www/present" and "text/plain"; for any other output, the elements written
// as HTML text into a chain from "text/html" to it (nullptr when no chain
// can be built).
std::unique_ptr<StructuredStream> create_html_stream(retrieval::Anchor* anchor,
                                                     retrieval::Atom wanted,
                                                     retrieval::StreamPtr sink);

retrieval::StreamPtr html_present_converter(const retrieval::Conversion& conversion,
                                            retrieval::Anchor* anchor, retrieval::StreamPtr sink);
retrieval::StreamPtr html_to_plain_converter(const retrieval::Conversion& conversion,
                                             retrieval::Anchor* anchor, retrieval::StreamPtr sink);
retrieval::StreamPtr html_to_c_converter(const retrieval::Conversion& conversion,
                                         retrieval::Anchor* anchor, retrieval::StreamPtr sink);
retrieval::StreamPtr plain_present_converter(const retrieval::Conversion& conversion,
                                             retrieval::Anchor* anchor, retrieval::StreamPtr sink);

// A converter for a "text/html" to "*" row: a wanted "text/plain" becomes
// the document's text, written into the sink with these options; any other
// output gets the HTML as it is.
retrieval::Converter text_into_sink_converter(TextOptions options);

}  // namespace brivna::html
