// The view with a real window: how long Back and Forward take to show a
// document held in memory (no transfer, no parse; the page is laid out again
// for the window), against loading and parsing it. Two pages: a small one
// and the one given (a large page). Prints medians of alternated runs.
// Built and run by scripts/bench-view (needs an X display; the script
// starts a virtual one).
#include <wx/app.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "shell/brivna_app.h"
#include "shell/main_frame.h"
#include "shell/winbrivna_view.h"

using namespace brivna;

namespace {

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s BRIVNA-BINARY SMALL-PAGE LARGE-PAGE\n", argv[0]);
    return 2;
  }
  auto* app = new shell::CWinbrivnaApp;
  wxApp::SetInstance(app);
  int wx_argc = 1;
  char* wx_argv[] = {argv[0], nullptr};
  if (!wxEntryStart(wx_argc, wx_argv)) return 1;
  const std::string small = std::string("file://") + argv[2];
  const std::string large = std::string("file://") + argv[3];
  if (!app->start(argv[1], {argv[2]})) return 1;
  shell::CWinbrivnaView& view = *app->frame()->view();
  for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);

  std::vector<double> load, back, forward;
  for (int round = 0; round < 7; ++round) {
    view.navigate(small);
    auto start = std::chrono::steady_clock::now();
    if (!view.navigate(large, false, true)) return 1;  // loaded and parsed again
    load.push_back(milliseconds_since(start));
    start = std::chrono::steady_clock::now();
    if (!view.back()) return 1;
    back.push_back(milliseconds_since(start));
    start = std::chrono::steady_clock::now();
    if (!view.forward()) return 1;
    forward.push_back(milliseconds_since(start));
  }
  std::ifstream in(argv[3], std::ios::binary | std::ios::ate);
  std::printf("page %s: %lld bytes, %zu layout lines\n", argv[3],
              static_cast<long long>(in.tellg()), view.line_layout().lines().size());
  std::printf("load and parse (Reload):        %8.2f ms (median of %zu)\n", median(load), load.size());
  std::printf("Back to the small page (held):  %8.2f ms\n", median(back));
  std::printf("Forward to the large page (held):%7.2f ms\n", median(forward));
  wxEntryCleanup();
  return 0;
}
