#include "shell/brivna_app.h"

#include <unistd.h>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/printdlg.h>

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/app_context.h"
#include "platform/program_paths.h"
#include "platform/settings_record.h"
#include "shell/command_ids.h"
#include "shell/history_window.h"
#include "shell/main_frame.h"
#include "shell/source_window.h"
#include "shell/termination_signals.h"
#include "shell/winbrivna_view.h"

namespace brivna::shell {

using platform::app;

namespace {

// One side of "WxH": decimal digits only, 1 to MAX_WINDOW_SIDE.
std::optional<int> window_side(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || text[0] == '-' ||
      text[0] == '+')
    return std::nullopt;
  if (value < 1 || value > MAX_WINDOW_SIDE) return std::nullopt;
  return value;
}

bool parse_window_size(std::string_view text, ShellOptions& options) {
  auto x = text.find('x');
  if (x == std::string_view::npos) return false;
  auto width = window_side(text.substr(0, x));
  auto height = window_side(text.substr(x + 1));
  if (!width || !height) return false;
  options.width = *width;
  options.height = *height;
  return true;
}

void assertion_to_stderr(const wxString& file, int line, const wxString& function,
                         const wxString& condition, const wxString& message) {
  std::fprintf(stderr, "brivna: toolkit assertion \"%s\" failed in %s (%s:%d)%s%s\n",
               static_cast<const char*>(condition.utf8_str()),
               static_cast<const char*>(function.utf8_str()),
               static_cast<const char*>(file.utf8_str()), line, message.empty() ? "" : ": ",
               static_cast<const char*>(message.utf8_str()));
  std::fflush(stderr);
}

}  // namespace

ShellOptions take_shell_options(std::vector<std::string>& args) {
  ShellOptions options;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--screenshot" && i + 1 < args.size()) {
      options.screenshot_path = args[++i];
    } else if (args[i] == "--size" && i + 1 < args.size()) {
      const std::string& size = args[++i];
      if (!parse_window_size(size, options) && options.error.empty())
        options.error = "--size " + size + ": give WIDTHxHEIGHT, each side from 1 to " +
                        std::to_string(MAX_WINDOW_SIDE) + " pixels";
    } else {
      rest.push_back(args[i]);
    }
  }
  args = std::move(rest);
  return options;
}

void log_toolkit_assertions() {
  const char* dialog = std::getenv("BRIVNA_ASSERT_DIALOG");
  if (dialog && *dialog) return;
  wxSetAssertHandler(assertion_to_stderr);
}

// The program this window program stands for: `brivna`, whose name gives
// the language module's.
static std::string executable_path() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "brivna";
  return platform::program_path_of_window_program({buffer, static_cast<size_t>(n)});
}

bool CWinbrivnaApp::Initialize(int& argc, wxChar** argv) {
  const bool ours = std::getenv("GDK_GL") == nullptr;
  if (ours) ::setenv("GDK_GL", "disable", 0);
  const bool started = wxApp::Initialize(argc, argv);
  // The toolkit has read it; what we launch must not inherit it.
  if (ours) ::unsetenv("GDK_GL");
  return started;
}

bool CWinbrivnaApp::OnInit() {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(from_wx(argv[i]));
  return start(executable_path(), std::move(args));
}

bool CWinbrivnaApp::start(const std::string& executable, std::vector<std::string> args) {
  started_ = std::chrono::steady_clock::now();
  wxInitAllImageHandlers();
  SetAppName("brivna");
  app().prompt = &prompt_;
  app().status = &status_;
  app().pump = &pump_;
  log_toolkit_assertions();
  options_ = take_shell_options(args);
  if (!options_.error.empty()) {
    std::fprintf(stderr, "brivna: %s\n", options_.error.c_str());
    return false;
  }
  // A screenshot run has nobody to answer a message box: the messages go to
  // standard error and questions are answered No, as for the headless
  // commands, instead of a modal box that would keep the run waiting.
  if (!options_.screenshot_path.empty()) app().prompt = &console_prompt_;
  Bind(wxEVT_MENU, &CWinbrivnaApp::on_command, this);
  Bind(wxEVT_UPDATE_UI, &CWinbrivnaApp::on_update_ui, this);
  // Before the first page is loaded: a signal during that load counts too.
  signal_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { end_on_signal(); });
  // Handled as the toolkit's own event: called straight from GLib's source,
  // the closing window would wait for an idle pass that nothing wakes.
  install_termination_signals([this](int) { CallAfter(&CWinbrivnaApp::end_on_signal); });
  if (!application_.init_instance(executable, args, *this)) return false;
  if (!options_.screenshot_path.empty()) {
    // The picture is taken once the page and its pictures are painted (or
    // when waiting longer makes no sense), not after a guessed delay.
    screenshot_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      if (page_painted() || milliseconds_since_start() >= options_.screenshot_wait_ms) {
        screenshot_timer_.Stop();
        take_screenshot();
      }
    });
    screenshot_timer_.Start(50);
  }
  return true;
}

