/*
 * Keeps one application-wide copy of a document's source text. append filters the received bytes
 * and put stores them in fixed 64 KiB blocks; text and take join the blocks into one string. clear
 * and reset_document_source start the copy over. The copy lives in a function-local static that
 * document_source returns.
 */
#include "html/model/document_source.h"

#include <algorithm>
#include <array>

namespace brivna::html {

namespace {

constexpr std::size_t BLOCK_SIZE = 64 * 1024;

// Bytes the copy must change; everything else is appended in runs.
constexpr std::array<bool, 256> TRANSLATED = [] {
  std::array<bool, 256> t{};
  t['\n'] = t['\r'] = t[0] = true;
  return t;
}();

}  // namespace

std::string DocumentSource::text() const {
  std::string out;
  out.reserve(size_);
  for (const std::string& block : blocks_) out += block;
  return out;
}

std::string DocumentSource::take() {
  std::string out = text();
  // Swapping with an empty vector also gives up the vector's own capacity, not just the strings.
  std::vector<std::string>().swap(blocks_);
  size_ = 0;
  return out;
}

void DocumentSource::clear() {
  blocks_.clear();
  size_ = 0;
  if (on_clear) on_clear();
}

void DocumentSource::put(const char* data, std::size_t length) {
  // size_ counts each byte before it is split over blocks; in an empty source a 70000-byte put
  // fills 65536 bytes of one block and 4464 of the next.
  size_ += length;
  while (length > 0) {
    if (blocks_.empty() || blocks_.back().size() == BLOCK_SIZE) {
      blocks_.emplace_back();
      blocks_.back().reserve(BLOCK_SIZE);
    }
    std::string& block = blocks_.back();
    const std::size_t n = std::min(length, BLOCK_SIZE - block.size());
    block.append(data, n);
    data += n;
    length -= n;
  }
}

void DocumentSource::append(const char* data, std::size_t length) {
  if (!kept) return;
  const char* end = data + length;
  while (data < end) {
    const char* run = data;
    while (data < end && !TRANSLATED[static_cast<unsigned char>(*data)]) ++data;
    if (data > run) put(run, static_cast<std::size_t>(data - run));
    if (data == end) break;
    if (*data == '\n') put("\r\n", 2);
    ++data;
  }
}

DocumentSource& document_source() {
  static DocumentSource source;
  return source;
}

// Replaces the whole object, so on_clear is dropped and kept is true again.
void reset_document_source() { document_source() = DocumentSource{}; }

}  // namespace brivna::html
