// Interned type names. Two spellings that differ only in letter case are the
// same Atom, so presentation types compare by pointer.
#pragma once

#include <string>
#include <string_view>

namespace brivna::retrieval {

struct AtomNode {
  std::string text;  // the first spelling met
};
using Atom = const AtomNode*;

Atom atom_for(std::string_view text);
// Frees the table (shut-down); every Atom handed out before is invalid after.
void free_atoms();

// The internal presentation types.
Atom www_present();
Atom www_source();
Atom www_mime();
Atom www_inline_img();
Atom any_type();  // "*"

}  // namespace brivna::retrieval
