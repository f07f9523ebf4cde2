#include "html/picture_stream.h"

#include <utility>

#include "retrieval/transfer_state.h"

namespace brivna::html {

namespace {

// Enough of a file's start to tell its kind: a signature, or an XBM's
// "#define" after a short comment.
constexpr std::size_t SNIFF_BYTES = 64;

}  // namespace

retrieval::LoadStatus PictureStream::write(const char* data, std::size_t length) {
  if (ignoring_) return retrieval::LoadStatus::ok;
  if (decoder_) {
    feed(std::string_view(data, length));
    return retrieval::LoadStatus::ok;
  }
  head_.append(data, length);
  if (head_.size() >= SNIFF_BYTES ||
      images::sniff_image_format(head_) != images::ImageFormat::Unknown)
    start();
  return retrieval::LoadStatus::ok;
}

retrieval::LoadStatus PictureStream::abort() {
  if (!decoder_ && !ignoring_) start();
  return retrieval::LoadStatus::done;
}

bool PictureStream::finish() {
  if (!decoder_) return false;
  const bool whole = decoder_->finish();
  publish();
  const bool shown = whole || decoder_->picture().rows_ready > 0;
  finished(shown);
  decoder_.reset();
  return shown;
}

void PictureStream::start() {
  const images::ImageFormat named =
      named_ ? *named_ : images::format_for_type(retrieval::received_content_type());
  decoder_ = images::make_decoder(images::choose_image_format(named, head_));
  if (!decoder_) {
    // Not a picture we know (an error page, say): nothing to show.
    ignoring_ = true;
    return;
  }
  feed(std::exchange(head_, {}));
}

void PictureStream::feed(std::string_view bytes) {
  if (!decoder_->feed(bytes)) ignoring_ = true;
  publish();
}

void PictureStream::publish() {
  if (!told_size_) {
    if (!decoder_->size_known()) return;
    told_size_ = true;
    size_known(std::shared_ptr<const images::Picture>(decoder_, &decoder_->picture()));
  }
  rows_changed();
}

}  // namespace brivna::html
