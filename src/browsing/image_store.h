// The image store of a view: one picture for every source address among the
// documents the view holds, so that a picture is fetched and decoded once
// however many IMG elements (on one page or on several) ask for it.
//
// The store keeps the pictures most recently used first. A page's pass
// first asks the store; only a source it does not know is fetched, and what
// the fetch brought is kept for every other record of that source. After a
// new picture and at the start of every pass the store is trimmed to
// "Image Count Limit" pictures and "Image KB Limit" kilobytes: the least
// recently used pictures go first, and a picture of the page being shown
// never goes. A picture that goes is taken from the records of the other
// documents too (that is what frees its memory); they wait for it again and
// fetch it once their page is shown.
//
// A failed source is remembered only until the next pass starts: the other
// IMG of the same source in that pass fail with it, and a page shown later
// (or the same page reloaded) tries again.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "browsing/document_cache.h"
#include "html/model/image_record.h"
#include "html/model/winbrivna_doc.h"

namespace brivna::images {
struct Picture;
}

namespace brivna::browsing {

// How one fetch of a picture ended.
enum class ImageLoadOutcome { Loaded, Failed, Stopped };

// Section "Document Caching" of the settings.
struct ImageStoreLimits {
  int count = 500;                 // "Image Count Limit": pictures kept
  std::int64_t kilobytes = 20000;  // "Image KB Limit": kilobytes of pixels kept
};

// The limits of the settings record of the run; the defaults without one.
ImageStoreLimits image_store_limits();

// The kilobytes a picture's pixels take (rounded down).
std::int64_t picture_kilobytes(const images::Picture& picture);

class ImageStore {
 public:
  // cache: the documents whose records share the store's pictures.
  explicit ImageStore(DocumentCache& cache, ImageStoreLimits limits = {});
  ImageStore(const ImageStore&) = delete;
  ImageStore& operator=(const ImageStore&) = delete;

  const ImageStoreLimits& limits() const { return limits_; }

  // A pass over shown starts: the failures of earlier passes are forgotten,
  // the pictures shown has become the most recently used (its first image
  // at the front), and the store is trimmed.
  void begin_pass(const html::CWinbrivnaDoc& shown);

  // What the store already has for image's source: the picture (given to
  // the record: Loaded) or a failure of this pass (Failed). Nothing when
  // the source must be fetched. A source found becomes the most recently
  // used.
  std::optional<ImageLoadOutcome> share(html::ImageRecord& image);

  // A fetch for image ended in document (the shown one): a picture that
  // came is kept at the front and the store trimmed; a failure is
  // remembered for the rest of the pass. A stopped fetch leaves nothing.
  void keep(const html::CWinbrivnaDoc& document, const html::ImageRecord& image, ImageLoadOutcome outcome);

  // A page loaded again: its pictures are fetched again too, not taken
  // from the store (records of other pages keep what they hold).
  void forget_pictures_of(const html::CWinbrivnaDoc& document);

  // The picture kept for source, moved to the front; null when none.
  std::shared_ptr<const images::Picture> find(std::string_view source);

  // Drops the least recently used pictures beyond the limits, except those
  // of shown (which may be null).
  void trim(const html::CWinbrivnaDoc* shown);

  // The sources whose pictures are kept, most recently used first.
  std::vector<std::string> sources() const;
  std::size_t size() const { return entries_.size(); }
  std::int64_t kilobytes() const;

 private:
  struct Entry {
    std::string source;
    std::shared_ptr<const images::Picture> picture;
    std::int64_t kilobytes = 0;
  };
  using Entries = std::list<Entry>;

  void to_front(Entries::iterator entry);
  // Takes the dropped sources' pictures from the records of every document
  // but shown: they wait for them again.
  void release_records(const std::unordered_set<std::string>& dropped, const html::CWinbrivnaDoc* shown);

  DocumentCache& cache_;
  ImageStoreLimits limits_;
  Entries entries_;  // most recently used first
  std::unordered_map<std::string, Entries::iterator> by_source_;
  std::unordered_set<std::string> failed_;  // in this pass
};

}  // namespace brivna::browsing
