#include "shell/source_window.h"

#include <wx/settings.h>
#include <wx/sizer.h>

#include <utility>

#include "platform/messages.h"
#include "shell/wx_services.h"

namespace brivna::shell {

namespace {

// The text with every CR LF turned into a line feed: the text control keeps
// lines apart with line feeds alone, and a stray CR would show as a glyph.
std::string with_line_feeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') out.push_back(text[i]);
  return out;
}

std::string string_or(int n, const char* fallback) {
  std::string text = platform::load_string(n);
  return text.empty() ? fallback : text;
}

}  // namespace

std::string source_caption(std::string_view address) {
  std::string caption = string_or(STR_SOURCE_CAPTION, "Document Source");
  if (!address.empty())
    caption += platform::format_one(string_or(STR_SOURCE_CAPTION_ADDRESS, " - %s"), address);
  return caption;
}

SourceWindow::SourceWindow(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, to_wx(source_caption({})), wxDefaultPosition,
               wxSize(640, 480), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX) {
  text_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                         wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxTE_NOHIDESEL);
  const int points = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetPointSize();
  text_->SetFont(wxFont(wxFontInfo(points > 0 ? points : 10).Family(wxFONTFAMILY_TELETYPE)));
  text_->SetMargins(FromDIP(4));  // keeps the first column off the frame
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(text_, 1, wxEXPAND);
  SetSizer(sizer);
  SetMinClientSize(FromDIP(wxSize(200, 100)));
  Bind(wxEVT_CHAR_HOOK, &SourceWindow::on_char_hook, this);
  Bind(wxEVT_CLOSE_WINDOW, &SourceWindow::on_close, this);
}

void SourceWindow::show_source(std::string_view text) {
  has_source_ = !text.empty();
  waiting_ = with_line_feeds(text);
  text_waiting_ = true;
  if (IsShown()) fill();
}

void SourceWindow::fill() {
  if (!text_waiting_) return;
  // One call for the whole text: a page of megabytes goes in at once.
  text_->ChangeValue(to_wx(waiting_));
  text_->SetInsertionPoint(0);
  text_->ShowPosition(0);
  std::string().swap(waiting_);
  text_waiting_ = false;
}

bool SourceWindow::Show(bool show) {
  if (show) fill();
  return wxDialog::Show(show);
}

wxTextCtrl* SourceWindow::text_control() {
  fill();
  return text_;
}

void SourceWindow::clear() {
  show_source({});
}

void SourceWindow::set_address(std::string address) {
  address_ = std::move(address);
  SetTitle(to_wx(source_caption(address_)));
}

void SourceWindow::on_char_hook(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_ESCAPE) {
    Hide();
    return;
  }
  event.Skip();
}

void SourceWindow::on_close(wxCloseEvent& event) {
  // The view keeps the window for its whole life; closing only hides it.
  if (!event.CanVeto()) {
    event.Skip();
    return;
  }
  event.Veto();
  Hide();
}

}  // namespace brivna::shell
