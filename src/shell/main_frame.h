// The main frame: menus, toolbar, URL bar with the URL box, the activity
// icon in the top-right corner, the status bar, and the document view below.
#pragma once

#include <array>

#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include <memory>
#include <string>

#include "browsing/hotlist_menus.h"
#include "browsing/url_list.h"
#include "platform/status_sink.h"
#include "shell/view_frame.h"

namespace brivna::shell {

class CWinbrivnaView;

// Where the main window goes: the saved left, top, right and bottom edges,
// shrunk to the screen's size and moved onto it; the whole screen when the
// saved window is too small to use (under 200 by 150). Any edges give a
// rectangle on the screen, however far off or reversed they are.
wxRect fit_placement(int left, int top, int right, int bottom, const wxRect& screen);


// The frame's commands.
constexpr int ID_URL_BOX = 103;
constexpr int ID_KIOSK_MODE = 32830;
constexpr int ID_LEAVE_KIOSK_MODE = 32837;
constexpr int ID_TOGGLE_TOOLBAR = 59392;
constexpr int ID_TOGGLE_URL_BAR = 32864;
constexpr int ID_FOCUS_URL_BOX = 32871;
constexpr int ID_EDIT_COPY = 57634;
constexpr int ID_EDIT_PASTE = 57637;
constexpr int ID_SEARCH_PAGE = 32866;
constexpr int ID_MAIL = 32857;
constexpr int ID_NEWS = 32858;
constexpr int ID_FULL_REQUESTS = 32834;
constexpr int ID_SEARCH_BUTTON = 110;
constexpr int ID_TOOL_5 = 32875;
constexpr int ID_TOOL_6 = 32876;

// The external tools: mail, news, FTP and two of the user's own, each a
// command line in [Tools] of the settings file under these keys; empty or
// "(none)" means there is none.
constexpr const char* TOOL_KEYS[] = {"Mail", "News", "FTP", "", "", "Tool 5", "Tool 6"};
// The command line of tool n (0 mail, 1 news, 2 FTP, 5 and 6), or "".
std::string tool_command(int n);
// Starts tool n; false when there is none or it could not be started.
bool start_tool(int n);
// Strings: the kiosk warning and the default search page.
constexpr int STR_KIOSK_WARNING = 13;
constexpr int STR_SEARCH_PAGE = 83;
// How often a close asked for during a load looks whether the load has
// unwound.
constexpr int CLOSE_RETRY_MS = 50;
// What the Mail and News buttons say while reading news and sending mail
// are not built (unless the user's own program for them is set up).
constexpr const char* MAIL_NOT_AVAILABLE = "Sending mail is not available yet.";
constexpr const char* NEWS_NOT_AVAILABLE = "Reading news is not available yet.";
// The clipboard formats that carry an address to load at once, as Linux
// desktops put them there: a URI list (its first address), and the one
// some browsers add (address, line end, title).
constexpr const char* URI_LIST_FORMAT = "text/uri-list";
constexpr const char* MOZ_URL_FORMAT = "text/x-moz-url";

// The square in the top-right corner: it turns while documents load, and a
// click on it stops the load.
class ActivityIcon : public wxWindow {
 public:
  ActivityIcon(wxWindow* parent, int side);
  // Runs the animation (when "Animate Icon" is on); stop shows the first
  // frame again.
  void start();
  void stop();
  void advance();
  bool running() const { return timer_.IsRunning(); }
  int frame_number() const { return frame_; }
  static constexpr int FRAME_COUNT = 8;
  // A click target, never the keyboard's: the keys stay with the page.
  bool AcceptsFocus() const override { return false; }

 private:
  void on_paint(wxPaintEvent& event);
  wxTimer timer_;
  int frame_ = 0;
  bool pressed_ = false;
};

class CMainFrame : public wxFrame, public ViewFrame {
 public:
  // The placement comes from [Main Window] "x", "y", "width" and "height"
  // ("width" and "height" hold the right and bottom edges).
  CMainFrame();
  ~CMainFrame() override;

