// The main frame: menus, status bar and the document view. It has no
// toolbar, URL bar or activity icon yet.
#pragma once

#include <wx/frame.h>

namespace brivna::shell {

class CWinbrivnaView;

// Where the main window goes: the saved left, top, right and bottom edges,
// shrunk to the screen's size and moved onto it; the whole screen when the
// saved window is too small to use (under 200 by 150). Any edges give a
// rectangle on the screen, however far off or reversed they are.
wxRect fit_placement(int left, int top, int right, int bottom, const wxRect& screen);

// Status-bar panes, in order.
constexpr int STATUS_PANE_IDS[] = {0, 59142, 59143, 59144, 59145};

class CMainFrame : public wxFrame {
 public:
  // The placement comes from [Main Window] "x", "y", "width" and "height"
  // ("width" and "height" hold the right and bottom edges).
  CMainFrame();

  CWinbrivnaView* view() const { return view_; }
  // Sets the text of the pane with the given id (0, 59142 ... 59145).
  void set_pane_text(int pane_id, const wxString& text);
  wxString pane_text(int pane_id) const;

  void enter_kiosk_mode();

 private:
  CWinbrivnaView* view_ = nullptr;
};

}  // namespace brivna::shell
