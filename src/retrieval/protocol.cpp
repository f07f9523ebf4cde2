/*
 * Keeps supplied protocol modules in a map by scheme. On first use it derives from the map a list
 * in PROTOCOL_ORDER that holds only modules with a load function. Supplying a module discards the
 * list so that it is rebuilt.
 */
#include "retrieval/protocol.h"

#include <map>

namespace brivna::retrieval {

namespace {

struct Registry {
  std::map<std::string, ProtocolModule> supplied;
  std::vector<ProtocolModule> list;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void provide_protocol(const std::string& scheme, ProtocolModule module) {
  // find_protocol matches on this name, so it is always the scheme the module was supplied under.
  module.name = scheme;
  registry().supplied[scheme] = std::move(module);
  registry().list.clear();
}

const std::vector<ProtocolModule>& protocol_list() {
  Registry& r = registry();
  if (r.list.empty()) {
    for (const char* scheme : PROTOCOL_ORDER) {
      auto it = r.supplied.find(scheme);
      // A supplied scheme that is not in PROTOCOL_ORDER never enters the list.
      if (it != r.supplied.end() && it->second.load) r.list.push_back(it->second);
    }
  }
  return r.list;
}

const ProtocolModule* find_protocol(std::string_view scheme) {
  for (const ProtocolModule& module : protocol_list())
    if (module.name == scheme) return &module;
  return nullptr;
}

void free_protocol_list() { registry().list.clear(); }

LoadContext& load_context() {
  static LoadContext context;
  return context;
}

void reset_load_context() { load_context() = LoadContext{}; }

}  // namespace brivna::retrieval
