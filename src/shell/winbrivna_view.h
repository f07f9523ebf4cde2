// The document view: a scrolled window that shows the current document.
#pragma once

#include <wx/scrolwin.h>

#include <string>

namespace brivna::shell {

class CWinbrivnaView : public wxScrolledWindow {
 public:
  explicit CWinbrivnaView(wxWindow* parent);

  // Asked to show the document at url. The view does not load documents
  // yet: it remembers the address it was asked for and stays empty.
  void navigate(const std::string& url);
  const std::string& requested_url() const { return requested_url_; }

 private:
  void on_paint(wxPaintEvent& event);
  std::string requested_url_;
};

}  // namespace brivna::shell
