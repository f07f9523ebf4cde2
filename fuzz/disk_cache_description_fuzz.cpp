// "cache.scd" comes from the user's disk and may hold anything: reading must
// never crash nor take more than the file can describe, and a description
// that was read must write out and read back the same. A damaged file, when
// the cache opens it, leaves the cache empty and removes nothing outside it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "retrieval/cache/disk_cache.h"
#include "retrieval/cache/disk_cache_file.h"

using brivna::fuzz::check;
namespace br = brivna::retrieval;

namespace {

bool same(const br::CacheDescription& a, const br::CacheDescription& b) {
  if (a.entries.size() != b.entries.size() || a.redirections != b.redirections) return false;
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    const auto& [key_a, x] = a.entries[i];
    const auto& [key_b, y] = b.entries[i];
    if (key_a != key_b || x.fetched != y.fetched || x.expires != y.expires ||
        x.last_used != y.last_used || x.size != y.size || x.content_type != y.content_type ||
        x.file_name != y.file_name)
      return false;
  }
  return true;
}

// One directory for the whole run, emptied between inputs and removed at
// the end.
const std::string& scratch() {
  static const std::string dir = [] {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/scd-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  static const bool removed_at_exit = [] {
    return std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch(), ignored);
    }) == 0;
  }();
  (void)removed_at_exit;
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(bytes), size);
  auto description = br::parse_cache_description(input);
  if (description) {
    // Every record takes at least 24 bytes of the file.
    check(description->entries.size() * 24 + 64 <= size);
    std::string written = br::serialize_cache_description(*description);
    auto again = br::parse_cache_description(written);
    check(again.has_value() && same(*description, *again));
    check(br::serialize_cache_description(*again) == written);
  }

  // The cache itself reads the file: whatever it keeps names a file of its
  // own directory, and a file beside the directory survives.
  const std::string dir = scratch() + "/cache";
  const std::string beside = scratch() + "/beside.htm";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(beside) << "keep";
  std::ofstream(dir + "/sce000001.htm") << "12345";
  std::ofstream(dir + "/cache.scd", std::ios::binary).write(input.data(), input.size());
  {
    br::DiskCache cache(1'700'000'000, [] { return 1'700'000'100u; });
    check(cache.open_cache(dir));
    check(!std::filesystem::exists(dir + "/cache.scd"));
    check(cache.entry_count() <= 1);
    cache.configure(1 << 20);
    cache.remove_all();
  }
  check(std::filesystem::exists(beside));
  return 0;
}
