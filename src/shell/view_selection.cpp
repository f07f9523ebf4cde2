// The view's selected text and its keyboard focus among links: selecting
// with the mouse, copying to the clipboard and the X primary selection,
// Select All, the match Find marks, and Tab, Shift+Tab and Enter over the
// page's links and form controls.
#include <wx/clipbrd.h>
#include <wx/settings.h>
#include <wx/textentry.h>
#include <wx/time.h>

#include <algorithm>
#include <cstdlib>

#include "html/model/form_records.h"
#include "html/model/image_record.h"
#include "layout/selection.h"
#include "shell/winbrivna_view.h"
#include "shell/wx_services.h"

namespace brivna::shell {

namespace {

// How far the pointer goes with the button down before a press is a drag,
// and how close the clicks of a double click fall.
constexpr int DRAG_DISTANCE = 3;
constexpr int CLICK_DISTANCE = 4;

platform::Colour system_colour(wxSystemColour which) {
  const wxColour c = wxSystemSettings::GetColour(which);
  return platform::make_colour(c.Red(), c.Green(), c.Blue());
}

int double_click_time() {
  const int ms = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
  return ms > 0 ? ms : 400;
}

// The text field that has the keyboard, when one has.
wxTextEntry* focused_text_entry() { return dynamic_cast<wxTextEntry*>(wxWindow::FindFocus()); }

}  // namespace

void CWinbrivnaView::bind_selection_events() {
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { press_.down = false; });
  // A control that takes the keyboard (by a click too) takes the focus off
  // a link; Tab goes on from it.
  Bind(wxEVT_CHILD_FOCUS, [this](wxChildFocusEvent& event) {
    event.Skip();
    wxWindow* child = event.GetWindow();
    if (!child || child == this) return;
    for (const layout::FocusItem& item : layout::focus_order(layout_))
      if (item.control && FormWindows::window_of(*item.control) == child) {
        if (focused_ && focused_->href) Refresh();
        focused_ = item.element;
        return;
      }
  });
  // The toolkit keeps what was offered as the primary selection until it is
  // cleared: it goes with the view.
  Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
    event.Skip();
    if (event.GetEventObject() != this || !wxTheClipboard) return;
    wxTheClipboard->UsePrimarySelection(true);
    wxTheClipboard->Clear();
    wxTheClipboard->UsePrimarySelection(false);
  });
  forms_.set_tab_handler([this](const html::ControlRecord& control, bool forward) {
    return tab_from_control(control, forward);
  });
}

void CWinbrivnaView::forget_selection() {
  selection_ = {};
  press_ = {};
  focused_ = nullptr;
}

void CWinbrivnaView::selection_paint_settings(layout::PaintSettings& settings) const {
  settings.selection = selection_;
  settings.highlight = system_colour(wxSYS_COLOUR_HIGHLIGHT);
  settings.highlight_text = system_colour(wxSYS_COLOUR_HIGHLIGHTTEXT);
  settings.focused_link = focused_ && focused_->href ? focused_->href.get() : nullptr;
}

std::string CWinbrivnaView::selected_text() const {
  return layout::selected_text(layout_, selection_);
}

void CWinbrivnaView::select(const layout::TextRange& range) {
  selection_ = range;
  Refresh();
  set_primary_selection();
}

void CWinbrivnaView::select_all() {
  refresh_stale_layout();
  if (!shown()) return;
  select(layout::whole_text(layout_));
}

void CWinbrivnaView::clear_selection() {
  const bool shown_before = selection_.anchor != selection_.focus;
  selection_ = {};
  if (shown_before) Refresh();
}

bool CWinbrivnaView::copy_selection() {
  refresh_stale_layout();
  const std::string text = selected_text();
  if (text.empty()) return false;
  copy_to_clipboard(text);
  return true;
}

// Whatever is selected is offered to the middle button of other programs.
void CWinbrivnaView::set_primary_selection() {
  refresh_stale_layout();
  const std::string text = selected_text();
  if (text.empty() || !wxTheClipboard) return;
  wxTheClipboard->UsePrimarySelection(true);
  if (wxTheClipboard->Open()) {
    wxTheClipboard->SetData(new wxTextDataObject(to_wx(text)));
    wxTheClipboard->Close();
  }
  wxTheClipboard->UsePrimarySelection(false);
}

