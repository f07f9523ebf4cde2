// A stream that also receives the structure of an HTML document: start and
// end tags with their attributes, and the text of character entities. The
// lexer calls it; the document builder and the HTML writer implement it.
#pragma once

#include <string_view>

#include "html/lexer/tags_and_entities.h"
#include "retrieval/streams/stream.h"

namespace brivna::html {

class StructuredStream : public retrieval::Stream {
 public:
  // element: an Element number. present[i] tells whether attribute i of the
  // element's tag was given; values[i] is its value, or nullptr when it was
  // given without one (ISMAP). Both arrays have MAX_ATTRIBUTES entries and are
  // valid only during the call. Both answer as write() does (stream.h): ok,
  // or the failure of the stream the element went into.
  [[nodiscard]] virtual retrieval::LoadStatus start_element(int element, const bool* present,
                                                            const char* const* values) = 0;
  [[nodiscard]] virtual retrieval::LoadStatus end_element(int element) = 0;
  // The ID of the element just started (any element may carry one): a
  // place in the document that an address's "#id" names.
  [[nodiscard]] virtual retrieval::LoadStatus element_id(std::string_view id) {
    (void)id;
    return retrieval::LoadStatus::ok;
  }
  // The replacement text of entity number n (an index in entity_names()).
  virtual std::string_view entity_text(int entity) = 0;
};

}  // namespace brivna::html
