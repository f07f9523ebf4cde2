// What the fuzz targets share: a check that stops the run, and a stream
// that keeps what it is given.
#pragma once

#include <cstdlib>
#include <string>

#include "retrieval/load_status.h"
#include "retrieval/streams/stream.h"

namespace brivna::fuzz {

inline void check(bool ok) {
  if (!ok) std::abort();
}

class StringSink : public retrieval::Stream {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  retrieval::LoadStatus abort() override { return retrieval::LoadStatus::done; }
  retrieval::LoadStatus write(const char* data, std::size_t length) override {
    out_.append(data, length);
    return retrieval::LoadStatus::ok;
  }
  const char* class_name() const override { return "Sink"; }

 private:
  std::string& out_;
};

}  // namespace brivna::fuzz
