// The history window: the tree of visited addresses as an outline list,
// with buttons to go to the selected page, to close the window and for help.
//
// The view owns the window and the History it shows. The window keeps a
// copy of the tree's rows; refresh_rows() reads them again (the view calls it
// after every recorded visit). Going to a page runs a whole load, so the
// window asks for it through go_to after the click that asked has been
// handled, never from inside the list's own mouse handling.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/vlbox.h>

#include <functional>
#include <vector>

#include "browsing/history.h"

namespace brivna::shell {

// Control numbers of the window.
constexpr int ID_HISTORY_GO_TO = 121;
constexpr int ID_HISTORY_CLOSE = 122;
constexpr int ID_HISTORY_LIST = 179;
// The help topic of the window.
constexpr int HELP_HISTORY = 27;
// Room between the list and the button row, and below the button row.
constexpr int HISTORY_BUTTON_MARGIN = 5;

// The outline list: each row indented by its depth, with a box holding "+"
// (children closed) or "-" (children open) before the title of a node that
// has children. A click on the box opens or closes the children.
class HistoryOutline : public wxVListBox {
 public:
  explicit HistoryOutline(wxWindow* parent);

  void set_rows(std::vector<browsing::OutlineRow> rows);
  const std::vector<browsing::OutlineRow>& rows() const { return rows_; }
  // Where row n's "+"/"-" box is inside the row's rectangle; empty when the
  // row's node has no children.
  wxRect marker_rect(const wxRect& row_rect, size_t n) const;
  // Where row n's title begins, from the row's left edge.
  int text_x(size_t n) const;
  // Draws row n into rect: what the list shows, and what tests look at.
  void draw_row(wxDC& dc, const wxRect& rect, size_t n) const;

  // Called when a click on a row's box asks to open or close its children.
  std::function<void(size_t row)> on_toggle;

 protected:
  void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
  wxCoord OnMeasureItem(size_t n) const override;

 private:
  void on_left_down(wxMouseEvent& event);

  std::vector<browsing::OutlineRow> rows_;
};

class HistoryWindow : public wxDialog {
 public:
  using GoTo = std::function<void(const browsing::HistoryNode&)>;
  using ShowHelp = std::function<void(int context)>;

  // Made hidden; Show() brings it up. go_to is asked to navigate to a node;
  // show_help, when given, opens the help book at a topic.
  HistoryWindow(wxWindow* parent, browsing::History& history, GoTo go_to,
                ShowHelp show_help = nullptr);

  // Reads the rows of the history tree again and selects the row of the
  // tree's selected node (when that row is shown).
  void refresh_rows();

  HistoryOutline* list() const { return list_; }
  wxButton* go_to_button() const { return go_to_; }
  wxButton* close_button() const { return close_; }
  wxButton* help_button() const { return help_; }

 private:
  // Places the list and the buttons: the list fills the width above the
  // button row; each button is a quarter of the width wide and starts at
  // 1/16, 6/16 and 11/16 of it. Called once: the sizer keeps them so.
  void lay_out();
  void on_select(wxCommandEvent& event);
  void on_double_click(wxCommandEvent& event);
  void on_list_key(wxKeyEvent& event);
  void on_go_to(wxCommandEvent& event);
  void on_help(wxCommandEvent& event);
  void on_close(wxCloseEvent& event);
  // Opens or closes the children of row n and goes to its node.
  void activate(size_t n);
  void toggle(size_t n);
  // Asks for the node once the event being handled is over.
  void go_to_later(const browsing::HistoryNode* node);
  void update_go_to();

  browsing::History& history_;
  GoTo go_to_node_;
  ShowHelp show_help_;
  HistoryOutline* list_ = nullptr;
  wxButton* go_to_ = nullptr;
  wxButton* close_ = nullptr;
  wxButton* help_ = nullptr;
};

}  // namespace brivna::shell
