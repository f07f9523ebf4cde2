#include "shell/main_frame.h"

#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <utility>

#include "platform/settings_store.h"
#include "shell/winbrivna_view.h"
#include "shell/wx_resources.h"

namespace brivna::shell {

namespace {

wxRect saved_placement() {
  wxRect screen = wxDisplay(0u).GetGeometry();
  namespace setting = platform::setting;
  return fit_placement(platform::get_int(setting::WINDOW_X, 0),
                       platform::get_int(setting::WINDOW_Y, 0),
                       platform::get_int(setting::WINDOW_WIDTH, screen.GetRight() + 1),
                       platform::get_int(setting::WINDOW_HEIGHT, screen.GetBottom() + 1), screen);
}

// One axis of fit_placement: the start and length, on [lo, lo + room).
std::pair<int, int> fit_span(long long start, long long end, int lo, int room) {
  long long length = std::min<long long>(end - start, room);
  start = std::clamp<long long>(start, lo, static_cast<long long>(lo) + room - length);
  return {static_cast<int>(start), static_cast<int>(length)};
}

int pane_index(int pane_id) {
  for (int i = 0; i < static_cast<int>(std::size(STATUS_PANE_IDS)); ++i)
    if (STATUS_PANE_IDS[i] == pane_id) return i;
  return -1;
}

}  // namespace

wxRect fit_placement(int left, int top, int right, int bottom, const wxRect& screen) {
  // The file may hold any int: differences are taken in 64 bits.
  long long width = static_cast<long long>(right) - left;
  long long height = static_cast<long long>(bottom) - top;
  // A window from a broken or tiny placement must still be usable.
  if (width < 200 || height < 150 || screen.width <= 0 || screen.height <= 0) return screen;
  auto [x, w] = fit_span(left, right, screen.x, screen.width);
  auto [y, h] = fit_span(top, bottom, screen.y, screen.height);
  return wxRect(x, y, w, h);
}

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
  // Kiosk mode is a full-screen window: no menu, bars, border or caption
  // for the user to reach past the page.
  ShowFullScreen(true, wxFULLSCREEN_ALL);
}

}  // namespace brivna::shell
