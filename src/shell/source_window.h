// The document-source window: the source text of the document shown,
// in a fixed-pitch font, read-only. The view makes it hidden, hands it the
// text each time a document is attached, and shows it on the source
// command. The text goes into the control only while the window is shown:
// a page of megabytes costs nothing until someone looks at it.
#pragma once

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include <string>
#include <string_view>

namespace brivna::shell {

// Strings of the language module that make the window's caption: the first
// alone, or followed by the second with the address put in.
constexpr int STR_SOURCE_CAPTION = 61256;
constexpr int STR_SOURCE_CAPTION_ADDRESS = 61257;

// The caption for the source of the document at address (none: "").
std::string source_caption(std::string_view address);

class SourceWindow : public wxDialog {
 public:
  explicit SourceWindow(wxWindow* parent);

  // Shows text (UTF-8; a document's own bytes when they are not) in place
  // of what was shown. CR LF line ends become line feeds.
  void show_source(std::string_view text);
  bool Show(bool show = true) override;
  // Empties the window (a new document is being read).
  void clear();
  // The address the source came from; the caption follows it.
  void set_address(std::string address);

  // Whether a source text is shown: the source command is grayed without one.
  bool has_source() const { return has_source_; }
  const std::string& address() const { return address_; }
  // The control, filled with the text handed over last.
  wxTextCtrl* text_control();

 private:
  void on_char_hook(wxKeyEvent& event);
  void on_close(wxCloseEvent& event);

  // Moves the text waiting into the control.
  void fill();

  wxTextCtrl* text_ = nullptr;
  // The text handed over while the window was hidden.
  std::string waiting_;
  bool text_waiting_ = false;
  std::string address_;
  bool has_source_ = false;
};

}  // namespace brivna::shell
