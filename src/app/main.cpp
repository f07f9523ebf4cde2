// Brivna: a graphical web browser. main() starts the wx application, unless
// a headless mode was asked for: those run before the window toolkit is
// touched, so they need no display.
#include <wx/app.h>

#include "app/dump.h"
#include "shell/brivna_app.h"

wxIMPLEMENT_APP_NO_MAIN(brivna::shell::CWinbrivnaApp);

int main(int argc, char** argv) {
  if (brivna::app::dump_requested(argc, argv)) return brivna::app::run_dump(argc, argv);
  return wxEntry(argc, argv);
}
