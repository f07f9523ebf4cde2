// Fetches over HTTP through the access manager into a sink that drops
// everything, as scripts/compare-http-fetch runs them beside curl. The
// benchmarks exist only when their server is named in the environment:
//   BRIVNA_FETCH_URL   one large document (bytes per second), fetched
//                      BRIVNA_FETCH_ITERATIONS times (default 3)
//   BRIVNA_SMALL_URL   a small document fetched BRIVNA_SMALL_COUNT times (default 2000)
//   BRIVNA_STALL_URL   a server that stalls: the CPU time used while waiting
// Each reports the bytes that arrived ("bytes", per load for the large one),
// so that the script can check them against the file served.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/app_context.h"
#include "protocols/protocols.h"
#include "retrieval/access_manager.h"
#include "retrieval/load_status.h"
#include "retrieval/protocol.h"
#include "retrieval/transfer_state.h"

using namespace brivna;

namespace {

class NullSink : public retrieval::Stream {
 public:
  explicit NullSink(std::size_t& bytes) : bytes_(bytes) {}
  retrieval::LoadStatus abort() override { return retrieval::LoadStatus::done; }
  retrieval::LoadStatus write(const char*, std::size_t length) override {
    bytes_ += length;
    return retrieval::LoadStatus::ok;
  }
  const char* class_name() const override { return "NullSink"; }

 private:
  std::size_t& bytes_;
};

// A frame's status bar that only counts what it is asked to show.
class CountingStatus : public platform::StatusSink {
 public:
  bool has_main_frame() const override { return true; }
  void set_status_text(int, std::string_view text) override {
    ++texts;
    if (text.starts_with("Transferred")) ++progress_texts;
  }
  void start_animation() override {}
  void advance_animation() override {}
  void stop_animation() override {}
  long texts = 0;
  long progress_texts = 0;
};

double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One load into a null sink; the bytes that arrived, 0 on failure.
std::size_t fetch(const std::string& url) {
  std::size_t bytes = 0;
  if (!retrieval::load_into_stream(url, std::make_unique<NullSink>(bytes))) return 0;
  return bytes;
}

void prepare(CountingStatus& status) {
  platform::reset_app_context();
  retrieval::reset_transfer_state();
  retrieval::reset_load_context();
  platform::app().status = &status;
  protocols::install_protocol_modules();
}

void large_fetch(benchmark::State& state, std::string url) {
  CountingStatus status;
  prepare(status);
  std::size_t total = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::size_t bytes = fetch(url);
    if (!bytes) state.SkipWithError("the fetch failed");
    total += bytes;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.SetBytesProcessed(static_cast<int64_t>(total));
  double loads = static_cast<double>(state.iterations());
  state.counters["status_texts"] = static_cast<double>(status.texts);
  state.counters["progress_texts_per_load"] = status.progress_texts / loads;
  state.counters["seconds_per_load"] = seconds / loads;
  state.counters["bytes_per_load"] = static_cast<double>(total) / loads;
}

void small_fetches(benchmark::State& state, std::string url, int count) {
  CountingStatus status;
  prepare(status);
  std::size_t total = 0;
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      std::size_t bytes = fetch(url);
      if (!bytes) {
        state.SkipWithError("a fetch failed");
        return;
      }
      total += bytes;
    }
  }
  state.counters["fetches"] = count;
  state.counters["bytes"] = static_cast<double>(total);
}

void stalled_fetch(benchmark::State& state, std::string url) {
  CountingStatus status;
  prepare(status);
  double cpu = 0, wall = 0;
  std::size_t total = 0;
  for (auto _ : state) {
    double cpu_before = cpu_seconds();
    auto start = std::chrono::steady_clock::now();
    std::size_t bytes = fetch(url);
    if (!bytes) state.SkipWithError("the fetch failed");
    total += bytes;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += cpu_seconds() - cpu_before;
  }
  state.counters["cpu_seconds"] = cpu;
  state.counters["wall_seconds"] = wall;
  state.counters["cpu_percent_of_a_core"] = wall > 0 ? 100.0 * cpu / wall : 0;
  state.counters["bytes"] = static_cast<double>(total);
}

const bool registered = [] {
  if (const char* url = std::getenv("BRIVNA_FETCH_URL")) {
    const char* iterations = std::getenv("BRIVNA_FETCH_ITERATIONS");
    benchmark::RegisterBenchmark("BM_HttpFetchLarge", large_fetch, std::string(url))
        ->Iterations(iterations ? std::max(1, std::atoi(iterations)) : 3)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  if (const char* url = std::getenv("BRIVNA_SMALL_URL")) {
    const char* count = std::getenv("BRIVNA_SMALL_COUNT");
    benchmark::RegisterBenchmark("BM_HttpFetchSmall", small_fetches, std::string(url),
                                 count ? std::atoi(count) : 2000)
        ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  if (const char* url = std::getenv("BRIVNA_STALL_URL"))
    benchmark::RegisterBenchmark("BM_HttpFetchStalled", stalled_fetch, std::string(url))
        ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  return true;
}();

}  // namespace
