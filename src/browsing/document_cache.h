// The in-memory list of parsed documents: every document the builder
// finishes for display is kept here, most recently used first, so that Back,
// Forward and revisits show a page without loading and parsing it again. The
// list owns the documents; the view only borrows the one it shows.
//
// Each document carries a memory mark and a memory size (signed, both 0 when
// it arrives). They are kept by two events of the view, not measured:
// note_load_started() and note_image_pass(). After its first image pass a
// document counts one megabyte in the trim; a document whose image pass runs
// after it was the shown one at the start of a later load counts nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/model/winbrivna_doc.h"

namespace brivna::browsing {

// The mark a document gets when it is the shown one as a load starts.
constexpr std::int64_t LOAD_START_MARK = 1'048'576;

struct ScrollPosition {
  int x = 0;
  int y = 0;
  bool operator==(const ScrollPosition&) const = default;
};

struct DocumentMemory {
  std::int64_t mark = 0;
  std::int64_t size = 0;
};

class DocumentCache {
 public:
  DocumentCache() = default;
  DocumentCache(const DocumentCache&) = delete;
  DocumentCache& operator=(const DocumentCache&) = delete;

  // A document the builder finished: it goes to the front of the list and
  // becomes the one the last load built. Install it as the builder's sink:
  //   set_document_sink([&](auto d) { cache.add_built(std::move(d)); });
  void add_built(std::unique_ptr<html::CWinbrivnaDoc> document);
  // The document the last load built, once: the slot is empty afterwards.
  // The list keeps owning it. nullptr when the load built none.
  html::CWinbrivnaDoc* take_built();
  // The document the last load built, left in its slot.
  const html::CWinbrivnaDoc* built() const { return built_; }
  // Empties the slot (before a load, so that a load that builds no document
  // is not mistaken for one that did). The document stays in the list.
  void forget_built();

  // The document whose address is url, compared without regard to letter
  // case; it moves to the front. nullptr when none is held.
  html::CWinbrivnaDoc* find(std::string_view url);
  // Destroys the first document whose address is url, compared with regard
  // to case. Returns whether one was there. The caller must not be showing
  // it (Navigate detaches the shown document before a reload removes it).
  bool remove(std::string_view url);
  // Whether document is still held (a posted message re-checks its pointer:
  // the document may have been trimmed meanwhile).
  bool contains(const html::CWinbrivnaDoc* document) const;

  // Walks the documents from most recently used, adding each one's memory
  // size (absolute value) to a running total, and destroys each one for
  // which the total has passed budget_bytes, unless it is shown or first.
  void trim(std::size_t budget_bytes, const html::CWinbrivnaDoc* shown);

  // A load starts while shown is on view: its mark becomes LOAD_START_MARK.
  // Nothing happens for nullptr or a document not held here.
  void note_load_started(const html::CWinbrivnaDoc* shown);
  // The image pass ran for document: its size becomes mark − LOAD_START_MARK.
  void note_image_pass(const html::CWinbrivnaDoc* document);
  std::optional<DocumentMemory> memory(const html::CWinbrivnaDoc* document) const;

  // Where the view was scrolled when it last showed document; the top left
  // for a document never shown or not held.
  void remember_scroll(const html::CWinbrivnaDoc* document, ScrollPosition position);
  ScrollPosition scroll_of(const html::CWinbrivnaDoc* document) const;

  // The documents, most recently used first.
  std::vector<html::CWinbrivnaDoc*> documents() const;
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear();

 private:
  struct Entry {
    std::unique_ptr<html::CWinbrivnaDoc> document;
    DocumentMemory memory;
    ScrollPosition scroll;
  };
  Entry* entry_of(const html::CWinbrivnaDoc* document);
  const Entry* entry_of(const html::CWinbrivnaDoc* document) const;
  void forget_if_built(const html::CWinbrivnaDoc* document);

  std::vector<Entry> entries_;
  html::CWinbrivnaDoc* built_ = nullptr;
};

// The name a document is kept under: the address without its fragment, in
// the form the access manager gives document addresses.
std::string document_address(std::string_view url);

// The memory budget of the trim: percent (clamped to 0..100) of
// physical_bytes, without overflow.
std::size_t memory_budget(int percent, std::uint64_t physical_bytes);
// The same share of this machine's physical memory ("Memory Cache Percent").
// When the system does not say how much it has, the budget is 0: only the
// shown and the most recent document stay.
std::size_t memory_budget(int percent);
std::uint64_t physical_memory_bytes();

}  // namespace brivna::browsing
