/*
 * Copies each write to two owned chains in turn and records the first failure. Every later write
 * then returns that failure without touching either chain. abort() ends both chains.
 */
#include "retrieval/streams/fork_stream.h"

#include "retrieval/load_status.h"

namespace brivna::retrieval {

LoadStatus ForkStream::abort() {
  // Both chains are aborted, even when the first already reports a failure.
  LoadStatus first = first_ ? first_->abort() : LoadStatus::done;
  LoadStatus second = second_ ? second_->abort() : LoadStatus::done;
  return first == LoadStatus::done ? second : first;
}

template <typename Call>
LoadStatus ForkStream::to_both(Call call) {
  for (Stream* target : {first_.get(), second_.get()}) {
    // failure_ is sticky. Once it is set, this call and every later one return it without reaching
    // either target.
    if (is_failure(failure_)) break;
    if (!target) continue;
    if (LoadStatus status = call(*target); is_failure(status)) failure_ = status;
  }
  return failure_;
}

LoadStatus ForkStream::put_character(char c) {
  return to_both([c](Stream& target) { return target.put_character(c); });
}

LoadStatus ForkStream::put_string(std::string_view text) {
  return to_both([text](Stream& target) { return target.put_string(text); });
}

LoadStatus ForkStream::write(const char* data, std::size_t length) {
  return to_both([data, length](Stream& target) { return target.write(data, length); });
}

StreamPtr fork_stream(StreamPtr first, StreamPtr second) {
  return std::make_unique<ForkStream>(std::move(first), std::move(second));
}

}  // namespace brivna::retrieval
