/*
 * Keeps a fixed bottom entry with normal style and Document mode, so innermost() always has an
 * entry to return.
 */
#include "html/builder/style_stack.h"

#include "html/model/doc_element.h"

namespace brivna::html {

StyleStack::StyleStack(const TextStyle* normal) {
  entries_.reserve(64);
  entries_.push_back({normal, -1, Alignment::Default, CharacterMode::Document});
}

// Extra pops stop at the bottom entry.
void StyleStack::pop() {
  if (entries_.size() > 1) entries_.pop_back();
}

const StyleEntry& StyleStack::below_innermost() const {
  return entries_.size() > 1 ? entries_[entries_.size() - 2] : entries_.front();
}

}  // namespace brivna::html
