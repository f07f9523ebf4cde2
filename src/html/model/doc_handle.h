// The builder's hold on the document it fills. The document keeps it when
// the build ends; the output stream stays the builder's, which releases it.
#pragma once

namespace brivna::retrieval {
struct Anchor;
class Stream;
}  // namespace brivna::retrieval

namespace brivna::html {

class CWinbrivnaDoc;
struct TextStyle;

struct DocHandle {
  retrieval::Stream* output = nullptr;  // none once the builder has ended
  retrieval::Anchor* anchor = nullptr;
  const TextStyle* current_style = nullptr;
  CWinbrivnaDoc* document = nullptr;
};

}  // namespace brivna::html
