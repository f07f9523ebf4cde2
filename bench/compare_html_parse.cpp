// Side by side on the same pages, in one run: our lexer into a structured
// stream that only counts start tags, and libxml2's push HTML parser whose
// SAX handler only counts start tags, both fed each page of the corpus as a
// document of its own in 4 KiB chunks. The rounds alternate between the two
// (and which goes first) so that both meet the same machine load; prints the
// median MB/s of each and the ratio of the medians.
//
// Before timing, both sides are checked for having read the same elements:
// our lexer reports the start tags whose names it knows (66 names; DIV, SPAN
// and other names are dropped as it reads them), libxml2 reports every
// element, written or implied (HTML, BODY, P it adds). The check counts
// libxml2's elements of the names our lexer knows, and allows them to differ
// from ours by ELEMENT_TOLERANCE: libxml2 adds an implied element or drops a
// misplaced one here and there, our lexer takes tags as written. The push
// parser's count is also checked against htmlReadMemory's tree of the same
// page, so that a push parser that stops early is caught.
// Built and run by scripts/compare-html-parse, outside the CMake build.
// Usage: compare_html_parse CORPUS [ROUNDS]   (CORPUS.index beside it)
#include <libxml/HTMLparser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "html/encoding/decoding_stream.h"
#include "html/lexer/sgml_lexer.h"
#include "retrieval/load_status.h"

#include "bench_support.h"
#include "compare_support.h"

using namespace brivna;

