/*
 * Connects core code to wx: byte strings are converted to and from wxString, modal prompts ask the
 * user for answers, save paths and credentials, status text is passed to the main frame, and an
 * event pump waits on a descriptor. While a message box is modal it sits in a static list, so
 * close_open_boxes can end it through gtk_dialog_response, which it looks up with dlsym. wait_fd
 * keeps wx events flowing while it waits. It uses the active event loop, or else creates and
 * activates one of its own, and falls back to HeadlessPump when there is no app.
 */
#include "shell/wx_services.h"

#include <dlfcn.h>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>
#include <memory>

#include "platform/app_context.h"
#include "platform/messages.h"
#include "shell/view_frame.h"

namespace brivna::shell {

using namespace platform;

// An empty result for non-empty input means the bytes were not valid UTF-8; they are then read as
// Windows-1252, so "caf\xE9" becomes "café".
wxString to_wx(std::string_view text) {
  wxString utf8 = wxString::FromUTF8(text.data(), text.size());
  if (!utf8.empty() || text.empty()) return utf8;
  return wxString(text.data(), wxCSConv(wxFONTENCODING_CP1252), text.size());
}

// The length comes from the buffer, so the copy does not stop at an embedded nul.
std::string from_wx(const wxString& text) {
  auto buffer = text.utf8_str();
  return std::string(buffer.data(), buffer.length());
}

namespace {

// Holds the boxes currently inside ShowModal. Nested boxes are pushed and popped in stack order,
// because an inner box returns before the outer one does.
std::vector<wxMessageDialog*>& open_boxes() {
  static std::vector<wxMessageDialog*> boxes;
  return boxes;
}

}  // namespace

void WxPrompt::close_open_boxes() {
  // The box is the toolkit's own dialog, run by gtk_dialog_run: the answer
  // a closed window gives ends that loop, and the box returns as its Cancel
  // (or No) would. GTK is in the process already (the toolkit runs on it);
  // its one function is found there rather than building against all of
  // GTK's headers for it.
  using Respond = void (*)(void* dialog, int response);
  // The lookup runs once. If the symbol is not found, respond is null and closing does nothing.
  static const auto respond = reinterpret_cast<Respond>(::dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
  constexpr int GTK_RESPONSE_DELETE_EVENT = -4;
  // A box with no native handle yet is skipped.
  for (wxMessageDialog* box : open_boxes())
    if (respond && box->GetHandle()) respond(box->GetHandle(), GTK_RESPONSE_DELETE_EVENT);
}

int WxPrompt::message_box(std::string_view text, std::string_view caption, unsigned style) {
  long wx_style = 0;
  // Any button combination not listed falls back to a single OK button.
  switch (style & MB_BUTTONS) {
    case MB_OKCANCEL: wx_style = wxOK | wxCANCEL; break;
    case MB_YESNOCANCEL: wx_style = wxYES_NO | wxCANCEL; break;
    case MB_YESNO: wx_style = wxYES_NO; break;
    default: wx_style = wxOK; break;
  }
  switch (style & MB_ICONS) {
    case MB_ICONERROR: wx_style |= wxICON_ERROR; break;
    case MB_ICONQUESTION: wx_style |= wxICON_QUESTION; break;
    case MB_ICONWARNING: wx_style |= wxICON_WARNING; break;
    case MB_ICONINFORMATION: wx_style |= wxICON_INFORMATION; break;
    default: break;
  }
  wxMessageDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, to_wx(text),
                         to_wx(caption), wx_style);
  // The toolkit's box runs a loop of its own, out of reach of the window
  // list: it is kept where close_open_boxes finds it.
  open_boxes().push_back(&dialog);
  const int answer = dialog.ShowModal();
  open_boxes().pop_back();
  // Everything else, including Cancel and a box closed by close_open_boxes, is reported as
  // IDCANCEL.
  switch (answer) {
    case wxID_OK: return IDOK;
    case wxID_YES: return IDYES;
    case wxID_NO: return IDNO;
    default: return IDCANCEL;
  }
}

std::optional<std::string> WxPrompt::ask_save_path(std::string_view proposed_path,
                                                   std::string_view title) {
  // The proposed path is split into a directory and a file name, which the dialog uses as its
  // defaults.
  wxFileName proposed(to_wx(proposed_path));
  wxFileDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr,
                      title.empty() ? wxString("Save As") : to_wx(title), proposed.GetPath(),
                      proposed.GetFullName(), "All files (*)|*",
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return from_wx(dialog.GetPath());
}

namespace {

// A label from the language module, with our English text when it is missing.
wxString label(int string, const char* fallback) {
  // An empty string from the module selects the English fallback.
  std::string text = load_string(string);
  return to_wx(text.empty() ? fallback : text);
}

}  // namespace

std::optional<Credentials> WxPrompt::ask_credentials(std::string_view title, std::string_view text,
                                                     std::string_view user_name) {
  wxDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxID_ANY,
                  title.empty() ? label(61291, "Password needed") : to_wx(title));
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* prompt = new wxStaticText(&dialog, wxID_ANY, to_wx(text));
  prompt->Wrap(dialog.FromDIP(380));
  column->Add(prompt, 0, wxALL, dialog.FromDIP(12));

