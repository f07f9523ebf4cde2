// Side by side on the same pages, in one run: our lexer with the document
// builder, and libxml2's push HTML parser building its tree, both fed each
// page of the corpus as a document of its own in 4 KiB chunks, each document
// freed after its page. The rounds alternate between the two (and which goes
// first) so that both meet the same machine load; prints the median MB/s of
// each and the ratio of the medians.
//
// Before timing, both sides are checked for having built from the same
// elements: on our side the start tags the lexer hands the builder (the tags
// of the 66 names it knows; DIV, SPAN and other names are dropped as it
// reads them), on libxml2's the element nodes of its trees with those names
// (libxml2 keeps every element, written or implied). They may differ by
// ELEMENT_TOLERANCE: libxml2 adds an implied element or drops a misplaced one
// here and there, our lexer takes tags as written. Our builder does not make
// a tree: its document is a chain of runs of text and inline objects, whose
// length is printed beside the count for what it is.
// Built and run by scripts/compare-html-build, outside the CMake build.
// Usage: compare_html_build CORPUS [ROUNDS]   (CORPUS.index beside it)
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "html/builder/html_builder.h"
#include "html/lexer/sgml_lexer.h"
#include "html/model/document_list.h"

#include "bench_support.h"
#include "compare_support.h"

using namespace brivna;

namespace {

constexpr std::size_t CHUNK = 4096;
constexpr double ELEMENT_TOLERANCE = 0.01;
using Pages = std::vector<std::string>;

// What a round built: documents, and the runs of our chains or the nodes of
// libxml2's trees' root elements' children (cheap to count in the round).
struct Built {
  std::size_t documents = 0;
  std::size_t elements = 0;
};

Built build_ours(const Pages& pages) {
  Built built;
  for (const std::string& bytes : pages) {
    {
      auto lexer = html::create_sgml_lexer(std::make_unique<html::HtmlBuilder>(nullptr));
      for (std::size_t at = 0; at < bytes.size(); at += CHUNK)
        lexer->write(bytes.data() + at, std::min(CHUNK, bytes.size() - at));
      lexer->abort();
    }
    auto document = html::take_last_document();
    if (document) {
      ++built.documents;
      built.elements += document->element_count();
    }
  }
  return built;
}

void ignore_error(void*, const char*, ...) {}

htmlDocPtr push_libxml2(const std::string& bytes) {
  htmlParserCtxtPtr context =
      htmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr, XML_CHAR_ENCODING_NONE);
  htmlCtxtUseOptions(context, HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  for (std::size_t at = 0; at < bytes.size(); at += CHUNK)
    htmlParseChunk(context, bytes.data() + at, static_cast<int>(std::min(CHUNK, bytes.size() - at)), 0);
  htmlParseChunk(context, nullptr, 0, 1);
  htmlDocPtr document = context->myDoc;
  htmlFreeParserCtxt(context);
  return document;
}

Built build_libxml2(const Pages& pages) {
  Built built;
  for (const std::string& bytes : pages) {
    htmlDocPtr document = push_libxml2(bytes);
    if (!document) continue;
    ++built.documents;
    if (xmlNodePtr root = xmlDocGetRootElement(document)) built.elements += xmlChildElementCount(root);
    xmlFreeDoc(document);
  }
  return built;
}

// Untimed: the start tags our lexer hands the builder, page by page as in
// the rounds, against the elements of libxml2's trees.
bool check_same_work(const Pages& pages) {
  std::size_t ours = 0;
  bench::TreeCount trees;
  for (const std::string& bytes : pages) {
    auto lexer = html::create_sgml_lexer(std::make_unique<bench::CountingStructuredStream>(ours));
    for (std::size_t at = 0; at < bytes.size(); at += CHUNK)
      lexer->write(bytes.data() + at, std::min(CHUNK, bytes.size() - at));
    lexer->abort();
    htmlDocPtr document = push_libxml2(bytes);
    if (document) {
      bench::count_tree(xmlDocGetRootElement(document), trees);
      xmlFreeDoc(document);
    }
  }
  std::printf("libxml2's trees: %zu elements in all, %zu of the names our lexer knows\n", trees.all,
              trees.known);
  return bench::counts_agree("elements built from", ours, trees.known, ELEMENT_TOLERANCE);
}

double seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS [ROUNDS]\n", argv[0]);
    return 2;
  }
  const Pages pages = bench::read_corpus_pages(argv[1]);
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  xmlSetGenericErrorFunc(nullptr, ignore_error);

  std::printf("%s: %.1f MB in %zu pages, each built as a document of its own; %zu-byte chunks; "
              "medians of %d alternated rounds\n",
              argv[1], static_cast<double>(bench::total_bytes(pages)) / 1e6, pages.size(), CHUNK,
              rounds);
  if (!check_same_work(pages)) {
    std::printf("the two sides did not build from the same elements: no timing printed\n");
    return 1;
  }
  std::vector<double> ours, peer;
  Built ours_built, peer_built;
  for (int i = 0; i < rounds; ++i) {
    auto run_ours = [&] { ours.push_back(seconds([&] { ours_built = build_ours(pages); })); };
    auto run_peer = [&] { peer.push_back(seconds([&] { peer_built = build_libxml2(pages); })); };
    if (i % 2) {
      run_peer();
      run_ours();
    } else {
      run_ours();
      run_peer();
    }
  }
  if (ours_built.documents != pages.size() || peer_built.documents != pages.size()) {
    std::printf("documents built: ours %zu, libxml2 %zu, of %zu pages: DIFFERENT WORK\n",
                ours_built.documents, peer_built.documents, pages.size());
    return 1;
  }
  const double mb = static_cast<double>(bench::total_bytes(pages)) / 1e6;
  const double ours_median = bench::median(ours), peer_median = bench::median(peer);
  std::printf("%-40s %9.1f MB/s median (best %.1f), %zu documents, %zu runs in their chains\n",
              "lexer and document builder", mb / ours_median,
              mb / *std::min_element(ours.begin(), ours.end()), ours_built.documents,
              ours_built.elements);
  std::printf("%-40s %9.1f MB/s median (best %.1f), %zu documents, %zu children of their roots\n",
              "libxml2 push parser building its tree", mb / peer_median,
              mb / *std::min_element(peer.begin(), peer.end()), peer_built.documents,
              peer_built.elements);
  std::printf("%-40s %9.2f (libxml2's median time / ours; above 1: ours is faster)\n", "ratio",
              peer_median / ours_median);
  return 0;
}
