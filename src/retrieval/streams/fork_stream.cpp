#include "retrieval/streams/fork_stream.h"

#include "retrieval/load_status.h"

namespace brivna::retrieval {

LoadStatus ForkStream::abort() {
  LoadStatus first = first_ ? first_->abort() : LoadStatus::done;
  LoadStatus second = second_ ? second_->abort() : LoadStatus::done;
  return first == LoadStatus::done ? second : first;
}

void ForkStream::put_character(char c) {
  if (first_) first_->put_character(c);
  if (second_) second_->put_character(c);
}

void ForkStream::put_string(std::string_view text) {
  if (first_) first_->put_string(text);
  if (second_) second_->put_string(text);
}

void ForkStream::write(const char* data, std::size_t length) {
  if (first_) first_->write(data, length);
  if (second_) second_->write(data, length);
}

StreamPtr fork_stream(StreamPtr first, StreamPtr second) {
  return std::make_unique<ForkStream>(std::move(first), std::move(second));
}

}  // namespace brivna::retrieval
