// The fields of a MIME header block, as the parser hands them on.
#pragma once

#include <string>

namespace brivna::retrieval {

struct MimeField {
  std::string name, value;
};

// One "www-authenticate" field: the scheme name and the text after it.
struct Challenge {
  std::string scheme, parameters;
};

}  // namespace brivna::retrieval
