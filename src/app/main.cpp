// Brivna: a graphical web browser. This is the program users start. It runs
// the headless commands itself (--dump, --help, --version) without loading
// any window library, so they are quick and need no display; for everything
// else it becomes the window program installed beside it, with the same
// command line and the same process.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/dump.h"
#include "platform/program_paths.h"
#include "protocols/http/http_request.h"

#ifndef BRIVNA_LIBEXEC_DIR
#define BRIVNA_LIBEXEC_DIR ""
#endif

namespace {

constexpr const char* HELP =
    "usage: brivna [-i SETTINGS-FILE] [-k] [-l] [--size WxH] [--screenshot FILE] [ADDRESS ...]\n"
    "       brivna --dump [--width N] [--timeout SECONDS] [-i SETTINGS-FILE] ADDRESS\n"
    "       brivna --help | --version\n"
    "\n"
    "Opens each ADDRESS (a URL, or the path of a local file) in a window; with none,\n"
    "the home page, when the settings ask for it.\n"
    "\n"
    "  -i FILE          the settings file (else $BRIVNA_INI, else kelbri.ini)\n"
    "  -k               kiosk mode: the page fills the screen, without menus or bars\n"
    "  -l               open the address last typed into the URL box\n"
    "  --size WxH       the window's size in pixels\n"
    "  --screenshot FILE\n"
    "                   save the window as a PNG picture once the page and its\n"
    "                   pictures are painted, then quit\n"
    "  --dump           write the document at ADDRESS to standard output as text,\n"
    "                   without a window\n"
    "  --width N        the width of the text in characters (--dump; default 78)\n"
    "  --timeout SECONDS\n"
    "                   give up on a silent server after this long (--dump;\n"
    "                   default 60, 0 waits for ever)\n"
    "  --help           show this text\n"
    "  --version        show the program's version\n";

bool asked_for(int argc, char** argv, const char* word) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], word) == 0) return true;
    // The window program's switches with a value take the next word.
    if (std::strcmp(argv[i], "--screenshot") == 0 || std::strcmp(argv[i], "--size") == 0) ++i;
  }
  return false;
}

std::string own_path(const char* argv0) {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string(argv0);
}

}  // namespace

int main(int argc, char** argv) {
  if (brivna::app::dump_requested(argc, argv)) return brivna::app::run_dump(argc, argv);
  if (asked_for(argc, argv, "--help") || asked_for(argc, argv, "-h")) {
    std::fputs(HELP, stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  if (asked_for(argc, argv, "--version")) {
    std::printf("brivna %s\n", brivna::protocols::program_version_text().c_str());
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  std::string self = own_path(argv[0]);
  const std::vector<std::string> candidates =
      brivna::platform::window_program_candidates(self, BRIVNA_LIBEXEC_DIR);
  int error = ENOENT;
  std::string tried = candidates.empty() ? std::string("none") : candidates.front();
  for (const std::string& candidate : candidates) {
    std::vector<char*> words(argv, argv + argc + 1);
    words[0] = const_cast<char*>(candidate.c_str());
    ::execv(candidate.c_str(), words.data());
    // A candidate that is not there lets the next one try; one that is
    // there but cannot run is the error to report.
    if (errno != ENOENT && errno != ENOTDIR) {
      error = errno;
      tried = candidate;
      break;
    }
  }
  std::fprintf(stderr, "brivna: the window program could not be started (%s): %s\n",
               tried.c_str(), std::strerror(error));
  return 1;
}
