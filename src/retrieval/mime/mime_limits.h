// The limits of the streams that unwrap a document (MIME parsers, HTTP
// streamers, body codings): how long a header may grow, and how deeply
// they may sit inside one another.
#pragma once

#include <cstddef>

namespace brivna::retrieval {

// A field keeps at most this many bytes (name and value); the rest of an
// oversized field is dropped while the response goes on.
constexpr std::size_t MAX_FIELD_SIZE = 64 * 1024;
// The longest header block (fields, and the text shown after HEAD): one
// that runs on beyond it never ends, and fails the load with
// LoadStatus::header_too_long.
constexpr std::size_t MAX_HEADER_SIZE = 1024 * 1024;
// How many streams that unwrap a document (MIME parsers, HTTP streamers)
// may sit inside one another behind the outermost one. Each level costs
// stack on every block passed down, so a document wrapped deeper fails
// with LoadStatus::nested_too_deep; real documents use one or two levels.
constexpr int MAX_NESTING = 8;

// The unwrapping streams build the chain for what they unwrap inside one of
// these, so that a stream created for it knows how deeply it sits.
class NestedBuild {
 public:
  explicit NestedBuild(int depth) : saved_(current_) { current_ = depth; }
  ~NestedBuild() { current_ = saved_; }
  NestedBuild(const NestedBuild&) = delete;
  NestedBuild& operator=(const NestedBuild&) = delete;
  // The depth of a stream created now: 0 outside any build.
  static int current() { return current_; }

 private:
  int saved_;
  static inline int current_ = 0;
};

}  // namespace brivna::retrieval
