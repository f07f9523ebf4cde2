#include "shell/main_frame.h"

#include <wx/accel.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "html/forms/form_submission.h"
#include "platform/app_context.h"
#include "platform/launcher.h"
#include "platform/messages.h"
#include "platform/settings_keys.h"
#include "platform/settings_record.h"
#include "platform/settings_store.h"
#include "platform/user_prompt.h"
#include "retrieval/transfer_state.h"
#include "shell/command_ids.h"
#include "shell/winbrivna_view.h"
#include "shell/wx_resources.h"
#include "shell/wx_services.h"

namespace brivna::shell {

namespace {

constexpr int ID_NAVIGATE_STOP = 32833;
// The least room of the frame: its width, and the height of page it keeps
// under the bars.
constexpr int MIN_FRAME_WIDTH = 320;
constexpr int MIN_VIEW_HEIGHT = 100;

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
  for (int i = 0; i < static_cast<int>(std::size(platform::STATUS_PANES)); ++i)
    if (platform::STATUS_PANES[i] == pane_id) return i;
  return -1;
}

int remember_last() {
  const platform::SettingsRecord* settings = platform::app().settings;
  return settings ? settings->remember_last : 20;
}

// The toolbar's buttons: command and the desktop theme's icon for it.
struct ToolButton {
  int command;
  const char* icon;
};
constexpr ToolButton TOOL_BUTTONS[] = {
    {ID_SEARCH_PAGE, "edit-find"},      {32832, "user-bookmarks"},   {32799, "bookmark-new"},
    {0, nullptr},                       {32788, "go-previous"},      {32789, "go-next"},
    {0, nullptr},                       {32794, "view-refresh"},     {32805, "go-home"},
    {0, nullptr},                       {ID_NAVIGATE_STOP, "process-stop"},
    {0, nullptr},                       {ID_MAIL, "mail-message-new"}, {ID_NEWS, "mail-unread"},
};

void say_not_available(const char* text) {
  platform::app().prompt->message_box(text, "Brivna", platform::MB_OK | platform::MB_ICONINFORMATION);
}

std::string menu_label(wxMenuBar* menus, int command) {
  if (!menus) return {};
  wxString label = wxStripMenuCodes(menus->GetLabel(to_wx_id(command)));
  if (label.EndsWith("...")) label.RemoveLast(3);
  return from_wx(label);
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

std::string tool_command(int n) {
  if (n < 0 || n >= static_cast<int>(std::size(TOOL_KEYS)) || !*TOOL_KEYS[n]) return {};
  std::string command = platform::get_string("Tools", TOOL_KEYS[n], "");
  return command == "(none)" ? std::string() : command;
}

bool start_tool(int n) {
  const std::string command = tool_command(n);
  if (command.empty()) return false;
  std::optional<std::vector<std::string>> words = platform::split_command_words(command);
  return words && !words->empty() && platform::launch_program(*words) > 31;
}

// --- ActivityIcon

ActivityIcon::ActivityIcon(wxWindow* parent, int side)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(side, side)), timer_(this) {
  SetMinSize(wxSize(side, side));
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &ActivityIcon::on_paint, this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { advance(); });
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
    pressed_ = true;
    Refresh();
  });
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
    pressed_ = false;
    Refresh();
    // A click stops the load (and only sets the stop flag when none runs).
    if (auto* frame = dynamic_cast<CMainFrame*>(wxGetTopLevelParent(this)))
      if (frame->view()) frame->view()->stop();
  });
  SetToolTip("Stop");
}

void ActivityIcon::start() {
  const platform::SettingsRecord* settings = platform::app().settings;
  if (settings && !settings->animate_icon) return;
  if (!timer_.IsRunning()) timer_.Start(100);
}

void ActivityIcon::stop() {
  timer_.Stop();
  frame_ = 0;
  Refresh();
}

void ActivityIcon::advance() {
  frame_ = (frame_ + 1) % FRAME_COUNT;
  Refresh();
}

