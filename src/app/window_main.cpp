// The window program, `brivna-gui`: the wx application. Users start
// `brivna`, which becomes this program for everything but the headless
// commands.
#include <wx/app.h>

#include "protocols/http/http_client.h"
#include "retrieval/cache/disk_cache.h"
#include "shell/brivna_app.h"

wxIMPLEMENT_APP_NO_MAIN(brivna::shell::CWinbrivnaApp);

int main(int argc, char** argv) {
  // The disk cache counts its copies' freshness from now; it opens itself
  // from the settings at the first load, and writes its description when
  // the window has closed.
  brivna::retrieval::install_disk_cache(brivna::retrieval::DiskCache::system_time());
  brivna::protocols::install_disk_cache_hooks();
  int result = wxEntry(argc, argv);
  brivna::retrieval::close_disk_cache();
  return result;
}
