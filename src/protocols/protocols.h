// The protocol clients and the network streams they need, installed once at
// start-up.
#pragma once

namespace brivna::protocols {

// Supplies the MIME parser, the plain-text wrapper and the HTTP response
// parser to the conversion table, lets the MIME parser hand challenges to
// access authorization, and registers the "http" module.
void install_protocol_modules();

}  // namespace brivna::protocols
