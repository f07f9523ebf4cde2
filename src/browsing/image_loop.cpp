#include "browsing/image_loop.h"

#include <algorithm>
#include <utility>

#include "platform/app_context.h"
#include "platform/settings_record.h"

namespace brivna::browsing {

std::vector<html::ImageRecord*> waiting_images(const html::CWinbrivnaDoc& document) {
  std::vector<html::ImageRecord*> waiting;
  html::ImageRecord* background = document.background_image();
  if (background && background->waiting()) waiting.push_back(background);
  for (const auto& image : document.images())
    if (image.get() != background && image->waiting()) waiting.push_back(image.get());
  return waiting;
}

bool inline_images_wanted() {
  const platform::SettingsRecord* settings = platform::app().settings;
  return !settings || settings->display_inline_images;
}

void InlineImageLoop::load_on_request(html::ImageRecord& image) {
  image.failed = false;
  image.loaded = false;
  if (std::find(requested_.begin(), requested_.end(), &image) == requested_.end())
    requested_.push_back(&image);
}

void InlineImageLoop::defer(std::string url, bool to_disk, retrieval::Request request) {
  deferred_ = DeferredNavigation{std::move(url), to_disk, std::move(request)};
}

void InlineImageLoop::run(html::CWinbrivnaDoc* document, InlineImageLoader& loader,
                          double redraw_seconds) {
  std::vector<html::ImageRecord*> loaded;  // tried in this pass, in order
  bool any_loaded = false;
  if (!running_ && document && cache_.contains(document)) {
    // Counted in the trim from now on, whatever this pass loads.
    cache_.note_image_pass(document);
    store_.begin_pass(*document);
    running_ = true;
    const bool timed = redraw_seconds > 0;
    if (timed) host_.start_redraw_timer(std::max(1, static_cast<int>(redraw_seconds * 1000)));
    const std::weak_ptr<int> alive = life_;
    // Each image is looked for again after every load: a load pumps events,
    // and the document's records are only ever added to meanwhile.
    while (!host_.stop_requested()) {
      std::vector<html::ImageRecord*> waiting = waiting_images(*document);
      // With inline images off only the pictures asked for by name come.
      const bool all = inline_images_wanted();
      auto next = std::find_if(waiting.begin(), waiting.end(), [&](html::ImageRecord* image) {
        return std::find(loaded.begin(), loaded.end(), image) == loaded.end() &&
               (all || std::find(requested_.begin(), requested_.end(), image) != requested_.end());
      });
      if (next == waiting.end()) break;
      html::ImageRecord& image = **next;
      image.loading = true;
      ImageLoadOutcome outcome;
      if (const std::optional<ImageLoadOutcome> shared = store_.share(image)) {
        outcome = *shared;
        if (outcome == ImageLoadOutcome::Loaded) loader.picture_shared(*document, image);
      } else {
        outcome = loader.load(*document, image);
        if (alive.expired()) return;  // the view went away while the picture loaded
        if (!cache_.contains(document)) {
          // Its records went with it.
          document = nullptr;
          loaded.clear();
          break;
        }
        store_.keep(*document, image, outcome);
      }
      image.loading = false;
      if (outcome == ImageLoadOutcome::Loaded) image.loaded = any_loaded = true;
      if (outcome == ImageLoadOutcome::Failed) image.failed = true;
      // A stopped image keeps waiting; it is not tried again in this pass.
      loaded.push_back(&image);
      if (!timed) host_.repaint();
    }
    if (timed) {
      host_.stop_redraw_timer();
      host_.repaint();
    }
    running_ = false;
    requested_.clear();
  }
  if (any_loaded) host_.images_arrived();
  if (deferred_) {
    DeferredNavigation navigation = std::move(*deferred_);
    deferred_.reset();
    host_.post_deferred_navigation(std::move(navigation));
  } else if (document && cache_.contains(document) && !loaded.empty()) {
    std::vector<html::ImageRecord*> finished;
    for (html::ImageRecord* image : loaded)
      if (image->loaded) finished.push_back(image);
    if (!finished.empty()) host_.finish_images(*document, finished);
  }
  host_.pass_ended();
}

}  // namespace brivna::browsing
