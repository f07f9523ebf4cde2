/*
 * Turns raw attribute text into what the builder uses: parse_number reads decimal integers,
 * TagAttributes::number applies it with a default for absent attributes, and same_word gives the
 * ASCII case-blind comparison on which alignment_word and the builder's other word matches rest.
 */
#include "html/builder/builder_attributes.h"

#include <climits>

#include "html/model/doc_element.h"

namespace brivna::html {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int parse_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && white(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Stopping at INT_MAX also keeps value within long long; "99999999999" gives INT_MAX, and with
    // a minus sign -INT_MAX.
    if (value > INT_MAX) {
      value = INT_MAX;
      break;
    }
  }
  return static_cast<int>(negative ? -value : value);
}

int TagAttributes::number(int index, int missing) const {
  if (!has(index)) return missing;
  auto v = value(index);
  // Present but without a value, as in WIDTH alone, reads as 0 rather than as missing.
  return v ? parse_number(*v) : 0;
}

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

Alignment alignment_word(std::optional<std::string_view> word, Alignment otherwise) {
  if (!word) return otherwise;
  if (same_word(*word, "left")) return Alignment::Left;
  if (same_word(*word, "right")) return Alignment::Right;
  if (same_word(*word, "center")) return Alignment::Center;
  return otherwise;
}

}  // namespace brivna::html
