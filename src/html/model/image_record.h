// What the builder knows of an inline image: where it comes from and how the
// page asked for it to be shown. The picture itself arrives with the image
// decoders; until then a record carries only the page's description.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "html/model/doc_element.h"

namespace brivna::images {
struct Picture;
}

namespace brivna::html {

struct FormRecord;

// Where an image (or an image input, or a control) sits on its text line:
// its top at the text's top, its middle on the text's middle, or its bottom
// on the text's bottom.
enum class ImageAlignment { Top = 0, Middle = 1, Bottom = 2 };

// "top", "middle", "bottom"; "?" for a number outside the kind.
constexpr std::string_view image_alignment_name(ImageAlignment alignment) {
  switch (alignment) {
    case ImageAlignment::Top: return "top";
    case ImageAlignment::Middle: return "middle";
    case ImageAlignment::Bottom: return "bottom";
  }
  return "?";
}

struct ImageRecord {
  // Absolute and without its fragment; "brivna-internal-..." addresses are
  // kept as written.
  std::string source;
  int width = 0, height = 0;  // from WIDTH and HEIGHT, 0 when not given
  int border = 4;
  ImageAlignment alignment = ImageAlignment::Bottom;
  int reveal_direction = 0;  // FADE: 1 for "FROMBOTTOM"
  bool ismap = false;
  std::optional<std::string> cryptopts, dn, nonce;
  // Set while the picture is being fetched.
  bool loading = false;
  // The outcome of the last fetch: the picture arrived, or the fetch failed
  // (the placeholder then shows the broken-picture icon and the image
  // counts as done). A fetch that Stop interrupted sets neither: the image
  // stays waiting for the next pass.
  bool loaded = false;
  bool failed = false;
  // Whether the image still waits for its picture.
  bool waiting() const { return !loaded && !failed; }
  // The picture as far as it has arrived (its rows_ready say how far);
  // none before its first bytes.
  std::shared_ptr<const images::Picture> picture;
  // The ALT text as an element of its own ("{" ALT "}"), not in the chain.
  std::unique_ptr<CDocElement> alt;
  // An image input: its form and the input's NAME.
  FormRecord* form = nullptr;
  std::string input_name;
};

// Writes the record's picture as a Windows bitmap file (for handing it to
// other programs). False, writing nothing, when the picture has not come
// whole or the file cannot be written.
bool save_as_bitmap(const ImageRecord& image, const std::string& path);

}  // namespace brivna::html
