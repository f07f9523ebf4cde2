// Brivna: a graphical web browser. main() starts the wx application, unless
// a headless mode was asked for: those run before the window toolkit is
// touched, so they need no display.
#include <wx/app.h>

#include "app/dump.h"
#include "protocols/http_client.h"
#include "retrieval/disk_cache.h"
#include "shell/brivna_app.h"

wxIMPLEMENT_APP_NO_MAIN(brivna::shell::CWinbrivnaApp);

int main(int argc, char** argv) {
  if (brivna::app::dump_requested(argc, argv)) return brivna::app::run_dump(argc, argv);
  // The disk cache counts its copies' freshness from now; it opens itself
  // from the settings at the first load, and writes its description when
  // the window has closed.
  brivna::retrieval::install_disk_cache(brivna::retrieval::DiskCache::system_time());
  brivna::protocols::install_disk_cache_hooks();
  int result = wxEntry(argc, argv);
  brivna::retrieval::close_disk_cache();
  return result;
}
