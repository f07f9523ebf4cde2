#include "shell/history_window.h"

#include <wx/dc.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <utility>

#include "platform/app_context.h"
#include "shell/wx_services.h"

namespace brivna::shell {

namespace {

// Outline geometry, in pixels at 96 dots per inch.
constexpr int LEFT_MARGIN = 4;
constexpr int INDENT = 16;  // per level of depth
constexpr int BOX = 9;      // the "+"/"-" box; odd, so its strokes sit in the middle
constexpr int GAP = 6;      // between the box and the title

}  // namespace

HistoryOutline::HistoryOutline(wxWindow* parent)
    : wxVListBox(parent, ID_HISTORY_LIST, wxDefaultPosition, wxDefaultSize,
                 wxBORDER_THEME | wxLB_SINGLE) {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
  SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
  Bind(wxEVT_LEFT_DOWN, &HistoryOutline::on_left_down, this);
}

void HistoryOutline::set_rows(std::vector<browsing::OutlineRow> rows) {
  rows_ = std::move(rows);
  SetItemCount(rows_.size());
  RefreshAll();
}

wxRect HistoryOutline::marker_rect(const wxRect& row_rect, size_t n) const {
  if (n >= rows_.size() || !rows_[n].has_children) return {};
  const int box = FromDIP(BOX) | 1;
  const int x = row_rect.x + FromDIP(LEFT_MARGIN) + rows_[n].depth * FromDIP(INDENT);
  return {x, row_rect.y + (row_rect.height - box) / 2, box, box};
}

int HistoryOutline::text_x(size_t n) const {
  const int depth = n < rows_.size() ? rows_[n].depth : 0;
  return FromDIP(LEFT_MARGIN) + depth * FromDIP(INDENT) + (FromDIP(BOX) | 1) + FromDIP(GAP);
}

void HistoryOutline::draw_row(wxDC& dc, const wxRect& rect, size_t n) const {
  if (n >= rows_.size()) return;
  const browsing::OutlineRow& row = rows_[n];
  const wxColour ink = IsSelected(n) ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                     : GetForegroundColour();
  if (const wxRect box = marker_rect(rect, n); !box.IsEmpty()) {
    dc.SetPen(wxPen(ink));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(box);
    const int middle_x = box.x + box.width / 2;
    const int middle_y = box.y + box.height / 2;
    // Lines leave out their last point: these stop one pixel short of the
    // box's inner edge on each side.
    dc.DrawLine(box.x + 2, middle_y, box.GetRight() - 1, middle_y);
    if (!row.expanded) dc.DrawLine(middle_x, box.y + 2, middle_x, box.GetBottom() - 1);
  }
  dc.SetFont(GetFont());
  dc.SetTextForeground(ink);
  const wxString title = to_wx(row.node->title);
  const int text_y = rect.y + (rect.height - dc.GetCharHeight()) / 2;
  wxDCClipper clip(dc, rect);
  dc.DrawText(title, rect.x + text_x(n), text_y);
}

void HistoryOutline::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
  draw_row(dc, rect, n);
}

wxCoord HistoryOutline::OnMeasureItem(size_t) const {
  return std::max(GetCharHeight() + FromDIP(6), FromDIP(BOX) + FromDIP(6));
}

void HistoryOutline::on_left_down(wxMouseEvent& event) {
  const int n = VirtualHitTest(event.GetY());
  if (n != wxNOT_FOUND && on_toggle &&
      marker_rect(GetItemRect(static_cast<size_t>(n)), static_cast<size_t>(n))
          .Contains(event.GetPosition())) {
    on_toggle(static_cast<size_t>(n));
    return;  // the box opens and closes; it does not move the selection
  }
  event.Skip();
}

HistoryWindow::HistoryWindow(wxWindow* parent, browsing::History& history, GoTo go_to,
                             ShowHelp show_help)
    : wxDialog(parent, wxID_ANY, "History", wxDefaultPosition, wxSize(400, 300),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      history_(history),
      go_to_node_(std::move(go_to)),
      show_help_(std::move(show_help)) {
  list_ = new HistoryOutline(this);
  go_to_ = new wxButton(this, ID_HISTORY_GO_TO, "&Go To");
  close_ = new wxButton(this, ID_HISTORY_CLOSE, "&Close");
  help_ = new wxButton(this, wxID_HELP, "&Help");
  SetEscapeId(ID_HISTORY_CLOSE);

  list_->on_toggle = [this](size_t n) { toggle(n); };
  list_->Bind(wxEVT_LISTBOX, &HistoryWindow::on_select, this);
  list_->Bind(wxEVT_LISTBOX_DCLICK, &HistoryWindow::on_double_click, this);
  list_->Bind(wxEVT_KEY_DOWN, &HistoryWindow::on_list_key, this);
  go_to_->Bind(wxEVT_BUTTON, &HistoryWindow::on_go_to, this);
  close_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Hide(); });
  help_->Bind(wxEVT_BUTTON, &HistoryWindow::on_help, this);
  Bind(wxEVT_CLOSE_WINDOW, &HistoryWindow::on_close, this);

  refresh_rows();
  lay_out();
}

