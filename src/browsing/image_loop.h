// The inline-image loop: once a page is shown, its images are fetched one at
// a time, the view repainting every "Redraw Time" seconds (or after every
// image when that is 0). While the loop runs, a navigation does not start a
// load of its own (the loop pumps the window's events between images, and a
// load must not run inside another): it stops the loop and waits as the
// deferred navigation, which the view performs once the loop has ended.
// Only the latest deferred navigation survives.
//
// The loop knows nothing of windows or decoders: the view supplies a host
// (timers, repainting, posting) and a loader (fetch and decode one picture).
// The loop keeps the view's image store: a source the store already has a
// picture for is not fetched again.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browsing/document_cache.h"
#include "browsing/image_store.h"
#include "html/model/image_record.h"
#include "html/model/winbrivna_doc.h"
#include "retrieval/request.h"

namespace brivna::browsing {

// Fetches and decodes the picture of one image record; the images code
// implements it. The event pump may run inside load().
class InlineImageLoader {
 public:
  virtual ~InlineImageLoader() = default;
  virtual ImageLoadOutcome load(html::CWinbrivnaDoc& document, html::ImageRecord& image) = 0;
  // The store gave image the picture of an earlier fetch of its source:
  // nothing was loaded, but the page shows it as after a load (a record
  // without a size of its own takes the picture's). Never pumps events.
  virtual void picture_shared(html::CWinbrivnaDoc& document, html::ImageRecord& image) {
    (void)document;
    (void)image;
  }
};

// A navigation asked for while the loop ran. It keeps its request: a form
// sent meanwhile goes out with its method and body once the loop has ended.
struct DeferredNavigation {
  std::string url;
  bool to_disk = false;
  retrieval::Request request;
  bool operator==(const DeferredNavigation& other) const {
    return url == other.url && to_disk == other.to_disk &&
           request.method == other.request.method && request.post_data == other.request.post_data &&
           request.post_content_type == other.request.post_content_type;
  }
};

// What the loop asks of the view.
class ImageLoopHost {
 public:
  virtual ~ImageLoopHost() = default;
  // The stop flag: Stop was pressed, or a navigation is waiting.
  virtual bool stop_requested() const = 0;
  // The repaint timer, with its period; and its end.
  virtual void start_redraw_timer(int milliseconds) = 0;
  virtual void stop_redraw_timer() = 0;
  virtual void repaint() = 0;
  // The loop ended having loaded at least one picture: the activity
  // animation stops.
  virtual void images_arrived() = 0;
  // Performs the deferred navigation after the loop has returned (posted,
  // never called from inside the loop).
  virtual void post_deferred_navigation(DeferredNavigation navigation) = 0;
  // The loaded pictures (and the page's background picture), in order, go
  // to the image store to be finished and drawn.
  virtual void finish_images(html::CWinbrivnaDoc& document, const std::vector<html::ImageRecord*>& images) = 0;
  // The end of every pass: the disk cache writes its description.
  virtual void pass_ended() = 0;
};

class InlineImageLoop {
 public:
  // The store's limits are those of the settings unless given.
  InlineImageLoop(ImageLoopHost& host, DocumentCache& cache,
                  ImageStoreLimits limits = image_store_limits())
      : host_(host), cache_(cache), store_(cache, limits) {}
  InlineImageLoop(const InlineImageLoop&) = delete;
  InlineImageLoop& operator=(const InlineImageLoop&) = delete;

  // The image-loading flag: a pass is running.
  bool running() const { return running_; }

  // One pass over the images of document still waiting, fetched through
  // loader. A document the cache no longer holds, or a pass asked for while
  // one runs, loads nothing. redraw_seconds is "Redraw Time". The loop may
  // be destroyed while load() pumps events: run() then returns at once
  // without touching it.
  void run(html::CWinbrivnaDoc* document, InlineImageLoader& loader, double redraw_seconds);

  // The page menu's Load Image: the next pass (or the one running) fetches
  // image even with "Display Inline Images" off, when it brings nothing
  // else. Asking again after a failure tries again.
  void load_on_request(html::ImageRecord& image);
  // Whether a picture asked for by name waits for a pass.
  bool has_requests() const { return !requested_.empty(); }

  // A navigation asked for while the pass runs: it replaces any earlier one.
  // (The caller also presses Stop, which ends the pass.)
  void defer(std::string url, bool to_disk, retrieval::Request request = {});
  const std::optional<DeferredNavigation>& deferred() const { return deferred_; }

  ImageStore& store() { return store_; }

 private:
  ImageLoopHost& host_;
  DocumentCache& cache_;
  ImageStore store_;
  bool running_ = false;
  std::optional<DeferredNavigation> deferred_;
  // The pictures asked for by name, until the end of the pass that takes
  // them (compared, never followed: a record may go with its document).
  std::vector<const html::ImageRecord*> requested_;
  // Expires with the loop: a pass that outlives it (its window was closed
  // while a picture loaded) notices.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// The images of document that still wait for their picture: the background
// picture first (the page is painted over it), then the others in page order.
std::vector<html::ImageRecord*> waiting_images(const html::CWinbrivnaDoc& document);

// [Main] "Display Inline Images": whether a pass fetches the pictures of a
// page (on when there are no settings).
bool inline_images_wanted();

}  // namespace brivna::browsing
