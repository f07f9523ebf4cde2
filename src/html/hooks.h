// What the subsystems built above the HTML builder plug into it.
#pragma once

#include <functional>

namespace brivna::html {

struct HtmlHooks {
  // Installed by the layout: loads the style sheet's fonts and margins unless
  // that was done already in this run. Every new builder calls it, so the
  // sheet is ready before the first document is shown. Without one (text
  // conversions in a program without a layout), nothing is loaded.
  std::function<void()> style_sheet_loader;
};

HtmlHooks& html_hooks();

}  // namespace brivna::html
