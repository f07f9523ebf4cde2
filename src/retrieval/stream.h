// A stream takes the bytes of a document and passes them on, converted, to
// the stream it owns downstream, or consumes them (a sink). The owner of a
// chain calls abort() when the transfer ends, which reports the status, and
// then destroys the chain.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace brivna::retrieval {

class Stream {
 public:
  virtual ~Stream() = default;
  // End of data: LOAD_DONE when everything arrived, else a status code.
  virtual int abort() = 0;
  virtual void put_character(char c) { write(&c, 1); }
  virtual void put_string(std::string_view text) { write(text.data(), text.size()); }
  virtual void write(const char* data, std::size_t length) = 0;
  virtual const char* class_name() const = 0;
};

using StreamPtr = std::unique_ptr<Stream>;

}  // namespace brivna::retrieval
