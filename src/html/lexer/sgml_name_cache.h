// Remembers the table lookups of one document: a page uses few different
// tag, attribute and entity names, many times each, and a repeated name then
// costs one comparison instead of a binary search. The tables' own lookups
// stay the authority.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brivna::html::sgml {

class NameCache {
 public:
  // As find_tag, find_attribute and find_entity: -1 when unknown.
  int tag(std::string_view name);
  int attribute(int element, std::string_view name);
  int entity(std::string_view name);

 private:
  struct Entry {
    std::uint64_t low, high;  // the name's bytes, upper-cased where case does not count
    std::int32_t space;  // which table: an element's attributes, tags, entities
    std::int16_t result;
    std::uint8_t length;
    bool used;
  };
  template <typename Lookup>
  int find(std::int32_t space, std::string_view name, bool fold_case, std::size_t longest,
           Lookup lookup);

  std::array<Entry, 256> entries_{};
};

}  // namespace brivna::html::sgml
