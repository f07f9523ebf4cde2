// What the drivers that set our HTML code beside libxml2's share: the corpus
// of scripts/get-html-corpus cut back into its pages (by FILE.index, which
// the script writes beside it), medians, and the check that libxml2 saw the
// same elements as our lexer.
#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "html/lexer/tags_and_entities.h"

namespace brivna::bench {

// The pages of the corpus, each a document of its own; the whole file is one
// page when it has no index. Exits with a message when the index does not
// add up to the corpus.
inline std::vector<std::string> read_corpus_pages(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  std::ostringstream text;
  text << in.rdbuf();
  const std::string bytes = text.str();
  std::ifstream index(path + ".index");
  if (!index) {
    std::fprintf(stderr, "%s has no index beside it: one page\n", path.c_str());
    return {bytes};
  }
  std::vector<std::string> pages;
  std::size_t at = 0;
  std::string line;
  while (std::getline(index, line)) {
    if (line.empty()) continue;
    const std::size_t length = std::strtoull(line.c_str(), nullptr, 10);
    if (length == 0 || at + length > bytes.size()) {
      std::fprintf(stderr, "%s.index does not fit the corpus (line \"%s\")\n", path.c_str(),
                   line.c_str());
      std::exit(1);
    }
    pages.push_back(bytes.substr(at, length));
    at += length;
  }
  if (at != bytes.size()) {
    std::fprintf(stderr, "%s.index covers %zu of the corpus's %zu bytes\n", path.c_str(), at,
                 bytes.size());
    std::exit(1);
  }
  return pages;
}

inline std::size_t total_bytes(const std::vector<std::string>& pages) {
  std::size_t total = 0;
  for (const auto& page : pages) total += page.size();
  return total;
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Whether our lexer knows an element of this name (libxml2 gives names in
// lower case, our table has them in upper case). Our lexer drops tags of any
// other name (DIV, SPAN ...), libxml2 keeps them: only the shared names can
// be counted on both sides.
inline bool known_to_our_lexer(const xmlChar* name) {
  std::string upper(reinterpret_cast<const char*>(name));
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const auto& tag : html::tag_table())
    if (tag.name == upper) return true;
  return false;
}

// Elements of libxml2's tree: all of them, and those whose names our lexer
// knows.
struct TreeCount {
  std::size_t all = 0;
  std::size_t known = 0;
};

inline void count_tree(const xmlNode* node, TreeCount& count) {
  for (; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE) {
      ++count.all;
      if (known_to_our_lexer(node->name)) ++count.known;
    }
    count_tree(node->children, count);
  }
}

// The check both drivers print: our count beside libxml2's, and whether
// they are within `tolerance` (a fraction) of each other.
inline bool counts_agree(const char* what, std::size_t ours, std::size_t peer, double tolerance) {
  const double difference =
      ours > peer ? static_cast<double>(ours - peer) : static_cast<double>(peer - ours);
  const double relative = difference / static_cast<double>(std::max<std::size_t>(1, peer));
  const bool agree = relative <= tolerance;
  std::printf("%s: ours %zu, libxml2 %zu, difference %.3f%% (allowed %.1f%%): %s\n", what, ours,
              peer, 100 * relative, 100 * tolerance, agree ? "same work" : "DIFFERENT WORK");
  return agree;
}

}  // namespace brivna::bench
