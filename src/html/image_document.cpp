#include "html/image_document.h"

#include <memory>
#include <utility>

#include "html/html_converters.h"
#include "images/image_decoder.h"
#include "retrieval/anchor.h"
#include "retrieval/atom.h"
#include "retrieval/local_files.h"

namespace brivna::html {

namespace {

using retrieval::Anchor;
using retrieval::LoadStatus;
using retrieval::StreamPtr;

class ImageDocumentStream : public retrieval::Stream {
 public:
  ImageDocumentStream(images::ImageFormat format, Anchor* anchor)
      : format_(format), anchor_(anchor) {}

  void write(const char* data, std::size_t length) override {
    if (sized_ || length == 0) return;
    if (decoder_) {
      feed(std::string_view(data, length));
      return;
    }
    // The server's type may be wrong: the first bytes tell, when they can.
    head_.append(data, length);
    if (images::sniff_image_format(head_) != images::ImageFormat::Unknown || head_.size() >= 16)
      start_decoder();
  }

  LoadStatus abort() override {
    if (!decoder_ && !sized_ && !head_.empty()) start_decoder();
    if (decoder_ && !sized_) decoder_->finish();
    std::optional<PictureSize> size;
    if (decoder_ && decoder_->size_known())
      size = PictureSize{decoder_->picture().width, decoder_->picture().height};
    const std::string address = anchor_ ? anchor_->address : std::string();
    const std::string title = anchor_ && !anchor_->title.empty() ? anchor_->title : address;
    StreamPtr page = html_present_converter({}, anchor_, nullptr);
    if (!page) return LoadStatus::done;
    page->put_string(image_wrapper_html(title, address, size));
    return page->abort();
  }

  const char* class_name() const override { return "ImageDocument"; }

 private:
  void start_decoder() {
    decoder_ = images::make_decoder(images::choose_image_format(format_, head_));
    if (decoder_)
      feed(std::exchange(head_, {}));
    else
      sized_ = true;
  }
  // Only the header matters here: once the size is known the rest passes by.
  void feed(std::string_view bytes) {
    decoder_->feed(bytes);
    if (decoder_->size_known() || !decoder_->error().empty()) sized_ = true;
  }

  images::ImageFormat format_;
  Anchor* anchor_;
  std::unique_ptr<images::ImageDecoder> decoder_;
  std::string head_;
  bool sized_ = false;
};

}  // namespace

std::string image_wrapper_html(std::string_view title, std::string_view address,
                               const std::optional<PictureSize>& size) {
  std::string html = "<html>\n<head>\n<title>" + retrieval::html_escaped(title) +
                     "</title>\n</head>\n<body>\n<p align=center>\n<img src=\"" +
                     retrieval::html_escaped(address) + "\"";
  if (size)
    html += " width=" + std::to_string(size->width) + " height=" + std::to_string(size->height);
  html += ">\n</p>\n</body>\n</html>\n";
  return html;
}

StreamPtr image_present_converter(const retrieval::Conversion& conversion, Anchor* anchor,
                                  StreamPtr) {
  const images::ImageFormat format =
      conversion.from_type ? images::format_for_type(conversion.from_type->text)
                           : images::ImageFormat::Unknown;
  return std::make_unique<ImageDocumentStream>(format, anchor);
}

void install_image_document_converters() {
  using retrieval::BuiltinRow;
  for (BuiltinRow row : {BuiltinRow::GifPresent, BuiltinRow::XbmPresent, BuiltinRow::XPngPresent,
                         BuiltinRow::PngPresent, BuiltinRow::Gif24Present, BuiltinRow::JpegPresent})
    retrieval::provide_converter(row, image_present_converter);
}

}  // namespace brivna::html