// A raised square (sunken while pressed) with a ring of dots, the dot of
// the present frame darkest.
void ActivityIcon::on_paint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.Clear();
  const wxColour light(*wxWHITE), dark(128, 128, 128);
  for (int i = 0; i < 3; ++i) {
    dc.SetPen(wxPen(pressed_ ? dark : light));
    dc.DrawLine(i, i, size.x - 1 - i, i);
    dc.DrawLine(i, i, i, size.y - 1 - i);
    dc.SetPen(wxPen(pressed_ ? light : dark));
    dc.DrawLine(i, size.y - 1 - i, size.x - i, size.y - 1 - i);
    dc.DrawLine(size.x - 1 - i, i, size.x - 1 - i, size.y - i);
  }
  const int shift = pressed_ ? 1 : 0;
  const double cx = size.x / 2.0 + shift, cy = size.y / 2.0 + shift;
  const double radius = std::max(2.0, std::min(size.x, size.y) / 2.0 - 8);
  const double dot = std::max(1.5, radius / 5.0);
  dc.SetPen(*wxTRANSPARENT_PEN);
  for (int i = 0; i < FRAME_COUNT; ++i) {
    const double angle = 2 * M_PI * i / FRAME_COUNT - M_PI / 2;
    // Still, every dot is the same grey; turning, they fade behind the
    // darkest one.
    const int age = (frame_ - i + FRAME_COUNT) % FRAME_COUNT;
    const int grey = running() ? std::min(220, 40 + age * 28) : 150;
    dc.SetBrush(wxBrush(wxColour(grey, grey, grey)));
    dc.DrawCircle(wxPoint(static_cast<int>(std::lround(cx + radius * std::cos(angle))),
                          static_cast<int>(std::lround(cy + radius * std::sin(angle)))),
                  static_cast<int>(std::lround(dot)));
  }
}

// --- CMainFrame

