/*
 * Answers tag, attribute and entity lookups from a 256-slot table, falling back to the table
 * searches on a miss. A name's bytes, upper-cased for tags and attributes, are packed into two
 * 64-bit words, mixed with the number of the table it belongs to, and hashed to one slot. A hit
 * needs the table, length and both words to match. A miss overwrites the slot, so colliding names
 * take turns.
 */
#include "html/lexer/sgml_name_cache.h"

#include <algorithm>

#include "html/lexer/sgml_characters.h"
#include "html/lexer/tags_and_entities.h"

namespace brivna::html::sgml {

namespace {

constexpr std::int32_t TAGS = HTML_ELEMENT_COUNT;
// Attribute tables use element numbers 0 to HTML_ELEMENT_COUNT - 1, so these two spaces never meet
// an element's.
constexpr std::int32_t ENTITIES = HTML_ELEMENT_COUNT + 1;

struct Longest {
  std::size_t tag = 0, attribute = 0, entity = 0;
};

// The longest name of each table: a longer name is unknown without a search.
const Longest& longest() {
  static const Longest names = [] {
    Longest n;
    for (const SgmlTag& tag : tag_table()) {
      n.tag = std::max(n.tag, tag.name.size());
      for (int i = 0; i < tag.attribute_count; ++i)
        n.attribute = std::max(n.attribute, tag.attributes[i].size());
    }
    for (std::string_view name : entity_names()) n.entity = std::max(n.entity, name.size());
    return n;
  }();
  return names;
}

}  // namespace

template <typename Lookup>
int NameCache::find(std::int32_t space, std::string_view name, bool fold_case,
                    std::size_t longest, Lookup lookup) {
  if (name.size() > longest) return -1;
  // Only 16 bytes fit in the two words, so longer names always search.
  if (name.size() > 2 * sizeof(std::uint64_t)) return lookup();
  std::uint64_t low = 0, high = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (fold_case) c = to_upper(c);
    if (i < 8)
      low |= std::uint64_t{c} << (8 * i);
    else
      high |= std::uint64_t{c} << (8 * (i - 8));
  }
  const std::uint64_t mixed = low ^ (high * 31) ^ (static_cast<std::uint64_t>(space) << 40);
  Entry& entry = entries_[(mixed * 0x9E3779B97F4A7C15ull) >> 56];
  // The length check keeps a name apart from the same name padded with NUL bytes, which packs the
  // same.
  if (entry.used && entry.space == space && entry.length == name.size() && entry.low == low &&
      entry.high == high)
    return entry.result;
  const int result = lookup();
  entry = Entry{low, high, space, static_cast<std::int16_t>(result),
                static_cast<std::uint8_t>(name.size()), true};
  return result;
}

int NameCache::tag(std::string_view name) {
  return find(TAGS, name, true, longest().tag, [&] { return find_tag(name); });
}

int NameCache::attribute(int element, std::string_view name) {
  const SgmlTag& tag = tag_table()[element];
  // A tag with no attributes is answered before the cache and takes no slot.
  if (tag.attribute_count == 0) return -1;
  return find(element, name, true, longest().attribute,
              [&] { return find_attribute(tag, name); });
}

int NameCache::entity(std::string_view name) {
  // Entity names are compared with case, so "Aring" and "aring" get separate entries.
  return find(ENTITIES, name, false, longest().entity, [&] { return find_entity(name); });
}

}  // namespace brivna::html::sgml
