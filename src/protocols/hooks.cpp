/*
 * Keeps the one ProtocolHooks table, made on first use and shared.
 */
#include "protocols/hooks.h"

namespace brivna::protocols {

ProtocolHooks& protocol_hooks() {
  static ProtocolHooks hooks;
  return hooks;
}

}  // namespace brivna::protocols
