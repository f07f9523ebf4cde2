// The lexer with the document builder, fed in 4 KiB writes: over real HTML
// (the file named by BRIVNA_HTML_CORPUS, which scripts/get-html-corpus
// makes) and synthetic pages; the text rendering of the built documents; and
// the growth from n to 4n on inputs that would be quadratic for a builder
// that searched or copied what it already holds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "html/builder/html_builder.h"
#include "html/lexer/sgml_lexer.h"
#include "html/model/document_list.h"
#include "html/text/text_render.h"

#include "bench_support.h"

using namespace brivna;

namespace {

// Each write gets at most this many bytes, so a tag or an entity can be split between two writes.
constexpr std::size_t WRITE_SIZE = 4096;

std::unique_ptr<html::CWinbrivnaDoc> build(const std::string& page) {
  {
    // The inner scope destroys the lexer, and the builder handed to it, before the document is
    // taken, so the document is read only after the whole pipeline has ended.
    auto lexer = html::create_sgml_lexer(std::make_unique<html::HtmlBuilder>(nullptr));
    // The last write is the remainder: a 10,000-byte page goes in as 4096, 4096 and 1808 bytes.
    for (std::size_t at = 0; at < page.size(); at += WRITE_SIZE)
      lexer->write(page.data() + at, std::min(WRITE_SIZE, page.size() - at));
    // Calling abort ends the input; its status is kept from the optimizer and not checked.
    benchmark::DoNotOptimize(lexer->abort());
  }
  return html::take_last_document();
}

void run_build(benchmark::State& state, const std::string& page) {
  // Each iteration builds from scratch and drops the returned document at its end, so the time
  // covers lexing, building and destroying the document.
  for (auto _ : state) benchmark::DoNotOptimize(build(page));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

void run_text(benchmark::State& state, const std::string& page) {
  // The document is built once, outside the loop, so only the text rendering is timed; the bytes
  // figure still counts the HTML input, not the text produced.
  auto document = build(page);
  for (auto _ : state) benchmark::DoNotOptimize(html::render_text(*document, {78}));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}



void BM_BuildCorpus(benchmark::State& state) {
  // Without a corpus the benchmark is marked skipped and returns before any timing.
  if (bench::html_corpus().empty()) {
    state.SkipWithError("no corpus: run scripts/get-html-corpus and set BRIVNA_HTML_CORPUS");
    return;
  }
  run_build(state, bench::html_corpus());
}
BENCHMARK(BM_BuildCorpus)->Unit(benchmark::kMillisecond);

void BM_TextOfCorpus(benchmark::State& state) {
  if (bench::html_corpus().empty()) {
    state.SkipWithError("no corpus: run scripts/get-html-corpus and set BRIVNA_HTML_CORPUS");
    return;
  }
  run_text(state, bench::html_corpus());
}
BENCHMARK(BM_TextOfCorpus)->Unit(benchmark::kMillisecond);

// One MiB of input for each synthetic page.
constexpr std::size_t PAGE_SIZE = 1 << 20;

// Each page is a function-local static, made on first use and kept for the run, so every iteration
// and every benchmark that shares it parses the same bytes.
const std::string& prose_page() {
  static const std::string page = bench::repeat_until(
      PAGE_SIZE, "<title>Prose</title><h1>Heading</h1>",
      "<p>Some <b>bold</b> and <i>italic</i> words with a <a href=\"next.html#part\">link</a> "
      "in a paragraph that runs on for a while, as paragraphs do.\n<h2>More</h2>\n");
  return page;
}
const std::string& entity_page() {
  // Mixes named and numeric references, one with no semicolon ("&copy 1995") and a bare ampersand
  // ("AT&T").
  static const std::string page = bench::repeat_until(
      PAGE_SIZE, "<title>Entities</title><p>",
      "caf&eacute; &amp; cr&egrave;me &copy 1995 &#233;&#8217; AT&T &lt;tag&gt; &nbsp;&mdash;\n",
      "</p>");
  return page;
}
const std::string& attribute_page() {
  // Attribute values unquoted, double-quoted and single-quoted, an entity inside a value, and a
  // valueless "ismap".
  static const std::string page = bench::repeat_until(
      PAGE_SIZE, "<body bgcolor=#ffffff text=\"#000000\"><form action=go>",
      "<a href=\"http://example.org/docs/page.html?a=1&amp;b=2\" name=n1 title='A title' "
      "type=text/html>link</a> <img src=\"images/logo.gif\" alt=\"Logo\" width=32 height=32 "
      "border=0 align=middle ismap><input type=text name=q size=40 value=\"search me\">\n",
      "</form></body>");
  return page;
}
const std::string& table_page() {
  // Every row holds a whole nested table inside a cell, and the cells carry alignment and span
  // attributes.
  static const std::string page = bench::repeat_until(
      PAGE_SIZE, "<table border=1>",
      "<tr align=left><th>Name</th><td align=right colspan=2>12.50</td><td nowrap>"
      "<table><tr><td>inner</td><td valign=top>cell</td></tr></table></td></tr>\n",
      "</table>");
  return page;
}
const std::string& list_page() {
  // List items and definition terms are left unclosed, and lists nest inside items of another
  // kind, with a pre block inside an item.
  static const std::string page = bench::repeat_until(
      PAGE_SIZE, "<ul>",
      "<li>item <ol style=i><li>one<li>two<dl><dt>term<dd>text</dl></ol><li><pre>a\n  b\n</pre>\n",
      "</ul>");
  return page;
}

void BM_BuildProse(benchmark::State& state) { run_build(state, prose_page()); }
void BM_BuildEntityHeavy(benchmark::State& state) { run_build(state, entity_page()); }
void BM_BuildAttributeHeavy(benchmark::State& state) { run_build(state, attribute_page()); }
void BM_BuildTableHeavy(benchmark::State& state) { run_build(state, table_page()); }
void BM_BuildListHeavy(benchmark::State& state) { run_build(state, list_page()); }
void BM_TextOfProse(benchmark::State& state) { run_text(state, prose_page()); }
void BM_TextOfListHeavy(benchmark::State& state) { run_text(state, list_page()); }
BENCHMARK(BM_BuildProse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildEntityHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildAttributeHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTableHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildListHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextOfProse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextOfListHeavy)->Unit(benchmark::kMillisecond);

// Growth: each input at n and 4n bytes in the same iteration; the counter
// "4n/n" is the ratio of their times (linear: about 4).
constexpr std::size_t GROWTH_N = 256 * 1024;

// Half the bytes open elements and half close them, so the nesting depth reached grows with n.
std::string deep_styles(std::size_t n) {
  return bench::repeat_until(n / 2, "", "<blockquote><center>x") + bench::repeat_until(n / 2, "", "</center></blockquote>");
}
std::string deep_lists(std::size_t n) {
  return bench::repeat_until(n / 2, "", "<ol><li>x") + bench::repeat_until(n / 2, "", "</ol>");
}
// List and definition items with no list around them.
std::string lone_items(std::size_t n) { return bench::repeat_until(n, "", "<li>x<dt>y<dd>z"); }
std::string named_anchors(std::size_t n) {
  // Each anchor has its own name and a fragment reference to it; the loop stops at the first size
  // not below n, so the page can run over n by one anchor.
  std::string out;
  for (int i = 0; out.size() < n; ++i)
    out += "<a name=n" + std::to_string(i) + " href=#n" + std::to_string(i) + ">x</a> ";
  return out;
}
// One table row whose count of cells grows with n.
std::string wide_row(std::size_t n) { return bench::repeat_until(n, "<table><tr>", "<td>c<th>h", "</table>"); }
// A single select whose count of options grows with n.
std::string select_options(std::size_t n) {
  return bench::repeat_until(n, "<form><select>", "<option value=v>label ", "</select></form>");
}
// Blank lines and breaks inside one pre block.
std::string blank_pre_lines(std::size_t n) { return bench::repeat_until(n, "<pre>", "\n\n<br>", "</pre>"); }
// One word of n characters, so the page is n plus 7 bytes.
std::string long_word(std::size_t n) { return "<p>" + std::string(n, 'w') + " end"; }

double seconds_to_build(const std::string& page) {
  // The time spans the build, the text rendering and the destruction of the local document;
  // rendering is skipped when no document comes back.
  auto start = std::chrono::steady_clock::now();
  auto document = build(page);
  if (document) benchmark::DoNotOptimize(html::render_text(*document, {78}));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both sizes run in every iteration and their times are summed, so noise in one iteration weighs
// the same on both sides.
void BM_BuildGrowth(benchmark::State& state, std::string (*make)(std::size_t)) {
  const std::string small = make(GROWTH_N), large = make(4 * GROWTH_N);
  double small_time = 0, large_time = 0;
  for (auto _ : state) {
    small_time += seconds_to_build(small);
    large_time += seconds_to_build(large);
  }
  // With 0.010 s for n and 0.042 s for 4n in total, the counter is 4.2.
  state.counters["4n/n"] = large_time / small_time;
  // The throughput comes from the small input only: its bytes times the iterations, over its
  // summed seconds, in millions of bytes per second.
  state.counters["n_MB/s"] =
      static_cast<double>(small.size()) * static_cast<double>(state.iterations()) / small_time / 1e6;
}
BENCHMARK_CAPTURE(BM_BuildGrowth, deep_styles, deep_styles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildGrowth, deep_lists, deep_lists)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildGrowth, lone_items, lone_items)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildGrowth, named_anchors, named_anchors)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildGrowth, wide_row, wide_row)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildGrowth, select_options, select_options)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildGrowth, blank_pre_lines, blank_pre_lines)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildGrowth, long_word, long_word)->Unit(benchmark::kMillisecond);

}  // namespace
