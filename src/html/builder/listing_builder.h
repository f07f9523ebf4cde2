// Directory listings of the file module, built element by element as a
// document (for display and text) or written as HTML text (other outputs).
#pragma once

#include <memory>

#include "html/lexer/structured_stream.h"
#include "retrieval/streams/listing.h"

namespace brivna::html {

// The listing's elements passed to a structured stream.
std::unique_ptr<retrieval::ElementSink> listing_into(std::unique_ptr<StructuredStream> target);

// The factory the file module calls: a builder for "www/present" and
// "text/plain", HTML text into a chain for any other output.
std::unique_ptr<retrieval::ElementSink> make_listing(retrieval::Anchor& anchor,
                                                     retrieval::Atom wanted,
                                                     retrieval::StreamPtr sink);

}  // namespace brivna::html