namespace {

constexpr std::size_t CHUNK = 4096;
constexpr double ELEMENT_TOLERANCE = 0.01;
using Pages = std::vector<std::string>;

std::size_t lex_ours(const Pages& pages) {
  std::size_t elements = 0;
  for (const std::string& bytes : pages) {
    auto lexer = html::create_sgml_lexer(std::make_unique<bench::CountingStructuredStream>(elements));
    for (std::size_t at = 0; at < bytes.size(); at += CHUNK)
      lexer->write(bytes.data() + at, std::min(CHUNK, bytes.size() - at));
    lexer->abort();
  }
  return elements;
}

// As pages are read: the character set found and the bytes decoded to UTF-8
// in front of the lexer (libxml2 converts its input to UTF-8 too).
std::size_t decode_and_lex_ours(const Pages& pages) {
  std::size_t elements = 0;
  for (const std::string& bytes : pages) {
    auto lexer = html::create_sgml_lexer(std::make_unique<bench::CountingStructuredStream>(elements));
    html::DecodingStream decoder(std::move(lexer), {});
    for (std::size_t at = 0; at < bytes.size(); at += CHUNK)
      decoder.write(bytes.data() + at, std::min(CHUNK, bytes.size() - at));
    decoder.abort();
  }
  return elements;
}

void ignore_error(void*, const char*, ...) {}

struct SaxCount {
  std::size_t all = 0;
  std::size_t known = 0;
  bool by_name = false;
};

void count_start(void* data, const xmlChar* name, const xmlChar**) {
  auto* count = static_cast<SaxCount*>(static_cast<htmlParserCtxtPtr>(data)->_private);
  ++count->all;
  if (count->by_name && bench::known_to_our_lexer(name)) ++count->known;
}

void push_libxml2(const std::string& bytes, SaxCount& count) {
  htmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.startElement = count_start;
  htmlParserCtxtPtr context =
      htmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr, XML_CHAR_ENCODING_NONE);
  context->_private = &count;
  context->userData = context;
  htmlCtxtUseOptions(context, HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  for (std::size_t at = 0; at < bytes.size(); at += CHUNK)
    htmlParseChunk(context, bytes.data() + at, static_cast<int>(std::min(CHUNK, bytes.size() - at)), 0);
  htmlParseChunk(context, nullptr, 0, 1);
  htmlFreeParserCtxt(context);
}

std::size_t parse_libxml2(const Pages& pages) {
  SaxCount count;
  for (const std::string& bytes : pages) push_libxml2(bytes, count);
  return count.all;
}

// Untimed: both sides' element counts, and libxml2's push parser against its
// whole-document parser page by page.
bool check_same_work(const Pages& pages) {
  const std::size_t ours = lex_ours(pages);
  const std::size_t ours_decoded = decode_and_lex_ours(pages);
  SaxCount pushed;
  pushed.by_name = true;
  bench::TreeCount read;
  std::size_t short_pages = 0;
  for (const std::string& bytes : pages) {
    const std::size_t before = pushed.all;
    push_libxml2(bytes, pushed);
    htmlDocPtr document = htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                         HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    bench::TreeCount page;
    if (document) bench::count_tree(xmlDocGetRootElement(document), page);
    if (document) xmlFreeDoc(document);
    read.all += page.all;
    read.known += page.known;
    if (pushed.all - before < page.all * 99 / 100) ++short_pages;
  }
  std::printf("elements: libxml2 push parser %zu in all (%zu of the names our lexer knows), "
              "htmlReadMemory %zu (%zu)\n",
              pushed.all, pushed.known, read.all, read.known);
  bool same = true;
  if (short_pages) {
    std::printf("libxml2's push parser saw fewer than 99%% of htmlReadMemory's elements on %zu "
                "pages: DIFFERENT WORK\n",
                short_pages);
    same = false;
  }
  same &= bench::counts_agree("start tags, lexer", ours, pushed.known, ELEMENT_TOLERANCE);
  same &= bench::counts_agree("start tags, decoder + lexer", ours_decoded, pushed.known,
                              ELEMENT_TOLERANCE);
  return same;
}

double seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Pair {
  const char* ours_name;
  std::function<std::size_t(const Pages&)> ours;
  const char* peer_name;
  std::function<std::size_t(const Pages&)> peer;
};

void compare(const Pair& pair, const Pages& pages, int rounds) {
  std::vector<double> ours, peer;
  std::size_t ours_elements = 0, peer_elements = 0;
  for (int i = 0; i < rounds; ++i) {
    auto run_ours = [&] { ours.push_back(seconds([&] { ours_elements = pair.ours(pages); })); };
    auto run_peer = [&] { peer.push_back(seconds([&] { peer_elements = pair.peer(pages); })); };
    if (i % 2) {
      run_peer();
      run_ours();
    } else {
      run_ours();
      run_peer();
    }
  }
  const double mb = static_cast<double>(bench::total_bytes(pages)) / 1e6;
  const double ours_median = bench::median(ours), peer_median = bench::median(peer);
  std::printf("%-44s %9.1f MB/s median (best %.1f), %zu start tags\n", pair.ours_name,
              mb / ours_median, mb / *std::min_element(ours.begin(), ours.end()), ours_elements);
  std::printf("%-44s %9.1f MB/s median (best %.1f), %zu elements\n", pair.peer_name,
              mb / peer_median, mb / *std::min_element(peer.begin(), peer.end()), peer_elements);
  std::printf("%-44s %9.2f (libxml2's median time / ours; above 1: ours is faster)\n", "ratio",
              peer_median / ours_median);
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

  std::printf("%s: %.1f MB in %zu pages, each parsed as a document of its own; %zu-byte chunks; "
              "medians of %d alternated rounds\n",
              argv[1], static_cast<double>(bench::total_bytes(pages)) / 1e6, pages.size(), CHUNK,
              rounds);
  if (!check_same_work(pages)) {
    std::printf("the two sides did not read the same elements: no timing printed\n");
    return 1;
  }
  compare({"lexer, counting structured stream", lex_ours,
           "libxml2 push parser, counting SAX", parse_libxml2},
          pages, rounds);
  compare({"decoder + lexer, counting structured stream", decode_and_lex_ours,
           "libxml2 push parser, counting SAX", parse_libxml2},
          pages, rounds);
  return 0;
}
