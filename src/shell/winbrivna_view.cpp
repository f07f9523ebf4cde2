#include "shell/winbrivna_view.h"

#include <wx/dcclient.h>

namespace brivna::shell {

CWinbrivnaView::CWinbrivnaView(wxWindow* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxFULL_REPAINT_ON_RESIZE) {
  SetBackgroundColour(*wxWHITE);
  Bind(wxEVT_PAINT, &CWinbrivnaView::on_paint, this);
}

void CWinbrivnaView::navigate(const std::string& url) { requested_url_ = url; }

void CWinbrivnaView::on_paint(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
}

}  // namespace brivna::shell
