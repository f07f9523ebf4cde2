// What the document view (and the status-bar service) ask of the main frame
// that holds them. The frame implements it and hands itself to the view it
// makes; a view without one (in a window of its own) shows none of it.
#pragma once

#include <string>
#include <string_view>

namespace brivna::shell {

class ViewFrame {
 public:
  virtual ~ViewFrame() = default;
  // A load runs: "BUSY" in its pane, the URL box disabled, the icon turning.
  virtual void set_busy(bool busy) = 0;
  // The activity icon stops turning (the pictures of the page came).
  virtual void stop_activity() = 0;
  // A status-bar pane's text (platform::StatusPane), shown at once.
  virtual void set_status_text(int pane, std::string_view text) = 0;
  virtual std::string status_text(int pane) const = 0;
  // The signed and enciphered indicators of the shown document.
  virtual void set_security_indicators(bool signed_document, bool enciphered,
                                       const std::string& signer) = 0;
  // The search bar, while the page on view is a searchable index.
  virtual void show_search_bar(bool show) = 0;
  // A document was shown: its address goes to the top of the URL box.
  virtual void add_url(const std::string& title, const std::string& url) = 0;
  // The URL box shows the address of the place on view (with its
  // "#fragment"), without adding it to the list.
  virtual void show_address(const std::string& url) = 0;
};

}  // namespace brivna::shell
