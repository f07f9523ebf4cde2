// The bytes of a picture, fed as they come to the decoder for its kind: what
// its first bytes show, or the server's type when they show nothing. A page's
// inline pictures and a picture opened by itself both arrive through it; each
// user hears of the picture through the hooks below.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "images/image_decoder.h"
#include "retrieval/streams/stream.h"

namespace brivna::html {

class PictureStream : public retrieval::Stream {
 public:
  // Always ok: a picture that cannot be decoded is no failure of the
  // transfer (its bytes pass by).
  retrieval::LoadStatus write(const char* data, std::size_t length) override;
  // End of data: the decoder is chosen for what came, however little. The
  // decoder is not told the end here: finish() does that.
  retrieval::LoadStatus abort() override;

  // Tells the decoder the data is over: whether a picture shows (whole, or
  // the rows that came). The decoder is let go afterwards; false when there
  // never was one.
  bool finish();

 protected:
  // named: the kind the server's type names. None: the type the transfer
  // received (retrieval::received_content_type(); its answer comes after
  // the stream is made), read once the first bytes are in.
  explicit PictureStream(std::optional<images::ImageFormat> named = std::nullopt)
      : named_(named) {}

  // The picture's size is known (its header was read). The picture is the
  // decoder's own, shared: no copy per block as it grows.
  virtual void size_known(const std::shared_ptr<const images::Picture>& picture) { (void)picture; }
  // More of the picture came (after size_known only).
  virtual void rows_changed() {}
  // finish() is about to let the decoder go: shown says whether a picture
  // shows; picture() is still the decoder's.
  virtual void finished(bool shown) { (void)shown; }

  // The decoder's picture, or null while there is no decoder.
  const images::Picture* picture() const { return decoder_ ? &decoder_->picture() : nullptr; }
  // The rest of the bytes pass by (a user that wanted only the header).
  void stop_feeding() { ignoring_ = true; }

 private:
  void start();
  void feed(std::string_view bytes);
  void publish();

  std::optional<images::ImageFormat> named_;
  // Shared: the pictures handed out keep it alive.
  std::shared_ptr<images::ImageDecoder> decoder_;
  std::string head_;
  // No decoder for these bytes, the decoder gave up, or the user wants no more.
  bool ignoring_ = false;
  bool told_size_ = false;
};

}  // namespace brivna::html
