/*
 * Sends every piece of a stream to two others in turn, so one body can go both to its consumer and
 * to a copy; either side may be null and is then skipped.
 */
#include "retrieval/fork_stream.h"

#include "retrieval/load_status.h"

namespace brivna::retrieval {

LoadStatus ForkStream::abort() {
  LoadStatus first = first_ ? first_->abort() : LoadStatus::done;
  LoadStatus second = second_ ? second_->abort() : LoadStatus::done;
  // Both sides are aborted whatever the first returns; the first's status wins unless it is done.
  return first == LoadStatus::done ? second : first;
}

LoadStatus ForkStream::put_character(char c) {
  // When the first side fails, the second does not get this piece and the first's status is
  // returned.
  if (first_)
    if (LoadStatus status = first_->put_character(c); is_failure(status)) return status;
  return second_ ? second_->put_character(c) : LoadStatus::ok;
}

LoadStatus ForkStream::put_string(std::string_view text) {
  if (first_)
    if (LoadStatus status = first_->put_string(text); is_failure(status)) return status;
  return second_ ? second_->put_string(text) : LoadStatus::ok;
}

LoadStatus ForkStream::write(const char* data, std::size_t length) {
  if (first_)
    if (LoadStatus status = first_->write(data, length); is_failure(status)) return status;
  return second_ ? second_->write(data, length) : LoadStatus::ok;
}

StreamPtr fork_stream(StreamPtr first, StreamPtr second) {
  return std::make_unique<ForkStream>(std::move(first), std::move(second));
}

}  // namespace brivna::retrieval