CMainFrame::CMainFrame() : wxFrame(nullptr, wxID_ANY, "Brivna"), url_list_(remember_last()) {
  SetSize(saved_placement());
  if (wxMenuBar* menu = load_menu_bar(2)) SetMenuBar(menu);

  top_ = new wxPanel(this);
  auto* bars = new wxBoxSizer(wxVERTICAL);
  build_toolbar();
  // The activity icon ends the toolbar's row, as tall as the toolbar: the
  // URL bar below keeps the whole width.
  const int side = std::max(24, toolbar_->GetBestSize().y);
  activity_ = new ActivityIcon(top_, side);
  auto* tool_row = new wxBoxSizer(wxHORIZONTAL);
  tool_row->Add(toolbar_, 1, wxEXPAND);
  tool_row->Add(activity_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
  bars->Add(tool_row, 0, wxEXPAND);
  url_bar_ = new wxPanel(top_);
  auto* url_sizer = new wxBoxSizer(wxHORIZONTAL);
  url_sizer->Add(new wxStaticText(url_bar_, wxID_ANY, "URL:"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
  url_box_ = new wxComboBox(url_bar_, to_wx_id(ID_URL_BOX), wxEmptyString, wxDefaultPosition,
                            wxDefaultSize, 0, nullptr, wxCB_DROPDOWN | wxTE_PROCESS_ENTER);
  url_sizer->Add(url_box_, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT | wxTOP | wxBOTTOM, 4);
  url_bar_->SetSizer(url_sizer);
  bars->Add(url_bar_, 0, wxEXPAND);
  top_->SetSizer(bars);
  top_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    CallAfter([this] { fit_toolbar(); });
  });

  wxStatusBar* status = CreateStatusBar(static_cast<int>(std::size(platform::STATUS_PANES)));
  const int widths[] = {-1, 90, 50, 24, 24};
  const int styles[] = {wxSB_SUNKEN, wxSB_FLAT, wxSB_FLAT, wxSB_FLAT, wxSB_FLAT};
  status->SetStatusWidths(static_cast<int>(std::size(widths)), widths);
  status->SetStatusStyles(static_cast<int>(std::size(styles)), styles);

  status->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    place_indicators();
  });

  view_ = new CWinbrivnaView(this, this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(top_, 0, wxEXPAND);
  sizer->Add(view_, 1, wxEXPAND);
  SetSizer(sizer);

  url_list_.load(platform::load_string(browsing::STR_UNTITLED));
  for (const browsing::UrlEntry& entry : url_list_.entries()) url_box_->Append(to_wx(entry.url));
  // The box starts on the last page of the last run (what -l opens).
  if (!url_list_.entries().empty()) url_box_->SetSelection(0);
  url_box_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { go_to_url_box(); });
  url_box_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { go_to_url_box(); });

  const platform::SettingsRecord* settings = platform::app().settings;
  if (settings && !settings->toolbar) show_toolbar(false);
  if (settings && !settings->url_display) show_url_bar(false);
  // Yes/no settings are read by one rule: three or four characters are yes.
  if (!platform::get_bool("Main", "Status bar", true)) status->Hide();

  // Keys of the frame itself, which work with the menu bar hidden too:
  // Ctrl+L and Alt+D put the focus into the URL box, F11 leaves kiosk mode.
  wxAcceleratorEntry keys[] = {
      {wxACCEL_CTRL, 'L', to_wx_id(ID_FOCUS_URL_BOX)},
      {wxACCEL_ALT, 'D', to_wx_id(ID_FOCUS_URL_BOX)},
      {wxACCEL_NORMAL, WXK_F11, to_wx_id(ID_KIOSK_MODE)},
  };
  SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::on_close, this);
  close_retry_.SetOwner(this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Close(); }, close_retry_.GetId());
  // The first file dropped on the window opens like a local file.
  Bind(wxEVT_DROP_FILES, [this](wxDropFilesEvent& event) {
    if (event.GetNumberOfFiles() > 0 && view_) view_->open_local_file(from_wx(event.GetFiles()[0]));
  });
  // Never smaller than the bars above a strip of the page: a window manager
  // may size a new frame to almost nothing before it settles on its size,
  // and bars laid out in no room leave GTK's widgets less than they need.
  SetMinClientSize(wxSize(FromDIP(MIN_FRAME_WIDTH), top_->GetBestSize().y + FromDIP(MIN_VIEW_HEIGHT)));
  // Under a window manager the toolkit puts off the first show until the
  // manager says how large its frame is, having realized the window 2 by 1
  // pixels meanwhile: the menu bar's box then gets less room than it needs
  // (a GTK critical at every start, at times pixman's invalid rectangle).
  // Shown at once, the window has its own size from its first allocation;
  // the manager's frame is accounted for when it comes. Without a window
  // manager nothing is put off anyway.
  m_deferShow = false;
  // The toolbar's buttons and the frame's keys are commands like the menu's.
  Layout();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::build_toolbar() {
  const platform::SettingsRecord* settings = platform::app().settings;
  int style = settings ? settings->toolbar_style : 2;
  // The classic values of older settings files.
  if (style == 161) style = 2;
  if (style == 162) style = 1;
  if (style == 163 || style == 166) style = 0;
  long flags = wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER;
  wxSize icon_size(16, 16);
  if (style == 2) {
    flags |= wxTB_HORZ_TEXT;
  } else if (style != 1) {
    flags |= wxTB_TEXT;
    icon_size = wxSize(24, 24);
  }
  toolbar_ = new wxToolBar(top_, wxID_ANY, wxDefaultPosition, wxDefaultSize, flags);
  toolbar_->SetToolBitmapSize(icon_size);
  wxMenuBar* menus = GetMenuBar();
  for (const ToolButton& button : TOOL_BUTTONS) {
    if (!button.icon) {
      toolbar_->AddSeparator();
      continue;
    }
    // The desktop's icon theme draws the buttons (at the screen's resolution
    // under GDK_SCALE); the menu's text names them.
    wxBitmapBundle bitmap = wxArtProvider::GetBitmapBundle(button.icon, wxART_TOOLBAR, icon_size);
    if (!bitmap.IsOk()) bitmap = wxBitmapBundle(wxBitmap(icon_size.x, icon_size.y));
    // The button says the menu item's first word; its tip says all of it.
    const std::string label = menu_label(menus, button.command);
    const std::string word = label.substr(0, label.find(' '));
    toolbar_->AddTool(to_wx_id(button.command), to_wx(word), bitmap, to_wx(label));
  }
  toolbar_->Realize();
  // Text beside the icons needs the room of every button's word; where the
  // window is narrower the buttons show their icons only (their tips still
  // name them) rather than sending buttons into the overflow menu.
  if (style == 2) {
    // The toolkit's own best size may already leave out what overflows.
    int sum = 0;
    for (size_t i = 0; i < toolbar_->GetToolsCount(); ++i) {
      const wxToolBarToolBase* tool = toolbar_->GetToolByPos(static_cast<int>(i));
      if (!tool) continue;
      sum += tool->IsSeparator() ? 12
                                 : icon_size.x + 28 + toolbar_->GetTextExtent(tool->GetLabel()).x;
    }
    toolbar_text_width_ = std::max(toolbar_->GetBestSize().x, sum);
  }
}

