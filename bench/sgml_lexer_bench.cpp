// The lexer into a structured stream that does nothing, fed in 4 KiB writes:
// over real HTML (the file named by BRIVNA_HTML_CORPUS, which
// scripts/get-html-corpus makes), over synthetic pages heavy in entities,
// attributes and tables, and the growth from n to 4n on inputs that would be
// quadratic for a lexer that scans again.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "html/encoding/decoding_stream.h"
#include "html/lexer/sgml_lexer.h"
#include "retrieval/load_status.h"

#include "bench_support.h"

using namespace brivna;

namespace {

// Every benchmark here feeds its input in pieces of this many bytes, so a 1 MiB page takes 256
// writes.
constexpr std::size_t WRITE_SIZE = 4096;

// A fresh lexer is made on each call, so its construction is part of every timed iteration; the
// null stream receives what the lexer produces and does nothing with it.
void lex(const std::string& document) {
  auto lexer = html::create_sgml_lexer(std::make_unique<bench::NullStructuredStream>());
  // The last write takes only the remainder, for example 1000 bytes of a 5096-byte document; an
  // empty document gets no write at all, only the abort.
  for (std::size_t at = 0; at < document.size(); at += WRITE_SIZE)
    lexer->write(document.data() + at, std::min(WRITE_SIZE, document.size() - at));
  // The value abort returns goes to DoNotOptimize so that the compiler keeps the whole lexing
  // work.
  benchmark::DoNotOptimize(lexer->abort());
}

// The same with the character-set decoder in front, as every page is read:
// what decoding adds is the difference between the two.
void decode_and_lex(const std::string& document) {
  auto lexer = html::create_sgml_lexer(std::make_unique<bench::NullStructuredStream>());
  // The lexer is moved into the decoder, which now receives every write; the local pointer is
  // empty from here on and must not be used.
  html::DecodingStream decoder(std::move(lexer), {});
  for (std::size_t at = 0; at < document.size(); at += WRITE_SIZE)
    decoder.write(document.data() + at, std::min(WRITE_SIZE, document.size() - at));
  benchmark::DoNotOptimize(decoder.abort());
}

// Throughput is counted on the input bytes, whichever path runs: ten iterations over a 1 MiB page
// report 10 MiB processed.
void run(benchmark::State& state, const std::string& document, bool decoded = false) {
  for (auto _ : state) decoded ? decode_and_lex(document) : lex(document);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}



void BM_LexCorpus(benchmark::State& state) {
  // With no corpus the benchmark is reported as skipped rather than timed over an empty string.
  if (bench::html_corpus().empty()) {
    state.SkipWithError("no corpus: run scripts/get-html-corpus and set BRIVNA_HTML_CORPUS");
    return;
  }
  run(state, bench::html_corpus());
}
// At least three seconds of iterations, so that a large page still yields several samples.
BENCHMARK(BM_LexCorpus)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_DecodeAndLexCorpus(benchmark::State& state) {
  if (bench::html_corpus().empty()) {
    state.SkipWithError("no corpus: run scripts/get-html-corpus and set BRIVNA_HTML_CORPUS");
    return;
  }
  run(state, bench::html_corpus(), true);
}
BENCHMARK(BM_DecodeAndLexCorpus)->Unit(benchmark::kMillisecond)->MinTime(3.0);

constexpr std::size_t PAGE_SIZE = 1 << 20;

// A page of today: UTF-8 prose in several scripts, with markup.
const std::string& utf8_page() {
  // Built once, at the first call, and shared by the plain and the decoded benchmark so both
  // measure the same bytes.
  static const std::string page = bench::repeat_until(
      PAGE_SIZE, "<meta charset=utf-8><title>Seiten</title><p>",
      "Gr\xC3\xBC\xC3\x9F Gott, caf\xC3\xA9 cr\xC3\xA8me \xE2\x82\xAC" "5 \xE2\x80\x94 "
      "<a href=\"/wiki/\xE6\x97\xA5\xE6\x9C\xAC\">\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E</a> "
      "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC "
      "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9 and plain words.\n",
      "</p>");
  return page;
}
void BM_LexUtf8Page(benchmark::State& state) { run(state, utf8_page()); }
BENCHMARK(BM_LexUtf8Page)->Unit(benchmark::kMillisecond);
void BM_DecodeAndLexUtf8Page(benchmark::State& state) { run(state, utf8_page(), true); }
BENCHMARK(BM_DecodeAndLexUtf8Page)->Unit(benchmark::kMillisecond);

void BM_LexEntityHeavy(benchmark::State& state) {
  // Mixes named entities with and without a closing semicolon, numeric ones and a bare ampersand,
  // as in AT&T.
  static const std::string page = bench::repeat_until(
      PAGE_SIZE, "<title>Entities</title><p>",
      "caf&eacute; &amp; cr&egrave;me &copy 1995 &#233;&#8217; AT&T &lt;tag&gt; &nbsp;&mdash;\n",
      "</p>");
  run(state, page);
}
BENCHMARK(BM_LexEntityHeavy)->Unit(benchmark::kMillisecond);

const std::string& attribute_heavy_page() {
  static const std::string page = bench::repeat_until(
      PAGE_SIZE, "<body bgcolor=#ffffff text=\"#000000\">",
      "<a href=\"http://example.org/docs/page.html?a=1&amp;b=2\" name=n1 title='A title' "
      "type=text/html>link</a> <img src=\"images/logo.gif\" alt=\"Logo\" width=32 height=32 "
      "border=0 align=middle ismap><input type=text name=q size=40 value=\"search me\">\n",
      "</body>");
  return page;
}
void BM_LexAttributeHeavy(benchmark::State& state) { run(state, attribute_heavy_page()); }
BENCHMARK(BM_LexAttributeHeavy)->Unit(benchmark::kMillisecond);
// An ASCII page that declares nothing: the decoder passes it on undecided.
void BM_DecodeAndLexAttributeHeavy(benchmark::State& state) {
  run(state, attribute_heavy_page(), true);
}
BENCHMARK(BM_DecodeAndLexAttributeHeavy)->Unit(benchmark::kMillisecond);

void BM_LexTableHeavy(benchmark::State& state) {
  // Nested tables whose cells carry attributes, quoted and unquoted.
  static const std::string page = bench::repeat_until(
      PAGE_SIZE, "<table border=1>",
      "<tr align=left><th>Name</th><td align=right colspan=2>12.50</td><td nowrap>"
      "<table><tr><td>inner</td><td valign=top>cell</td></tr></table></td></tr>\n",
      "</table>");
  run(state, page);
}
BENCHMARK(BM_LexTableHeavy)->Unit(benchmark::kMillisecond);

// Growth: each input at n and 4n bytes in the same iteration; the counter
// "4n/n" is the ratio of their times (linear: about 4).
constexpr std::size_t GROWTH_N = 256 * 1024;

std::string unterminated_comments(std::size_t n) {
  // Each piece opens a comment that no closing marker ever ends.
  return bench::repeat_until(n, "<!-- a >", "x <!-- b > ");
}
std::string deep_nesting(std::size_t n) {
  // Three equal parts of n/3 bytes each: opening tags, close tags that match none of them, then
  // the closes; for n = 256 KiB each part is about 87,381 bytes.
  std::string opens = bench::repeat_until(n / 3, "", "<ul><b>");
  std::string strays = bench::repeat_until(n / 3, "", "</ol>");
  std::string closes = bench::repeat_until(n / 3, "", "</ul>");
  return opens + strays + closes;
}
std::string long_attribute_values(std::size_t n) {
  // One double-quoted value and one unquoted value of n/2 bytes each, so the input is n bytes plus
  // a few of markup.
  return "<a href=\"" + std::string(n / 2, 'x') + "\" title=" + std::string(n / 2, 'y') + ">t";
}
std::string many_unknown_tags(std::size_t n) {
  return bench::repeat_until(n, "", "<foo bar=baz qux>t</foo><blink>");
}
std::string long_unknown_names(std::size_t n) {
  // An ampersand name, a tag name and a run of text, each n/3 characters long, with nothing to end
  // the name early.
  std::string out(1, '&');
  out.append(n / 3, 'e').append(1, '<').append(n / 3, 't').append(1, '>').append(n / 3, 'x');
  return out;
}

// Timed by hand with the steady clock because each call lexes only one of the two sizes; the time
// includes making the lexer.
double seconds_to_lex(const std::string& document) {
  auto start = std::chrono::steady_clock::now();
  lex(document);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Growth(benchmark::State& state, std::string (*make)(std::size_t)) {
  // Both inputs are generated before the loop, so generating them is not timed.
  const std::string small = make(GROWTH_N), large = make(4 * GROWTH_N);
  double small_time = 0, large_time = 0;
  for (auto _ : state) {
    small_time += seconds_to_lex(small);
    large_time += seconds_to_lex(large);
  }
  // For example 0.010 s in all for n and 0.042 s for 4n gives 4.2.
  state.counters["4n/n"] = large_time / small_time;
  // Decimal megabytes per second over the small input alone, summed over every iteration.
  state.counters["n_MB/s"] =
      static_cast<double>(small.size()) * static_cast<double>(state.iterations()) / small_time / 1e6;
}
// BENCHMARK_CAPTURE passes the generator as the extra argument and adds its name to the
// benchmark's.
BENCHMARK_CAPTURE(BM_Growth, unterminated_comments, unterminated_comments)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Growth, deep_nesting, deep_nesting)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Growth, long_attribute_values, long_attribute_values)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Growth, many_unknown_tags, many_unknown_tags)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Growth, long_unknown_names, long_unknown_names)->Unit(benchmark::kMillisecond);

}  // namespace
