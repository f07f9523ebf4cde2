/*
 * Keeps parsed documents in a vector of entries that own them, with the most recently used at the
 * front: add_built inserts there, find rotates a hit there, and trim walks from there, dropping
 * what passes the budget. Each entry pairs a document with its memory mark and size and its scroll
 * position, and lookups by document pointer scan the vector. The built_ slot borrows a pointer
 * into the list and is cleared whenever that document is destroyed.
 */
#include "browsing/document_cache.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "retrieval/names/url_names.h"

namespace brivna::browsing {

namespace {

// Only ASCII letters are folded; every other byte, UTF-8 bytes included, must match exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

// For INT64_MIN the unsigned negation yields 2^63, a value the signed type cannot hold.
std::uint64_t magnitude(std::int64_t size) {
  // Two's complement: the most negative value has no positive counterpart.
  return size < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(size)
                  : static_cast<std::uint64_t>(size);
}

}  // namespace

std::string document_address(std::string_view url) {
  return retrieval::url_part(url, "", retrieval::PART_NO_FRAGMENT);
}

void DocumentCache::add_built(std::unique_ptr<html::CWinbrivnaDoc> document) {
  if (!document) return;
  built_ = document.get();
  // A new entry starts with mark and size 0 and its scroll at the top left.
  entries_.insert(entries_.begin(), Entry{std::move(document), {}, {}});
}

html::CWinbrivnaDoc* DocumentCache::take_built() { return std::exchange(built_, nullptr); }

void DocumentCache::forget_built() { built_ = nullptr; }

html::CWinbrivnaDoc* DocumentCache::find(std::string_view url) {
  std::string address = document_address(url);
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return equal_ignoring_case(e.document->address(), address);
  });
  if (it == entries_.end()) return nullptr;
  // The hit moves to the front and the others keep their order: [A, B, C] with C found becomes [C,
  // A, B].
  std::rotate(entries_.begin(), it, it + 1);
  return entries_.front().document.get();
}

bool DocumentCache::remove(std::string_view url) {
  std::string address = document_address(url);
  // Unlike find, this comparison is case-sensitive.
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.document->address() == address; });
  if (it == entries_.end()) return false;
  // The slot is cleared before erase destroys the document, so built_ cannot point at a destroyed
  // document.
  forget_if_built(it->document.get());
  entries_.erase(it);
  return true;
}

bool DocumentCache::contains(const html::CWinbrivnaDoc* document) const {
  return document && entry_of(document) != nullptr;
}

void DocumentCache::trim(std::size_t budget_bytes, const html::CWinbrivnaDoc* shown) {
  std::uint64_t total = 0;
  std::vector<Entry> kept;
  kept.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& entry = entries_[i];
    // A size set by note_image_pass from mark 0 is −1,048,576 and counts 1,048,576 here; one set
    // from mark LOAD_START_MARK is 0 and adds nothing.
    std::uint64_t size = magnitude(entry.memory.size);
    // Saturate: a sum past the largest value is past every budget anyway.
    total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
    // The total also counts entries that are kept, so once it passes the budget every later entry
    // goes unless it is shown. With a 2 MiB budget and four 1 MiB entries, the first two stay and
    // the other two go. The front entry stays even when it alone is over budget.
    if (total <= budget_bytes || entry.document.get() == shown || i == 0) {
      kept.push_back(std::move(entry));
    } else {
      forget_if_built(entry.document.get());
    }
  }
  // The documents not moved to kept are destroyed with the old list.
  entries_.swap(kept);
}

void DocumentCache::note_load_started(const html::CWinbrivnaDoc* shown) {
  if (Entry* entry = entry_of(shown)) entry->memory.mark = LOAD_START_MARK;
}

void DocumentCache::note_image_pass(const html::CWinbrivnaDoc* document) {
  if (Entry* entry = entry_of(document)) entry->memory.size = entry->memory.mark - LOAD_START_MARK;
}

std::optional<DocumentMemory> DocumentCache::memory(const html::CWinbrivnaDoc* document) const {
  const Entry* entry = entry_of(document);
  if (!entry) return std::nullopt;
  return entry->memory;
}

void DocumentCache::remember_scroll(const html::CWinbrivnaDoc* document, ScrollPosition position) {
  if (Entry* entry = entry_of(document)) entry->scroll = position;
}

ScrollPosition DocumentCache::scroll_of(const html::CWinbrivnaDoc* document) const {
  const Entry* entry = entry_of(document);
  return entry ? entry->scroll : ScrollPosition{};
}

std::vector<html::CWinbrivnaDoc*> DocumentCache::documents() const {
  std::vector<html::CWinbrivnaDoc*> list;
  list.reserve(entries_.size());
  for (const Entry& entry : entries_) list.push_back(entry.document.get());
  return list;
}

void DocumentCache::clear() {
  built_ = nullptr;
  entries_.clear();
}

DocumentCache::Entry* DocumentCache::entry_of(const html::CWinbrivnaDoc* document) {
  // The const_cast only removes the const that std::as_const added to this non-const cache.
  return const_cast<Entry*>(std::as_const(*this).entry_of(document));
}

const DocumentCache::Entry* DocumentCache::entry_of(const html::CWinbrivnaDoc* document) const {
  if (!document) return nullptr;
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.document.get() == document; });
  return it == entries_.end() ? nullptr : &*it;
}

void DocumentCache::forget_if_built(const html::CWinbrivnaDoc* document) {
  if (built_ == document) built_ = nullptr;
}

std::size_t memory_budget(int percent, std::uint64_t physical_bytes) {
  std::uint64_t share = static_cast<std::uint64_t>(std::clamp(percent, 0, 100));
  // Dividing before multiplying keeps the product within 64 bits, and the remainder term restores
  // what the division dropped, rounding down: 1,000,000,050 bytes at 25 gives 10,000,000 × 25 + 50
  // × 25 / 100 = 250,000,012.
  std::uint64_t bytes = physical_bytes / 100 * share + physical_bytes % 100 * share / 100;
  // Where size_t is narrower than 64 bits, the budget saturates at SIZE_MAX.
  return bytes > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(bytes);
}

std::size_t memory_budget(int percent) { return memory_budget(percent, physical_memory_bytes()); }

std::uint64_t physical_memory_bytes() {
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long page_size = ::sysconf(_SC_PAGESIZE);
  // sysconf gives −1 when it cannot tell, and the 0 returned here then becomes a budget of 0.
  if (pages <= 0 || page_size <= 0) return 0;
  std::uint64_t p = static_cast<std::uint64_t>(pages), s = static_cast<std::uint64_t>(page_size);
  // The product saturates instead of wrapping when it would overflow.
  return p > UINT64_MAX / s ? UINT64_MAX : p * s;
}

}  // namespace brivna::browsing
