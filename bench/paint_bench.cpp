// Painting a screen of a long page: a generated page of about 5 MB laid out
// at 800 pixels with the fixed-pitch measurer, painted into a canvas that
// draws nothing. A screen at the top and one at the bottom should cost the
// same (the first line to paint is found by binary search); scrolling by a
// line or a page paints only the strip that comes into view. And find: a
// search that runs through every piece of the page.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_support.h"
#include "html/builder/html_builder.h"
#include "html/lexer/sgml_lexer.h"
#include "html/model/document_list.h"
#include "layout/find.h"
#include "layout/line_layout.h"
#include "layout/painter.h"
#include "retrieval/names/anchor.h"

using namespace brivna;

namespace {

constexpr layout::Size SCREEN{800, 600};

class NullCanvas : public layout::Canvas {
 public:
  void fill_rectangle(const layout::Box&, platform::Colour) override { ++calls; }
  void draw_text(int, int, std::string_view, const layout::Font&, platform::Colour) override {
    ++calls;
  }
  void draw_line(int, int, int, int, platform::Colour) override { ++calls; }
  void draw_frame(const layout::Box&, int, platform::Colour) override { ++calls; }
  void draw_icon(layout::Icon, int, int) override { ++calls; }
  void draw_picture(const images::Picture&, const layout::Box&) override { ++calls; }
  layout::Size icon_size(layout::Icon) const override { return {32, 32}; }
  layout::Box clip() const override { return clip_box; }

  layout::Box clip_box{0, 0, SCREEN.width, SCREEN.height};
  long calls = 0;
};

std::string generated_page(std::size_t size) {
  const std::string unit =
      "<h2>A section</h2><p>Paragraph text with <b>bold</b>, <i>italic</i> and "
      "<a href=\"http://example.org/page.html\">a link</a>, and enough ordinary words to wrap "
      "across several lines of an eight hundred pixel wide view.\n"
      "<ul><li>An item<li>Another item<ol><li>numbered</ol></ul>"
      "<pre>preformatted\ttext\nwith two lines</pre><hr>";
  return bench::repeat_until(size, "<title>Long page</title><body text=#000000>", unit);
}

// The page, built and laid out once for every benchmark.
struct LaidOutPage {
  LaidOutPage() {
    static retrieval::Anchor anchor;
    const std::string page = generated_page(5u << 20);
    bytes = page.size();
    auto lexer = html::create_sgml_lexer(std::make_unique<html::HtmlBuilder>(&anchor));
    for (std::size_t at = 0; at < page.size(); at += 4096)
      lexer->write(page.data() + at, std::min<std::size_t>(4096, page.size() - at));
    lexer->abort();
    lexer.reset();
    doc = html::take_last_document();
    sheet.load();
    env.measurer = &measurer;
    env.styles = &sheet;
    lines.layout(*doc, SCREEN, env);
  }
  int bottom_scroll() const { return lines.document_size().height - SCREEN.height; }

