// The text of a list item's marker: "IV.", "aa.", "12." ...
#pragma once

#include <string>

#include "html/model/doc_element.h"

namespace brivna::html {

// The marker of item `number` in a list of `kind`, always ending in ".".
// Numbers that roman numerals (1-3999) or one- and two-letter counting
// (1-702) cannot write are written in decimal.
std::string list_marker_text(ListKind kind, int number);

}  // namespace brivna::html