void HistoryWindow::refresh_rows() {
  std::vector<browsing::OutlineRow> rows = history_.tree().rows();
  const browsing::HistoryNode* selected = history_.tree().selected();
  int selection = wxNOT_FOUND;
  for (size_t i = 0; i < rows.size(); ++i)
    if (selected && rows[i].node == selected) selection = static_cast<int>(i);
  list_->set_rows(std::move(rows));
  // Scrolls the selected row into sight.
  list_->SetSelection(selection);
  update_go_to();
}

// A sizer places them: the window never gets smaller than what shows
// every button whole, whatever the theme's button sizes and the window
// manager's frame.
void HistoryWindow::lay_out() {
  list_->SetMinSize(FromDIP(wxSize(200, 60)));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  for (wxButton* button : {go_to_, close_, help_}) {
    buttons->AddStretchSpacer(1);
    buttons->Add(button, 4);
  }
  buttons->AddStretchSpacer(1);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(list_, 1, wxEXPAND | wxBOTTOM, HISTORY_BUTTON_MARGIN);
  column->Add(buttons, 0, wxEXPAND | wxBOTTOM, HISTORY_BUTTON_MARGIN);
  SetSizer(column);
  // Each button is a quarter of the width: the row needs four widest ones.
  int widest = 0;
  for (wxButton* button : {go_to_, close_, help_}) widest = std::max(widest, button->GetBestSize().x);
  const wxSize least = column->GetMinSize();
  SetMinClientSize(wxSize(std::max(least.x, 4 * widest), least.y));
  const wxSize client = GetClientSize();
  SetClientSize(std::max(client.x, 4 * widest), std::max(client.y, least.y));
  Layout();
}

void HistoryWindow::on_select(wxCommandEvent&) {
  const int n = list_->GetSelection();
  history_.tree().select(n == wxNOT_FOUND ? nullptr : list_->rows()[static_cast<size_t>(n)].node);
  update_go_to();
}

void HistoryWindow::on_double_click(wxCommandEvent& event) {
  if (event.GetInt() >= 0) activate(static_cast<size_t>(event.GetInt()));
}

void HistoryWindow::on_list_key(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  const int n = list_->GetSelection();
  if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && n != wxNOT_FOUND) {
    activate(static_cast<size_t>(n));
    return;
  }
  event.Skip();
}

void HistoryWindow::on_go_to(wxCommandEvent&) {
  const int n = list_->GetSelection();
  if (n != wxNOT_FOUND) go_to_later(list_->rows()[static_cast<size_t>(n)].node);
}

void HistoryWindow::on_help(wxCommandEvent&) {
  // The help command reads the context; put back the one that was set.
  int& context = platform::app().help_context;
  const int saved = std::exchange(context, HELP_HISTORY);
  if (show_help_) show_help_(HELP_HISTORY);
  context = saved;
}

void HistoryWindow::on_close(wxCloseEvent& event) {
  // The window lives as long as the view; closing it only hides it.
  if (!event.CanVeto()) {
    event.Skip();
    return;
  }
  event.Veto();
  Hide();
}

void HistoryWindow::activate(size_t n) {
  if (n >= list_->rows().size()) return;
  browsing::HistoryNode* node = list_->rows()[n].node;
  history_.tree().select(node);
  history_.tree().toggle(*node);
  refresh_rows();
  go_to_later(node);
}

void HistoryWindow::toggle(size_t n) {
  if (n >= list_->rows().size()) return;
  history_.tree().toggle(*list_->rows()[n].node);
  refresh_rows();
}

void HistoryWindow::go_to_later(const browsing::HistoryNode* node) {
  // Nodes are never freed while the history lives, so the pointer is still
  // good when the call comes; the call goes with the window if it is
  // destroyed first.
  CallAfter([this, node] {
    if (go_to_node_) go_to_node_(*node);
  });
}

void HistoryWindow::update_go_to() { go_to_->Enable(list_->GetSelection() != wxNOT_FOUND); }

}  // namespace brivna::shell