int CWinbrivnaApp::OnExit() {
  application_.exit_instance();
  help_.reset();
  app().status = &status_;
  status_.attach(nullptr);
  return wxApp::OnExit();
}

bool CWinbrivnaApp::create_main_window() {
  frame_ = new CMainFrame();
  if (options_.width > 0 && options_.height > 0) frame_->SetSize(0, 0, options_.width, options_.height);
  frame_->Bind(wxEVT_DESTROY, &CWinbrivnaApp::on_frame_destroyed, this);
  status_.attach(frame_);
  SetTopWindow(frame_);
  return true;
}

void CWinbrivnaApp::on_frame_destroyed(wxWindowDestroyEvent& event) {
  if (event.GetEventObject() == frame_) {
    status_.attach(nullptr);
    frame_ = nullptr;
  }
  event.Skip();
}

bool CWinbrivnaApp::has_view() const { return frame_ && frame_->view(); }

void CWinbrivnaApp::set_title(const std::string& title) {
  if (frame_) frame_->SetTitle(to_wx(title));
}

void CWinbrivnaApp::accept_dropped_files() {
  // The first file dropped on the frame opens as a local file.
  if (frame_) frame_->DragAcceptFiles(true);
}

void CWinbrivnaApp::enter_kiosk_mode() {
  if (frame_) frame_->enter_kiosk_mode();
}

void CWinbrivnaApp::show(int show_command) {
  if (!frame_) return;
  frame_->Show(true);
  // The keys go to the page first (letters and scrolling), as after a click.
  if (frame_->view()) frame_->view()->SetFocus();
  switch (show_command) {
    case 2: case 6: case 7: frame_->Iconize(true); break;
    case 3: frame_->Maximize(true); break;
    default: break;
  }
  frame_->Refresh();
  frame_->Update();
}

std::string CWinbrivnaApp::url_field_text() const {
  return frame_ ? from_wx(frame_->url_box()->GetValue()) : std::string();
}

void CWinbrivnaApp::navigate(const std::string& url) {
  if (has_view()) frame_->view()->navigate(url);
}

void CWinbrivnaApp::on_command(wxCommandEvent& event) {
  switch (from_wx_id(event.GetId())) {
    case ID_APP_ABOUT: show_about(); break;
    case ID_NAVIGATE_BACK:
      if (has_view()) frame_->view()->back();
      break;
    case ID_NAVIGATE_FORWARD:
      if (has_view()) frame_->view()->forward();
      break;
    case ID_NAVIGATE_RELOAD:
      if (has_view()) frame_->view()->reload();
      break;
    case ID_NAVIGATE_STOP:
      if (has_view()) frame_->view()->stop();
      break;
    case ID_NAVIGATE_HOME:
      if (has_view()) frame_->view()->act_on_key('H');
      break;
    case ID_VIEW_HISTORY:
      if (has_view()) {
        frame_->view()->history_window().Show();
        frame_->view()->history_window().Raise();
      }
      break;
    case ID_VIEW_SOURCE:
      if (has_view()) {
        frame_->view()->source_window().Show();
        frame_->view()->source_window().Raise();
      }
      break;
    case ID_EDIT_FIND:
      if (has_view() && frame_->view()->document()) frame_->view()->show_find_dialog();
      break;
    case ID_HELP:
    case ID_HELP_INDEX: show_help(); break;
    case ID_HELP_LOCAL_GUIDE:
      // The guide is the help book's contents page, beside the language module.
      if (has_view())
        frame_->view()->open_local_file(application_.language_directory() + "/help/contents.html");
      else
        event.Skip();
      break;
    case ID_FILE_PRINT_SETUP: {
      int saved = app().help_context;
      app().help_context = HELP_PRINT_SETUP;
      wxPageSetupDialog dialog(frame_);
      dialog.ShowModal();
      app().help_context = saved;
      break;
    }
    case ID_APP_EXIT:
      if (frame_) frame_->Close();
      break;
    default: {
      const int command = from_wx_id(event.GetId());
      if (frame_ && frame_->handle_command(command)) break;
      if (!has_view() || !frame_->view()->handle_command(command)) event.Skip();
      break;
    }
  }
}