  std::size_t bytes = 0;
  std::unique_ptr<html::CWinbrivnaDoc> doc;
  layout::FixedPitchMeasurer measurer;
  layout::StyleSheet sheet;
  layout::LayoutEnvironment env;
  layout::LineLayout lines;
};

LaidOutPage& page() {
  static LaidOutPage laid_out;
  return laid_out;
}

void paint_screen(benchmark::State& state, int scroll_y) {
  LaidOutPage& p = page();
  NullCanvas canvas;
  layout::PaintSettings settings;
  layout::HitTables hits;
  for (auto _ : state) {
    layout::paint_lines(canvas, *p.doc, p.lines, p.env, settings, {0, scroll_y}, hits);
    benchmark::DoNotOptimize(hits.anchors.data());
  }
  state.counters["lines_in_page"] = static_cast<double>(p.lines.lines().size());
  state.counters["page_MB"] = static_cast<double>(p.bytes) / (1 << 20);
  state.counters["calls_per_paint"] =
      static_cast<double>(canvas.calls) / static_cast<double>(state.iterations());
}

void BM_PaintScreenTop(benchmark::State& state) { paint_screen(state, 0); }
BENCHMARK(BM_PaintScreenTop)->Unit(benchmark::kMicrosecond);

void BM_PaintScreenBottom(benchmark::State& state) {
  paint_screen(state, page().bottom_scroll());
}
BENCHMARK(BM_PaintScreenBottom)->Unit(benchmark::kMicrosecond);

// Scrolls down by `step` pixels at each iteration and paints the strip that
// comes into view at the bottom of the screen, from the top of the page
// again when the bottom is reached.
void scroll_by(benchmark::State& state, int step) {
  LaidOutPage& p = page();
  NullCanvas canvas;
  canvas.clip_box = {0, SCREEN.height - step, SCREEN.width, SCREEN.height};
  layout::PaintSettings settings;
  layout::HitTables hits;
  int scroll = 0;
  for (auto _ : state) {
    scroll += step;
    if (scroll > p.bottom_scroll()) scroll = 0;
    layout::paint_lines(canvas, *p.doc, p.lines, p.env, settings, {0, scroll}, hits);
    benchmark::DoNotOptimize(hits.anchors.data());
  }
  state.counters["calls_per_paint"] =
      static_cast<double>(canvas.calls) / static_cast<double>(state.iterations());
}

// One line of the Normal font: 16 pixels and 2 of leading.
void BM_ScrollByLine(benchmark::State& state) { scroll_by(state, 18); }
BENCHMARK(BM_ScrollByLine)->Unit(benchmark::kMicrosecond);

// A page is 90 percent of the view's height.
void BM_ScrollByPage(benchmark::State& state) { scroll_by(state, SCREEN.height * 9 / 10); }
BENCHMARK(BM_ScrollByPage)->Unit(benchmark::kMicrosecond);

// A search for a word the page does not hold visits every text piece.
void BM_FindThroughPage(benchmark::State& state) {
  LaidOutPage& p = page();
  const bool match_case = state.range(0) != 0;
  for (auto _ : state) {
    layout::Finder finder;
    layout::FindResult r = finder.find(p.lines, "Absent", match_case);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(p.bytes) * state.iterations());
}
BENCHMARK(BM_FindThroughPage)->Arg(1)->Arg(0)->ArgName("match_case")->Unit(benchmark::kMillisecond);

// The pointer over a page of 5,000 links, one word each, many to a line:
// each move looks for the link under the point in the table of what the
// window shows (refilled by every paint), never in all of the page's links.
void BM_HoverOverAPageOf5000Links(benchmark::State& state) {
  static retrieval::Anchor anchor;
  std::string text = "<title>Links</title><p>";
  for (int i = 0; i < 5000; ++i)
    text += "<a href=\"http://example.org/" + std::to_string(i) + ".html\">w" + std::to_string(i) +
            "</a> ";
  auto lexer = html::create_sgml_lexer(std::make_unique<html::HtmlBuilder>(&anchor));
  lexer->write(text.data(), text.size());
  lexer->abort();
  lexer.reset();
  std::unique_ptr<html::CWinbrivnaDoc> doc = html::take_last_document();
  LaidOutPage& p = page();
  layout::LineLayout lines;
  lines.layout(*doc, SCREEN, p.env);
  NullCanvas canvas;
  layout::PaintSettings settings;
  layout::HitTables hits;
  const int scroll = lines.document_size().height / 2;
  const layout::Box window{0, 0, SCREEN.width, SCREEN.height};
  layout::paint_lines(canvas, *doc, lines, p.env, settings, {0, scroll}, hits, &window);
  unsigned seed = 1;
  long found = 0;
  for (auto _ : state) {
    seed = seed * 1103515245u + 12345u;
    const int x = static_cast<int>(seed >> 8) % SCREEN.width;
    const int y = scroll + static_cast<int>(seed >> 16) % SCREEN.height;
    found += layout::hit_test(hits.anchors, x, y) != nullptr;
  }
  state.counters["links_in_page"] = 5000;
  state.counters["links_on_screen"] = static_cast<double>(hits.anchors.size());
  state.counters["hit_share"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HoverOverAPageOf5000Links)->Unit(benchmark::kNanosecond);

}  // namespace
