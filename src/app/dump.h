// `brivna --dump [--width N] [-i SETTINGS-FILE] ADDRESS`: the document at
// ADDRESS written to standard output as text, without a display and without
// starting the window toolkit.
#pragma once

namespace brivna::app {

// True when the command line asks for the dump.
bool dump_requested(int argc, char** argv);
// Runs the dump; the process's exit status (0 when the document was written).
int run_dump(int argc, char** argv);

}  // namespace brivna::app
