// The disk cache's description file "cache.scd": a 64-byte header, one
// record per entry and a section of redirection pairs, every integer 32-bit
// little-endian. It is read once at start-up and written at shut-down (and
// after every image pass); reading takes all of it or nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brivna::retrieval {

constexpr std::uint32_t CACHE_FORMAT_VERSION = 0x00010000;
constexpr std::string_view CACHE_DESCRIPTION_TITLE = "VELK Cache Description File, Version 1.00";
constexpr std::size_t CACHE_HEADER_SIZE = 64;
constexpr const char* CACHE_DESCRIPTION_NAME = "cache.scd";
// An entry the system creates never expires by date (only by age).
constexpr std::uint32_t NEVER_EXPIRES = 0xFFFFFFFF;

// What a description record says about one entry.
struct CacheEntry {
  std::uint32_t expires = NEVER_EXPIRES;
  std::uint32_t fetched = 0;
  std::uint32_t last_used = 0;
  // The file's size in bytes.
  std::uint32_t size = 0;
  // The type the document arrived with, with its charset parameter when the
  // server gave one ("text/html; charset=UTF-8").
  std::string content_type;
  // The file's name inside the cache directory.
  std::string file_name;
};

struct CacheDescription {
  // Request address and entry, in file order.
  std::vector<std::pair<std::string, CacheEntry>> entries;
  // Location and the request address whose entry holds its document.
  std::vector<std::pair<std::string, std::string>> redirections;
};

// The description in `bytes`, or nothing when it is not one of ours or is
// damaged anywhere (a count, a length or an offset that does not fit the
// file, a redirection section that does not split into its pairs).
std::optional<CacheDescription> parse_cache_description(std::string_view bytes);

// Builds the file's bytes record by record, without a copy of the cache.
class CacheDescriptionWriter {
 public:
  CacheDescriptionWriter();
  void add_entry(std::string_view address, const CacheEntry& entry);
  // A pair whose location or address holds a tab (the section's separator)
  // cannot be written and is left out; false then.
  bool add_redirection(std::string_view location, std::string_view address);
  // The whole file; the writer is spent.
  std::string finish();

 private:
  std::string bytes_;
  std::string redirections_;
  std::uint32_t entry_count_ = 0;
  std::uint32_t pair_count_ = 0;
};

std::string serialize_cache_description(const CacheDescription& description);

// Whether name is one the cache makes for its files: "sce", six letters or
// digits, and an optional extension of those the content types give. Only
// such names are opened or removed, so an entry cannot name a file outside
// the directory, nor one the user keeps beside the cache.
bool is_cache_file_name(std::string_view name);
// The extension (without dot) for a content type, or "" when it has none.
std::string_view cache_extension_for(std::string_view content_type);

}  // namespace brivna::retrieval