void CMainFrame::fit_toolbar() {
  if (toolbar_text_width_ <= 0 || !toolbar_) return;
  const int room = top_->GetClientSize().x - (activity_ ? activity_->GetSize().x : 0);
  const bool text = room >= toolbar_text_width_;
  if (text == toolbar_->HasFlag(wxTB_HORZ_TEXT)) return;
  long flags = toolbar_->GetWindowStyleFlag() & ~(wxTB_HORZ_TEXT | wxTB_NOICONS | wxTB_TEXT);
  if (text) flags |= wxTB_HORZ_TEXT;
  toolbar_->SetWindowStyleFlag(flags);
  toolbar_->Realize();
  top_->Layout();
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

void CMainFrame::set_status_text(int pane, std::string_view text) { set_pane_text(pane, to_wx(text)); }

std::string CMainFrame::status_text(int pane) const { return from_wx(pane_text(pane)); }

void CMainFrame::set_busy(bool busy) {
  set_pane_text(platform::PANE_BUSY, busy ? "BUSY" : wxString());
  url_box_->Enable(!busy);
  if (busy)
    activity_->start();
  else
    activity_->stop();
}

// The indicators draw the desktop theme's pictures in the signed and the
// enciphered panes, hidden until a document is either.
wxWindow* CMainFrame::make_indicator(const char* icon) {
  wxBitmap bitmap = wxArtProvider::GetBitmap(icon, wxART_MENU, wxSize(16, 16));
  if (!bitmap.IsOk()) bitmap = wxBitmap(16, 16);
  auto* window = new wxStaticBitmap(GetStatusBar(), wxID_ANY, bitmap);
  window->Hide();
  return window;
}

void CMainFrame::set_security_indicators(bool signed_document, bool enciphered,
                                         const std::string& signer) {
  signer_ = signed_document ? signer : std::string();
  if (!GetStatusBar()) return;
  if (signed_document && !signed_indicator_) {
    signed_indicator_ = make_indicator("emblem-default");
    signed_indicator_->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
      event.Skip();
      if (!signer_.empty()) set_pane_text(platform::PANE_MESSAGE, to_wx("Document signed by: " + signer_));
    });
  }
  if (enciphered && !enciphered_indicator_) enciphered_indicator_ = make_indicator("channel-secure");
  if (signed_indicator_) signed_indicator_->Show(signed_document);
  if (enciphered_indicator_) enciphered_indicator_->Show(enciphered);
  place_indicators();
}

bool CMainFrame::signed_indicator_shown() const {
  return signed_indicator_ && signed_indicator_->IsShown();
}
bool CMainFrame::enciphered_indicator_shown() const {
  return enciphered_indicator_ && enciphered_indicator_->IsShown();
}

// Each picture centred in its pane, 2 pixels in from every side.
void CMainFrame::place_indicators() {
  wxStatusBar* status = GetStatusBar();
  if (!status) return;
  const std::pair<wxWindow*, int> panes[] = {{signed_indicator_, platform::PANE_SIGNED},
                                                {enciphered_indicator_, platform::PANE_ENCIPHERED}};
  for (const auto& [window, id] : panes) {
    if (!window) continue;
    wxRect field;
    if (!status->GetFieldRect(pane_index(id), field)) continue;
    field.Deflate(2);
    const wxSize size = window->GetBestSize();
    window->SetSize(field.x + std::max(0, (field.width - size.x) / 2),
                    field.y + std::max(0, (field.height - size.y) / 2), std::min(size.x, field.width),
                    std::min(size.y, field.height));
  }
}

void CMainFrame::add_url(const std::string& title, const std::string& url) {
  url_list_.add(title.empty() ? url : title, url);
  url_box_->Clear();
  for (const browsing::UrlEntry& entry : url_list_.entries()) url_box_->Append(to_wx(entry.url));
  if (!url_list_.entries().empty()) url_box_->SetSelection(0);
}

void CMainFrame::show_address(const std::string& url) {
  if (from_wx(url_box_->GetValue()) != url) url_box_->ChangeValue(to_wx(url));
}

