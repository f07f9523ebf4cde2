/*
 * Resolves a link lazily: the first address() call joins the written text to its base once.
 */
#include "html/model/doc_element.h"

#include "retrieval/names/url_names.h"

namespace brivna::html {

const std::string& Link::address() const {
  if (base_) {
    if (text_.empty() || text_[0] != '#')
      text_ = retrieval::url_part(text_, *base_, retrieval::PART_ALL);
    // With no base left, later calls return the stored text unchanged.
    base_.reset();
  }
  return text_;
}

}  // namespace brivna::html
