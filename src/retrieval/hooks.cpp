/*
 * One hook table for the whole program, built empty on first call and shared by every caller.
 */
#include "retrieval/hooks.h"

namespace brivna::retrieval {

RetrievalHooks& retrieval_hooks() {
  static RetrievalHooks hooks;
  return hooks;
}

}  // namespace brivna::retrieval