// --- The mouse.

void CWinbrivnaView::press_at(int x, int y, int clicks, bool extend) {
  refresh_stale_layout();
  press_ = {};
  press_.down = true;
  press_.at = wxPoint(x, y);
  press_.clicks = clicks;
  // A click anywhere takes the keyboard off the link it was on.
  if (focused_) {
    focused_ = nullptr;
    Refresh();
  }
  // A press on a link is the link's: its click, its popup.
  if (link_at(x, y)) return;
  const std::optional<layout::TextPosition> at = layout::position_at(layout_, environment_, x, y);
  if (!at) {
    clear_selection();
    return;
  }
  press_.on_text = true;
  // Shift and a press move the selection's far end there, as a drag would.
  if (extend && selection_.anchor.element) {
    selection_.focus = *at;
    press_.dragged = true;
    Refresh();
    return;
  }
  switch (clicks) {
    case 2: select(layout::word_at(layout_, *at)); break;
    case 3: select(layout::line_at(layout_, *at)); break;
    default:
      clear_selection();
      selection_ = layout::TextRange{*at, *at};
      break;
  }
}

void CWinbrivnaView::drag_to(int x, int y) {
  refresh_stale_layout();
  if (!press_.down || !press_.on_text) return;
  if (!press_.dragged && std::abs(x - press_.at.x) < DRAG_DISTANCE &&
      std::abs(y - press_.at.y) < DRAG_DISTANCE)
    return;
  press_.dragged = true;
  const std::optional<layout::TextPosition> at = layout::position_at(layout_, environment_, x, y);
  if (!at || *at == selection_.focus) return;
  selection_.focus = *at;
  Refresh();
}

bool CWinbrivnaView::release_at(int x, int y) {
  refresh_stale_layout();
  if (!press_.down) return false;
  drag_to(x, y);
  press_.down = false;
  if (!press_.on_text) return false;
  if (press_.dragged || press_.clicks > 1) {
    set_primary_selection();
    return press_.dragged;
  }
  // A click without a drag left nothing selected: the press emptied the
  // selection at the point clicked, where Shift and a click take it on from.
  return false;
}

void CWinbrivnaView::press_selection(wxMouseEvent& event) {
  const wxPoint at = document_point(event.GetPosition());
  const wxLongLong now = wxGetLocalTimeMillis();
  int clicks = 1;
  if (press_.clicks > 0 && (now - press_.time).GetValue() <= double_click_time() &&
      std::abs(at.x - press_.at.x) <= CLICK_DISTANCE && std::abs(at.y - press_.at.y) <= CLICK_DISTANCE)
    clicks = press_.clicks % 3 + 1;
  press_at(at.x, at.y, clicks, event.ShiftDown());
  press_.time = now;
  if (press_.on_text && !HasCapture()) CaptureMouse();
}

void CWinbrivnaView::drag_selection(wxMouseEvent& event) {
  if (!event.LeftIsDown()) return;
  const wxPoint at = document_point(event.GetPosition());
  drag_to(at.x, at.y);
}

bool CWinbrivnaView::release_selection(wxMouseEvent& event) {
  if (HasCapture()) ReleaseMouse();
  const wxPoint at = document_point(event.GetPosition());
  return release_at(at.x, at.y);
}

// --- Find.

// The match becomes the selection; its lines are scrolled to the top of the
// view unless they are all in view already.
void CWinbrivnaView::show_found(const layout::FindResult& found) {
  const std::vector<layout::Line>& lines = layout_.lines();
  if (found.line >= lines.size() || found.end_line >= lines.size()) return;
  const layout::LayoutSpot first{lines[found.line].first + found.piece, found.offset};
  const layout::LayoutSpot last{lines[found.end_line].first + found.end_piece, found.end_offset};
  selection_ = layout::TextRange{layout::position_of(layout_, first),
                                 layout::position_of(layout_, last)};
  const int top = lines[found.line].top;
  const int bottom = lines[found.end_line].top + lines[found.end_line].height;
  const int client_height = GetClientSize().GetHeight();
  if (!layout::rows_visible(top, bottom, scroll_position().y, client_height))
    scroll_to_y(layout::scroll_for_find(top, layout_.document_size().height, client_height));
  Refresh();
}

