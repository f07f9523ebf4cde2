// Directory listings as the scheme modules produce them: element by element
// into a sink that the HTML builder provides, or as HTML text into a chain.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "retrieval/load_status.h"
#include "retrieval/names/atom.h"
#include "retrieval/streams/stream.h"

namespace brivna::retrieval {

struct Anchor;

// The elements of a directory listing, as the HTML builder receives them.
enum class ListingElement { Title, H1, Ul, Li, A };

// Receives a directory listing element by element. The HTML document
// builder implements it; until it (or another) is installed, the listing is
// written as HTML text into a text/html chain. Each element call answers as
// a stream's write does (stream.h): ok, or the failure of the chain it
// writes into, after which the listing stops.
class ElementSink {
 public:
  virtual ~ElementSink() = default;
  [[nodiscard]] virtual LoadStatus start_element(ListingElement element,
                                                 std::string_view href = {}) = 0;
  [[nodiscard]] virtual LoadStatus end_element(ListingElement element) = 0;
  [[nodiscard]] virtual LoadStatus text(std::string_view characters) = 0;
  // Ends the document; returns its status.
  virtual LoadStatus finish() = 0;
};
using ElementSinkFactory =
    std::function<std::unique_ptr<ElementSink>(Anchor& anchor, Atom wanted, StreamPtr sink)>;

// Writes the elements as HTML text into a stream, escaping names in text and
// percent-encoding them in links.
std::unique_ptr<ElementSink> html_text_listing(StreamPtr target);

// Text made safe inside HTML text and quoted attribute values (&, <, >, ").
std::string html_escaped(std::string_view text);

}  // namespace brivna::retrieval
