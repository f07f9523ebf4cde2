// A stream takes the bytes of a document and passes them on, converted, to
// the stream it owns downstream, or consumes them (a sink). The owner of a
// chain calls abort() when the transfer ends, which reports the status, and
// then destroys the chain.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "retrieval/load_status.h"

namespace brivna::retrieval {

class Stream {
 public:
  virtual ~Stream() = default;
  // End of data: LoadStatus::done when everything arrived, else a status code.
  virtual LoadStatus abort() = 0;
  virtual void put_character(char c) { write(&c, 1); }
  virtual void put_string(std::string_view text) { write(text.data(), text.size()); }
  virtual void write(const char* data, std::size_t length) = 0;
  virtual const char* class_name() const = 0;
};

using StreamPtr = std::unique_ptr<Stream>;

}  // namespace brivna::retrieval

namespace brivna::retrieval {

// Passes everything to a stream it does not own, so that one sink can serve
// several attempts of a load (after a redirection, say).
class BorrowedStream : public Stream {
 public:
  explicit BorrowedStream(Stream& target) : target_(target) {}
  LoadStatus abort() override { return target_.abort(); }
  void put_character(char c) override { target_.put_character(c); }
  void put_string(std::string_view text) override { target_.put_string(text); }
  void write(const char* data, std::size_t length) override { target_.write(data, length); }
  const char* class_name() const override { return target_.class_name(); }

 private:
  Stream& target_;
};

}  // namespace brivna::retrieval
