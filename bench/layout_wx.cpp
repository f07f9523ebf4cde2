// Layout with real fonts: a page of about 1 MB laid out at 800 pixels with
// the wx measurer, and with the fixed-pitch one for comparison; a second
// layout at 801 pixels stands for one step of a window drag. Prints
// milliseconds per layout and the bytes of line nodes per byte of text.
// Built and run by scripts/bench-layout (needs an X display; the script
// starts a virtual one).
#include <wx/app.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "html/model/document_list.h"
#include "html/builder/html_builder.h"
#include "html/lexer/sgml_lexer.h"
#include "layout/line_layout.h"
#include "retrieval/anchor.h"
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

double time_layout(layout::LineLayout& lines, html::CWinbrivnaDoc& doc, layout::LayoutEnvironment& env,
                   int width, int rounds) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) lines.layout(doc, {width + (i & 1), 600}, env);
  std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / rounds;
}

void report(const char* name, layout::TextMeasurer& measurer, html::CWinbrivnaDoc& doc,
            std::size_t text_bytes) {
  layout::StyleSheet sheet;
  sheet.load();
  layout::LayoutEnvironment env;
  env.measurer = &measurer;
  env.styles = &sheet;
  layout::LineLayout lines;
  lines.layout(doc, {800, 600}, env);  // warm the font cache
  double first = time_layout(lines, doc, env, 800, 3);
  double node_bytes = static_cast<double>(lines.nodes().size() * sizeof(layout::CLineList) +
                                          lines.lines().size() * sizeof(layout::Line));
  std::printf("%-12s %8.1f ms per layout  %7zu lines  %5.2f node bytes per text byte\n", name,
              first, lines.lines().size(), node_bytes / static_cast<double>(text_bytes));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PAGE.html [BYTES]\n", argv[0]);
    return 2;
  }
  // Fonts need the GUI toolkit and its display, not just wx's base.
  wxApp::SetInstance(new wxApp);
  int wx_argc = 1;
  char* wx_argv[] = {argv[0], nullptr};
  if (!wxEntryStart(wx_argc, wx_argv)) return 1;
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  std::string page = buffer.str();
  std::size_t limit = argc > 2 ? std::stoul(argv[2]) : (1u << 20);
  if (page.size() > limit) page.resize(limit);
  for (std::size_t size : {page.size() / 4, page.size()}) {
    auto doc = build(page.substr(0, size));
    std::size_t text = 0;
    for (const html::CDocElement* e = doc->first_element(); e; e = e->next) text += e->text.size();
    std::printf("page of %zu bytes, %zu bytes of text, %zu elements\n", size, text,
                doc->element_count());
    shell::WxTextMeasurer wx_measurer;
    report("wx fonts", wx_measurer, *doc, text);
    layout::FixedPitchMeasurer fixed;
    report("fixed pitch", fixed, *doc, text);
  }
  wxEntryCleanup();
  return 0;
}
