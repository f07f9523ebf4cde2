// Duplicates its input into two chains (the document and the disk cache,
// say). Either target may be missing.
#pragma once

#include "retrieval/streams/stream.h"

namespace brivna::retrieval {

class ForkStream : public Stream {
 public:
  ForkStream(StreamPtr first, StreamPtr second)
      : first_(std::move(first)), second_(std::move(second)) {}
  // The first chain is released before the second.
  ~ForkStream() override {
    first_.reset();
    second_.reset();
  }
  // The first's status, unless that is LoadStatus::done: then the second's.
  LoadStatus abort() override;
  // Each goes to the first chain, then to the second; a failure of either
  // is returned at once (the second is not given what the first failed
  // on), and neither chain is given anything more.
  LoadStatus put_character(char c) override;
  LoadStatus put_string(std::string_view text) override;
  LoadStatus write(const char* data, std::size_t length) override;
  const char* class_name() const override { return "ForkStream"; }

 private:
  // Passes the call to each target in turn until one fails.
  template <typename Call>
  LoadStatus to_both(Call call);

  StreamPtr first_, second_;
  LoadStatus failure_ = LoadStatus::ok;
};

StreamPtr fork_stream(StreamPtr first, StreamPtr second);

}  // namespace brivna::retrieval
