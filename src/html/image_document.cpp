/*
 * Shows a picture opened by itself as a small HTML page built around it. The converter picks a
 * decoder format from the conversion's source type and returns a stream that decodes only until
 * the picture's size is known. When the data ends, abort() writes the wrapper page into a new
 * presentation builder for the same anchor, with the size when one was found. That builder's
 * abort() status becomes the status of the whole load.
 */
#include "html/image_document.h"

#include <memory>
#include <optional>

#include "html/html_converters.h"
#include "html/picture_stream.h"
#include "images/image_decoder.h"
#include "retrieval/names/anchor.h"
#include "retrieval/names/atom.h"
#include "retrieval/streams/listing.h"

namespace brivna::html {

namespace {

using retrieval::Anchor;
using retrieval::LoadStatus;
using retrieval::StreamPtr;

// Only the header matters here: once the size is known the rest passes by.
class ImageDocumentStream final : public PictureStream {
 public:
  ImageDocumentStream(images::ImageFormat format, Anchor* anchor)
      : PictureStream(format), anchor_(anchor) {}

  LoadStatus abort() override {
    PictureStream::abort();
    // An XBM may tell its size only at the end of its text.
    if (!size_) finish();
    // Without an anchor, the address and title are both empty. An anchor with an empty title falls
    // back to its address.
    const std::string address = anchor_ ? anchor_->address : std::string();
    const std::string title = anchor_ && !anchor_->title.empty() ? anchor_->title : address;
    // The sink argument is never used here. The page goes to a fresh presentation builder, and
    // when none can be made the load simply counts as done.
    StreamPtr page = html_present_converter({}, anchor_, nullptr);
    if (!page) return LoadStatus::done;
    // The page is built in memory: its abort() tells how it went.
    (void)page->put_string(image_wrapper_html(title, address, size_));
    return page->abort();
  }

  const char* class_name() const override { return "ImageDocument"; }

 private:
  // Keeps the decoded dimensions and then stops feeding, because abort() needs nothing from the
  // picture beyond its header.
  void size_known(const std::shared_ptr<const images::Picture>& picture) override {
    size_ = PictureSize{picture->width, picture->height};
    stop_feeding();
  }

  Anchor* anchor_;
  std::optional<PictureSize> size_;
};

}  // namespace

std::string image_wrapper_html(std::string_view title, std::string_view address,
                               const std::optional<PictureSize>& size) {
  std::string html = "<html>\n<head>\n<title>" + retrieval::html_escaped(title) +
                     "</title>\n</head>\n<body>\n<p align=center>\n<img src=\"" +
                     retrieval::html_escaped(address) + "\"";
  // Example: a 32 by 16 picture adds ' width=32 height=16' inside the img tag.
  if (size)
    html += " width=" + std::to_string(size->width) + " height=" + std::to_string(size->height);
  html += ">\n</p>\n</body>\n</html>\n";
  return html;
}

StreamPtr image_present_converter(const retrieval::Conversion& conversion, Anchor* anchor,
                                  StreamPtr) {
  // A conversion with no source type gets the Unknown format.
  const images::ImageFormat format =
      conversion.from_type ? images::format_for_type(conversion.from_type->text)
                           : images::ImageFormat::Unknown;
  return std::make_unique<ImageDocumentStream>(format, anchor);
}

void install_image_document_converters() {
  using retrieval::BuiltinRow;
  // Six rows, one per decoded picture type, all share the same converter.
  for (BuiltinRow row : {BuiltinRow::GifPresent, BuiltinRow::XbmPresent, BuiltinRow::XPngPresent,
                         BuiltinRow::PngPresent, BuiltinRow::Gif24Present, BuiltinRow::JpegPresent})
    retrieval::provide_converter(row, image_present_converter);
}

}  // namespace brivna::html
