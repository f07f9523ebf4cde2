// Protocol modules: one per scheme, found by name in a fixed order, and the
// one global record of the load in progress.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "retrieval/load_status.h"
#include "retrieval/names/atom.h"
#include "retrieval/streams/stream.h"

namespace brivna::retrieval {

struct Anchor;

struct ProtocolModule {
  std::string name;
  // Loads the document at address (the request address: proxied or
  // physical) into a chain from its type to `wanted`, ending in sink when one
  // is given. A non-zero load_flags makes the modules that honour it take
  // type_name as the document's type. Returns a load status.
  std::function<LoadStatus(const std::string& address, Anchor& anchor, Atom wanted,
                           StreamPtr sink, int load_flags, const std::string& type_name)>
      load;
  // A stream that writes back to the document's source, where there is one.
  std::function<StreamPtr(Anchor& anchor)> save_stream;
};

// The schemes, in the order the module list is searched. "ftp" is served by
// the file module, which hands every ftp address to the FTP client.
constexpr const char* PROTOCOL_ORDER[] = {"ftp",    "news",   "gopher", "http",     "https",
                                          "file",   "telnet", "tn3270", "rlogin",
                                          "mailto", "newspost", "shttp"};

// A subsystem supplies the module for its scheme (at start-up); the list
// keeps the order above whatever the order of supply.
void provide_protocol(const std::string& scheme, ProtocolModule module);
// The registered modules, in order (built on first use).
const std::vector<ProtocolModule>& protocol_list();
const ProtocolModule* find_protocol(std::string_view scheme);
void free_protocol_list();

struct LoadContext {
  // A protocol module is running a load: any other load fails at once.
  bool module_busy = false;
  // Set while the document or the view loads an inline image.
  Atom wanted_type_override = nullptr;
  // Set when a failure was already shown, so that no second message stacks up.
  bool quiet = false;
  // The new location of a redirection (the MIME parser fills it), and the
  // status code that asked for it (the HTTP client fills it; 0 unknown).
  std::string redirection;
  int redirection_code = 0;
};

LoadContext& load_context();
void reset_load_context();

}  // namespace brivna::retrieval
