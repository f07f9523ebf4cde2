// The builder's stack of open elements that change how text is handled:
// each entry remembers the element, the alignment it set, and what becomes
// of characters while it is the innermost. The bottom entry is fixed; the
// stack grows as deep as the page nests.
#pragma once

#include <cstddef>
#include <vector>

#include "html/model/doc_element.h"
#include "html/model/text_style.h"

namespace brivna::html {

// Where characters go while an element is the innermost.
enum class CharacterMode {
  Document,      // into the document, line feeds as spaces
  Preformatted,  // into the document unchanged
  Title,         // collected, white space other than spaces dropped
  Collect,       // collected as they are (certificate and option blocks)
  Textarea,      // a form's pending text, line feeds as CR LF
  Select,        // a form's pending text, tabs and line ends dropped
  Hidden,        // dropped: the program text of SCRIPT and STYLE
};

struct StyleEntry {
  const TextStyle* style;  // the style to restore
  int element;             // element number, -1 for the bottom entry
  Alignment alignment;
  CharacterMode mode;
};

class StyleStack {
 public:
  explicit StyleStack(const TextStyle* normal);

  void push(const StyleEntry& entry) { entries_.push_back(entry); }
  // Removes the innermost entry; the bottom one stays.
  void pop();
  const StyleEntry& innermost() const { return entries_.back(); }
  // The entry below the innermost one; the bottom entry when nothing else
  // is open.
  const StyleEntry& below_innermost() const;
  // Entries above the bottom one.
  std::size_t open_count() const { return entries_.size() - 1; }

 private:
  std::vector<StyleEntry> entries_;
};

}  // namespace brivna::html
