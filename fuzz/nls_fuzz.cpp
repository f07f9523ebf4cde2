// The language module reader over arbitrary bytes: a module is either
// refused whole or reads back what was stored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/resource_module.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brivna::platform;
  ResourceModule module;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!module.parse(bytes)) {
    if (!module.entries().empty()) std::abort();
    return 0;
  }
  for (const auto& [key, value] : module.entries()) {
    auto found = key.name.empty() ? module.find(key.kind, key.id) : module.find(key.kind, key.name);
    if (!found || *found != value) std::abort();
  }
  module.string(2);
  module.string(-1);
  return 0;
}
