// The type of a document from its file name: the file-suffix table, built
// from fixed rows followed by the suffixes of the configured viewers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "retrieval/names/atom.h"

namespace brivna::retrieval {

struct SuffixRow {
  std::string suffix;  // with its dot
  Atom type;
  double quality;
};

// The table, built on first use.
const std::vector<SuffixRow>& suffix_table();
// Rebuilds it (after the viewer table changed).
void rebuild_suffix_table();
void free_suffix_table();

// The type for a file name; default_type when the name has no extension or
// a default was given and the table does not know it. Otherwise the user is
// asked whether to show it as text (local files) or save it (remote files);
// Cancel gives nullptr.
Atom type_for_name(std::string_view name, Atom default_type, bool local);

// The questions type_for_name asks.
constexpr int MSG_LOCAL_UNKNOWN_TYPE = 50;
constexpr int MSG_REMOTE_UNKNOWN_TYPE = 12;

}  // namespace brivna::retrieval
