#include "shell/main_frame.h"

#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

#include "platform/settings_store.h"
#include "shell/winbrivna_view.h"
#include "shell/wx_resources.h"

namespace brivna::shell {

namespace {

wxRect saved_placement() {
  wxRect screen = wxDisplay(0u).GetGeometry();
  int x = platform::get_int("Main Window", "x", 0);
  int y = platform::get_int("Main Window", "y", 0);
  int right = platform::get_int("Main Window", "width", screen.width);
  int bottom = platform::get_int("Main Window", "height", screen.height);
  wxRect rect(x, y, right - x, bottom - y);
  // A placement from another screen, or a broken one, must still show.
  if (rect.width < 200 || rect.height < 150 || !screen.Intersects(rect)) rect = screen;
  return rect;
}

int pane_index(int pane_id) {
  for (int i = 0; i < static_cast<int>(std::size(STATUS_PANE_IDS)); ++i)
    if (STATUS_PANE_IDS[i] == pane_id) return i;
  return -1;
}

}  // namespace

CMainFrame::CMainFrame() : wxFrame(nullptr, wxID_ANY, "Brivna") {
  SetSize(saved_placement());
  if (wxMenuBar* menu = load_menu_bar(2)) SetMenuBar(menu);
  wxStatusBar* status = CreateStatusBar(static_cast<int>(std::size(STATUS_PANE_IDS)));
  const int widths[] = {-1, 90, 50, 24, 24};
  const int styles[] = {wxSB_SUNKEN, wxSB_FLAT, wxSB_FLAT, wxSB_FLAT, wxSB_FLAT};
  status->SetStatusWidths(static_cast<int>(std::size(widths)), widths);
  status->SetStatusStyles(static_cast<int>(std::size(styles)), styles);
  view_ = new CWinbrivnaView(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(view_, 1, wxEXPAND);
  SetSizer(sizer);
}

void CMainFrame::set_pane_text(int pane_id, const wxString& text) {
  int index = pane_index(pane_id);
  if (index >= 0 && GetStatusBar()) {
    GetStatusBar()->SetStatusText(text, index);
    GetStatusBar()->Update();
  }
}

wxString CMainFrame::pane_text(int pane_id) const {
  int index = pane_index(pane_id);
  if (index < 0 || !GetStatusBar()) return {};
  return GetStatusBar()->GetStatusText(index);
}

void CMainFrame::enter_kiosk_mode() {
  // The full kiosk mode (bars hidden, menu removed) arrives with the frame;
  // a full-screen window is its Linux form.
  ShowFullScreen(true, wxFULLSCREEN_ALL);
}

}  // namespace brivna::shell
