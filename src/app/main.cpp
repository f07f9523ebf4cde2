// Brivna: a graphical web browser. main() starts the wx application; the
// headless modes (such as --dump) join here as they arrive.
#include <wx/app.h>

#include "shell/brivna_app.h"

wxIMPLEMENT_APP_NO_MAIN(brivna::shell::CWinbrivnaApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
