// A page of 200 pictures in a real window: the time from asking for the page
// to every picture shown (fetched, decoded, the page laid out again for
// their sizes and painted), and the memory each picture adds. The pictures
// are 200 different 64x64 PNG files, so that nothing is shared; the image
// store is emptied between rounds by reloading the page. Prints medians of
// the rounds. Built and run by scripts/bench-pictures (needs an X display;
// the script starts a virtual one).
#include <png.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "html/model/winbrivna_doc.h"
#include "shell/brivna_app.h"
#include "shell/main_frame.h"
#include "shell/winbrivna_view.h"

using namespace brivna;

namespace {

constexpr int PICTURES = 200;
constexpr int SIDE = 64;

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The resident memory of this process now, in kilobytes.
long resident_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

bool write_pictures(const std::string& dir) {
  std::vector<unsigned char> rgba(SIDE * SIDE * 4);
  std::string page = "<title>Pictures</title><p>";
  for (int n = 0; n < PICTURES; ++n) {
    for (int i = 0; i < SIDE * SIDE; ++i) {
      rgba[4 * i] = static_cast<unsigned char>(n);
      rgba[4 * i + 1] = static_cast<unsigned char>(i);
      rgba[4 * i + 2] = static_cast<unsigned char>(i / SIDE * 4);
      rgba[4 * i + 3] = 255;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = SIDE;
    image.height = SIDE;
    image.format = PNG_FORMAT_RGBA;
    const std::string name = "p" + std::to_string(n) + ".png";
    if (!png_image_write_to_file(&image, (dir + "/" + name).c_str(), 0, rgba.data(), 0, nullptr))
      return false;
    page += "<img src=" + name + "> ";
  }
  std::ofstream(dir + "/pictures.html") << page;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s BRIVNA-BINARY WORK-DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[2];
  if (!write_pictures(dir)) return 1;
  auto* app = new shell::CWinbrivnaApp;
  wxApp::SetInstance(app);
  int wx_argc = 1;
  char* wx_argv[] = {argv[0], nullptr};
  if (!wxEntryStart(wx_argc, wx_argv)) return 1;
  const std::string blank = "file://" + dir + "/blank.html";
  std::ofstream(dir + "/blank.html") << "<title>Blank</title>";
  if (!app->start(argv[1], {dir + "/blank.html"})) return 1;
  shell::CWinbrivnaView& view = *app->frame()->view();
  for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);

  const std::string page = "file://" + dir + "/pictures.html";
  std::vector<double> shown, per_picture_kb;

  for (int round = 0; round < 5; ++round) {
    view.navigate(blank);
    for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
    const long before = resident_kb();
    const auto start = std::chrono::steady_clock::now();
    // Loaded again: the store lets go of the page's pictures.
    if (!view.navigate(page, false, true)) return 1;
    while (!view.pictures_settled()) {
      wxTheApp->Yield(true);
      usleep(200);
    }
    view.Update();
    shown.push_back(milliseconds_since(start));
    int loaded = 0;
    for (const auto& record : view.document()->images()) loaded += record->loaded;
    if (loaded != PICTURES) {
      std::fprintf(stderr, "only %d of %d pictures loaded\n", loaded, PICTURES);
      return 1;
    }
    // Only the first round counts: later ones reuse what the one before freed.
    if (round == 0) per_picture_kb.push_back(static_cast<double>(resident_kb() - before) / PICTURES);
  }
  // Painting the window again with its pictures (a scroll or an exposure):
  // the finished pictures' bitmaps are kept from one paint to the next.
  std::vector<double> repaint;
  const wxSize size = view.GetClientSize();
  wxBitmap buffer(size);
  for (int i = 0; i < 21; ++i) {
    wxMemoryDC dc(buffer);
    const auto start = std::chrono::steady_clock::now();
    view.paint_into(dc, wxRect(wxPoint(0, 0), size));
    repaint.push_back(milliseconds_since(start));
  }
  std::printf("%d pictures of %dx%d (PNG, %d bytes of pixels each)\n", PICTURES, SIDE, SIDE,
              SIDE * SIDE * 4);
  std::printf("window %dx%d painted again:     %8.2f ms (median of %zu)\n", size.x, size.y,
              median(repaint), repaint.size());
  std::printf("request to every picture shown: %8.1f ms (median of %zu)\n", median(shown), shown.size());
  std::printf("resident memory per picture:    %8.1f KB (first round: the page, its pictures, decoders and bitmaps)\n",
              per_picture_kb[0]);
  wxEntryCleanup();
  return 0;
}
