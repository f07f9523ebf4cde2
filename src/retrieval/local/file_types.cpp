/*
 * Guesses a document's type from its file name with a suffix table shared by the whole process.
 * The table is built on first use from the fixed rows and then the configured viewers' suffixes;
 * free_suffix_table empties it, so the next lookup builds it again. type_for_name strips any query
 * and returns the first matching row's type, else a default, else asks the user.
 */
#include "retrieval/local/file_types.h"

#include <cctype>

#include "platform/app_context.h"
#include "platform/messages.h"
#include "platform/settings_record.h"
#include "retrieval/protocol.h"

namespace brivna::retrieval {

namespace {

struct BuiltinSuffix {
  const char* suffix;
  const char* type;
  double quality;
};
// Order matters: a lookup returns the first row that matches, and these rows come before any
// viewer's, so a viewer cannot change the type of a suffix listed here.
constexpr BuiltinSuffix BUILTIN_SUFFIXES[] = {
    {".mime", "www/mime", 1.0},
    {".mim", "www/mime", 1.0},
    {".html", "text/html", 1.0},
    {".htm", "text/html", 1.0},
    {".c", "text/plain", 0.5},
    {".h", "text/plain", 0.5},
    {".m", "text/plain", 0.5},
    {".me", "text/plain", 0.5},
    {".doc", "text/plain", 0.5},
    {".text", "text/plain", 0.5},
    {".txt", "text/plain", 0.5},
    {".au", "audio/basic", 1.0},
    {".aiff", "audio/aiff", 1.0},
    {".aif", "audio/aiff", 1.0},
    {".aifc", "audio/aiff", 1.0},
    {".gif", "image/gif", 1.0},
    {".igif", "image/gif", 1.0},
    {".jpg", "image/jpeg", 1.0},
    {".jpeg", "image/jpeg", 1.0},
    {".jfif", "image/jpeg", 1.0},
    {".png", "image/x-png", 1.0},
    {".xbm", "image/x-xbitmap", 1.0},
    {".hot", "application/x-velkbrivna-hotlist", 1.0},
};

// A function-local static: the one table every lookup shares, and empty means not built yet.
std::vector<SuffixRow>& rows() {
  static std::vector<SuffixRow> table;
  return table;
}

// ".mpg, .mpeg" -> ".mpg", ".mpeg": text before the first '.' is skipped
// and trailing characters that are not letters or digits dropped.
void add_viewer_suffixes(const platform::ViewerEntry& viewer) {
  // The list is split on commas only. For example, "*.mpg ,MPEG" gives ".mpg" from its first item
  // and nothing from its second, which has no dot; an item that is only a dot once trimmed also
  // adds no row.
  std::string_view list = viewer.suffixes;
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    std::size_t dot = item.find('.');
    if (dot == std::string_view::npos) continue;
    item.remove_prefix(dot);
    while (!item.empty() && !std::isalnum(static_cast<unsigned char>(item.back())))
      item.remove_suffix(1);
    if (item.size() > 1) rows().push_back({std::string(item), atom_for(viewer.type), 1.0});
  }
}

bool ends_with(std::string_view name, std::string_view suffix, bool ignore_case) {
  if (suffix.size() > name.size()) return false;
  name = name.substr(name.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char a = name[i], b = suffix[i];
    if (ignore_case) {
      a = static_cast<char>(std::tolower(static_cast<unsigned char>(a)));
      b = static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
    }
    if (a != b) return false;
  }
  return true;
}

}  // namespace

void rebuild_suffix_table() {
  rows().clear();
  for (const auto& row : BUILTIN_SUFFIXES)
    rows().push_back({row.suffix, atom_for(row.type), row.quality});
  if (const auto* settings = platform::app().settings) {
    for (const auto& viewer : settings->viewers) {
      // The first viewer with an empty type ends the scan, so viewers listed after it add no
      // suffixes.
      if (viewer.type.empty()) break;
      if (viewer.kind & platform::ViewerEntry::KIND_OVERRIDDEN) continue;
      add_viewer_suffixes(viewer);
    }
  }
}

const std::vector<SuffixRow>& suffix_table() {
  if (rows().empty()) rebuild_suffix_table();
  return rows();
}

void free_suffix_table() { rows().clear(); }

Atom type_for_name(std::string_view name, Atom default_type, bool local) {
  std::size_t slash = name.find_last_of("/\\");
  std::size_t leaf = slash == std::string_view::npos ? 0 : slash + 1;
  // Only a '?' after the last slash or backslash starts a query: "dir/a.html?x=1" is looked up as
  // "dir/a.html".
  if (std::size_t query = name.find('?', leaf); query != std::string_view::npos)
    name = name.substr(0, query);
  // Two passes over the whole table: an exact-case match anywhere wins before any case-insensitive
  // one, so "A.GIF" is found only in the second pass.
  for (bool ignore_case : {false, true})
    for (const SuffixRow& row : suffix_table())
      if (ends_with(name, row.suffix, ignore_case)) return row.type;

  if (load_context().wanted_type_override == www_inline_img()) return atom_for("application/binary");
  std::size_t dot = name.find('.', leaf);
  // A dot that begins the leaf counts as no extension: ".profile" and "README" both give
  // default_type, or text/plain when none was given.
  bool no_extension = dot == std::string_view::npos || dot == leaf;
  if (no_extension || default_type) return default_type ? default_type : atom_for("text/plain");

  using namespace platform;
  int question = local ? MSG_LOCAL_UNKNOWN_TYPE : MSG_REMOTE_UNKNOWN_TYPE;
  if (show_message_by_number(question, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return nullptr;
  return atom_for(local ? "text/plain" : "application/binary");
}

}  // namespace brivna::retrieval
