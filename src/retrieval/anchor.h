// The record kept for every document address. The access manager owns the
// anchors; streams and converters borrow them.
#pragma once

#include <string>

namespace brivna::retrieval {

struct Anchor {
  // The document's full address (scheme, host and path, no fragment).
  std::string address;
  // Set when the document came over secure HTTP and was signed: the signer's
  // name and whether the signer is one the user trusts.
  bool secure = false;
  std::string signer;
  bool trusted_signer = false;
};

}  // namespace brivna::retrieval
