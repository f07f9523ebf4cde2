// The converters and protocol modules of every core subsystem, installed
// once at start-up by the window program and by the headless modes alike.
#pragma once

namespace brivna::shell {

void install_core_modules();

}  // namespace brivna::shell
