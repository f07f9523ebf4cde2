// What the builder knows of an inline image: where it comes from and how the
// page asked for it to be shown. The picture itself arrives with the image
// decoders; until then a record carries only the page's description.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "html/doc_element.h"

namespace brivna::html {

struct FormRecord;

// Vertical alignment of an image on its line.
constexpr int IMAGE_TOP = 0;
constexpr int IMAGE_MIDDLE = 1;
constexpr int IMAGE_BOTTOM = 2;

struct ImageRecord {
  // Absolute and without its fragment; "brivna-internal-..." addresses are
  // kept as written.
  std::string source;
  int width = 0, height = 0;  // from WIDTH and HEIGHT, 0 when not given
  int border = 4;
  int alignment = IMAGE_BOTTOM;
  int reveal_direction = 0;  // FADE: 1 for "FROMBOTTOM"
  bool ismap = false;
  std::optional<std::string> cryptopts, dn, nonce;
  // Set while the picture is being fetched.
  bool loading = false;
  // The ALT text as an element of its own ("{" ALT "}"), not in the chain.
  std::unique_ptr<CDocElement> alt;
  // An image input: its form and the input's NAME.
  FormRecord* form = nullptr;
  std::string input_name;
};

}  // namespace brivna::html
