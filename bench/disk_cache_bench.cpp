// The disk cache's start and shut-down with many entries: reading
// "cache.scd" (and checking each entry's file), writing it, and the trim's
// evictions. Run for n and 4n entries, to see the growth; the cache of a
// long-used browser holds about 20,000.
//
//   build-bench/brivna_bench --benchmark_filter=DiskCache
//
// With BRIVNA_CACHE_PAGE_URL set (scripts/compare-cache does), the page at
// that address is loaded from the cache and from its server in turn, and
// the medians of both are reported.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "platform/app_context.h"
#include "protocols/http/http_client.h"
#include "protocols/protocols.h"
#include "retrieval/access_manager.h"
#include "retrieval/cache/disk_cache.h"
#include "retrieval/cache/disk_cache_file.h"
#include "retrieval/protocol.h"
#include "retrieval/transfer_state.h"

namespace br = brivna::retrieval;

namespace {

constexpr std::uint32_t START = 1'700'000'000;

std::string file_name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "sce%06d.htm", i);
  return name;
}

// A directory with `count` cache files of 64 bytes and their description,
// made once per count and kept for the run.
class Population {
 public:
  explicit Population(int count) {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/cache-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    dir_ = pattern;
    br::CacheDescription description;
    for (int i = 0; i < count; ++i) {
      std::ofstream(dir_ + "/" + file_name(i)) << std::string(64, 'x');
      br::CacheEntry entry;
      entry.fetched = entry.last_used = START - 1000 + i % 1000;
      entry.size = 64;
      entry.content_type = "text/html; charset=UTF-8";
      entry.file_name = file_name(i);
      description.entries.emplace_back(
          "http://www" + std::to_string(i % 97) + ".example.org/section/" + std::to_string(i) +
              "/index.html?lang=en",
          entry);
    }
    for (int i = 0; i < count / 10; ++i)
      description.redirections.emplace_back("http://old.example.org/" + std::to_string(i),
                                            description.entries[i].first);
    bytes_ = br::serialize_cache_description(description);
  }
  ~Population() { std::filesystem::remove_all(dir_); }
  const std::string& dir() const { return dir_; }
  const std::string& bytes() const { return bytes_; }
  // Puts the description back (a cache that opens deletes it).
  void restore() const {
    std::ofstream(dir_ + "/cache.scd", std::ios::binary) << bytes_;
  }

 private:
  std::string dir_;
  std::string bytes_;
};

const Population& population(int count) {
  static std::map<int, std::unique_ptr<Population>> made;
  auto& slot = made[count];
  if (!slot) slot = std::make_unique<Population>(count);
  return *slot;
}

