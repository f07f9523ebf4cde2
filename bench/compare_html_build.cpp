// Side by side on the same bytes, in one run: our lexer with the document
// builder, and libxml2's push HTML parser building its tree, both fed in
// 4 KiB chunks, each document freed afterwards. Prints MB/s for each and the
// ratio. Built and run by scripts/compare-html-build, outside the CMake build.
// Usage: compare_html_build FILE [ROUNDS]
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "html/model/document_list.h"
#include "html/builder/html_builder.h"
#include "html/lexer/sgml_lexer.h"

using namespace brivna;

namespace {

constexpr std::size_t CHUNK = 4096;

std::size_t build_ours(const std::string& bytes) {
  {
    auto lexer = html::create_sgml_lexer(std::make_unique<html::HtmlBuilder>(nullptr));
    for (std::size_t at = 0; at < bytes.size(); at += CHUNK)
      lexer->write(bytes.data() + at, std::min(CHUNK, bytes.size() - at));
    lexer->abort();
  }
  auto document = html::take_last_document();
  return document ? document->element_count() : 0;
}

void ignore_error(void*, const char*, ...) {}

std::size_t build_libxml2(const std::string& bytes) {
  htmlParserCtxtPtr context =
      htmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr, XML_CHAR_ENCODING_NONE);
  htmlCtxtUseOptions(context, HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  for (std::size_t at = 0; at < bytes.size(); at += CHUNK)
    htmlParseChunk(context, bytes.data() + at, static_cast<int>(std::min(CHUNK, bytes.size() - at)), 0);
  htmlParseChunk(context, nullptr, 0, 1);
  xmlDocPtr document = context->myDoc;
  std::size_t children = document && xmlDocGetRootElement(document)
                             ? xmlChildElementCount(xmlDocGetRootElement(document))
                             : 0;
  if (document) xmlFreeDoc(document);
  htmlFreeParserCtxt(context);
  return children;
}

double seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [ROUNDS]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const std::string bytes = text.str();
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  xmlSetGenericErrorFunc(nullptr, ignore_error);

  std::printf("%s: %.1f MB, best of %d rounds, %zu-byte chunks\n", argv[1],
              static_cast<double>(bytes.size()) / 1e6, rounds, CHUNK);
  // Best of the rounds, the two taking turns so that both meet the same
  // machine load.
  double ours = 1e30, peer = 1e30;
  std::size_t elements = 0, nodes = 0;
  for (int i = 0; i < rounds; ++i) {
    ours = std::min(ours, seconds([&] { elements = build_ours(bytes); }));
    peer = std::min(peer, seconds([&] { nodes = build_libxml2(bytes); }));
  }
  const double mb = static_cast<double>(bytes.size()) / 1e6;
  std::printf("%-44s %9.1f MB/s (%zu elements)\n", "lexer and document builder", mb / ours, elements);
  std::printf("%-44s %9.1f MB/s (%zu children of the root)\n", "libxml2 push parser building its tree",
              mb / peer, nodes);
  std::printf("%-44s %9.2f (above 1: ours is faster)\n", "ratio", peer / ours);
  return 0;
}