bool CMainFrame::go_to_url_box() {
  const browsing::UrlEntry line =
      browsing::split_url_line(from_wx(url_box_->GetValue()), platform::load_string(browsing::STR_UNTITLED));
  const std::string url = browsing::complete_url(line.url);
  if (url.empty()) return false;
  url_box_->Dismiss();
  Navigation how;
  how.to_disk = navigation_flags().to_disk;
  if (view_ && view_->navigate(url, how)) return true;
  if (!url_box_->IsListEmpty()) url_box_->SetSelection(0);
  return false;
}

void CMainFrame::focus_url_box() {
  if (!url_bar_->IsShown()) show_url_bar(true);
  url_box_->SetFocus();
  url_box_->SelectAll();
}

void CMainFrame::show_toolbar(bool show) {
  toolbar_->Show(show);
  // The icon ends the toolbar's row and goes with it (the busy pane still
  // says when a load runs).
  activity_->Show(show);
  top_->Layout();
  Layout();
}

void CMainFrame::show_url_bar(bool show) {
  url_bar_->Show(show);
  top_->Layout();
  Layout();
}

void CMainFrame::make_search_bar() {
  search_bar_ = new wxPanel(this);
  auto* search_sizer = new wxBoxSizer(wxHORIZONTAL);
  search_sizer->Add(new wxStaticText(search_bar_, wxID_ANY, "This is a searchable index. Search for:"),
                    0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
  search_field_ = new wxTextCtrl(search_bar_, to_wx_id(109), wxEmptyString, wxDefaultPosition,
                                 wxDefaultSize, wxTE_PROCESS_ENTER);
  search_field_->SetMaxLength(511);
  search_sizer->Add(search_field_, 1, wxALIGN_CENTER_VERTICAL | wxALL, 4);
  auto* search_button = new wxButton(search_bar_, to_wx_id(ID_SEARCH_BUTTON), "Search");
  search_sizer->Add(search_button, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  search_bar_->SetSizer(search_sizer);
  search_bar_->Hide();
  search_field_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { search(); });
  search_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { search(); });
  // Under the page, as the last of the frame's rows.
  GetSizer()->Add(search_bar_, 0, wxEXPAND);
}

void CMainFrame::show_search_bar(bool show) {
  if (!search_bar_) {
    if (!show) return;
    make_search_bar();
  }
  if (search_bar_->IsShown() == show) return;
  search_bar_->Show(show);
  Layout();
}

bool CMainFrame::search_bar_shown() const { return search_bar_ && search_bar_->IsShown(); }

bool CMainFrame::search() {
  if (!view_ || !view_->document() || !search_field_) return false;
  Navigation how;
  how.to_disk = navigation_flags().to_disk;
  const std::string address =
      html::search_address(view_->document()->address(), from_wx(search_field_->GetValue()),
                           view_->document()->charset());
  return view_->navigate(address, how);
}

void CMainFrame::toggle_kiosk_mode() {
  static bool warned = false;
  if (!warned) {
    warned = true;
    platform::app().prompt->message_box(platform::load_string(STR_KIOSK_WARNING), "Kiosk Mode",
                                        platform::MB_OK | platform::MB_ICONWARNING);
  }
  if (kiosk_) {
    kiosk_ = false;
    ShowFullScreen(false);
    top_->Show(kiosk_saved_bars_[0]);
    if (GetStatusBar()) GetStatusBar()->Show(kiosk_saved_bars_[1]);
    Layout();
  } else {
    enter_kiosk_mode();
  }
}

void CMainFrame::enter_kiosk_mode() {
  // Kiosk mode is a full-screen window: no menu, bars, border or caption
  // for the user to reach past the page.
  kiosk_ = true;
  // The toolkit leaves our own bars (toolbar, URL box, icon) alone: they go
  // too, and come back as they were.
  kiosk_saved_bars_ = {top_->IsShown(), GetStatusBar() && GetStatusBar()->IsShown()};
  top_->Hide();
  if (GetStatusBar()) GetStatusBar()->Hide();
  ShowFullScreen(true, wxFULLSCREEN_ALL);
  Layout();
}

