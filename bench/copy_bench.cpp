// The file copy loop into a sink that drops everything, with the progress
// text going to a status sink that only counts (as a frame would receive it).
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/app_context.h"
#include "retrieval/load_status.h"
#include "retrieval/network/copy_loop.h"
#include "retrieval/transfer_state.h"

using namespace brivna;

namespace {

// Adds up the bytes each write hands it, so the benchmark can report throughput from what actually
// reached the sink.
class NullSink : public retrieval::Stream {
 public:
  retrieval::LoadStatus abort() override { return retrieval::LoadStatus::done; }
  retrieval::LoadStatus write(const char*, std::size_t length) override {
    bytes += length;
    return retrieval::LoadStatus::ok;
  }
  const char* class_name() const override { return "NullSink"; }
  std::size_t bytes = 0;
};

// Counts every status text it is given; the count is reported as the status_texts counter.
class CountingStatus : public platform::StatusSink {
 public:
  bool has_main_frame() const override { return true; }
  void set_status_text(int, std::string_view) override { ++texts; }
  void start_animation() override {}
  void advance_animation() override {}
  void stop_animation() override {}
  long texts = 0;
};

// A 64 MiB file in the temporary directory, made once.
const std::string& fixture() {
  // Made on the first call only, later calls reuse the path: 64 writes of a 1 MiB block (1 << 20
  // bytes), a failed write stopping early.
  static std::string path = [] {
    std::string p = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                    "/brivna-copy-bench.bin";
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 64; ++i)
      if (::write(fd, block.data(), block.size()) < 0) break;
    ::close(fd);
    return p;
  }();
  return path;
}

void BM_CopyFileToNullSink(benchmark::State& state) {
  CountingStatus status;
  // The app context points at this local sink, so reset_app_context at the end must run before the
  // function returns.
  platform::app().status = &status;
  retrieval::begin_transfer("file:///bench/copy.bin");
  std::size_t total = 0;
  // Each iteration reopens the file and copies it into a fresh sink; a copy that does not end in
  // done marks the run with an error.
  for (auto _ : state) {
    int fd = ::open(fixture().c_str(), O_RDONLY);
    NullSink sink;
    if (retrieval::copy_to_stream(fd, sink, true) != retrieval::LoadStatus::done)
      state.SkipWithError("copy failed");
    ::close(fd);
    total += sink.bytes;
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
  state.counters["status_texts"] = static_cast<double>(status.texts);
  platform::reset_app_context();
}
BENCHMARK(BM_CopyFileToNullSink)->Unit(benchmark::kMillisecond);

}  // namespace