// --- The keyboard.

bool CWinbrivnaView::act_on_focus_key(int key, int modifiers) {
  if (key == WXK_TAB && (modifiers == wxMOD_NONE || modifiers == wxMOD_SHIFT))
    return move_focus(modifiers == wxMOD_NONE);
  if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) &&
      (modifiers == wxMOD_NONE || modifiers == wxMOD_SHIFT || modifiers == wxMOD_CONTROL))
    return follow_focused_link(modifiers == wxMOD_SHIFT, modifiers == wxMOD_CONTROL);
  return false;
}

bool CWinbrivnaView::move_focus(bool forward) {
  refresh_stale_layout();
  const std::vector<layout::FocusItem> items = layout::focus_order(layout_);
  const std::optional<std::size_t> from = layout::find_focus_item(items, focused_);
  const int top = scroll_position().y;
  const std::optional<std::size_t> next =
      from ? layout::step_focus(items.size(), from, forward)
           : layout::starting_focus(items, top, top + GetClientSize().GetHeight(), forward);
  if (!next) return false;
  focus_item(items[*next]);
  return true;
}

bool CWinbrivnaView::tab_from_control(const html::ControlRecord& control, bool forward) {
  refresh_stale_layout();
  const std::vector<layout::FocusItem> items = layout::focus_order(layout_);
  const std::optional<std::size_t> from = layout::find_focus_item(items, &control);
  if (!from) return false;
  focus_item(items[*layout::step_focus(items.size(), from, forward)]);
  return true;
}

void CWinbrivnaView::focus_item(const layout::FocusItem& item) {
  const int client_height = GetClientSize().GetHeight();
  const int y = layout::scroll_to_reveal(item.top, item.bottom, scroll_position().y, client_height,
                                         layout_.document_size().height);
  if (y != scroll_position().y) scroll_to_y(y);
  focused_ = item.element;
  wxWindow* control = item.control ? FormWindows::window_of(*item.control) : nullptr;
  if (control)
    control->SetFocus();
  else if (FindFocus() != this)
    SetFocus();
  Refresh();
}

bool CWinbrivnaView::follow_focused_link(bool shift, bool ctrl) {
  if (!focused_ || !focused_->href || !shown()) return false;
  const html::CDocElement& e = *focused_;
  const std::string address = e.href->address();
  // An image input sends its form, as a click on its top-left corner does.
  if (e.image && e.image->form) {
    html::FormRecord* form = e.image->form;
    const std::string name = e.image->input_name;
    CallAfter([this, form, name] {
      submit_form(*form, {{html::CONTROL_IMAGE, name + ".x", "0"},
                          {html::CONTROL_IMAGE, name + ".y", "0"}});
    });
    return true;
  }
  if (ctrl) {
    CallAfter([this, address] { navigator_->ask_header(address, false); });
    return true;
  }
  Navigation how;
  how.from_link = true;
  how.to_disk = navigation_flags().to_disk || shift;
  if (e.security) {
    how.dn = e.security->dn;
    how.nonce = e.security->nonce;
    how.cryptopts = e.security->cryptopts;
  }
  // Followed once the key's handler has returned: a load pumps events.
  CallAfter([this, address, how] { navigate(address, how); });
  return true;
}

// --- Commands.

bool CWinbrivnaView::handle_selection_command(int command) {
  if (command != ID_EDIT_SELECT_ALL) return false;
  // A text field with the keyboard selects its own text.
  if (wxTextEntry* entry = focused_text_entry())
    entry->SelectAll();
  else
    select_all();
  return true;
}

bool CWinbrivnaView::update_selection_command(int command, wxUpdateUIEvent& event) const {
  if (command != ID_EDIT_SELECT_ALL) return false;
  event.Enable(focused_text_entry() != nullptr || !layout_.lines().empty());
  return true;
}

}  // namespace brivna::shell
