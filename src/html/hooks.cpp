/*
 * One shared set of hooks, created on first use and returned to every caller.
 */
#include "html/hooks.h"

namespace brivna::html {

HtmlHooks& html_hooks() {
  static HtmlHooks hooks;
  return hooks;
}

}  // namespace brivna::html