// Parsing the file's bytes alone.
void BM_DiskCacheParseDescription(benchmark::State& state) {
  const Population& files = population(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(br::parse_cache_description(files.bytes()));
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(files.bytes().size()));
}
BENCHMARK(BM_DiskCacheParseDescription)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Start-up: read the description, check every entry's file, look for files
// it does not name, build the map and the LRU index.
void BM_DiskCacheLoad(benchmark::State& state) {
  const Population& files = population(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    files.restore();
    auto cache = std::make_unique<br::DiskCache>(START);
    state.ResumeTiming();
    if (!cache->open_cache(files.dir())) state.SkipWithError("cache did not open");
    benchmark::DoNotOptimize(cache->entry_count());
    state.PauseTiming();
    if (cache->entry_count() != static_cast<std::size_t>(state.range(0)))
      state.SkipWithError("entries were lost");
    cache.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DiskCacheLoad)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Shut-down: the description written beside and renamed into place.
void BM_DiskCacheSave(benchmark::State& state) {
  const Population& files = population(static_cast<int>(state.range(0)));
  files.restore();
  br::DiskCache cache(START, [] { return START; });
  if (!cache.open_cache(files.dir())) state.SkipWithError("cache did not open");
  cache.configure(1ull << 32);
  for (auto _ : state) benchmark::DoNotOptimize(cache.save_cache());
  std::filesystem::remove(files.dir() + "/cache.scd");
}
BENCHMARK(BM_DiskCacheSave)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The trim after one insert over 110 percent: a tenth of the entries leave,
// least recently used first, each found through the index.
void BM_DiskCacheTrim(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const Population& files = population(count);
  for (auto _ : state) {
    state.PauseTiming();
    files.restore();
    // The files the trim deletes are made again below; the time is the
    // trim's alone.
    br::DiskCache cache(START, [] { return START; });
    cache.open_cache(files.dir());
    cache.configure(0);
    br::CacheEntry big;
    big.fetched = big.last_used = START;
    big.size = 64u * count / 10;
    big.file_name = "sceBIGBIG.htm";
    std::ofstream(files.dir() + "/" + big.file_name) << "x";
    cache.insert("http://example.org/big", big);
    state.ResumeTiming();
    cache.configure(64u * count);
    state.PauseTiming();
    for (int i = 0; i < count; ++i)
      if (!std::filesystem::exists(files.dir() + "/" + file_name(i)))
        std::ofstream(files.dir() + "/" + file_name(i)) << std::string(64, 'x');
    cache.remove("http://example.org/big");
    std::filesystem::remove(files.dir() + "/cache.scd");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DiskCacheTrim)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// ---- a page from the cache beside the same page from its server -------------------

class KeepingSink : public br::Stream {
 public:
  explicit KeepingSink(std::string& bytes) : bytes_(bytes) {}
  br::LoadStatus abort() override { return br::LoadStatus::done; }
  br::LoadStatus write(const char* data, std::size_t length) override {
    bytes_.append(data, length);
    return br::LoadStatus::ok;
  }
  const char* class_name() const override { return "KeepingSink"; }

 private:
  std::string& bytes_;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Alternates a load served by the cache (a fresh copy, no connection) with a
// load of the same address from the server (the cache turned off), `runs`
// times each; every delivery must bring the same bytes.
void cache_beside_server(benchmark::State& state, std::string url, int runs) {
  brivna::platform::reset_app_context();
  br::reset_transfer_state();
  br::reset_load_context();
  brivna::protocols::install_protocol_modules();
  brivna::protocols::install_disk_cache_hooks();
  std::string pattern = std::filesystem::temp_directory_path().string() + "/cache-compare-XXXXXX";
  if (!::mkdtemp(pattern.data())) std::abort();
  auto owned = std::make_unique<br::DiskCache>(br::DiskCache::system_time());
  br::DiskCache& cache = *owned;
  cache.open_cache(pattern + "/cache");
  const std::uint64_t size = 64u << 20;
  cache.configure(size);
  br::set_disk_cache(std::move(owned));

  auto load = [&](std::string& bytes) {
    bytes.clear();
    auto start = std::chrono::steady_clock::now();
    bool ok = br::load_into_stream(url, std::make_unique<KeepingSink>(bytes));
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
    return ok ? ms : -1.0;
  };
  std::string reference, bytes;
  if (load(reference) < 0) state.SkipWithError("the first load failed");
  std::vector<double> from_cache, from_server;
  bool same = true;
  for (auto _ : state) {
    for (int i = 0; i < runs; ++i) {
      cache.configure(size);
      if (!cache.is_fresh(url)) state.SkipWithError("the page is not in the cache");
      from_cache.push_back(load(bytes));
      same = same && bytes == reference;
      cache.configure(0);
      from_server.push_back(load(bytes));
      same = same && bytes == reference;
    }
  }
  if (std::min(*std::min_element(from_cache.begin(), from_cache.end()),
               *std::min_element(from_server.begin(), from_server.end())) < 0)
    state.SkipWithError("a load failed");
  state.counters["bytes"] = static_cast<double>(reference.size());
  state.counters["runs"] = runs;
  state.counters["cache_median_ms"] = median(from_cache);
  state.counters["server_median_ms"] = median(from_server);
  state.counters["same_bytes"] = same ? 1 : 0;
  br::set_disk_cache(nullptr);
  std::filesystem::remove_all(pattern);
}

const bool registered = [] {
  if (const char* url = std::getenv("BRIVNA_CACHE_PAGE_URL")) {
    const char* runs = std::getenv("BRIVNA_CACHE_RUNS");
    benchmark::RegisterBenchmark("BM_DiskCacheBesideServer", cache_beside_server,
                                 std::string(url), runs ? std::atoi(runs) : 200)
        ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  return true;
}();

}  // namespace
