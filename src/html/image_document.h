// A picture opened as a document by itself (its address typed, a link to a
// GIF followed) is shown in a page of its own: the picture centred at its
// size, the page titled with the address's remembered title or the address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "retrieval/streams/conversion.h"

namespace brivna::html {

struct PictureSize {
  int width = 0;
  int height = 0;
};

// The page around the picture; title and address are escaped, and the size
// is left out when the picture's header could not be read.
std::string image_wrapper_html(std::string_view title, std::string_view address,
                               const std::optional<PictureSize>& size);

// The converter of the picture types' "www/present" rows: it reads the
// picture's header as the bytes come (the rest is not kept: the page's
// image pass shows the picture) and builds the page at the end.
retrieval::StreamPtr image_present_converter(const retrieval::Conversion& conversion,
                                             retrieval::Anchor* anchor, retrieval::StreamPtr sink);

// Provides the converter for every picture type the program decodes.
void install_image_document_converters();

}  // namespace brivna::html
