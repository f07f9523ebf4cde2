// Inline pictures fetched and decoded for the view's image pass: each
// record's address is loaded into a decoder, and the record shows the
// picture as far as it has come while the rest arrives. (The pass asks the
// image store first: only a source it has no picture for comes here.)
#pragma once

#include <functional>

#include "browsing/image_loop.h"

namespace brivna::shell {

class FetchingImageLoader : public browsing::InlineImageLoader {
 public:
  // size_known: the picture's size is now known (a record without WIDTH and
  // HEIGHT takes it: the page is laid out again). changed: more rows came.
  FetchingImageLoader(std::function<void(html::ImageRecord&)> size_known,
                      std::function<void(html::ImageRecord&)> changed)
      : size_known_(std::move(size_known)), changed_(std::move(changed)) {}

  browsing::ImageLoadOutcome load(html::CWinbrivnaDoc& document, html::ImageRecord& image) override;
  // A picture from the image store arrives whole, at once.
  void picture_shared(html::CWinbrivnaDoc& document, html::ImageRecord& image) override;

 private:
  std::function<void(html::ImageRecord&)> size_known_;
  std::function<void(html::ImageRecord&)> changed_;
};

}  // namespace brivna::shell