namespace {

// The first address of a text/uri-list ("#" lines are comments) or of a
// text/x-moz-url (UTF-16, the address on its first line).
std::string first_address(const wxDataFormat& format, const void* data, std::size_t size) {
  std::string text;
  if (format.GetId() == MOZ_URL_FORMAT) {
    text = from_wx(wxString(static_cast<const char*>(data), wxMBConvUTF16(), size));
  } else {
    text.assign(static_cast<const char*>(data), size);
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\0')) line.pop_back();
    if (!line.empty() && line.front() != '#') return line;
    start = end + 1;
  }
  return {};
}

}  // namespace

void CMainFrame::paste() {
  if (!wxTheClipboard->Open()) return;
  std::string address, text;
  for (const char* id : {URI_LIST_FORMAT, MOZ_URL_FORMAT}) {
    const wxDataFormat format(id);
    if (!address.empty() || !wxTheClipboard->IsSupported(format)) continue;
    wxCustomDataObject data(format);
    if (wxTheClipboard->GetData(data)) address = first_address(format, data.GetData(), data.GetSize());
  }
  if (address.empty() &&
      (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT))) {
    wxTextDataObject data;
    if (wxTheClipboard->GetData(data)) text = from_wx(data.GetText());
  }
  wxTheClipboard->Close();
  // An address put there as one loads at once; text goes into the box.
  if (!address.empty() && view_) {
    view_->navigate(address);
  } else if (!text.empty()) {
    url_box_->SetValue(to_wx(text));
    url_box_->SetFocus();
  }
}

namespace {

wxMenu* make_hotlist_popup(const browsing::HotlistMenus& menus, int m) {
  auto* popup = new wxMenu;
  for (const browsing::HotlistMenuEntry& entry : menus.menus[m].entries) {
    if (entry.submenu >= 0)
      popup->AppendSubMenu(make_hotlist_popup(menus, entry.submenu), to_wx(entry.label));
    else
      popup->Append(to_wx_id(entry.command), to_wx(entry.label));
  }
  return popup;
}

}  // namespace

void CMainFrame::set_hotlist_menus(const std::vector<browsing::HotlistSource>& hotlists) {
  wxMenuBar* bar = GetMenuBar();
  if (!bar) return;
  // Out with the popups of the last time: they sit just before Help.
  for (; hotlist_popups_ > 0; --hotlist_popups_) delete bar->Remove(bar->GetMenuCount() - 2);
  std::string used;
  for (std::size_t i = 0; i < bar->GetMenuCount(); ++i) {
    const std::string label = from_wx(bar->GetMenuLabel(i));
    const std::size_t amp = label.find('&');
    if (amp != std::string::npos && amp + 1 < label.size()) used += label[amp + 1];
  }
  hotlist_menus_ = browsing::build_hotlist_menus(hotlists, used);
  for (int m : hotlist_menus_.top) {
    bar->Insert(bar->GetMenuCount() - 1, make_hotlist_popup(hotlist_menus_, m),
                to_wx(hotlist_menus_.menus[m].title));
    ++hotlist_popups_;
  }
}

bool CMainFrame::handle_command(int command) {
  platform::SettingsRecord* settings = platform::app().settings;
  if (command >= browsing::HOTLIST_COMMAND_BASE && command <= browsing::HOTLIST_COMMAND_END) {
    if (auto url = hotlist_menus_.url_of(command); url && view_) view_->navigate(*url);
    return true;
  }
  switch (command) {
    case ID_KIOSK_MODE: toggle_kiosk_mode(); return true;
    case ID_LEAVE_KIOSK_MODE:
      if (kiosk_) toggle_kiosk_mode();
      return true;
    case ID_TOGGLE_TOOLBAR:
      show_toolbar(!toolbar_->IsShown());
      if (settings) settings->toolbar = toolbar_->IsShown();
      return true;
    case ID_TOGGLE_URL_BAR:
      show_url_bar(!url_bar_->IsShown());
      if (settings) settings->url_display = url_bar_->IsShown();
      return true;
    case ID_FOCUS_URL_BOX: focus_url_box(); return true;
    case ID_EDIT_COPY: {
      // A text field with the keyboard copies from itself, else the page
      // its selected text.
      if (auto* field = dynamic_cast<wxTextEntry*>(FindFocus())) {
        field->Copy();
        return true;
      }
      if (view_ && view_->copy_selection()) return true;
      long from = 0, to = 0;
      url_box_->GetSelection(&from, &to);
      if (from < to && wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxTextDataObject(url_box_->GetValue().Mid(from, to - from)));
        wxTheClipboard->Close();
      }
      return true;
    }
    case ID_EDIT_PASTE: paste(); return true;
    case ID_SEARCH_PAGE: {
      std::string page = settings ? settings->search_page : std::string();
      if (page.empty()) page = platform::load_string(STR_SEARCH_PAGE);
      if (!page.empty() && view_) view_->navigate(page);
      return true;
    }
    case ID_MAIL:
      // The user's own mail program when internal tools are off and it starts.
      if ((settings && settings->use_internal_tools) || !start_tool(0))
        say_not_available(MAIL_NOT_AVAILABLE);
      return true;
    case ID_TOOL_5:
    case ID_TOOL_6:
      start_tool(command == ID_TOOL_5 ? 5 : 6);
      return true;
    case ID_NEWS:
      if ((settings && settings->use_internal_tools) || !start_tool(1))
        say_not_available(NEWS_NOT_AVAILABLE);
      return true;
    case ID_FULL_REQUESTS:
      retrieval::set_full_requests(!retrieval::full_requests());
      return true;
    default: return false;
  }
}

