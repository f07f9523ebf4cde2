// Side by side on the same bytes, in one run: our lexer into a structured
// stream that does nothing, and libxml2's push HTML parser with empty
// callbacks, both fed in 4 KiB chunks. Prints MB/s for each and the ratio.
// Built and run by scripts/compare-html-parse, outside the CMake build.
// Usage: compare_html_parse FILE [ROUNDS]
#include <libxml/HTMLparser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "html/encoding/decoding_stream.h"
#include "html/lexer/sgml_lexer.h"
#include "retrieval/load_status.h"

#include "bench_support.h"

using namespace brivna;

namespace {

constexpr std::size_t CHUNK = 4096;


void lex_ours(const std::string& bytes) {
  auto lexer = html::create_sgml_lexer(std::make_unique<bench::NullStructuredStream>());
  for (std::size_t at = 0; at < bytes.size(); at += CHUNK)
    lexer->write(bytes.data() + at, std::min(CHUNK, bytes.size() - at));
  lexer->abort();
}

// As pages are read: the character set found and the bytes decoded to UTF-8
// in front of the lexer (libxml2 converts its input to UTF-8 too).
void decode_and_lex_ours(const std::string& bytes) {
  auto lexer = html::create_sgml_lexer(std::make_unique<bench::NullStructuredStream>());
  html::DecodingStream decoder(std::move(lexer), {});
  for (std::size_t at = 0; at < bytes.size(); at += CHUNK)
    decoder.write(bytes.data() + at, std::min(CHUNK, bytes.size() - at));
  decoder.abort();
}

void ignore_error(void*, const char*, ...) {}

void parse_libxml2(const std::string& bytes) {
  htmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  htmlParserCtxtPtr context =
      htmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr, XML_CHAR_ENCODING_NONE);
  htmlCtxtUseOptions(context, HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  for (std::size_t at = 0; at < bytes.size(); at += CHUNK)
    htmlParseChunk(context, bytes.data() + at, static_cast<int>(std::min(CHUNK, bytes.size() - at)), 0);
  htmlParseChunk(context, nullptr, 0, 1);
  htmlFreeParserCtxt(context);
}

double seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of the rounds, the two taking turns so that both meet the same
// machine load.
struct Pair {
  const char* ours_name;
  std::function<void(const std::string&)> ours;
  const char* peer_name;
  std::function<void(const std::string&)> peer;
};

void compare(const Pair& pair, const std::string& bytes, int rounds) {
  double ours = 1e30, peer = 1e30;
  for (int i = 0; i < rounds; ++i) {
    ours = std::min(ours, seconds([&] { pair.ours(bytes); }));
    peer = std::min(peer, seconds([&] { pair.peer(bytes); }));
  }
  const double mb = static_cast<double>(bytes.size()) / 1e6;
  std::printf("%-40s %9.1f MB/s\n", pair.ours_name, mb / ours);
  std::printf("%-40s %9.1f MB/s\n", pair.peer_name, mb / peer);
  std::printf("%-40s %9.2f (above 1: ours is faster)\n", "ratio", peer / ours);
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
  compare({"lexer, null structured stream", lex_ours, "libxml2 push parser, empty SAX",
           parse_libxml2},
          bytes, rounds);
  compare({"decoder + lexer, null structured stream", decode_and_lex_ours,
           "libxml2 push parser, empty SAX", parse_libxml2},
          bytes, rounds);
  // The lexer with the document builder against libxml2 building its tree
  // goes here, as a second compare() call.
  return 0;
}
