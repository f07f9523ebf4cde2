// Layout with real fonts, one configuration per process: a page (by default
// the first 1 MB of the corpus, or its first quarter) laid out at 800 pixels
// with the wx measurer or with the fixed-pitch one. Times the first layout,
// with the word widths not yet measured and the fonts not yet made, as a
// fresh process meets it, and then RELAYOUTS layouts at 801 and 800 pixels
// in turn, as one step of a window drag each; then zoom steps: one layout
// at 110% (the first at that size: its fonts made, its words measured) and
// RELAYOUTS layouts at 100% and 110% in turn, as Ctrl+plus and Ctrl+minus
// pressed again and again. Prints one line:
//   first_ms relayout_median_ms lines text_bytes elements node_bytes_per_text_byte
//   zoom_first_ms zoom_median_ms
// Run by scripts/bench-layout, which starts a process per sample and a
// virtual X display for them all, and prints the medians.
// Usage: layout_wx PAGE.html BYTES quarter|whole wx|fixed RELAYOUTS
#include <wx/app.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "html/builder/html_builder.h"
#include "html/lexer/sgml_lexer.h"
#include "html/model/document_list.h"
#include "layout/line_layout.h"
#include "retrieval/names/anchor.h"
#include "shell/wx_measurer.h"

using namespace brivna;

namespace {

std::unique_ptr<html::CWinbrivnaDoc> build(const std::string& page) {
  static retrieval::Anchor anchor;
  auto lexer = html::create_sgml_lexer(std::make_unique<html::HtmlBuilder>(&anchor));
  lexer->write(page.data(), page.size());
  lexer->abort();
  lexer.reset();
  return html::take_last_document();
}

double layout_ms(layout::LineLayout& lines, html::CWinbrivnaDoc& doc, layout::LayoutEnvironment& env,
                 int width) {
  auto start = std::chrono::steady_clock::now();
  lines.layout(doc, {width, 600}, env);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.size() % 2 ? values[values.size() / 2]
                           : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s PAGE.html BYTES quarter|whole wx|fixed RELAYOUTS\n", argv[0]);
    return 2;
  }
  // Fonts need the GUI toolkit and its display, not just wx's base.
  wxApp::SetInstance(new wxApp);
  int wx_argc = 1;
  char* wx_argv[] = {argv[0], nullptr};
  if (!wxEntryStart(wx_argc, wx_argv)) return 1;
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  std::string page = buffer.str();
  const std::size_t limit = std::stoul(argv[2]);
  if (page.size() > limit) page.resize(limit);
  if (std::strcmp(argv[3], "quarter") == 0) page.resize(page.size() / 4);
  const bool wx_fonts = std::strcmp(argv[4], "wx") == 0;
  const int relayouts = std::max(1, std::atoi(argv[5]));

  auto doc = build(page);
  if (!doc) {
    std::fprintf(stderr, "no document was built\n");
    return 1;
  }
  std::size_t text = 0;
  for (const html::CDocElement* e = doc->first_element(); e; e = e->next) text += e->text.size();

  std::unique_ptr<layout::TextMeasurer> measurer;
  if (wx_fonts)
    measurer = std::make_unique<shell::WxTextMeasurer>();
  else
    measurer = std::make_unique<layout::FixedPitchMeasurer>();
  layout::StyleSheet sheet;
  sheet.load();
  layout::LayoutEnvironment env;
  env.measurer = measurer.get();
  env.styles = &sheet;
  layout::LineLayout lines;
  const double first = layout_ms(lines, *doc, env, 800);
  const std::size_t first_lines = lines.lines().size();
  std::vector<double> again;
  for (int i = 0; i < relayouts; ++i) again.push_back(layout_ms(lines, *doc, env, 801 - (i & 1)));
  const double median = median_of(again);
  // Zoom steps at the window's width: 110% once, then 100% and 110% in turn.
  env.scale = 1.1;
  const double zoom_first = layout_ms(lines, *doc, env, 800);
  std::vector<double> zooms;
  for (int i = 0; i < relayouts; ++i) {
    env.scale = i % 2 ? 1.1 : 1.0;
    zooms.push_back(layout_ms(lines, *doc, env, 800));
  }
  const double zoom_median = median_of(zooms);
  env.scale = 1.0;
  lines.layout(*doc, {800, 600}, env);
  const double node_bytes = static_cast<double>(lines.nodes().size() * sizeof(layout::CLineList) +
                                                lines.lines().size() * sizeof(layout::Line));
  std::printf("%.3f %.3f %zu %zu %zu %.3f %.3f %.3f\n", first, median, first_lines, text,
              doc->element_count(), node_bytes / static_cast<double>(std::max<std::size_t>(1, text)),
              zoom_first, zoom_median);
  doc.reset();
  wxEntryCleanup();
  return 0;
}