bool CMainFrame::update_command(int command, wxUpdateUIEvent& event) const {
  switch (command) {
    case ID_TOGGLE_TOOLBAR: event.Check(toolbar_->IsShown()); return true;
    case ID_TOGGLE_URL_BAR: event.Check(url_bar_->IsShown()); return true;
    case ID_FULL_REQUESTS: event.Check(!retrieval::full_requests()); return true;
    case ID_TOOL_5:
    case ID_TOOL_6: event.Enable(!tool_command(command == ID_TOOL_5 ? 5 : 6).empty()); return true;
    case ID_EDIT_COPY: {
      if (auto* field = dynamic_cast<wxTextEntry*>(FindFocus())) {
        event.Enable(field->CanCopy());
        return true;
      }
      long from = 0, to = 0;
      url_box_->GetSelection(&from, &to);
      event.Enable(from < to || (view_ && view_->has_selection()));
      return true;
    }
    case ID_EDIT_PASTE: {
      bool available = false;
      if (wxTheClipboard->Open()) {
        available = wxTheClipboard->IsSupported(wxDataFormat(URI_LIST_FORMAT)) ||
                    wxTheClipboard->IsSupported(wxDataFormat(MOZ_URL_FORMAT)) ||
                    wxTheClipboard->IsSupported(wxDF_UNICODETEXT) ||
                    wxTheClipboard->IsSupported(wxDF_TEXT);
        wxTheClipboard->Close();
      }
      event.Enable(available);
      return true;
    }
    // The hotlist manager and preferences come later: shown, grayed.
    case 32832:
    case 32839:
    case 32799:
    case 32827:
    case 32865:
      event.Enable(false);
      return true;
    default: return false;
  }
}

void CMainFrame::save_placement() {
  if (IsIconized() || IsFullScreen()) return;
  namespace setting = platform::setting;
  platform::write_int(setting::WINDOW_STATE, IsMaximized() ? 3 : 1);
  if (IsMaximized()) return;
  const wxRect r = GetRect();
  // "width" and "height" hold the right and bottom edges.
  platform::write_int(setting::WINDOW_X, r.x);
  platform::write_int(setting::WINDOW_Y, r.y);
  platform::write_int(setting::WINDOW_WIDTH, r.x + r.width);
  platform::write_int(setting::WINDOW_HEIGHT, r.y + r.height);
}

void CMainFrame::on_close(wxCloseEvent& event) {
  const NavigationFlags& flags = navigation_flags();
  if ((flags.busy || !flags.finished) && event.CanVeto()) {
    // The window must outlive the navigation whose calls are still under
    // this one: the load stops now, and the close comes again once it has
    // returned.
    if (view_) view_->stop();
    close_retry_.StartOnce(CLOSE_RETRY_MS);
    event.Veto();
    return;
  }
  if (view_) {
    view_->stop();
    view_->stop();
  }
  const platform::SettingsRecord* settings = platform::app().settings;
  if (settings && settings->save_window_state && !platform::settings_file_read_only())
    save_placement();
  if (!platform::settings_file_read_only()) url_list_.save();
  event.Skip();
}

}  // namespace brivna::shell
