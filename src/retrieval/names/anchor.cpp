/*
 * Keeps document anchors in a table of 101 buckets that is created on first use, hashed and
 * compared without regard to ASCII letter case, and hangs fragment anchors under their document
 * anchor. find_anchor cuts the fragment off with url_part; for an address with a fragment it gets
 * the document anchor through find_document_anchor and then finds or adds the child by its tag.
 * The table and each document own their anchors through unique_ptr, so an anchor's address does
 * not move when a bucket grows, and free_anchor_table destroys them all.
 */
#include "retrieval/names/anchor.h"

#include <array>

#include "retrieval/names/url_names.h"

namespace brivna::retrieval {

namespace {

constexpr int BUCKETS = 101;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

using Table = std::array<std::vector<std::unique_ptr<Anchor>>, BUCKETS>;
// A static pointer rather than a static table, so free_anchor_table can drop every anchor and the
// next lookup starts an empty table.
std::unique_ptr<Table>& table() {
  static std::unique_ptr<Table> anchors;
  return anchors;
}

}  // namespace

int anchor_bucket(std::string_view address) {
  // Addresses compare without regard to case, so they hash that way too:
  // "HTTP://H/" and "http://h/" must meet in one bucket.
  unsigned h = 0;
  // The hash folds each lowered byte as h * 3 + c modulo 101: "ab" gives 97, then (97 * 3 + 98) %
  // 101 = 86.
  for (char c : address) h = (h * 3 + static_cast<unsigned char>(lower(c))) % BUCKETS;
  return static_cast<int>(h);
}

FragmentAnchor* Anchor::find_child(std::string_view tag) {
  for (auto& child : children)
    if (same_text(child->tag, tag)) return child.get();
  return nullptr;
}

AnchorBase& find_anchor(std::string_view address) {
  std::string fragment = url_part(address, "", PART_FRAGMENT);
  if (!fragment.empty()) {
    Anchor& document = find_document_anchor(url_part(address, "", PART_NO_FRAGMENT));
    if (FragmentAnchor* child = document.find_child(fragment)) return *child;
    // A child is added only when the case-blind search among existing tags misses, so "#Top" and
    // "#top" share one fragment anchor.
    auto child = std::make_unique<FragmentAnchor>();
    child->parent = &document;
    child->tag = fragment;
    document.children.push_back(std::move(child));
    return *document.children.back();
  }
  if (!table()) table() = std::make_unique<Table>();
  auto& bucket = (*table())[static_cast<std::size_t>(anchor_bucket(address))];
  for (auto& anchor : bucket)
    if (same_text(anchor->address, address)) return *anchor;
  auto anchor = std::make_unique<Anchor>();
  anchor->address = std::string(address);
  anchor->physical_address = anchor->address;
  bucket.push_back(std::move(anchor));
  return *bucket.back();
}

Anchor& find_document_anchor(std::string_view address) { return find_anchor(address).document(); }

void free_anchor_table() { table().reset(); }

std::size_t anchor_count() {
  std::size_t n = 0;
  if (table())
    for (const auto& bucket : *table()) n += bucket.size();
  return n;
}

}  // namespace brivna::retrieval