  CWinbrivnaView* view() const { return view_; }
  // Sets the text of a pane (platform::StatusPane).
  void set_pane_text(int pane_id, const wxString& text);
  wxString pane_text(int pane_id) const;
  void set_status_text(int pane, std::string_view text) override;
  std::string status_text(int pane) const override;

  // A load runs: "BUSY" in its pane, the URL box disabled, the icon turning.
  void set_busy(bool busy) override;
  // The two security indicators of the status bar: the shown document was
  // signed (by signer), and it came enciphered.
  void set_security_indicators(bool signed_document, bool enciphered,
                               const std::string& signer) override;
  bool signed_indicator_shown() const;
  bool enciphered_indicator_shown() const;

  // The URL box and its list.
  wxComboBox* url_box() const { return url_box_; }
  const browsing::UrlList& url_list() const { return url_list_; }
  // A document was shown: its address goes to the top of the box.
  void add_url(const std::string& title, const std::string& url) override;
  void show_address(const std::string& url) override;
  // Enter or a choice in the box: the chosen line (or the typed text) is
  // completed and loaded; when that fails the first line is selected again.
  bool go_to_url_box();
  void focus_url_box();
  ActivityIcon* activity_icon() const { return activity_; }
  void stop_activity() override { activity_->stop(); }
  wxToolBar* tool_bar() const { return toolbar_; }

  // Kiosk mode: the page alone on the whole screen. The first time in a run
  // the user is told how to leave it.
  void toggle_kiosk_mode();
  void enter_kiosk_mode();
  bool in_kiosk_mode() const { return kiosk_; }
  void show_toolbar(bool show);
  void show_url_bar(bool show);
  // The search bar at the bottom: shown while the page on view is a
  // searchable index; its words load the page's address with them as query.
  // It is made the first time it is shown.
  void show_search_bar(bool show) override;
  bool search_bar_shown() const;
  // The bar's field (none until the bar was first shown).
  wxTextCtrl* search_field() const { return search_field_; }
  bool search();

  // Puts a popup per hotlist marked as a menu before the Help menu (the
  // ones put there before go); their entries load their addresses.
  void set_hotlist_menus(const std::vector<browsing::HotlistSource>& hotlists);
  const browsing::HotlistMenus& hotlist_menus() const { return hotlist_menus_; }

  // The frame's commands and their rules: false when not one of them.
  bool handle_command(int command);
  bool update_command(int command, wxUpdateUIEvent& event) const;

 private:
  void build_toolbar();
  // Icons only where the words do not fit, words beside them again where
  // they do ("Toolbar Style" 2).
  void fit_toolbar();
  void place_indicators();
  // A status-bar picture from the desktop theme, hidden; the indicators are
  // made the first time a document needs one.
  wxWindow* make_indicator(const char* icon);
  void make_search_bar();
  void on_close(wxCloseEvent& event);
  void save_placement();
  void paste();

  CWinbrivnaView* view_ = nullptr;
  wxPanel* top_ = nullptr;
  wxToolBar* toolbar_ = nullptr;
  wxPanel* url_bar_ = nullptr;
  wxComboBox* url_box_ = nullptr;
  wxPanel* search_bar_ = nullptr;
  wxTextCtrl* search_field_ = nullptr;
  ActivityIcon* activity_ = nullptr;
  browsing::UrlList url_list_;
  bool kiosk_ = false;
  // The width the toolbar needs with its words, or 0 for the other styles.
  int toolbar_text_width_ = 0;
  // The bars shown before kiosk mode: the top bars, the status bar.
  std::array<bool, 2> kiosk_saved_bars_{true, true};
  browsing::HotlistMenus hotlist_menus_;
  wxWindow* signed_indicator_ = nullptr;
  wxWindow* enciphered_indicator_ = nullptr;
  std::string signer_;
  std::size_t hotlist_popups_ = 0;  // how many the menu bar holds
  // A close asked for during a load: the load was stopped, and the window
  // closes once the navigation has returned.
  wxTimer close_retry_;
};

}  // namespace brivna::shell
