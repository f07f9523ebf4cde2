// A document loaded and written out as text, for the headless dump: HTML
// (pages and directory listings) as its text rendering, plain text as it is.
#pragma once

#include <string_view>

#include "html/text/text_render.h"
#include "retrieval/streams/stream.h"

namespace brivna::html {

// Loads address (absolute) through the access manager with the wanted type
// "text/plain" into out. True when the document was delivered; a failure
// has been shown through the prompt. The converters and protocol modules
// must be installed.
bool dump_document(std::string_view address, const TextOptions& options, retrieval::StreamPtr out);

}  // namespace brivna::html
