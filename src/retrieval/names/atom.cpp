/*
 * Interns type names in a function-local map keyed by the ASCII-lowercased spelling, each entry
 * owning a heap node that keeps the first spelling met. Every later spelling in any case returns
 * that node's pointer, and free_atoms clears the map.
 */
#include "retrieval/names/atom.h"

#include <memory>
#include <unordered_map>

namespace brivna::retrieval {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::unordered_map<std::string, std::unique_ptr<AtomNode>>& table() {
  static std::unordered_map<std::string, std::unique_ptr<AtomNode>> atoms;
  return atoms;
}

}  // namespace

Atom atom_for(std::string_view text) {
  auto& atoms = table();
  auto key = lower(text);
  auto it = atoms.find(key);
  if (it != atoms.end()) return it->second.get();
  // "Text/HTML" followed by "text/html" yields one node whose text stays "Text/HTML".
  auto node = std::make_unique<AtomNode>(AtomNode{std::string(text)});
  Atom atom = node.get();
  atoms.emplace(std::move(key), std::move(node));
  return atom;
}

void free_atoms() { table().clear(); }

Atom www_present() { return atom_for("www/present"); }
Atom www_source() { return atom_for("www/source"); }
Atom www_mime() { return atom_for("www/mime"); }
Atom www_inline_img() { return atom_for("www/inline_img"); }
Atom any_type() { return atom_for("*"); }

}  // namespace brivna::retrieval