void CWinbrivnaApp::on_update_ui(wxUpdateUIEvent& event) {
  const CWinbrivnaView* view = has_view() ? frame_->view() : nullptr;
  const bool shown = view && view->document();
  switch (from_wx_id(event.GetId())) {
    case ID_NAVIGATE_BACK: event.Enable(view && view->can_go_back()); break;
    case ID_NAVIGATE_FORWARD: event.Enable(view && view->can_go_forward()); break;
    case ID_NAVIGATE_RELOAD: event.Enable(shown); break;
    case ID_NAVIGATE_HOME:
      event.Enable(view && app().settings && !app().settings->home_page.empty());
      break;
    case ID_EDIT_FIND: event.Enable(shown && !navigation_flags().busy); break;
    case ID_VIEW_SOURCE: event.Enable(view && view->has_source()); break;
    case ID_HELP_LOCAL_GUIDE:
      if (view)
        event.Enable(true);
      else
        event.Skip();
      break;
    default: {
      const int command = from_wx_id(event.GetId());
      if (frame_ && frame_->update_command(command, event)) break;
      if (!view || !view->update_command(command, event)) event.Skip();
      break;
    }
  }
}

void CWinbrivnaApp::end_on_signal() {
  // A modal dialog runs a loop of its own that the window's closing would
  // not end.
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal())
      dialog->EndModal(wxID_CANCEL);
  WxPrompt::close_open_boxes();
  // The window is never closed under a load: the load's own frames are on
  // the stack below this pass of the event loop. Stopped, it returns soon.
  const NavigationFlags& flags = navigation_flags();
  if (flags.busy || !flags.finished) {
    if (has_view()) frame_->view()->stop();
    signal_timer_.StartOnce(20);
    return;
  }
  if (frame_)
    frame_->Close(true);
  else if (IsMainLoopRunning())
    ExitMainLoop();
  else
    signal_timer_.StartOnce(20);  // still starting up
}

wxHtmlHelpController* CWinbrivnaApp::help() {
  if (!help_) {
    help_ = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE, frame_);
    wxString book = to_wx(application_.language_directory() + "/help/brivna.hhp");
    if (!wxFileExists(book) || !help_->AddBook(wxFileName(book))) {
      help_.reset();
      return nullptr;
    }
  }
  return help_.get();
}

long CWinbrivnaApp::milliseconds_since_start() const {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - started_)
                               .count());
}

// No load runs, and every picture of the page shown came or failed. (The
// first pages are loaded before the timer starts: a page that could not be
// loaded leaves nothing to wait for.)
bool CWinbrivnaApp::page_painted() const {
  const CWinbrivnaView* view = frame_ ? frame_->view() : nullptr;
  const NavigationFlags& flags = navigation_flags();
  return view && !flags.busy && flags.finished && view->pictures_settled();
}

void CWinbrivnaApp::take_screenshot() {
  if (!frame_) return;
  const bool painted = page_painted();
  const long waited = milliseconds_since_start();
  frame_->Raise();
  frame_->Update();
  wxYield();
  wxRect rect = frame_->GetScreenRect();
  wxBitmap bitmap(rect.width, rect.height);
  {
    wxScreenDC screen;
    wxMemoryDC memory(bitmap);
    memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
  }
  bool saved = bitmap.ConvertToImage().SaveFile(to_wx(options_.screenshot_path), wxBITMAP_TYPE_PNG);
  std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "screenshot saved:" : "cannot save",
               options_.screenshot_path.c_str());
  const bool page = frame_->view() && frame_->view()->document();
  if (painted && !page)
    std::printf("no page could be shown; the window as it was %ld ms after start\n", waited);
  else if (painted)
    std::printf("the page and its pictures were painted %ld ms after start\n", waited);
  else
    std::printf("the page was not finished after %ld ms: the picture shows it as it was\n", waited);
  std::fflush(stdout);
  frame_->Close(true);
}

}  // namespace brivna::shell
