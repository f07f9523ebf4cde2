// Line layout: a real page of about 1 MB (from scripts/get-html-corpus, in
// BRIVNA_HTML_CORPUS) and a synthetic one at n and 4n, laid out at 800
// pixels with the fixed-pitch measurer; and the memory the lines take.
// The wx measurer's figures come from scripts/bench-layout-wx (a display is
// needed for real fonts).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_support.h"
#include "html/builder/html_builder.h"
#include "html/lexer/sgml_lexer.h"
#include "html/model/document_list.h"
#include "layout/line_layout.h"
#include "retrieval/names/anchor.h"

using namespace brivna;

namespace {

std::unique_ptr<html::CWinbrivnaDoc> build(const std::string& page) {
  static retrieval::Anchor anchor;
  auto lexer = html::create_sgml_lexer(std::make_unique<html::HtmlBuilder>(&anchor));
  for (std::size_t at = 0; at < page.size(); at += 4096)
    lexer->write(page.data() + at, std::min<std::size_t>(4096, page.size() - at));
  lexer->abort();
  lexer.reset();
  return html::take_last_document();
}

// About 1 MB of the corpus.
std::string real_page() { return bench::html_corpus().substr(0, 1u << 20); }

std::string synthetic_page(int paragraphs) {
  std::string page = "<title>Synthetic</title><h1>Heading</h1>";
  for (int i = 0; i < paragraphs; ++i) {
    page += "<p>Paragraph " + std::to_string(i) +
            " with <b>bold</b> and <a href=\"x.html\">a link</a> and enough ordinary words to wrap "
            "across several lines of an eight hundred pixel wide view.";
    if (i % 10 == 0) page += "<ul><li>one<li>two<ol><li>three</ol></ul><pre>pre\tformatted\ntext</pre>";
  }
  return page;
}

void run_layout(benchmark::State& state, const std::string& page) {
  if (page.empty()) {
    state.SkipWithError("set BRIVNA_HTML_CORPUS (scripts/get-html-corpus makes one)");
    return;
  }
  auto doc = build(page);
  layout::FixedPitchMeasurer measurer;
  layout::StyleSheet sheet;
  sheet.load();
  layout::LayoutEnvironment env;
  env.measurer = &measurer;
  env.styles = &sheet;
  layout::LineLayout lines;
  int width = 800;
  for (auto _ : state) {
    // A new width each time, as while a window is dragged.
    lines.layout(*doc, {width, 600}, env);
    width = width == 800 ? 801 : 800;
  }
  std::size_t text = 0;
  for (const html::CDocElement* e = doc->first_element(); e; e = e->next) text += e->text.size();
  state.SetBytesProcessed(static_cast<int64_t>(page.size()) * state.iterations());
  state.counters["lines"] = static_cast<double>(lines.lines().size());
  state.counters["node_bytes_per_text_byte"] =
      static_cast<double>(lines.nodes().capacity() * sizeof(layout::CLineList) +
                          lines.lines().capacity() * sizeof(layout::Line)) /
      static_cast<double>(std::max<std::size_t>(text, 1));
}

void BM_LayoutRealPage(benchmark::State& state) { run_layout(state, real_page()); }
BENCHMARK(BM_LayoutRealPage)->Unit(benchmark::kMillisecond);

void BM_LayoutSynthetic(benchmark::State& state) {
  run_layout(state, synthetic_page(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_LayoutSynthetic)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
