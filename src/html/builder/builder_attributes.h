// Reading the attributes of a start tag the way the builder needs them:
// values, presence, numbers and the alignment words.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "html/model/doc_element.h"

namespace brivna::html {

class TagAttributes {
 public:
  // count: the number of attributes the tag has; flags beyond it are not
  // the tag's and are never read.
  TagAttributes(const bool* present, const char* const* values, int count)
      : present_(present), values_(values), count_(count) {}

  // Given at all (a value-less attribute such as ISMAP counts).
  bool has(int index) const { return index >= 0 && index < count_ && present_ && present_[index]; }
  // The value; nothing when absent or given without one.
  std::optional<std::string_view> value(int index) const {
    if (!has(index) || !values_ || !values_[index]) return std::nullopt;
    return std::string_view(values_[index]);
  }
  std::optional<std::string> copy(int index) const {
    auto v = value(index);
    return v ? std::optional<std::string>(std::string(*v)) : std::nullopt;
  }
  const char* c_str(int index) const { return value(index) ? values_[index] : nullptr; }
  // A decimal number after optional white space and sign; text without
  // digits gives 0; an absent attribute gives missing.
  int number(int index, int missing) const;

 private:
  const bool* present_;
  const char* const* values_;
  int count_;
};

// Leading white space and sign, then digits, clamped to the int range.
int parse_number(std::string_view text);
bool same_word(std::string_view a, std::string_view b);  // ignoring ASCII case
// "left", "right" and "center" (in any case); other words give otherwise.
Alignment alignment_word(std::optional<std::string_view> word, Alignment otherwise);

}  // namespace brivna::html
