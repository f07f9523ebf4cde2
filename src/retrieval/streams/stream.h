// A stream takes the bytes of a document and passes them on, converted, to
// the stream it owns downstream, or consumes them (a sink). The owner of a
// chain calls abort() when the transfer ends, which reports the status, and
// then destroys the chain.
//
// write(), put_character() and put_string() answer as the steps of a load
// do (connecting, sending, looking up a host): LoadStatus::ok to go on, or
// the failure that ends the transfer (a sink that cannot write, a document
// over its size limit, a header that never ends, a body shorter than its
// length ...); never an outcome such as LoadStatus::done. The caller acts
// on it:
//  - a stream passing data downstream returns the downstream failure at
//    once and passes on nothing more, of this data or of any that follows;
//  - the loop that feeds a chain (the copy loop, the disk cache's delivery,
//    the file module's listings) stops feeding it and ends the transfer with
//    that status.
// A failure that only shows at the end of the data (a body shorter than its
// length) is what abort() reports; the writes that abort() itself makes
// (held-back text passed on) are covered by the status it returns.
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
  [[nodiscard]] virtual LoadStatus put_character(char c) { return write(&c, 1); }
  [[nodiscard]] virtual LoadStatus put_string(std::string_view text) {
    return write(text.data(), text.size());
  }
  [[nodiscard]] virtual LoadStatus write(const char* data, std::size_t length) = 0;
  virtual const char* class_name() const = 0;
};

using StreamPtr = std::unique_ptr<Stream>;

}  // namespace brivna::retrieval

namespace brivna::retrieval {

// Passes everything to a stream it does not own, so that one sink can serve
// several attempts of a load (after a redirection, say). Once the target
// failed, it is given nothing more through this stream.
class BorrowedStream : public Stream {
 public:
  explicit BorrowedStream(Stream& target) : target_(target) {}
  LoadStatus abort() override { return target_.abort(); }
  LoadStatus put_character(char c) override {
    return pass([c](Stream& target) { return target.put_character(c); });
  }
  LoadStatus put_string(std::string_view text) override {
    return pass([text](Stream& target) { return target.put_string(text); });
  }
  LoadStatus write(const char* data, std::size_t length) override {
    return pass([data, length](Stream& target) { return target.write(data, length); });
  }
  const char* class_name() const override { return target_.class_name(); }

 private:
  template <typename Call>
  LoadStatus pass(Call call) {
    if (!is_failure(failure_)) failure_ = call(target_);
    return is_failure(failure_) ? failure_ : LoadStatus::ok;
  }

  Stream& target_;
  LoadStatus failure_ = LoadStatus::ok;
};

}  // namespace brivna::retrieval
