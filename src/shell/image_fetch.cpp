#include "shell/image_fetch.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <wx/artprov.h>
#include <wx/image.h>

#include "browsing/navigation.h"
#include "html/picture_stream.h"
#include "images/image_decoder.h"
#include "retrieval/access_manager.h"
#include "retrieval/streams/stream.h"

namespace brivna::shell {

namespace {

// The icons of generated pages (directory and menu listings): each
// "brivna-internal-" name is drawn by the desktop's icon theme.
constexpr std::string_view BUILT_IN_PREFIX = "brivna-internal-";
constexpr std::pair<std::string_view, const char*> BUILT_IN_ICONS[] = {
    {"text", "text-x-generic"},          {"dir", "folder"},
    {"index", "system-search"},          {"binary", "application-x-executable"},
    {"telnet", "utilities-terminal"},    {"image", "image-x-generic"},
    {"sound", "audio-x-generic"},        {"movie", "video-x-generic"},
    {"link", "emblem-symbolic-link"},    {"unknown", "dialog-question"},
};
constexpr int BUILT_IN_SIDE = 16;

// The picture of a built-in icon, or null for a name that is none.
std::shared_ptr<images::Picture> built_in_picture(std::string_view source) {
  const std::string_view name = source.substr(BUILT_IN_PREFIX.size());
  const char* theme_name = nullptr;
  for (const auto& [icon, theme] : BUILT_IN_ICONS)
    if (icon == name) theme_name = theme;
  if (!theme_name) return nullptr;
  const wxSize side(BUILT_IN_SIDE, BUILT_IN_SIDE);
  wxBitmap bitmap = wxArtProvider::GetBitmap(theme_name, wxART_OTHER, side);
  // A theme without the icon: a plain page still shows something.
  if (!bitmap.IsOk()) bitmap = wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_OTHER, side);
  if (!bitmap.IsOk()) return nullptr;
  wxImage image = bitmap.ConvertToImage();
  if (image.HasMask() && !image.HasAlpha()) image.InitAlpha();
  auto picture = std::make_shared<images::Picture>();
  picture->width = image.GetWidth();
  picture->height = image.GetHeight();
  picture->rgba.resize(static_cast<std::size_t>(picture->width) * picture->height * 4);
  for (int y = 0; y < picture->height; ++y)
    for (int x = 0; x < picture->width; ++x) {
      std::uint8_t* p = picture->row(y) + 4 * x;
      p[0] = image.GetRed(x, y);
      p[1] = image.GetGreen(x, y);
      p[2] = image.GetBlue(x, y);
      p[3] = image.HasAlpha() ? image.GetAlpha(x, y) : 255;
    }
  picture->has_transparency = image.HasAlpha();
  picture->rows_ready = picture->height;
  return picture;
}

// Hands the record the picture as it grows.
class DecoderSink final : public html::PictureStream {
 public:
  DecoderSink(html::ImageRecord& image, const std::function<void(html::ImageRecord&)>& size_known,
              const std::function<void(html::ImageRecord&)>& changed)
      : image_(image), size_known_(size_known), changed_(changed) {}

  const char* class_name() const override { return "DecoderSink"; }

 private:
  void size_known(const std::shared_ptr<const images::Picture>& picture) override {
    // The record shares the decoder's picture. What it held before (the
    // part of an earlier fetch that Stop cut short) goes.
    image_.picture = picture;
    if (size_known_) size_known_(image_);
  }
  void rows_changed() override {
    if (changed_) changed_(image_);
  }
  void finished(bool) override {
    // The picture is kept on its own, without the decoder's state (a PNG
    // or JPEG decoder holds several times the pixels of a small picture).
    if (image_.picture && image_.picture.get() == picture())
      image_.picture = std::make_shared<const images::Picture>(*picture());
  }

  html::ImageRecord& image_;
  const std::function<void(html::ImageRecord&)>& size_known_;
  const std::function<void(html::ImageRecord&)>& changed_;
};

}  // namespace

browsing::ImageLoadOutcome FetchingImageLoader::load(html::CWinbrivnaDoc& document, html::ImageRecord& image) {
  // Built-in icons are drawn here, never fetched; an unknown name is a
  // broken picture.
  if (image.source.starts_with(BUILT_IN_PREFIX)) {
    std::shared_ptr<images::Picture> picture = built_in_picture(image.source);
    if (!picture) return browsing::ImageLoadOutcome::Failed;
    image.picture = std::move(picture);
    if (size_known_) size_known_(image);
    if (changed_) changed_(image);
    return browsing::ImageLoadOutcome::Loaded;
  }
  // Kept here: the load borrows it, and it is read once the load is over.
  DecoderSink decoder(image, size_known_, changed_);
  // A picture that cannot be had shows the broken icon; no message box for
  // each of a page's pictures.
  retrieval::Request request = retrieval::Request::followed_from(document.address());
  request.quiet = true;
  const bool loaded = retrieval::load_into_stream(
      image.source, std::make_unique<retrieval::BorrowedStream>(decoder), request);
  if (browsing::navigation_flags().stop) return browsing::ImageLoadOutcome::Stopped;
  return loaded && decoder.finish() ? browsing::ImageLoadOutcome::Loaded : browsing::ImageLoadOutcome::Failed;
}

void FetchingImageLoader::picture_shared(html::CWinbrivnaDoc&, html::ImageRecord& image) {
  if (size_known_) size_known_(image);
  if (changed_) changed_(image);
}

}  // namespace brivna::shell