  // Two columns, a label and then its field. Column 1 grows, so the text fields stretch with the
  // dialog.
  auto* fields = new wxFlexGridSizer(2, dialog.FromDIP(8), dialog.FromDIP(8));
  fields->AddGrowableCol(1);
  auto* user = new wxTextCtrl(&dialog, wxID_ANY, to_wx(user_name), wxDefaultPosition,
                              dialog.FromDIP(wxSize(260, -1)));
  auto* password = new wxTextCtrl(&dialog, wxID_ANY, wxString(), wxDefaultPosition,
                                  dialog.FromDIP(wxSize(260, -1)), wxTE_PASSWORD);
  fields->Add(new wxStaticText(&dialog, wxID_ANY, label(61331, "&User name:")), 0,
              wxALIGN_CENTER_VERTICAL);
  fields->Add(user, 1, wxEXPAND);
  fields->Add(new wxStaticText(&dialog, wxID_ANY, label(61332, "&Password:")), 0,
              wxALIGN_CENTER_VERTICAL);
  fields->Add(password, 1, wxEXPAND);
  column->Add(fields, 0, wxEXPAND | wxLEFT | wxRIGHT, dialog.FromDIP(12));
  column->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL,
              dialog.FromDIP(12));
  dialog.SetSizerAndFit(column);
  dialog.CentreOnParent();
  // A known user name only needs its password.
  (user_name.empty() ? user : password)->SetFocus();
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return Credentials{from_wx(user->GetValue()), from_wx(password->GetValue())};
}

void WxStatus::set_status_text(int pane, std::string_view text) {
  // Text sent before a frame is attached is dropped.
  if (frame_) frame_->set_status_text(pane, text);
}

void WxEventPump::pump_once() {
  // Passing true makes Yield return at once when a yield is already running, instead of
  // re-entering it.
  if (wxTheApp) wxTheApp->Yield(true);
}

namespace {

// Collects the conditions the loop reports, ORed together, for as long as the source stays
// registered.
struct FdReady : wxEventLoopSourceHandler {
  int ready = 0;
  void OnReadWaiting() override { ready |= FD_READABLE; }
  void OnWriteWaiting() override { ready |= FD_WRITABLE; }
  void OnExceptionWaiting() override { ready |= FD_ERROR; }
};

}  // namespace

int WxEventPump::wait_fd(int fd, int wanted, int timeout_ms) {
  // A load may run before the main loop does (the first page at start-up):
  // then a loop of our own watches the descriptor.
  std::unique_ptr<wxEventLoopBase> own_loop;
  // Declared after own_loop, so it is destroyed first and the loop is deactivated before it is
  // freed.
  std::unique_ptr<wxEventLoopActivator> activation;
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (!loop) {
    own_loop.reset(wxTheApp ? wxTheApp->GetTraits()->CreateEventLoop() : nullptr);
    // Without an app there is no toolkit loop to run, so the wait falls back to the headless pump.
    if (!own_loop) return HeadlessPump().wait_fd(fd, wanted, timeout_ms);
    activation = std::make_unique<wxEventLoopActivator>(own_loop.get());
    loop = own_loop.get();
  }
  // Pending events are handled and the descriptor is polled once, so a descriptor that is already
  // ready returns without a source being added.
  pump_once();
  if (int ready = poll_fd(fd, wanted, 0)) return ready;
  FdReady handler;
  // Errors are always watched, so a failing descriptor also wakes the loop.
  int flags = wxEVENT_SOURCE_EXCEPTION;
  if (wanted & FD_READABLE) flags |= wxEVENT_SOURCE_INPUT;
  if (wanted & FD_WRITABLE) flags |= wxEVENT_SOURCE_OUTPUT;
  std::unique_ptr<wxEventLoopSource> source(loop->AddSourceForFD(fd, &handler, flags));
  using clock = std::chrono::steady_clock;
  // A negative timeout means waiting with no deadline, and the deadline computed here then goes
  // unused.
  auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    // Waiting happens in slices of at most a second. With 2500 ms left, the slices are 1000, 1000
    // and then about 500.
    int slice = 1000;
    if (timeout_ms >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
      // At the deadline a final poll gives the result, which is 0 when nothing is ready.
      if (left.count() <= 0) return poll_fd(fd, wanted, 0);
      slice = static_cast<int>(std::min<long long>(left.count(), slice));
    }
    loop->DispatchTimeout(slice);
    // Readiness is taken from poll_fd, not from the handler's flags, so a wakeup caused by some
    // other event does not count.
    if (int ready = poll_fd(fd, wanted, 0)) return ready;
  }
}

}  // namespace brivna::shell
