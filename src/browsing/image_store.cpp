/*
 * Keeps decoded pictures shared by source in a list ordered most recently used first. by_source_
 * maps each source to its list node, so lookups go straight to the node, and splice moves nodes
 * without invalidating the stored iterators. A pass calls begin_pass, then share for each image,
 * and keep after each fetch. find and keep move a source to the front, and trim walks from the
 * front to drop what lies past the limits. release_records also takes dropped pictures from the
 * records of the cache's other documents. failed_ holds failures only until the next begin_pass.
 */
#include "browsing/image_store.h"

#include <algorithm>

#include "images/image_decoder.h"
#include "platform/app_context.h"
#include "platform/settings_record.h"

namespace brivna::browsing {

ImageStoreLimits image_store_limits() {
  ImageStoreLimits limits;
  // Without a settings record, the struct's defaults of 500 pictures and 20000 kilobytes stand.
  if (const platform::SettingsRecord* settings = platform::app().settings) {
    limits.count = settings->image_count_limit;
    limits.kilobytes = settings->image_kb_limit;
  }
  return limits;
}

std::int64_t picture_kilobytes(const images::Picture& picture) {
  // rgba's size divided by 1024, rounded down: a size of 40000 gives 39.
  return static_cast<std::int64_t>(picture.rgba.size() / 1024);
}

ImageStore::ImageStore(DocumentCache& cache, ImageStoreLimits limits)
    : cache_(cache), limits_(limits) {}

void ImageStore::to_front(Entries::iterator entry) {
  // splice relinks the node within the same list, so the iterator kept in by_source_ stays valid.
  entries_.splice(entries_.begin(), entries_, entry);
}

std::shared_ptr<const images::Picture> ImageStore::find(std::string_view source) {
  auto found = by_source_.find(std::string(source));
  if (found == by_source_.end()) return nullptr;
  to_front(found->second);
  return found->second->picture;
}

void ImageStore::begin_pass(const html::CWinbrivnaDoc& shown) {
  failed_.clear();
  // From the last image up, so that the first ends at the front.
  const auto& images = shown.images();
  for (auto image = images.rbegin(); image != images.rend(); ++image) find((*image)->source);
  trim(&shown);
}

void ImageStore::forget_pictures_of(const html::CWinbrivnaDoc& document) {
  for (const auto& image : document.images()) {
    auto found = by_source_.find(image->source);
    if (found == by_source_.end()) continue;
    // The list node is erased through the map's iterator before the map entry goes. Records that
    // already hold the picture keep it through their own shared pointer.
    entries_.erase(found->second);
    by_source_.erase(found);
  }
}

std::optional<ImageLoadOutcome> ImageStore::share(html::ImageRecord& image) {
  // A failure from this pass is checked first, so the other IMG elements of that source fail
  // without another fetch.
  if (failed_.contains(image.source)) return ImageLoadOutcome::Failed;
  std::shared_ptr<const images::Picture> picture = find(image.source);
  if (!picture) return std::nullopt;
  image.picture = std::move(picture);
  return ImageLoadOutcome::Loaded;
}

void ImageStore::keep(const html::CWinbrivnaDoc& document, const html::ImageRecord& image,
                      ImageLoadOutcome outcome) {
  if (outcome == ImageLoadOutcome::Failed) {
    failed_.insert(image.source);
    return;
  }
  // A load that says it succeeded but left no picture has nothing to share.
  if (outcome != ImageLoadOutcome::Loaded || !image.picture) return;
  auto found = by_source_.find(image.source);
  if (found != by_source_.end()) {
    // Fetched again (a record asked for its own copy): the new one counts.
    found->second->picture = image.picture;
    found->second->kilobytes = picture_kilobytes(*image.picture);
    to_front(found->second);
  } else {
    entries_.push_front(Entry{image.source, image.picture, picture_kilobytes(*image.picture)});
    by_source_.emplace(image.source, entries_.begin());
  }
  trim(&document);
}

void ImageStore::trim(const html::CWinbrivnaDoc* shown) {
  std::unordered_set<std::string_view> on_view;
  if (shown)
    for (const auto& image : shown->images()) on_view.insert(image->source);
  // Once the running totals pass a limit, every picture after that point
  // goes, unless the page on view shows it (it still counts).
  std::int64_t count = 0, kilobytes = 0;
  bool over = false;
  std::unordered_set<std::string> dropped;
  // Counting stops once a limit is passed. With a count limit of 2 and nothing on view, A, B, C
  // and D count 1, 2, 3: the limit is passed at C, so C and D go. Had C been on view, it would
  // stay and only D would go.
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    if (!over) {
      ++count;
      kilobytes += entry->kilobytes;
      over = count > limits_.count || kilobytes > limits_.kilobytes;
    }
    if (over && !on_view.contains(entry->source)) {
      // The map key is erased before the source is moved out of the entry; in the other order the
      // erase would look up a moved-from string.
      by_source_.erase(entry->source);
      dropped.insert(std::move(entry->source));
      entry = entries_.erase(entry);
    } else {
      ++entry;
    }
  }
  if (!dropped.empty()) release_records(dropped, shown);
}

void ImageStore::release_records(const std::unordered_set<std::string>& dropped,
                                 const html::CWinbrivnaDoc* shown) {
  for (html::CWinbrivnaDoc* document : cache_.documents()) {
    if (document == shown) continue;
    for (const auto& image : document->images()) {
      // A record whose picture is still being fetched is skipped. The others lose the picture and
      // are marked not loaded, so a pass over their page fetches it again.
      if (!image->picture || image->loading || !dropped.contains(image->source)) continue;
      image->picture.reset();
      image->loaded = false;
    }
  }
}

std::vector<std::string> ImageStore::sources() const {
  std::vector<std::string> sources;
  sources.reserve(entries_.size());
  for (const Entry& entry : entries_) sources.push_back(entry.source);
  return sources;
}

std::int64_t ImageStore::kilobytes() const {
  std::int64_t total = 0;
  for (const Entry& entry : entries_) total += entry.kilobytes;
  return total;
}

}  // namespace brivna::browsing
